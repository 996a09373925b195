// Keeping a settings file that could not be read whole before the program writes it again: the copy
// goes to the first free name beside it, so no earlier copy is ever written over.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// The names tried, in order: "<file>.bad", then "<file>.bad.2" up to "<file>.bad.<kMaxDamagedCopies>".
constexpr int kMaxDamagedCopies = 100;  // a file damaged this often has nothing new to keep
std::string DamagedCopyName(const std::string& file, int number);

struct CKeptCopy {
  std::string m_Path;       // where the damaged bytes are; empty when they could not be kept
  bool m_bEarlier = false;  // an earlier copy held the same bytes already: nothing new was written
  int m_Error = 0;          // why nothing could be kept (errno style); EEXIST when every name is taken
  bool Kept() const { return !m_Path.empty(); }
};

// Writes `bytes` (the damaged file as it was read) as a new file of that mode under the first free
// name; a name that holds exactly these bytes already is named instead. A link standing at a name
// is never followed.
CKeptCopy KeepDamagedCopy(const std::string& file, std::string_view bytes, mode_t mode);
// Moves the file itself (one that cannot be read, so cannot be copied) to the first free name.
CKeptCopy MoveDamagedFile(const std::string& file);

}  // namespace platform
