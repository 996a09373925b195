// The PC's time set while a test runs, as the program sees it: the program clock's reading of the
// wall clock moves and the clock is calibrated again, as the time-change notice has it done. Every
// step is undone when the object goes, whether the test passed or not.
#pragma once

#include <cstdint>
#include <functional>

#include "Common/Base/ProgramClock.h"

class CWallClockSteps {
 public:
  static constexpr int64_t kHour = 3600LL * 10'000'000;  // in the clock's 100-ns units

  CWallClockSteps() = default;
  ~CWallClockSteps() {
    if (m_total == 0) return;
    StepWallClockForTest(-m_total);
    ResyncHighTime();
  }
  CWallClockSteps(const CWallClockSteps&) = delete;
  CWallClockSteps& operator=(const CWallClockSteps&) = delete;

  // The wall clock set by `units` (negative: back), and the program told: by default the program
  // clock is calibrated to it; `notice` stands for the program's own time-change handling.
  void Step(int64_t units, const std::function<void()>& notice = ResyncHighTime) {
    StepWallClockForTest(units);
    m_total += units;
    notice();
  }

 private:
  int64_t m_total = 0;
};
