// A disk that fills up and gets room again: while an object of this class lives (until Room), the
// process may write no regular file past a size, and the system refuses such a write as a full disk
// would (with EFBIG where a full disk gives ENOSPC). The signal the system sends along with the
// refusal is ignored meanwhile. Every regular file of the process ends there, output captured in a
// file included: keep what the test writes meanwhile shorter than the file it fills.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <csignal>

class CFullDisk {
 public:
  // Files end at `bytes`: a write that would go past it fails.
  explicit CFullDisk(off_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &m_Kept) != 0) return;
    m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = m_Kept;
    full.rlim_cur = static_cast<rlim_t>(bytes);
    m_bFull = ::setrlimit(RLIMIT_FSIZE, &full) == 0;
  }
  ~CFullDisk() {
    Room();
    if (m_OldHandler != SIG_ERR) std::signal(SIGXFSZ, m_OldHandler);
  }
  CFullDisk(const CFullDisk&) = delete;
  CFullDisk& operator=(const CFullDisk&) = delete;

  bool Ok() const { return m_bFull; }
  // Room again: files may grow as before.
  void Room() {
    if (m_bFull) ::setrlimit(RLIMIT_FSIZE, &m_Kept);
    m_bFull = false;
  }

 private:
  rlimit m_Kept{};
  void (*m_OldHandler)(int) = SIG_ERR;
  bool m_bFull = false;
};
