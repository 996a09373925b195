// The file interface that every document reader and writer goes through, so that their code does
// not depend on how bytes reach the disk.
#pragma once

#include <cstddef>
#include <string>

class IFile {
 public:
  virtual ~IFile() = default;
  // True while a stream is open.
  virtual bool IsOpen() = 0;
  // Closes an open stream first. write: create or truncate; else append: add at the end; else read.
  virtual bool Open(const std::string& path, bool write, bool append, bool binary) = 0;
  // 0 on success; a file that is not open gives 0 and does nothing.
  virtual int Close() = 0;
  // The size in bytes; 0 when it cannot be told.
  virtual size_t GetLength() = 0;
  // Reads up to count bytes; returns the number read.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // As Read, and when fewer than count bytes came, a zero byte follows them.
  virtual size_t ReadText(char* buffer, size_t count) = 0;
  // Writes the zero-terminated text as it is.
  virtual IFile& WriteString(const char* text) = 0;
  virtual IFile& Write(const void* bytes, size_t count) = 0;
};
