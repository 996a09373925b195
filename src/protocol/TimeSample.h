// One measurement of a unit's clock against the PC's: the four time stamps of an event request and
// its reply reduced to two midpoints, the round trip and the unit's hold time.
#pragma once

#include <cstdint>

class CTimeSample {
 public:
  CTimeSample() = default;
  // t1 the PC's send time of the request, t2 the unit's receive time, t3 the unit's send time of
  // the reply, t4 the PC's receive time of the reply; all in 100-ns ticks, the PC's two on one scale.
  CTimeSample(uint64_t t1, uint64_t t2, uint64_t t3, uint64_t t4);
  virtual ~CTimeSample() = default;

  // A PC time = unit time + offset (unsigned, so a unit clock ahead of the PC's wraps around).
  uint64_t GetOffset() const { return m_localMidpoint - m_remoteMidpoint; }

  uint64_t GetLocalMidpoint() const { return m_localMidpoint; }
  uint64_t GetRemoteMidpoint() const { return m_remoteMidpoint; }
  uint32_t GetRoundTrip() const { return m_roundTrip; }
  uint32_t GetRemoteHold() const { return m_remoteHold; }

 private:
  uint64_t m_localMidpoint = 0;   // t1 / 2 + t4 / 2
  uint64_t m_remoteMidpoint = 0;  // t2 / 2 + t3 / 2
  uint32_t m_roundTrip = 0;       // low 32 bits of t4 - t1
  uint32_t m_remoteHold = 0;      // low 32 bits of t3 - t2
};
