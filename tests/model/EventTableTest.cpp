// The event table filled from event replies: unit times mapped onto the PC's clock, sequence
// checks with wrap and reset, bad records, continuations and clock epochs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Base/ProgramClock.h"
#include "model/EventTable.h"
#include "model/HostHistory.h"
#include "model/TableFixture.h"
#include "model/TableTestUnit.h"
#include "protocol/TableReplies.h"
#include "support/LogCapture.h"

namespace {
using namespace table_fixture;

constexpr uint64_t kTicksPerSecond = 10'000'000;

// A time of the clock samples' scale (the program clock's steady one) as the rows show it: on the
// PC's time as it is set now, which only a change of the PC's time makes differ.
uint64_t OnPcClock(uint64_t steady) {
  return static_cast<uint64_t>(HighTimeSteadyToCurrent(static_cast<int64_t>(steady)));
}

Bytes Rec(uint32_t sequence, uint16_t type = 12, uint32_t seconds = 1001, uint32_t micros = 5) {
  return EventRecordBytes(type, sequence, seconds, micros, {0x78, 0x56, 0x34, 0x12});
}

class EventTableTest : public ::testing::Test {
 protected:
  CLogCapture m_Log;
  EventTableTest() { m_Log.Clear(); }

  // The unit record's part: the reply's clock sample goes into the history, then the table.
  EventReplyOutcome Take(const Bytes& reply, uint64_t receiveTicks) {
    EventReply decoded;
    if (DecodeEventReply(reply, decoded) != EReplyDecode::kRefused) {
      unit.GetClockHistory().AddSample(EventReplySample(decoded.head, receiveTicks));
    }
    return table.ProcessResponse(reply);
  }

