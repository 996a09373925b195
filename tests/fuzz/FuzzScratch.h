// The scratch folder of a fuzz target's files: made once per process in the temporary folder and
// removed when the process ends normally (a crash leaves it for a look).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fuzz_scratch {

inline std::vector<std::string>& Folders() {
  static std::vector<std::string> folders;
  return folders;
}

inline void RemoveAll() {
  std::error_code ec;
  for (const std::string& folder : Folders()) std::filesystem::remove_all(folder, ec);
}

// A new folder /tmp/wmxqv-fuzz-<name>-XXXXXX; traps when none can be made.
inline std::string MakeFolder(const std::string& name) {
  std::string pattern = "/tmp/wmxqv-fuzz-" + name + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
  if (Folders().empty()) ::atexit(&RemoveAll);
  Folders().push_back(pattern);
  return pattern;
}

}  // namespace fuzz_scratch
