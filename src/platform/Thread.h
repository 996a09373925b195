// Thread identity and the re-entrant lock that stand in for the Windows thread and critical-section calls.
#pragma once

#include <cstdint>
#include <mutex>

namespace platform {

// The kernel's id of the calling thread (fits the 32-bit thread-id fields of log items).
uint32_t CurrentThreadId();

// A lock the holding thread may take again; mirrors a critical section.
class CRecursiveLock {
 public:
  // BasicLockable, so std::lock_guard / std::unique_lock work on it.
  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};

using CLockGuard = std::lock_guard<CRecursiveLock>;

}  // namespace platform
