// A session's log file: written through to the disk at every write, so the hourly files can be
// followed while they grow and lose nothing when the program ends abruptly.
#pragma once

#include <cstdio>

#include "Common/Base/CrtFile.h"

class CSerialLogFile : public CCrtFile {
 public:
  // False when the bytes written so far could not all reach the file (a full disk, say), also by
  // a failure of an earlier write since the file opened or the last ClearError.
  bool Flush() {
    if (m_pFile == nullptr) return false;
    return std::fflush(m_pFile) == 0 && std::ferror(m_pFile) == 0;
  }
  // Forgets a failure, so that the next check tells whether writing works again.
  void ClearError() {
    if (m_pFile != nullptr) std::clearerr(m_pFile);
  }
};
