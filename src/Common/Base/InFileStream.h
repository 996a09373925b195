// A file read through a standard input stream whose descriptor is closed on exec: a program this
// one starts meanwhile (a viewer, iperf3) inherits none of the files it reads.
#pragma once

#include <ext/stdio_filebuf.h>

#include <istream>
#include <memory>
#include <string>

class CInFileStream : public std::istream {
 public:
  // Opens `path` for reading, in binary (no translation either way here); the stream fails when it
  // cannot be opened.
  explicit CInFileStream(const std::string& path);
  CInFileStream(const CInFileStream&) = delete;
  CInFileStream& operator=(const CInFileStream&) = delete;

  bool is_open() const { return m_pBuf != nullptr && m_pBuf->is_open(); }

 private:
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> m_pBuf;
};
