// Damaged settings files kept under a free name beside them.
#include "platform/DamagedCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace platform {
namespace {

constexpr const char* kDamagedSuffix = ".bad";

bool WriteAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Whether `path` is a plain file (not a link) holding exactly `bytes`.
bool HoldsExactly(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == bytes.size();
  std::string held;
  if (same) {
    held.resize(bytes.size());
    size_t got = 0;
    while (got < held.size()) {
      const ssize_t n = ::read(fd, held.data() + got, held.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    same = got == held.size() && held == bytes;
  }
  ::close(fd);
  return same;
}

// A rename that never replaces what stands at `to`.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: the name is looked at first (a race no other writer runs).
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::string DamagedCopyName(const std::string& file, int number) {
  std::string name = file + kDamagedSuffix;
  if (number > 1) name += "." + std::to_string(number);
  return name;
}

CKeptCopy KeepDamagedCopy(const std::string& file, std::string_view bytes, mode_t mode) {
  CKeptCopy kept;
  for (int n = 1; n <= kMaxDamagedCopies; ++n) {
    const std::string name = DamagedCopyName(file, n);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno != EEXIST) {
        kept.m_Error = errno;
        return kept;
      }
      if (HoldsExactly(name, bytes)) {
        kept.m_Path = name;
        kept.m_bEarlier = true;
        return kept;
      }
      continue;
    }
    ::fchmod(fd, mode);  // the umask must not decide who reads a copy of settings
    bool ok = WriteAll(fd, bytes);
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
      ok = false;
      error = errno;
    }
    if (!ok) {
      ::unlink(name.c_str());
      kept.m_Error = error != 0 ? error : EIO;
      return kept;
    }
    kept.m_Path = name;
    return kept;
  }
  kept.m_Error = EEXIST;
  return kept;
}

CKeptCopy MoveDamagedFile(const std::string& file) {
  CKeptCopy kept;
  for (int n = 1; n <= kMaxDamagedCopies; ++n) {
    const std::string name = DamagedCopyName(file, n);
    if (RenameNoReplace(file, name)) {
      kept.m_Path = name;
      return kept;
    }
    if (errno != EEXIST && errno != ENOTEMPTY) {
      kept.m_Error = errno;
      return kept;
    }
  }
  kept.m_Error = EEXIST;
  return kept;
}

}  // namespace platform
