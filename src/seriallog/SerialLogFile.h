// A session's log file: written through to the disk at every write, so the hourly files can be
// followed while they grow and lose nothing when the program ends abruptly.
#pragma once

#include <cstdio>

#include "Common/Base/CrtFile.h"

class CSerialLogFile : public CCrtFile {
 public:
  void Flush() {
    if (m_pFile != nullptr) std::fflush(m_pFile);
  }
};
