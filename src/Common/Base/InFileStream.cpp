// Input file streams opened close-on-exec.
#include "Common/Base/InFileStream.h"

#include <fcntl.h>

CInFileStream::CInFileStream(const std::string& path) : std::istream(nullptr) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    // The buffer owns the descriptor from here and closes it with itself.
    m_pBuf = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::in | std::ios::binary);
    rdbuf(m_pBuf.get());
  }
  if (!is_open()) setstate(std::ios::failbit);
}
