// The one program clock and its global readings.
#include "Common/Base/ProgramClock.h"

#include <atomic>
#include <new>

#include "Common/Base/HighTime.h"
#include "platform/Clock.h"

namespace {

constexpr int64_t kProgramClockUnits = 10'000'000;  // 100-ns units, the file-time scale
constexpr uint64_t kUnitsPerMs = 10'000;
constexpr uint64_t kUnitsPerMicrosecond = 10;

// A test's step of the wall clock; 0 in the program.
std::atomic<int64_t> g_wallStep{0};

// The system's clocks, with the wall clock moved by a test's step.
class CProgramSource final : public CHighTime::ISource {
 public:
  int64_t Frequency() override { return platform::PerformanceFrequency(); }
  int64_t Counter() override { return platform::PerformanceCounter(); }
  int64_t SystemFileTime() override { return ReadWallClock(); }
  void Sleep(uint32_t milliseconds) override { platform::Sleep(milliseconds); }
};

// Built on first use, so code running in the static initialisation of any file can read it, and
// never destroyed, so static destructors can still stamp their last log lines.
CHighTime& ProgramClock() {
  alignas(CProgramSource) static unsigned char sourceStorage[sizeof(CProgramSource)];
  alignas(CHighTime) static unsigned char storage[sizeof(CHighTime)];
  static CHighTime* const clock = new (storage) CHighTime(kProgramClockUnits, new (sourceStorage) CProgramSource);
  return *clock;
}

// Builds the clock while the program loads, so elapsed times count from start-up.
[[maybe_unused]] const bool g_clockBuilt = (ProgramClock(), true);

}  // namespace

int64_t GetHighTimeNow() { return ProgramClock().Now(); }

uint64_t GetTimeMs() { return static_cast<uint64_t>(GetHighTimeNow()) / kUnitsPerMs; }

int64_t GetHighTimeElapsed() { return ProgramClock().GetElapsed(); }

void GetTimeOfDay(uint32_t& seconds, uint32_t& microseconds) {
  const uint64_t elapsed = static_cast<uint64_t>(GetHighTimeElapsed());
  seconds = static_cast<uint32_t>(elapsed / kProgramClockUnits);
  microseconds = static_cast<uint32_t>((elapsed % kProgramClockUnits) / kUnitsPerMicrosecond);
}

int64_t GetHighTimeBase() { return ProgramClock().ToAbsolute(0); }

int64_t HighTimeToAbsolute(int64_t elapsed) { return ProgramClock().ToAbsolute(elapsed); }

int64_t GetHighTimeSteady() { return HighTimeToAbsolute(GetHighTimeElapsed()); }

int64_t HighTimeSteadyToCurrent(int64_t steady) { return steady + ProgramClock().GetShift(); }

int64_t HighTimeCurrentToSteady(int64_t current) { return current - ProgramClock().GetShift(); }

void ResyncHighTime() { ProgramClock().Calibrate(); }

int64_t ReadWallClock() { return platform::SystemTimeAsFileTime() + g_wallStep.load(std::memory_order_relaxed); }

void StepWallClockForTest(int64_t units) { g_wallStep.fetch_add(units, std::memory_order_relaxed); }

void SleepForTest(int64_t units) {
  platform::SuspendForTest(units * (platform::kPerformanceFrequency / kProgramClockUnits));
}