  TestUnits units;
  CAccessPoint& unit = units.Add({0x00, 0x30, 0x1A, 0, 0, 1});
  CEventTable& table = unit.m_eventTable;
};

TEST_F(EventTableTest, MapsUnitTimesOntoThePcClock) {
  // t1 has a high word of 1 and a low word of 2: joined the other way round it would be far off.
  EventTimes times;
  times.t1 = (1ull << 32) + 2;
  times.t2Seconds = 1000;
  times.t3Seconds = 1000;
  times.t3Micros = 20;
  const uint64_t t4 = times.t1 + 400;
  const Bytes reply = EventReplyBytes(0, 7, 9, {Rec(7, 12), Rec(8, 18), Rec(9, 12, 1000, 10)}, times);

  EventReply decoded;
  ASSERT_EQ(DecodeEventReply(reply, decoded), EReplyDecode::kOk);
  EXPECT_EQ(decoded.head.t1, times.t1);
  ASSERT_EQ(decoded.records.size(), 3u);

  std::vector<size_t> resolved;
  table.SetPeerResolver([&](CAccessPoint& owner, std::span<const uint8_t> record) -> CHostIntf* {
    EXPECT_EQ(&owner, &unit);
    resolved.push_back(record.size());
    return record[4] == 18 ? units.host.Intf({1, 2, 3, 4, 5, 6}) : nullptr;
  });
  const EventReplyOutcome outcome = Take(reply, t4);
  EXPECT_TRUE(outcome.taken);
  EXPECT_EQ(outcome.accepted, 3u);
  EXPECT_FALSE(outcome.requestAgain);
  EXPECT_EQ(resolved, (std::vector<size_t>{24, 24, 24}));

  // The PC's midpoint is t1 + 200 ticks, the unit's 1000 s + 10 us.
  const uint64_t pcMid = times.t1 + 200;
  const std::vector<CEventEntry*> rows = table.GetEntryList();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]->GetHostTime(), OnPcClock(pcMid + kTicksPerSecond - 50));  // 1001 s + 5 us
  EXPECT_EQ(rows[2]->GetHostTime(), OnPcClock(pcMid));                          // the midpoint itself
  EXPECT_EQ(rows[1]->GetPeerInterface(), units.host.Intf({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(rows[0]->GetPeerInterface(), nullptr);
  EXPECT_EQ(rows[0]->GetSequence(), 7u);
  EXPECT_EQ(table.GetFirstSequence(), 7u);
  EXPECT_EQ(table.GetTypeCount(12), 2u);
  EXPECT_EQ(table.GetTypeCount(18), 1u);
  EXPECT_EQ(table.GetReplyCount(), 1u);
  EXPECT_EQ(table.GetTotalBytes(), reply.size());
  EXPECT_EQ(unit.GetClockHistory().GetNextSequence(), 10u);
  EXPECT_TRUE(LogContains(m_Log, "Received an event log response (events 7 - 9)"));
}

TEST_F(EventTableTest, SequenceChecksEndTheWalk) {
  struct Case {
    const char* what;
    uint16_t status;
    std::vector<uint32_t> sequences;
    size_t rows;
    const char* message;
    uint32_t nextExpected;
  };
  const Case cases[] = {
      {"out of order", 0, {10, 11, 11, 12}, 2, "Event sequence number is out-of-order (11 <= 11).", 12},
      {"wrapped", 9, {0xFFFFFFFE, 3}, 1, "Event sequence #'s have wrapped!", 0xFFFFFFFF},
      {"a first record numbered 0 does not count as previous", 0, {0, 0, 5}, 3, nullptr, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestUnits all;
    CAccessPoint& u = all.Add({0x00, 0x30, 0x1A, 0, 0, 2});
    m_Log.Clear();
    std::vector<Bytes> records;
    for (uint32_t s : c.sequences) records.push_back(Rec(s));
    const EventReplyOutcome outcome =
        u.m_eventTable.ProcessResponse(EventReplyBytes(c.status, c.sequences.front(), c.sequences.back(), records));
    EXPECT_EQ(u.m_eventTable.GetCount(), c.rows);
    EXPECT_EQ(outcome.status, c.status);  // the caller continues from the next expected number
    EXPECT_FALSE(outcome.requestAgain);
    EXPECT_EQ(u.GetClockHistory().GetNextSequence(), c.nextExpected);
    if (c.message != nullptr) {
      EXPECT_TRUE(LogContains(m_Log, c.message));
    }
  }
}

TEST_F(EventTableTest, EmptyRepliesDetectALogReset) {
  unit.GetClockHistory().SetLastSequence(41);  // expects 42
  EventReplyOutcome outcome = table.ProcessResponse(EventReplyBytes(0, 41, 41, {}));
  EXPECT_FALSE(outcome.requestAgain);
  EXPECT_EQ(unit.GetClockHistory().GetEpochCount(), 1u);
  EXPECT_FALSE(LogContains(m_Log, "out of sequence"));

  outcome = table.ProcessResponse(EventReplyBytes(0, 7, 7, {}));
  EXPECT_EQ(unit.GetClockHistory().GetEpochCount(), 2u);
  EXPECT_TRUE(LogContains(m_Log, "Event #'s out of sequence for 00:30:1a:00:00:01.  Was the host/log reset?."));
  EXPECT_TRUE(outcome.requestAgain);
  EXPECT_EQ(outcome.requestFrom, 0u);  // the new epoch knows no sequence yet: from the start

  // This computer's own log is not asked again.
  unit.SetThisComputer(true);
  unit.GetClockHistory().SetLastSequence(41);
  outcome = table.ProcessResponse(EventReplyBytes(0, 7, 7, {}));
  EXPECT_EQ(unit.GetClockHistory().GetEpochCount(), 3u);
  EXPECT_FALSE(outcome.requestAgain);

  m_Log.Clear();
  outcome = table.ProcessResponse(EventReplyBytes(0, 3, 5, {}));
  EXPECT_TRUE(LogContains(m_Log, "Received an invalid event response (3 != 5)."));
  EXPECT_EQ(unit.GetClockHistory().GetEpochCount(), 3u);
  EXPECT_EQ(table.GetCount(), 0u);
}

TEST_F(EventTableTest, ABadRecordEndsTheReplyAndSkipsAhead) {
  struct Case {
    const char* what;
    std::function<void(Bytes& reply, size_t thirdAt)> spoil;
  };
  const Case cases[] = {
      {"wrong checksum", [](Bytes& r, size_t at) { r[at] ^= 1; }},
      {"evicted marker", [](Bytes& r, size_t at) { r[at + 2] = 0xCC; }},
      {"cut short", [](Bytes& r, size_t at) { r.resize(at + 10); }},
      {"word count past the reply", [](Bytes& r, size_t at) { r[at + 3] = 200; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestUnits all;
    CAccessPoint& u = all.Add({0x00, 0x30, 0x1A, 0, 0, 2});
    m_Log.Clear();
    Bytes reply = EventReplyBytes(9, 99, 101, {Rec(99), Rec(100), Rec(101)});
    c.spoil(reply, 64 + 2 * 24);
    const EventReplyOutcome outcome = u.m_eventTable.ProcessResponse(reply);
    EXPECT_EQ(u.m_eventTable.GetCount(), 2u);
    EXPECT_EQ(outcome.status, 0);  // no continuation: the request below replaces it
    EXPECT_TRUE(outcome.requestAgain);
    EXPECT_EQ(outcome.requestFrom, 102u);
    EXPECT_EQ(u.GetClockHistory().GetNextSequence(), 101u);
    EXPECT_TRUE(LogContains(m_Log, 
        "Invalid Event (#3 of 3 in response, prev seq# was 100), try again from next event."));
  }

  Bytes reply = EventReplyBytes(9, 5, 6, {Rec(5), Rec(6)});
  reply[64] ^= 1;
  const EventReplyOutcome outcome = table.ProcessResponse(reply);
  EXPECT_EQ(table.GetCount(), 0u);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(outcome.requestAgain);
  EXPECT_TRUE(LogContains(m_Log, "The first event in the response is invalid."));
}

TEST_F(EventTableTest, TypesPastTheTableAreKeptButNotCounted) {
  table.ProcessResponse(EventReplyBytes(0, 1, 3, {Rec(1, 122), Rec(2, 123), Rec(3, 0xFFFF)}));
  EXPECT_EQ(table.GetCount(), 3u);
  EXPECT_EQ(table.GetTypeCount(122), 1u);
  EXPECT_EQ(table.GetTypeCount(123), 0u);
  table.Clear();  // only the counts
  EXPECT_EQ(table.GetTypeCount(122), 0u);
  EXPECT_EQ(table.GetCount(), 3u);
}

TEST_F(EventTableTest, ContinuationsAndAReboot) {
  EventTimes times;
  times.t1 = 500 * kTicksPerSecond;
  times.t2Seconds = times.t3Seconds = 100;
  EventReplyOutcome outcome = Take(EventReplyBytes(9, 1, 2, {Rec(1, 12, 100), Rec(2, 12, 101)}, times), times.t1);
  EXPECT_EQ(outcome.status, 9);  // more waiting: the unit record asks from the next expected number
  EXPECT_EQ(unit.GetClockHistory().GetNextSequence(), 3u);

  times.t1 += kTicksPerSecond;
  times.t2Seconds = times.t3Seconds = 101;
  outcome = Take(EventReplyBytes(0, 3, 4, {Rec(3, 12, 101), Rec(4, 12, 101)}, times), times.t1);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(table.GetCount(), 4u);
  EXPECT_EQ(table.GetEpochStarts(), std::vector<uint32_t>{0});

  // The unit restarted: its clock is back near zero and its log starts again.
  times.t1 += 10 * kTicksPerSecond;
  times.t2Seconds = times.t3Seconds = 5;
  outcome = Take(EventReplyBytes(0, 1, 1, {Rec(1, 87, 4)}, times), times.t1);
  EXPECT_EQ(unit.GetClockHistory().GetEpochIndex(), 1u);
  EXPECT_EQ(table.GetEpochStarts(), (std::vector<uint32_t>{0, 4}));
  const std::vector<CEventEntry*> rows = table.GetEntryList();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0]->GetHostTime(), OnPcClock(500 * kTicksPerSecond + 50));       // 100 s + 5 us in epoch 0
  EXPECT_EQ(rows[4]->GetHostTime(), OnPcClock(times.t1 - kTicksPerSecond + 50));  // 4 s + 5 us in epoch 1
  EXPECT_EQ(table.GetFirstSequence(), 1u);
  EXPECT_EQ(table.GetReplyCount(), 3u);

  // A later reply of the same epoch leaves the epoch's start where its first rows began.
  times.t1 += kTicksPerSecond;
  times.t2Seconds = times.t3Seconds = 6;
  Take(EventReplyBytes(0, 2, 3, {Rec(2, 12, 6), Rec(3, 12, 6)}, times), times.t1);
  EXPECT_EQ(unit.GetClockHistory().GetEpochIndex(), 1u);
  EXPECT_EQ(table.GetCount(), 7u);
  EXPECT_EQ(table.GetEpochStarts(), (std::vector<uint32_t>{0, 4}));
}

// A unit that keeps restarting: the table keeps the starts of the epochs its clock history keeps,
// each where that epoch's rows began.
TEST_F(EventTableTest, EpochStartsStayWithinTheHistorysBound) {
  constexpr uint32_t kRestarts = kMaxClockEpochs + 8;
  EventTimes times;
  times.t1 = 500 * kTicksPerSecond;
  for (uint32_t epoch = 0; epoch <= kRestarts; ++epoch) {
    // Each restart sets the unit's clock back; two rows per epoch.
    times.t1 += kTicksPerSecond;
    times.t2Seconds = times.t3Seconds = 1000 - epoch;
    Take(EventReplyBytes(0, 1, 2, {Rec(1, 12, 1000 - epoch), Rec(2, 12, 1000 - epoch)}, times), times.t1);
    ASSERT_EQ(unit.GetClockHistory().GetEpochIndex(), epoch);
  }
  const size_t first = kRestarts + 1 - kMaxClockEpochs;
  EXPECT_EQ(unit.GetClockHistory().GetFirstEpochIndex(), first);
  EXPECT_EQ(table.GetFirstEpochStart(), first);
  std::vector<uint32_t> expected;
  for (size_t epoch = first; epoch <= kRestarts; ++epoch) expected.push_back(static_cast<uint32_t>(2 * epoch));
  EXPECT_EQ(table.GetEpochStarts(), expected);
  EXPECT_EQ(table.GetCount(), 2u * (kRestarts + 1));
}

TEST_F(EventTableTest, RepliesShorterThanTheirHeadAreRefused) {
  EXPECT_FALSE(table.ProcessResponse(Bytes(63, 0)).taken);
  EXPECT_FALSE(table.ProcessResponse(Bytes()).taken);
  Bytes reply = EventReplyBytes(0, 1, 1, {Rec(1)});
  Put16(reply, 16, 500);  // a count far past the bytes
  EXPECT_EQ(table.ProcessResponse(reply).accepted, 1u);
  EXPECT_EQ(table.GetCount(), 1u);
}

// Little-endian argument bytes of an event record.
struct ArgBytes {
  Bytes bytes;
  ArgBytes& D(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  ArgBytes& M(const Bytes& mac) {
    bytes.insert(bytes.end(), mac.begin(), mac.end());
    return *this;
  }
};

constexpr uint16_t kPingStarted = 68;   // "dmddi": session, target MAC, interval, buffer, address
constexpr uint16_t kPingResponse = 71;  // "ddd": session, sequence, round trip
constexpr uint16_t kMacOnly = 67;       // "m"

Bytes PingStart(uint32_t sequence, uint32_t session, const Bytes& mac) {
  return EventRecordBytes(kPingStarted, sequence, 1001, 5, ArgBytes().D(session).M(mac).D(1000).D(64).D(0x0A000001).bytes);
}
Bytes PingResponse(uint32_t sequence, uint32_t session) {
  return EventRecordBytes(kPingResponse, sequence, 1001, 5, ArgBytes().D(session).D(sequence).D(250).bytes);
}

// The unit's own table asks the unit what each row is about: a MAC argument names the document's
// record of that MAC (made when missing); a ping session's later events name the target it started
// with; a zero MAC or an unknown session names nobody. Session numbers far past the known ones are
// ignored with a warning.
TEST_F(EventTableTest, RowsNameTheInterfaceTheirEventIsAbout) {
  const Bytes target = {0x00, 0x30, 0x1A, 9, 9, 9};
  const CMacAddr targetMac(target.data());
  ASSERT_EQ(units.host.FindHostIntf(targetMac, false), nullptr);
  const Bytes zeroMac(6, 0);
  Take(EventReplyBytes(0, 1, 4,
                       {PingStart(1, 3, target), PingResponse(2, 3), PingResponse(3, 4),
                        EventRecordBytes(kMacOnly, 4, 1001, 5, ArgBytes().M(zeroMac).bytes)}),
       0);
  CHostIntf* record = units.host.FindHostIntf(targetMac, false);
  ASSERT_NE(record, nullptr);
  std::vector<CEventEntry*> rows = table.GetEntryList();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]->GetPeerInterface(), record);
  EXPECT_EQ(rows[1]->GetPeerInterface(), record);
  EXPECT_EQ(rows[2]->GetPeerInterface(), nullptr);
  EXPECT_EQ(rows[3]->GetPeerInterface(), nullptr);
  CMacAddr mac;
  ASSERT_TRUE(unit.GetEventPeerMac(mac, rows[1]->GetRecord()));
  EXPECT_EQ(mac, targetMac);

  // Four sessions are known (0 to 3): 4 + 8001 is too far, 4 + 8000 is taken.
  const Bytes other = {0x00, 0x30, 0x1A, 7, 7, 7};
  Take(EventReplyBytes(0, 5, 8, {PingStart(5, 8005, other), PingResponse(6, 8005), PingStart(7, 8004, other),
                                  PingResponse(8, 8004)}),
       0);
  rows = table.GetEntryList();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_TRUE(LogContains(m_Log, "Encountered an event with ping session #8005!!  Ignoring.\n"));
  CHostIntf* otherRecord = units.host.FindHostIntf(CMacAddr(other.data()), false);
  ASSERT_NE(otherRecord, nullptr);
  EXPECT_EQ(rows[4]->GetPeerInterface(), otherRecord);  // the MAC itself still names it
  EXPECT_EQ(rows[5]->GetPeerInterface(), nullptr);
  EXPECT_EQ(rows[7]->GetPeerInterface(), otherRecord);

  // A session started again toward another target is noted; the MAC form makes no record.
  const Bytes unknown = {0x00, 0x30, 0x1A, 5, 5, 5};
  EXPECT_TRUE(unit.GetEventPeerMac(mac, PingStart(9, 3, unknown)));
  EXPECT_EQ(mac, CMacAddr(unknown.data()));
  EXPECT_EQ(units.host.FindHostIntf(CMacAddr(unknown.data()), false), nullptr);
  EXPECT_TRUE(LogContains(m_Log, "Couldn't find ping session target, mac="));
  CHostIntf* peer = nullptr;
  ASSERT_TRUE(unit.GetEventPeerInterface(peer, PingStart(10, 3, other)));
  EXPECT_EQ(peer, otherRecord);
  EXPECT_TRUE(LogContains(m_Log, "New target for existing ping session ("));
  ASSERT_TRUE(unit.GetEventPeerInterface(peer, PingResponse(11, 3)));
  EXPECT_EQ(peer, otherRecord);
  // A type past the table names nobody.
  EXPECT_FALSE(unit.GetEventPeerInterface(peer, EventRecordBytes(123, 12, 1001, 5, ArgBytes().M(target).bytes)));
}

}  // namespace
