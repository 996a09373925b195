// An in-memory file for tests of the writers: keeps every byte written.
#pragma once

#include <cstring>
#include <string>

#include "Common/Base/File.h"

class CMemFile : public IFile {
 public:
  bool IsOpen() override { return true; }
  bool Open(const std::string&, bool, bool, bool) override { return true; }
  int Close() override { return 0; }
  size_t GetLength() override { return m_Data.size(); }
  size_t Read(void*, size_t) override { return 0; }
  size_t ReadText(char* buffer, size_t count) override {
    if (count > 0) buffer[0] = '\0';
    return 0;
  }
  IFile& WriteString(const char* text) override {
    m_Data += text;
    return *this;
  }
  IFile& Write(const void* bytes, size_t count) override {
    m_Data.append(static_cast<const char*>(bytes), count);
    return *this;
  }

  std::string m_Data;
};
