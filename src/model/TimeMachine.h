// Maps a unit's clock times onto the PC's clock through one clock epoch, taken when an event reply
// is processed so that every record of the reply uses the same offset.
#pragma once

#include <cstdint>

#include "model/ClockEpoch.h"

class CTimeMachine {
 public:
  // The epoch's offset takes a unit's times onto the program clock's steady scale, on which its
  // samples are measured; `shift` then takes them onto the wall clock as it is set now
  // (HighTimeSteadyToCurrent), so that events follow the PC's current time.
  explicit CTimeMachine(const CClockEpoch& epoch, int64_t shift = 0)
      : m_epoch(epoch), m_offset(epoch.offset + static_cast<uint64_t>(shift)) {}
  virtual ~CTimeMachine() = default;

  // 100-ns ticks of the unit's clock to ticks of the PC's (unsigned, wrapping).
  uint64_t ToHostTime(uint64_t unitTicks) const { return unitTicks + m_offset; }
  const CClockEpoch& GetEpoch() const { return m_epoch; }

 private:
  CClockEpoch m_epoch;
  uint64_t m_offset;
};
