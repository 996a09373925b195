// The program clock: a steady high-resolution counter anchored to the wall clock read at calibration,
// giving absolute times and intervals in a chosen number of units per second.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class CHighTime {
 public:
  // Where the clock gets its readings; the system's by default, a test's own where injected.
  class ISource {
   public:
    virtual ~ISource() = default;
    virtual int64_t Frequency() = 0;       // counts per second of Counter
    virtual int64_t Counter() = 0;         // a steady count
    virtual int64_t SystemFileTime() = 0;  // wall clock, 100-ns units since 1601
    virtual void Sleep(uint32_t milliseconds) = 0;
  };

  // `source` must outlive the clock; null means the system's clocks.
  explicit CHighTime(int64_t unitsPerSecond, ISource* source = nullptr);
  virtual ~CHighTime() = default;
  CHighTime(const CHighTime&) = delete;
  CHighTime& operator=(const CHighTime&) = delete;

  // Reads the wall clock and the counter again; Now follows a change of the wall clock from here on,
  // while GetElapsed stays steady.
  void Calibrate();
  // Absolute time in units (100-ns units since 1601 at 10,000,000 units per second).
  int64_t Now() const;
  // Units since construction.
  int64_t GetElapsed() const;
  int64_t GetElapsed(int64_t& elapsed) const { return elapsed = GetElapsed(); }
  // The absolute time of a GetElapsed value on the steady scale: the base at construction plus the
  // value. It equals Now while no calibration moved the base, and never moves itself.
  int64_t ToAbsolute(int64_t elapsed) const { return m_startBase + elapsed; }
  // How far Now stands from the steady scale since the last calibration: the sum of the wall
  // clock's steps seen so far (0 until the wall clock is set). A steady time plus the shift is that
  // moment on the wall clock as it is set now.
  int64_t GetShift() const { return ReadCalibration().shift; }

  // A counter advance in units, rounded down; exact for any advance (no 64-bit overflow of an
  // intermediate product).
  static int64_t CounterToUnits(int64_t advance, int64_t unitsPerSecond, int64_t frequency);

 private:
  struct Calibration {
    int64_t base;     // units
    int64_t counter;  // counter value when base was read
    int64_t shift;    // base minus the steady time at counter
  };
  Calibration ReadCalibration() const;
  Calibration Measure();

  ISource* m_source;
  int64_t m_unitsPerSecond;
  int64_t m_frequency;
  int64_t m_startBase = 0;
  int64_t m_startCounter = 0;

  // The calibration under a sequence lock: readers retry while the count is odd or changed, so they
  // never combine a base with the wrong counter value or shift.
  mutable std::atomic<uint32_t> m_sequence{0};
  std::atomic<int64_t> m_calBase{0};
  std::atomic<int64_t> m_calCounter{0};
  std::atomic<int64_t> m_calShift{0};
  bool m_started = false;  // the construction base is set: calibrations measure a shift from then on
  std::mutex m_calibrateLock;  // one calibration at a time
};
