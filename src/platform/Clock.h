// The system's clocks as the program clock reads them: a steady high-resolution counter, the wall
// clock as a file time (100-ns units since 1 January 1601), and a plain sleep.
#pragma once

#include <cstdint>

namespace platform {

constexpr int64_t kFileTimeUnitsPerSecond = 10'000'000;  // file times count 100-ns units
// 100-ns units from 1601-01-01 to 1970-01-01 (369 years, 89 of them leap years).
constexpr int64_t kFileTimeUnixEpoch = 116'444'736'000'000'000;
constexpr int64_t kPerformanceFrequency = 1'000'000'000;  // the counter counts nanoseconds

// The steady counter (CLOCK_BOOTTIME in nanoseconds); never jumps when the wall clock is set, and
// goes on counting while the PC sleeps (is suspended), as the wall clock does: a time measured on
// it before a sleep keeps its distance to the wall clock after it.
int64_t PerformanceCounter();
// Counts per second of PerformanceCounter.
int64_t PerformanceFrequency();

// A Unix time (seconds and nanoseconds since 1970) as a file time; sub-100-ns parts are dropped.
constexpr int64_t UnixTimeToFileTime(int64_t seconds, int64_t nanoseconds) {
  return kFileTimeUnixEpoch + seconds * kFileTimeUnitsPerSecond + nanoseconds / 100;
}
// The wall clock (CLOCK_REALTIME) as a file time.
int64_t SystemTimeAsFileTime();

// Blocks the calling thread for at least the given time.
void Sleep(uint32_t milliseconds);

// Tests only: as if the PC had been suspended for `nanoseconds` just now: the clocks that count a
// suspend (the wall clock, and the steady counter as it is chosen) read that much later from now on.
// The system's own arrival stamps of datagrams know nothing of it: a test that times datagrams
// across such a step sees them as old as the step (one of over a minute is not believed).
void SuspendForTest(int64_t nanoseconds);

}  // namespace platform
