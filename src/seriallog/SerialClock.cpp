// The program's clock for the sessions: the monotonic clock for their timers and the local wall
// clock in microseconds for their stamps.
#include <time.h>

#include "platform/LocalTime.h"
#include "seriallog/SerialLogHost.h"

namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;

class CSystemSerialClock : public ISerialClock {
 public:
  int64_t Now() override {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec);
  }
  uint64_t LocalMicros() override {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    platform::LocalTimeOf(now.tv_sec, local);
    const int64_t seconds = static_cast<int64_t>(now.tv_sec) + local.tm_gmtoff + kSecondsFrom1601To1970;
    return static_cast<uint64_t>(seconds) * 1'000'000u + static_cast<uint64_t>(now.tv_nsec / 1000);
  }
};

}  // namespace

ISerialClock& SystemSerialClock() {
  static CSystemSerialClock clock;
  return clock;
}
