// Clock samples of event replies.
#include "protocol/TimeSample.h"

// Each time is halved before the sum so that two times near the top of the range cannot overflow.
CTimeSample::CTimeSample(uint64_t t1, uint64_t t2, uint64_t t3, uint64_t t4)
    : m_localMidpoint(t1 / 2 + t4 / 2),
      m_remoteMidpoint(t2 / 2 + t3 / 2),
      m_roundTrip(static_cast<uint32_t>(t4 - t1)),
      m_remoteHold(static_cast<uint32_t>(t3 - t2)) {}
