// Buffered file streams with CR LF folding on read and an atomic replace mode for writing.
#include "Common/Base/CrtFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// Attempts at a fresh temporary name before giving up (names clash only with stale files).
constexpr int kTempNameAttempts = 100;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The name of a temporary file beside `path`: its name and `suffix`, the name cut short where a
// folder entry could not take both, so that every name the system takes can be replaced.
std::string TempNameBeside(const std::string& path, const std::string& suffix) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t room = NAME_MAX > suffix.size() ? NAME_MAX - suffix.size() : 0;
  return path.substr(0, nameStart + std::min(path.size() - nameStart, room)) + suffix;
}

// Makes the rename itself survive a power cut; a failure here does not undo the commit.
void SyncFolder(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

CCrtFile::~CCrtFile() {
  if (m_pFile != nullptr) Discard();
}

bool CCrtFile::IsOpen() { return m_pFile != nullptr; }

bool CCrtFile::Open(const std::string& path, bool write, bool append, bool binary) {
  Close();
  // Reading is binary underneath; Read folds CR LF itself, so both line ends read alike.
  // Close-on-exec ("e"): a program this one starts (a viewer, iperf3) inherits none of its files.
  const char* mode = write ? (binary ? "wbe" : "we") : append ? (binary ? "abe" : "ae") : "rbe";
  m_pFile = std::fopen(path.c_str(), mode);
  m_bReading = !write && !append;
  struct stat info {};
  if (m_pFile != nullptr && m_bReading && (::fstat(::fileno(m_pFile), &info) != 0 || S_ISDIR(info.st_mode))) {
    // A folder opens for reading here, but has no bytes and no sensible length.
    std::fclose(m_pFile);
    m_pFile = nullptr;
  }
  return m_pFile != nullptr;
}

bool CCrtFile::OpenReplace(const std::string& path, int mode, bool durable) {
  Close();
  static std::atomic<unsigned> s_counter{0};
  int fd = -1;
  std::string temp;
  for (int attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
    temp = TempNameBeside(path, "." + std::to_string(::getpid()) + "." + std::to_string(s_counter++) + ".tmp");
    // 0666 so the umask decides, as for a file created the ordinary way.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  struct stat old {};
  if (mode != kKeepMode) {
    ::fchmod(fd, static_cast<mode_t>(mode));
  } else if (::stat(path.c_str(), &old) == 0) {
    ::fchmod(fd, old.st_mode & 07777);
  }
  m_pFile = ::fdopen(fd, "wb");
  if (m_pFile == nullptr) {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  m_bReading = false;
  m_bDurable = durable;
  m_ReplacePath = path;
  m_TempPath = temp;
  return true;
}

int CCrtFile::Close() {
  if (m_pFile == nullptr) return 0;
  FILE* file = m_pFile;
  m_pFile = nullptr;
  if (m_bReading) return std::fclose(file);
  bool ok = std::fflush(file) == 0 && !std::ferror(file);
  if (m_ReplacePath.empty()) {
    ok = (std::fclose(file) == 0) && ok;
    return ok ? 0 : EOF;
  }
  if (m_bDurable) ok = ok && ::fsync(::fileno(file)) == 0;
  ok = (std::fclose(file) == 0) && ok;
  const std::string target = std::move(m_ReplacePath);
  const std::string temp = std::move(m_TempPath);
  m_ReplacePath.clear();
  m_TempPath.clear();
  if (ok && std::rename(temp.c_str(), target.c_str()) == 0) {
    if (m_bDurable) SyncFolder(target);
    return 0;
  }
  ::unlink(temp.c_str());
  return EOF;
}

void CCrtFile::Discard() {
  if (m_ReplacePath.empty()) {
    Close();
    return;
  }
  if (m_pFile != nullptr) std::fclose(m_pFile);
  m_pFile = nullptr;
  ::unlink(m_TempPath.c_str());
  m_ReplacePath.clear();
  m_TempPath.clear();
}

size_t CCrtFile::GetLength() {
  if (m_pFile == nullptr) return 0;
  const long pos = std::ftell(m_pFile);
  if (pos < 0 || std::fseek(m_pFile, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(m_pFile);
  if (std::fseek(m_pFile, pos, SEEK_SET) != 0 || end < 0) return 0;
  return static_cast<size_t>(end);
}

size_t CCrtFile::Read(void* buffer, size_t count) {
  if (m_pFile == nullptr || count == 0) return 0;
  char* out = static_cast<char*>(buffer);
  if (!m_bReading) return std::fread(out, 1, count, m_pFile);
  size_t have = 0;
  while (have < count) {
    const size_t got = std::fread(out + have, 1, count - have, m_pFile);
    if (got == 0) break;
    size_t w = have;
    const size_t end = have + got;
    for (size_t r = have; r < end; ++r) {
      char c = out[r];
      if (c == '\r') {
        if (r + 1 < end) {
          if (out[r + 1] == '\n') continue;  // the LF that follows is kept instead
        } else {
          // The CR ends this chunk: look at the next byte of the file.
          const int next = std::getc(m_pFile);
          if (next == '\n') {
            c = '\n';
          } else if (next != EOF) {
            std::ungetc(next, m_pFile);
          }
        }
      }
      out[w++] = c;
    }
    have = w;
  }
  return have;
}

bool CCrtFile::ReadFailed() const { return m_pFile != nullptr && std::ferror(m_pFile) != 0; }

size_t CCrtFile::ReadText(char* buffer, size_t count) {
  const size_t got = Read(buffer, count);
  if (got < count) buffer[got] = '\0';
  return got;
}

IFile& CCrtFile::WriteString(const char* text) {
  if (m_pFile != nullptr && text != nullptr) std::fputs(text, m_pFile);
  return *this;
}

IFile& CCrtFile::Write(const void* bytes, size_t count) {
  if (m_pFile != nullptr && count > 0) std::fwrite(bytes, 1, count, m_pFile);
  return *this;
}

int CCrtFile::Remove(const std::string& path) {
  Close();
  return std::remove(path.c_str());
}
