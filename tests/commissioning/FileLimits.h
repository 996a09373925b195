// Files that fail as a technician's disk does: a folder that refuses writes, and a disk that fills
// while a file is written. Both hold only while their guard lives, and only for the test's own thread
// (the folder) or for files written meanwhile (the size limit), so a test keeps them short.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace file_limits {

// The folder refuses new files, renames and removals. Root writes anywhere whatever the mode says,
// so for root the calling thread works as an ordinary account meanwhile (its file-system user only:
// other threads and the process's own user stay as they are). The folders above it must let that
// account through, so `open` is given the lowest of them that a test made private.
class CWritesRefused {
 public:
  CWritesRefused(const std::string& folder, const std::string& open) : m_Folder(folder), m_Open(open) {
    ::chmod(m_Open.c_str(), 0755);
    ::chmod(m_Folder.c_str(), 0555);
    if (::geteuid() == 0) {
      ::setfsuid(kNobody);
      m_Switched = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == kNobody;
      EXPECT_TRUE(m_Switched) << "the test thread could not work as an ordinary account";
    }
  }
  ~CWritesRefused() {
    if (m_Switched) ::setfsuid(0);
    ::chmod(m_Folder.c_str(), 0755);
    ::chmod(m_Open.c_str(), 0700);
  }
  CWritesRefused(const CWritesRefused&) = delete;
  CWritesRefused& operator=(const CWritesRefused&) = delete;

 private:
  static constexpr uid_t kNobody = 65534;
  std::string m_Folder;
  std::string m_Open;
  bool m_Switched = false;
};

// No file grows past `bytes` (a write beyond fails with EFBIG, as on a full disk) until the guard
// goes; the signal such a write raises is ignored meanwhile.
class CFileSizeLimit {
 public:
  explicit CFileSizeLimit(rlim_t bytes) {
    m_Handler = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_Saved);
    struct rlimit limit = m_Saved;
    limit.rlim_cur = bytes;
    m_Set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    EXPECT_TRUE(m_Set) << "the file size limit could not be set";
  }
  ~CFileSizeLimit() {
    if (m_Set) ::setrlimit(RLIMIT_FSIZE, &m_Saved);
    ::signal(SIGXFSZ, m_Handler);
  }
  CFileSizeLimit(const CFileSizeLimit&) = delete;
  CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

  // The size of the file now: a limit of it makes the next write fail.
  static rlim_t SizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<rlim_t>(st.st_size) : 0;
  }

 private:
  struct rlimit m_Saved {};
  sighandler_t m_Handler = SIG_DFL;
  bool m_Set = false;
};

}  // namespace file_limits
