// A file opened for binary reading that closes itself on every path. Images are read raw: the
// common file class folds CR LF on reading, which would change a binary body.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

class CReadFile {
 public:
  // A folder opens for reading here, but holds no image: it is refused as not opened (errno EISDIR),
  // so the checks name it for what it is.
  explicit CReadFile(const std::string& path) : m_file(std::fopen(path.c_str(), "rbe")) {
    struct stat info {};
    if (m_file != nullptr && ::fstat(fileno(m_file), &info) == 0 && S_ISDIR(info.st_mode)) {
      std::fclose(m_file);
      m_file = nullptr;
      errno = EISDIR;
    }
  }
  ~CReadFile() {
    if (m_file != nullptr) std::fclose(m_file);
  }
  CReadFile(const CReadFile&) = delete;
  CReadFile& operator=(const CReadFile&) = delete;

  bool IsOpen() const { return m_file != nullptr; }
  size_t Read(void* buffer, size_t count) { return m_file == nullptr ? 0 : std::fread(buffer, 1, count, m_file); }

 private:
  FILE* m_file;
};
