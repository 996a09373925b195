// The program clock.
#include "Common/Base/HighTime.h"

#include <new>
#include <thread>

#include "platform/Clock.h"

namespace {

class CSystemSource final : public CHighTime::ISource {
 public:
  int64_t Frequency() override {
    // One value for the whole process, read when the first clock is built.
    static const int64_t frequency = platform::PerformanceFrequency();
    return frequency;
  }
  int64_t Counter() override { return platform::PerformanceCounter(); }
  int64_t SystemFileTime() override { return platform::SystemTimeAsFileTime(); }
  void Sleep(uint32_t milliseconds) override { platform::Sleep(milliseconds); }
};

// Never destroyed: clocks may be read from static destructors.
CHighTime::ISource& SystemSource() {
  alignas(CSystemSource) static unsigned char storage[sizeof(CSystemSource)];
  static CSystemSource* const source = new (storage) CSystemSource;
  return *source;
}

// Lets the counter step to a fresh value before the pair is read.
constexpr uint32_t kCalibrationPauseMs = 1;

}  // namespace

CHighTime::CHighTime(int64_t unitsPerSecond, ISource* source)
    : m_source(source != nullptr ? source : &SystemSource()), m_unitsPerSecond(unitsPerSecond) {
  m_frequency = m_source->Frequency();
  if (m_frequency <= 0) m_frequency = 1;  // a counter without a frequency still must not divide by 0
  Calibrate();
  const Calibration start = ReadCalibration();
  m_startBase = start.base;
  m_startCounter = start.counter;
  m_started = true;
}

int64_t CHighTime::CounterToUnits(int64_t advance, int64_t unitsPerSecond, int64_t frequency) {
  int64_t seconds = advance / frequency;
  int64_t rest = advance % frequency;
  if (rest < 0) {  // round down for a negative advance too
    rest += frequency;
    --seconds;
  }
  // rest < frequency, so this product is bounded by frequency * unitsPerSecond.
  const __int128 restUnits = static_cast<__int128>(rest) * unitsPerSecond / frequency;
  return seconds * unitsPerSecond + static_cast<int64_t>(restUnits);
}

CHighTime::Calibration CHighTime::Measure() {
  m_source->Sleep(kCalibrationPauseMs);
  const int64_t counter = m_source->Counter();
  const int64_t fileTime = m_source->SystemFileTime();
  // The file time counts 100-ns units; the clock's own units may differ.
  const int64_t base =
      m_unitsPerSecond == platform::kFileTimeUnitsPerSecond
          ? fileTime
          : CounterToUnits(fileTime, m_unitsPerSecond, platform::kFileTimeUnitsPerSecond);
  // The first calibration defines the steady scale: no shift from it.
  const int64_t steady =
      m_started ? m_startBase + CounterToUnits(counter - m_startCounter, m_unitsPerSecond, m_frequency) : base;
  return {base, counter, base - steady};
}

void CHighTime::Calibrate() {
  std::lock_guard<std::mutex> guard(m_calibrateLock);
  const Calibration c = Measure();
  const uint32_t seq = m_sequence.load(std::memory_order_relaxed);
  m_sequence.store(seq + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  m_calBase.store(c.base, std::memory_order_relaxed);
  m_calCounter.store(c.counter, std::memory_order_relaxed);
  m_calShift.store(c.shift, std::memory_order_relaxed);
  m_sequence.store(seq + 2, std::memory_order_release);
}

CHighTime::Calibration CHighTime::ReadCalibration() const {
  for (;;) {
    const uint32_t before = m_sequence.load(std::memory_order_acquire);
    if ((before & 1) != 0) {  // a calibration is writing the pair
      std::this_thread::yield();
      continue;
    }
    Calibration c{m_calBase.load(std::memory_order_relaxed), m_calCounter.load(std::memory_order_relaxed),
                  m_calShift.load(std::memory_order_relaxed)};
    std::atomic_thread_fence(std::memory_order_acquire);
    if (m_sequence.load(std::memory_order_relaxed) == before) return c;
  }
}

int64_t CHighTime::Now() const {
  // The pair first, then the counter: the counter is then never older than the pair's.
  const Calibration c = ReadCalibration();
  const int64_t counter = m_source->Counter();
  return c.base + CounterToUnits(counter - c.counter, m_unitsPerSecond, m_frequency);
}

int64_t CHighTime::GetElapsed() const {
  return CounterToUnits(m_source->Counter() - m_startCounter, m_unitsPerSecond, m_frequency);
}
