// One stretch of a unit's clock without a restart: its boot identity, its recent clock samples,
// the event sequence number expected next and the offset that maps its times onto the PC's clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "protocol/TimeSample.h"

// Samples kept per epoch: the recent measurements; only the newest one sets the offset.
constexpr size_t kMaxEpochSamples = 5;

class CClockEpoch {
 public:
  // Two 32-bit words as the unit's info message carries them; both 0 while unknown.
  std::array<uint32_t, 2> bootIdentity{};
  std::deque<CTimeSample> samples;  // oldest first, at most kMaxEpochSamples
  uint32_t nextSequence = 0;        // 0 while none is known
  uint64_t offset = 0;              // of the newest sample

  bool HasBootIdentity() const { return bootIdentity[0] != 0 || bootIdentity[1] != 0; }
};
