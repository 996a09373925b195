// A unit's clock epochs as the document takes in its info messages and event replies: only a
// message that passes validation may start an epoch, a history stays within its bound however
// often a host changes its boot identity, and the event table marks replies by the epoch's index.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/DocFixture.h"
#include "model/HostHistory.h"
#include "model/TableFixture.h"

using namespace doc_test;

namespace {

constexpr uint8_t kUnit = 5;  // the unit's last MAC byte; it sits at 10.0.0.5
constexpr uint32_t kIdentityA = 0x0A0A0A0A;
constexpr uint32_t kIdentityB = 0x0B0B0B0B;

// A message of this program on another PC: the only level that carries a boot identity.
MsgBufPtr UtilityInfo(uint32_t identity) {
  info_fixture::CInfoBytes b = Info(2, kUnit);
  b.BootIdentity(identity, 0);
  return InfoMsg(b);
}

// An event reply from the unit to `unit`'s request, with one record per sequence number, sent when
// the unit's clock read `unitSeconds`.
MsgBufPtr EventReply(const CAccessPoint& unit, uint32_t first, uint32_t last, uint32_t unitSeconds) {
  std::vector<table_fixture::Bytes> records;
  for (uint32_t seq = first; seq <= last; ++seq) {
    records.push_back(table_fixture::EventRecordBytes(12, seq, unitSeconds, 0, {1, 2, 3, 4}));
  }
  table_fixture::EventTimes times;
  times.t1 = 1'000'000'000;
  times.t2Seconds = times.t3Seconds = unitSeconds;
  table_fixture::Bytes bytes = table_fixture::EventReplyBytes(0, first, last, records, times);
  table_fixture::Put32(bytes, 8, unit.GetHandle());
  return Msg(bytes, "10.0.0.5");
}

class UnitClockEpochTest : public CDocTest {};

TEST_F(UnitClockEpochTest, RefusedInfoMessagesStartNoEpoch) {
  CAccessPoint* unit = AddUnit(kUnit, 7);
  ASSERT_NE(unit, nullptr);
  // No message the document accepts leaves a unit with a mode no radio has. Given one, the record
  // fails validation with every message that names it, those carrying a boot identity included.
  unit->m_mode = 9;
  CAccessPoint before;
  unit->Accept(before);
  const CHostIntf* firstBefore = unit->GetFirstInterface();

  const MsgBufPtr alternating[] = {UtilityInfo(kIdentityA), UtilityInfo(kIdentityB)};
  constexpr int kMessages = 100'000;
  for (int i = 0; i < kMessages; ++i) {
    ASSERT_EQ(doc->OnResponse(alternating[i % 2]), nullptr) << i;
    if (i == 0) {
      ASSERT_TRUE(LogContains(m_Log, "Info message failed validation - discarding."));
    }
    m_Log.Clear();  // the capture would otherwise hold a line per message
  }
  const CHostHistory& history = unit->GetClockHistory();
  EXPECT_EQ(history.GetEpochIndex(), 0u);
  EXPECT_EQ(history.GetEpochCount(), 1u);
  EXPECT_FALSE(history.GetCurrentEpoch().HasBootIdentity());
  // The record is as it was.
  EXPECT_EQ(doc->GetAccessPointCount(), 2u);
  EXPECT_EQ(unit->GetKind(), before.GetKind());
  EXPECT_EQ(unit->GetInfoLevel(), before.GetInfoLevel());
  EXPECT_EQ(unit->m_mode, before.m_mode);
  EXPECT_EQ(unit->GetName(), before.GetName());
  EXPECT_EQ(unit->GetFeatureMask(), before.GetFeatureMask());
  EXPECT_EQ(unit->GetInterfaceCount(), 1u);
  EXPECT_EQ(unit->GetFirstInterface(), firstBefore);

  // The same messages, once they pass, do reach the history.
  unit->m_mode = 6;
  ASSERT_EQ(doc->OnResponse(alternating[0]), unit);
  ASSERT_EQ(doc->OnResponse(alternating[1]), unit);
  EXPECT_EQ(history.GetEpochIndex(), 1u);
  EXPECT_EQ(history.GetCurrentEpoch().bootIdentity[0], kIdentityB);
}

// A host that keeps changing its boot identity with messages that pass: the history keeps its
// newest epochs, and the index the event table marks replies with goes on counting.
TEST_F(UnitClockEpochTest, ValidIdentityChangesKeepTheHistoryBounded) {
  CAccessPoint* unit = doc->OnResponse(UtilityInfo(kIdentityA));
  ASSERT_NE(unit, nullptr);
  const CHostHistory& history = unit->GetClockHistory();
  ASSERT_EQ(history.GetCurrentEpoch().bootIdentity[0], kIdentityA);

  // Epoch n carries A when n is even, B when it is odd.
  constexpr uint32_t kChanges = 30 * kMaxClockEpochs + 1;
  const MsgBufPtr alternating[] = {UtilityInfo(kIdentityA), UtilityInfo(kIdentityB)};
  for (uint32_t n = 1; n <= kChanges; ++n) ASSERT_EQ(doc->OnResponse(alternating[n % 2]), unit) << n;
  EXPECT_EQ(history.GetEpochIndex(), kChanges);
  EXPECT_EQ(history.GetEpochCount(), kMaxClockEpochs);
  const size_t oldest = kChanges - kMaxClockEpochs + 1;
  EXPECT_EQ(history.GetFirstEpochIndex(), oldest);
  EXPECT_EQ(history.GetEpoch(oldest - 1), nullptr);
  ASSERT_NE(history.GetEpoch(oldest), nullptr);
  EXPECT_EQ(history.GetEpoch(oldest)->bootIdentity[0], oldest % 2 == 0 ? kIdentityA : kIdentityB);
  EXPECT_EQ(history.GetCurrentEpoch().bootIdentity[0], kIdentityB);

  // An event reply now is marked with the epoch's absolute index, not its place among those kept;
  // the table keeps starts for the epochs the history keeps, not a slot for every epoch so far.
  ASSERT_EQ(doc->OnResponse(EventReply(*unit, 1, 2, 100)), unit);
  const std::vector<uint32_t>& starts = unit->m_eventTable.GetEpochStarts();
  EXPECT_EQ(unit->m_eventTable.GetCount(), 2u);
  EXPECT_EQ(unit->m_eventTable.GetFirstEpochStart(), oldest);
  EXPECT_EQ(starts, std::vector<uint32_t>(kMaxClockEpochs, 0));
  EXPECT_EQ(history.GetEpochIndex(), kChanges);
}

// A real restart of the host: its next event reply is taken in the new epoch, even though the
// host's clock did not go back.
TEST_F(UnitClockEpochTest, ARestartStartsTheEpochOfTheNextEventReply) {
  CAccessPoint* unit = doc->OnResponse(UtilityInfo(kIdentityA));
  ASSERT_NE(unit, nullptr);
  ASSERT_EQ(doc->OnResponse(EventReply(*unit, 1, 2, 100)), unit);
  const CHostHistory& history = unit->GetClockHistory();
  EXPECT_EQ(unit->m_eventTable.GetEpochStarts(), std::vector<uint32_t>{0});
  EXPECT_EQ(history.GetCurrentEpoch().samples.size(), 1u);

  ASSERT_EQ(doc->OnResponse(UtilityInfo(kIdentityB)), unit);
  EXPECT_EQ(history.GetEpochIndex(), 1u);
  EXPECT_TRUE(history.GetCurrentEpoch().samples.empty());

  ASSERT_EQ(doc->OnResponse(EventReply(*unit, 1, 1, 200)), unit);
  EXPECT_EQ(history.GetEpochIndex(), 1u);
  EXPECT_EQ(history.GetCurrentEpoch().bootIdentity[0], kIdentityB);
  ASSERT_EQ(history.GetCurrentEpoch().samples.size(), 1u);
  EXPECT_EQ(history.GetCurrentEpoch().samples.back().GetRemoteMidpoint(), 200 * 10'000'000ull);
  // The new epoch's rows begin after the two of the first.
  EXPECT_EQ(unit->m_eventTable.GetEpochStarts(), (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(unit->m_eventTable.GetCount(), 3u);
}

}  // namespace
