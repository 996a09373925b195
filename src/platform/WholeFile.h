// A whole file read into memory, with a read error told as one (not taken for the file's end).
#pragma once

#include <string>

namespace platform {

// The bytes of `path` in `bytes`; false (errno set) when it cannot be opened or a read fails, so a
// file cut short by a failing disk is never taken as whole.
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace platform
