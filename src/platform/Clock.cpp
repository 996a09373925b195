// Clock readings over clock_gettime.
#include "platform/Clock.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {
// The steady counter's clock. CLOCK_MONOTONIC stops while the PC is suspended, so after a sleep
// every steady time taken before it would stand that much nearer to the wall clock's "now" than it
// really is; CLOCK_BOOTTIME counts the sleep as the wall clock does.
constexpr clockid_t kSteadyClock = CLOCK_BOOTTIME;

// A test's suspend, in nanoseconds; 0 in the program.
std::atomic<int64_t> g_suspendedNs{0};

// Whether a clock goes on counting while the PC is suspended.
constexpr bool CountsSuspend(clockid_t clock) { return clock == CLOCK_BOOTTIME || clock == CLOCK_REALTIME; }

timespec Read(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  if (CountsSuspend(clock)) {
    const int64_t suspended = g_suspendedNs.load(std::memory_order_relaxed);
    ts.tv_sec += static_cast<time_t>(suspended / kPerformanceFrequency);
    ts.tv_nsec += static_cast<long>(suspended % kPerformanceFrequency);
    if (ts.tv_nsec >= kPerformanceFrequency) {
      ts.tv_nsec -= kPerformanceFrequency;
      ++ts.tv_sec;
    }
  }
  return ts;
}
}  // namespace

int64_t PerformanceCounter() {
  const timespec ts = Read(kSteadyClock);
  return static_cast<int64_t>(ts.tv_sec) * kPerformanceFrequency + ts.tv_nsec;
}

int64_t PerformanceFrequency() { return kPerformanceFrequency; }

int64_t SystemTimeAsFileTime() {
  const timespec ts = Read(CLOCK_REALTIME);
  return UnixTimeToFileTime(ts.tv_sec, ts.tv_nsec);
}

void SuspendForTest(int64_t nanoseconds) {
  if (nanoseconds > 0) g_suspendedNs.fetch_add(nanoseconds, std::memory_order_relaxed);
}

void Sleep(uint32_t milliseconds) {
  // sleep_for resumes after signals until the whole time has passed.
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace platform
