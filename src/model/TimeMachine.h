// Maps a unit's clock times onto the PC's clock through one clock epoch, taken when an event reply
// is processed so that every record of the reply uses the same offset.
#pragma once

#include <cstdint>

#include "model/ClockEpoch.h"

class CTimeMachine {
 public:
  explicit CTimeMachine(const CClockEpoch& epoch) : m_epoch(epoch), m_offset(epoch.offset) {}
  virtual ~CTimeMachine() = default;

  // 100-ns ticks of the unit's clock to ticks of the PC's (unsigned, wrapping).
  uint64_t ToHostTime(uint64_t unitTicks) const { return unitTicks + m_offset; }
  const CClockEpoch& GetEpoch() const { return m_epoch; }

 private:
  CClockEpoch m_epoch;
  uint64_t m_offset;
};
