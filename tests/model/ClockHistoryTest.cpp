// Clock samples, epochs and the mapping of unit times onto the PC's clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "model/HostHistory.h"
#include "model/TimeMachine.h"
#include "protocol/TimeSample.h"
#include "support/LogCapture.h"

namespace {

// A sample whose remote midpoint is `remoteMid` (t2 = t3) and whose offset is `offset` (both even,
// so that halving each time loses nothing).
CTimeSample SampleAt(uint64_t remoteMid, uint64_t offset) {
  return CTimeSample(remoteMid + offset, remoteMid, remoteMid, remoteMid + offset);
}

TEST(ClockSampleTest, MidpointsRoundTripHoldAndOffset) {
  const CTimeSample s(1000, 5000, 5010, 1030);
  EXPECT_EQ(s.GetLocalMidpoint(), 1015u);
  EXPECT_EQ(s.GetRemoteMidpoint(), 5005u);
  EXPECT_EQ(s.GetRoundTrip(), 30u);
  EXPECT_EQ(s.GetRemoteHold(), 10u);
  EXPECT_EQ(s.GetOffset(), UINT64_MAX - 3990 + 1);  // a unit clock ahead of the PC's

  // Halving each time first keeps times near the top of the range from overflowing.
  const CTimeSample top(UINT64_MAX, UINT64_MAX - 1, UINT64_MAX - 1, UINT64_MAX);
  EXPECT_EQ(top.GetLocalMidpoint(), UINT64_MAX / 2 * 2);
  EXPECT_EQ(top.GetOffset(), 0u);
}

TEST(ClockHistoryTest, KeepsTheFiveNewestSamplesAndTheNewestOffset) {
  CHostHistory history(nullptr);
  for (uint64_t i = 1; i <= 6; ++i) history.AddSample(SampleAt(i * 1000, i));
  const CClockEpoch& epoch = history.GetCurrentEpoch();
  EXPECT_EQ(history.GetEpochCount(), 1u);
  ASSERT_EQ(epoch.samples.size(), kMaxEpochSamples);
  EXPECT_EQ(epoch.samples.front().GetRemoteMidpoint(), 2000u);  // the first was pushed out
  EXPECT_EQ(epoch.offset, 6u);
}

TEST(ClockHistoryTest, AClockThatDoesNotAdvanceStartsANewEpoch) {
  CHostHistory history(nullptr);
  history.AddSample(SampleAt(5000, 8));
  history.SetLastSequence(41);
  history.AddSample(SampleAt(5000, 10));  // same remote midpoint: the unit restarted
  EXPECT_EQ(history.GetEpochIndex(), 1u);
  EXPECT_EQ(history.GetCurrentEpoch().samples.size(), 1u);
  EXPECT_EQ(history.GetCurrentEpoch().offset, 10u);
  EXPECT_EQ(history.GetNextSequence(), 0u);  // the new epoch knows no sequence yet
  ASSERT_NE(history.GetEpoch(0), nullptr);
  EXPECT_EQ(history.GetEpoch(0)->nextSequence, 42u);

  history.AddSample(SampleAt(100, 12));  // gone back further: a reboot
  EXPECT_EQ(history.GetEpochIndex(), 2u);
}

TEST(ClockHistoryTest, BootIdentityStartsEpochsOnlyWhenItChanges) {
  CHostHistory history(nullptr);
  history.SetBootIdentity(0);  // unknown: tells nothing
  EXPECT_FALSE(history.GetCurrentEpoch().HasBootIdentity());
  history.SetBootIdentity(0x0000000200000001ull);
  history.SetBootIdentity(1, 2);  // the same identity again
  EXPECT_EQ(history.GetEpochCount(), 1u);
  EXPECT_EQ(history.GetCurrentEpoch().bootIdentity[0], 1u);
  EXPECT_EQ(history.GetCurrentEpoch().bootIdentity[1], 2u);

  history.SetBootIdentity(1, 3);
  ASSERT_EQ(history.GetEpochCount(), 2u);
  EXPECT_EQ(history.GetCurrentEpoch().bootIdentity[1], 3u);
  history.SetBootIdentity(0);
  EXPECT_EQ(history.GetEpochCount(), 2u);
}

TEST(ClockHistoryTest, ALogResetStartsAnEmptyEpochAndSaysSo) {
  CLogCapture log;
  CHostHistory history(nullptr);
  history.AddSample(SampleAt(5000, 8));
  history.StartEpoch();
  EXPECT_EQ(history.GetEpochIndex(), 1u);
  EXPECT_TRUE(history.GetCurrentEpoch().samples.empty());
  EXPECT_TRUE(LogContains(log, "The event log has restarted on"));
}

// However an epoch starts, the history keeps the newest kMaxClockEpochs and drops the oldest, while
// the index goes on counting every epoch: an index names the same epoch for as long as it is kept.
TEST(ClockHistoryTest, KeepsTheNewestEpochsAndGoesOnCounting) {
  CLogCapture log;  // a log reset is logged
  struct Case {
    const char* what;
    std::function<void(CHostHistory&, uint32_t n)> startEpoch;  // starts epoch n (from 1)
  };
  const Case cases[] = {
      {"new boot identity", [](CHostHistory& h, uint32_t n) { h.SetBootIdentity(n + 1, 0); }},
      {"clock gone back", [](CHostHistory& h, uint32_t n) { h.AddSample(SampleAt(2'000'000 - 10 * n, 2 * n)); }},
      {"event log reset", [](CHostHistory& h, uint32_t) { h.StartEpoch(); }},
  };
  constexpr uint32_t kStarted = 3 * kMaxClockEpochs + 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CHostHistory history(nullptr);
    history.SetBootIdentity(1, 0);
    history.AddSample(SampleAt(2'000'000, 0));
    history.SetLastSequence(0);
    // Each epoch is told apart by the sequence it expects: epoch n expects n + 1.
    for (uint32_t n = 1; n <= kStarted; ++n) {
      c.startEpoch(history, n);
      ASSERT_EQ(history.GetEpochIndex(), n);
      history.SetLastSequence(n);
    }
    EXPECT_EQ(history.GetEpochCount(), kMaxClockEpochs);
    const size_t first = kStarted - kMaxClockEpochs + 1;
    EXPECT_EQ(history.GetFirstEpochIndex(), first);
    EXPECT_EQ(history.GetEpoch(0), nullptr);
    EXPECT_EQ(history.GetEpoch(first - 1), nullptr);
    EXPECT_EQ(history.GetEpoch(kStarted + 1), nullptr);
    ASSERT_NE(history.GetEpoch(first), nullptr);
    EXPECT_EQ(history.GetEpoch(first)->nextSequence, first + 1);
    EXPECT_EQ(history.GetEpoch(kStarted), &history.GetCurrentEpoch());
    EXPECT_EQ(history.GetNextSequence(), kStarted + 1);
  }
}

TEST(ClockHistoryTest, TheTimeMachineAddsTheEpochOffset) {
  CHostHistory history(nullptr);
  history.AddSample(CTimeSample(1000, 5000, 5010, 1030));
  const CTimeMachine map(history.GetCurrentEpoch());
  EXPECT_EQ(map.ToHostTime(5005), 1015u);
  EXPECT_EQ(map.ToHostTime(6000), 2010u);
}

}  // namespace
