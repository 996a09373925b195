// An appender over a standard C stream that is always open: standard output, or standard error
// where the debugger's output would go.
#pragma once

#include <cstdio>

#include "Common/Logging/LogApndr.h"

class CLogStream : public CLogApndr {
 public:
  explicit CLogStream(std::FILE* stream) : m_Stream(stream) {}
  bool IsOpen() override { return true; }
  void WriteText(const char* text) override;
  // A buffer is not dumped: one line gives its size.
  void WriteBuffer(const std::vector<uint8_t>& bytes) override;
  bool Open() override { return true; }
  void Flush() override {}
  void Close() override {}

 private:
  std::FILE* m_Stream;
};
