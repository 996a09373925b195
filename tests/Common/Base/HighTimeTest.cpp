// The program clock: conversions, calibration and the global readings.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Common/Base/HighTime.h"
#include "Common/Base/ProgramClock.h"
#include "platform/Clock.h"

namespace {

constexpr int64_t kUnits = 10'000'000;
constexpr int64_t kHour = 3600 * kUnits;

// Read during static initialisation, before main and before this file's tests.
const int64_t g_nowAtLoad = GetHighTimeNow();

// A clock source the test drives by hand.
class CFakeSource : public CHighTime::ISource {
 public:
  CFakeSource(int64_t frequency, int64_t counter, int64_t fileTime)
      : frequency(frequency), counter(counter), fileTime(fileTime) {}
  int64_t Frequency() override { return frequency; }
  int64_t Counter() override { return counter.load(); }
  int64_t SystemFileTime() override { return fileTime.load(); }
  void Sleep(uint32_t) override { ++sleeps; }

  int64_t frequency;
  std::atomic<int64_t> counter;
  std::atomic<int64_t> fileTime;
  int sleeps = 0;
};

TEST(HighTime, CounterToUnitsIsExactAndRoundsDown) {
  struct Case {
    int64_t advance;
    int64_t units;
    int64_t frequency;
    int64_t expected;
  };
  const int64_t threeDaysAt10MHz = 3LL * 86400 * 10'000'000;
  const int64_t threeDaysAt1GHz = 3LL * 86400 * 1'000'000'000;
  const Case cases[] = {
      {0, kUnits, 1'000'000'000, 0},
      {99, kUnits, 1'000'000'000, 0},   // below one unit
      {199, kUnits, 1'000'000'000, 1},  // rounds down
      {1'000'000'001, kUnits, 1'000'000'000, kUnits},
      {-1, kUnits, 1'000'000'000, -1},  // down, not toward zero
      {threeDaysAt10MHz, kUnits, 10'000'000, threeDaysAt10MHz},
      {threeDaysAt1GHz + 12345, kUnits, 1'000'000'000, threeDaysAt10MHz + 123},
      {7, kUnits, 3, 23'333'333},
      // a century at 1 GHz: the plain product would need 88 bits
      {100LL * 365 * 86400 * 1'000'000'000 + 999, kUnits, 1'000'000'000,
       100LL * 365 * 86400 * kUnits + 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.advance);
    EXPECT_EQ(CHighTime::CounterToUnits(c.advance, c.units, c.frequency), c.expected);
    const __int128 exact = static_cast<__int128>(c.advance) * c.units;
    __int128 floor = exact / c.frequency;
    if (exact % c.frequency < 0) --floor;
    EXPECT_EQ(CHighTime::CounterToUnits(c.advance, c.units, c.frequency), static_cast<int64_t>(floor));
  }
}

TEST(HighTime, StartsAtTheFileTimeAndAdvancesWithTheCounter) {
  const int64_t start = platform::UnixTimeToFileTime(1'700'000'000, 0);
  CFakeSource source(10'000'000, 5'000, start);
  CHighTime clock(kUnits, &source);
  EXPECT_EQ(source.sleeps, 1);  // calibration pauses first
  EXPECT_EQ(clock.Now(), start);
  EXPECT_EQ(clock.GetElapsed(), 0);
  EXPECT_EQ(clock.ToAbsolute(0), start);

  // Three days at 10 MHz, in steps: every step moves Now by exactly its length.
  const int64_t day = 86400LL * 10'000'000;
  for (int d = 1; d <= 3; ++d) {
    source.counter += day;
    EXPECT_EQ(clock.Now(), start + d * day);
  }
  int64_t stored = 0;
  EXPECT_EQ(clock.GetElapsed(stored), 3 * day);
  EXPECT_EQ(stored, 3 * day);
  EXPECT_EQ(clock.ToAbsolute(clock.GetElapsed()), clock.Now());
}

TEST(HighTime, CalibrationFollowsAClockChangeButElapsedStaysSteady) {
  const int64_t start = platform::UnixTimeToFileTime(1'700'000'000, 0);
  CFakeSource source(1'000'000'000, 0, start);
  CHighTime clock(kUnits, &source);

  source.counter += 5'000'000'000;  // five seconds pass
  source.fileTime += 5 * kUnits;
  EXPECT_EQ(clock.Now(), start + 5 * kUnits);
  const int64_t elapsedBefore = clock.GetElapsed();

  source.fileTime += kHour;  // someone sets the wall clock an hour forward
  EXPECT_EQ(clock.Now(), start + 5 * kUnits);  // not seen before calibration
  clock.Calibrate();
  EXPECT_EQ(clock.Now(), start + 5 * kUnits + kHour);
  EXPECT_EQ(clock.GetElapsed(), elapsedBefore);

  source.counter += 1'000'000'000;
  EXPECT_EQ(clock.Now(), start + 6 * kUnits + kHour);
  EXPECT_EQ(clock.GetElapsed(), elapsedBefore + kUnits);
  // The construction base stays: ToAbsolute no longer matches Now after a change, by the shift.
  EXPECT_EQ(clock.ToAbsolute(clock.GetElapsed()), start + 6 * kUnits);
  EXPECT_EQ(clock.GetShift(), kHour);
  EXPECT_EQ(clock.ToAbsolute(clock.GetElapsed()) + clock.GetShift(), clock.Now());
}

// The shift is the sum of the wall clock's steps, whatever time passes between them; a calibration
// without a step adds nothing.
TEST(HighTime, TheShiftAddsUpTheWallClockSteps) {
  const int64_t start = platform::UnixTimeToFileTime(1'700'000'000, 0);
  CFakeSource source(1'000'000'000, 0, start);
  CHighTime clock(kUnits, &source);
  EXPECT_EQ(clock.GetShift(), 0);
  struct Step {
    int64_t seconds;  // time passing before the step, on both clocks
    int64_t step;     // the wall clock set by this much
    int64_t shift;    // the shift after the calibration
  };
  const Step steps[] = {
      {5, -kHour, -kHour},     // set back an hour
      {7, 0, -kHour},          // a notice without a change
      {60, 2 * kHour, kHour},  // set forward two hours
      {1, -kHour, 0},          // back to where the steady scale stands
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.step);
    source.counter += s.seconds * 1'000'000'000;
    source.fileTime += s.seconds * kUnits + s.step;
    clock.Calibrate();
    EXPECT_EQ(clock.GetShift(), s.shift);
    EXPECT_EQ(clock.ToAbsolute(clock.GetElapsed()) + s.shift, clock.Now());
  }
}

TEST(HighTime, ZeroFrequencyCountsAsOne) {
  CFakeSource source(0, 100, 1'000);
  CHighTime clock(kUnits, &source);
  source.counter += 2;
  EXPECT_EQ(clock.Now(), 1'000 + 2 * kUnits);
}

TEST(HighTime, OtherUnitsConvertTheFileTime) {
  const int64_t fileTime = platform::UnixTimeToFileTime(1'700'000'000, 123'456'789);
  CFakeSource source(1'000, 0, fileTime);
  CHighTime ms(1'000, &source);
  EXPECT_EQ(ms.Now(), fileTime / 10'000);
  CHighTime tenNs(100'000'000, &source);
  EXPECT_EQ(tenNs.Now(), fileTime * 10);
  source.counter += 1'500;
  EXPECT_EQ(ms.GetElapsed(), 1'500);
  EXPECT_EQ(tenNs.GetElapsed(), 150'000'000);
}

TEST(HighTime, ReadersNeverSeeATornCalibration) {
  // Two calibrations that agree on the time; a base of one with the counter of the other is off
  // by 4000 units.
  constexpr int64_t kOffset = 1'000'000'000;
  const int64_t pairs[2] = {1'000, 5'000};
  CFakeSource source(kUnits, pairs[0], pairs[0] + kOffset);
  CHighTime clock(kUnits, &source);

  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const int64_t t = clock.Now() - kOffset;
        if (t != pairs[0] && t != pairs[1]) ++torn;
      }
    });
  }
  for (int i = 0; i < 20'000; ++i) {
    const int64_t next = pairs[i % 2];
    source.fileTime = next + kOffset;
    source.counter = next;
    clock.Calibrate();
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST(HighTime, RealClockStartsAtTheWallClock) {
  const int64_t tolerance = 10 * 10'000;  // 10 ms: the two clocks are read at different instants
  const CHighTime clock(kUnits);
  const int64_t before = platform::SystemTimeAsFileTime();
  const int64_t now = clock.Now();
  const int64_t after = platform::SystemTimeAsFileTime();
  EXPECT_GE(now, before - tolerance);
  EXPECT_LE(now, after + tolerance);
  EXPECT_GE(clock.GetElapsed(), 0);
}

TEST(ProgramClock, ReadingsAgree) {
  const int64_t tolerance = 10 * 10'000;
  EXPECT_GT(g_nowAtLoad, 0);
  EXPECT_LE(g_nowAtLoad, GetHighTimeNow());

  const int64_t wall = platform::SystemTimeAsFileTime();
  EXPECT_NEAR(static_cast<double>(GetHighTimeNow()), static_cast<double>(wall), tolerance);
  EXPECT_NEAR(static_cast<double>(GetTimeMs()), static_cast<double>(wall / 10'000), 10);

  const int64_t elapsed = GetHighTimeElapsed();
  const int64_t now = GetHighTimeNow();
  EXPECT_GE(now, HighTimeToAbsolute(elapsed));
  EXPECT_LE(now - HighTimeToAbsolute(elapsed), tolerance);
  EXPECT_EQ(HighTimeToAbsolute(0), GetHighTimeBase());

  uint32_t seconds = 0;
  uint32_t microseconds = 0;
  const int64_t e1 = GetHighTimeElapsed();
  GetTimeOfDay(seconds, microseconds);
  const int64_t e2 = GetHighTimeElapsed();
  EXPECT_LT(microseconds, 1'000'000u);
  const int64_t tod = static_cast<int64_t>(seconds) * kUnits + microseconds * 10;
  EXPECT_GE(tod, e1 - 9);  // microseconds drop the last digit of the 100-ns count
  EXPECT_LE(tod, e2);

  ResyncHighTime();  // the wall clock did not move: readings stay where they were
  EXPECT_NEAR(static_cast<double>(GetHighTimeNow()),
              static_cast<double>(platform::SystemTimeAsFileTime()), tolerance);
  EXPECT_GE(GetHighTimeElapsed(), e2);
  EXPECT_NEAR(static_cast<double>(GetHighTimeSteady()), static_cast<double>(GetHighTimeNow()), tolerance);
}

// The PC's time set back an hour, then forward two: the current time follows each step once the
// clock is calibrated again, the steady time never moves, and the two convert into each other.
TEST(ProgramClock, TheSteadyTimeIgnoresStepsOfTheWallClock) {
  const int64_t tolerance = 10 * 10'000;
  struct Step {
    int64_t step;
    int64_t shift;  // current minus steady afterwards
  };
  const Step steps[] = {{-kHour, -kHour}, {2 * kHour, kHour}, {-kHour, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.step);
    const int64_t steadyBefore = GetHighTimeSteady();
    StepWallClockForTest(s.step);
    EXPECT_NEAR(static_cast<double>(GetHighTimeNow() - GetHighTimeSteady()), 0.0 + (s.shift - s.step),
                tolerance);  // not seen before the calibration
    ResyncHighTime();
    const int64_t steady = GetHighTimeSteady();
    const int64_t now = GetHighTimeNow();
    EXPECT_GE(steady, steadyBefore);
    EXPECT_LT(steady - steadyBefore, kUnits);  // no step on the steady scale
    EXPECT_NEAR(static_cast<double>(now - steady), static_cast<double>(s.shift), tolerance);
    EXPECT_NEAR(static_cast<double>(HighTimeSteadyToCurrent(steady)), static_cast<double>(now), tolerance);
    EXPECT_EQ(HighTimeCurrentToSteady(HighTimeSteadyToCurrent(steady)), steady);
    EXPECT_EQ(HighTimeToAbsolute(0), GetHighTimeBase());  // the base stays
  }
}

// The PC sleeps (is suspended) for an hour and wakes, once with the wall clock as it was and once
// after it was set back an hour: both scales went on counting through the sleep, so the shift
// between them is what it was. What this computer stamped before the sleep keeps its date, an
// interval across the sleep counts it, and the current time is the wall clock's.
TEST(ProgramClock, ASleepMovesBothScalesAlike) {
  const int64_t tolerance = 10 * 10'000;
  for (const int64_t stepBefore : {int64_t{0}, -kHour}) {
    SCOPED_TRACE(stepBefore);
    StepWallClockForTest(stepBefore);
    ResyncHighTime();
    const int64_t stamped = GetHighTimeSteady();
    const int64_t dated = HighTimeSteadyToCurrent(stamped);
    SleepForTest(kHour);
    ResyncHighTime();  // waking is a time-change notice
    EXPECT_NEAR(static_cast<double>(HighTimeSteadyToCurrent(stamped)), static_cast<double>(dated), tolerance);
    EXPECT_NEAR(static_cast<double>(GetHighTimeNow() - GetHighTimeSteady()), static_cast<double>(stepBefore),
                tolerance);
    EXPECT_GE(GetHighTimeSteady() - stamped, kHour);
    EXPECT_LT(GetHighTimeSteady() - stamped, kHour + kUnits);
    EXPECT_NEAR(static_cast<double>(GetHighTimeNow()), static_cast<double>(ReadWallClock()), tolerance);
    StepWallClockForTest(-stepBefore);
    ResyncHighTime();
  }
}

}  // namespace
