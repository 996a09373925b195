// A unit record's template and settings replies (the document's template replaced only by a newer,
// sound one; settings current only when every record decodes) and its event log replies (the
// request's send time, more data, the unit's clock mapped onto the PC's, this computer's own log).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Common/Base/ProgramClock.h"
#include "support/WallClockSteps.h"
#include "model/SettingsBytes.h"
#include "UnitRequestsFixture.h"

namespace {

using namespace unit_requests_test;

// ---- Templates and settings ----------------------------------------------------------------------

TEST_F(UnitRequestsTest, TemplateVersionRepliesDriveTheRetrieval) {
  Bytes reply = Sized(kMsgTypeTemplateVer, 24);
  // Not above the document's template (the built-in version 4): settings if wanted.
  wire::Put32(reply.data(), 20, 4);
  unit->m_settingsWanted = 1;
  unit->m_templateAttempts = 2;
  Reply(reply);
  EXPECT_EQ(unit->m_templateVersion, 4u);
  EXPECT_EQ(sink.Types(), (std::vector<uint8_t>{kMsgTypeConfigSettings}));
  EXPECT_EQ(unit->m_settingsAttempts, 0);
  EXPECT_EQ(unit->m_templateAttempts, 0);
  EXPECT_EQ(unit->GetSettingsState(), 1);

  // Newer: the document's newest version follows, the template is asked for, timer 108 runs.
  sink.sent.clear();
  wire::Put32(reply.data(), 20, 5);
  Reply(reply);
  EXPECT_EQ(doc->GetNewestTemplateVersion(), 5u);
  EXPECT_EQ(sink.Types(), (std::vector<uint8_t>{kMsgTypeConfigTemplate}));
  EXPECT_EQ(host.timers, (std::vector<std::pair<uint32_t, uint32_t>>{{108, 2000}}));
  EXPECT_EQ(unit->m_templateAttempts, 0);
  EXPECT_EQ(unit->GetSettingsState(), 4);

  // A second unit reporting the same newer version does not ask again.
  CAccessPoint* second = AddReachable(6);
  second->m_settingsWanted = 0;
  Answer(*second, For(*second, reply));
  EXPECT_TRUE(sink.sent.empty());
}

TEST_F(UnitRequestsTest, TemplateRepliesReplaceTheDocumentsTemplateOnlyWhenNewerAndSound) {
  // Not newer: only the attempts reset (and settings asked for when wanted).
  unit->m_templateAttempts = 2;
  unit->m_settingsWanted = 1;
  Bytes small = Sized(kMsgTypeConfigTemplate, 36);
  wire::Put32(small.data(), 20, 4);
  Reply(small);
  EXPECT_EQ(unit->m_templateAttempts, 0);
  EXPECT_EQ(sink.Types(), (std::vector<uint8_t>{kMsgTypeConfigSettings}));
  EXPECT_EQ(doc->GetTemplateVersion(), 4u);
  EXPECT_EQ(host.redecodes, 0);

  // Newer but cut short: refused, and the attempts stay so the retrieval gives up in time.
  unit->m_settingsWanted = 0;
  unit->m_templateAttempts = 2;
  Bytes newer = settings_bytes::kTemplateReply;
  Bytes cut(newer.begin(), newer.end() - 3);
  wire::Put16(cut.data(), 18, static_cast<uint16_t>(cut.size() - 20));
  m_Log.Clear();
  Reply(cut);
  EXPECT_EQ(doc->GetTemplateVersion(), 4u);
  EXPECT_EQ(unit->m_templateAttempts, 2);
  EXPECT_TRUE(LogContains(m_Log, "is malformed - discarding."));

  // Newer, whole, but counting a record more than it holds: refused too.
  Bytes miscounted = newer;
  wire::Put16(miscounted.data(), 16, 6);
  Reply(miscounted);
  EXPECT_EQ(doc->GetTemplateVersion(), 4u);

  // Newer and whole (with bytes past its payload): taken, kept as received, settings decoded anew.
  Bytes whole = newer;
  whole.push_back(0xEE);
  Reply(whole);
  EXPECT_EQ(doc->GetTemplateVersion(), 5u);
  EXPECT_EQ(doc->GetTemplateReply(), For(*unit, newer));
  EXPECT_EQ(host.redecodes, 1);
  EXPECT_EQ(unit->m_templateAttempts, 0);
  ASSERT_NE(doc->GetTemplate().Find(0x1F4), nullptr);
}

TEST_F(UnitRequestsTest, SettingsBecomeCurrentOnlyWhenEveryRecordDecodes) {
  ASSERT_TRUE(doc->TakeTemplateReply(settings_bytes::kTemplateReply));
  unit->m_templateVersion = 5;
  const Bytes& blob = settings_bytes::kSettingsBlob;
  const auto settingsReply = [&](uint16_t count, const Bytes& payload) {
    Bytes b = table_fixture::Header(kMsgTypeConfigSettings, 0, 0, count);
    table_fixture::Append(b, payload);
    b.resize(std::max<size_t>(b.size(), 32), 0);
    wire::Put16(b.data(), 18, static_cast<uint16_t>(payload.size()));
    return b;
  };

  // The blob holds 6 records; a count of 7 cannot be met: the blob is kept, the settings are not
  // current and the unit is asked again.
  unit->m_settingsWanted = 1;
  unit->m_settingsAttempts = 3;
  unit->m_prevUpTime = 99;
  Reply(settingsReply(7, blob));
  EXPECT_EQ(unit->m_settingsBlob, blob);
  EXPECT_EQ(unit->m_settingsRecords, 6u);
  EXPECT_EQ(unit->m_settingsTime, 0);
  EXPECT_EQ(unit->m_prevUpTime, 99u);
  EXPECT_EQ(unit->m_settingsWanted, 0);
  EXPECT_EQ(unit->m_settingsAttempts, 0);
  EXPECT_EQ(host.settingsRestarts, 1);
  EXPECT_EQ(unit->GetSettingsState(), 1);

  // The right count, the last record a group with no value: current.
  Reply(settingsReply(6, blob));
  EXPECT_EQ(unit->m_settingsTime, host.now);
  EXPECT_EQ(unit->m_prevUpTime, 0u);
  EXPECT_EQ(unit->m_settings.GetNodeCount(), 5u);  // the unknown id is counted, not kept
  EXPECT_EQ(unit->GetSettingsState(), 0);
  // Stale once: reported, then to fetch.
  unit->m_settingsStale = 1;
  EXPECT_EQ(unit->GetSettingsState(), 1);
  EXPECT_EQ(unit->m_settingsStale, 0);
  EXPECT_EQ(unit->GetSettingsState(), 0);
  unit->m_templateVersion = 0;
  EXPECT_EQ(unit->GetSettingsState(), 3);
  unit->m_templateVersion = 5;
  unit->m_settingsTime = 0;
  unit->m_settingsAttempts = 6;
  EXPECT_EQ(unit->GetSettingsState(), 2);

  // A payload length past the bytes received never reads past them.
  Bytes lying = settingsReply(6, blob);
  wire::Put16(lying.data(), 18, 0xFFFF);
  EXPECT_EQ(doc->OnResponse(Msg(For(*unit, lying), "10.0.0.5")), nullptr);  // the document refuses it
  MsgBufPtr direct = CMsgBuf::Create(lying.size(), lying.data());
  unit->UpdateTable(*direct);
  EXPECT_EQ(unit->m_settingsBlob.size(), lying.size() - 20);

  // A new template decodes the kept blob anew.
  unit->m_settings.Clear();
  unit->m_settingsRecords = 6;
  unit->m_settingsBlob = blob;
  unit->RedecodeSettings();
  EXPECT_EQ(unit->m_settings.GetNodeCount(), 5u);
  EXPECT_EQ(unit->m_settings.GetDocTemplateVersion(), 5u);
}

// ---- Event logs ----------------------------------------------------------------------------------

// A time of the clock samples' scale (the program clock's steady one) as the rows show it: on the
// PC's time as it is set now, which only a change of the PC's time makes differ.
uint64_t OnPcClock(uint64_t steady) {
  return static_cast<uint64_t>(HighTimeSteadyToCurrent(static_cast<int64_t>(steady)));
}

Bytes Rec(uint32_t sequence, uint32_t seconds, uint32_t micros = 5) {
  return table_fixture::EventRecordBytes(12, sequence, seconds, micros, {0x78, 0x56, 0x34, 0x12});
}

TEST_F(UnitRequestsTest, EventRequestsCarryTheSendTimeAndMoreDataAsksAgain) {
  // The send time is on the steady scale; the current scale may drift from it by a few ticks as the
  // clock calibrates, so the bounds are read on the steady scale too.
  const int64_t before = GetHighTimeSteady();
  unit->RequestEvents(-1);
  ASSERT_EQ(sink.sent.size(), 1u);
  const std::vector<uint8_t>& request = sink.sent[0].bytes;
  ASSERT_EQ(request.size(), 64u);
  EXPECT_EQ(wire::Get32(request.data(), 24), 0u);  // nothing seen yet
  const uint64_t t1 = (static_cast<uint64_t>(wire::Get32(request.data(), 32)) << 32) | wire::Get32(request.data(), 36);
  EXPECT_GE(t1, static_cast<uint64_t>(before));
  EXPECT_LE(t1, static_cast<uint64_t>(GetHighTimeSteady()));

  // Status 9: the next part is asked for at once, from the next expected number.
  sink.sent.clear();
  table_fixture::EventTimes times;
  times.t1 = t1;
  times.t2Seconds = times.t3Seconds = 100;
  Reply(table_fixture::EventReplyBytes(9, 1, 2, {Rec(1, 100), Rec(2, 100)}, times));
  EXPECT_EQ(unit->m_eventTable.GetCount(), 2u);
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_EQ(sink.sent[0].Type(), kMsgTypeEvent);
  EXPECT_EQ(wire::Get32(sink.sent[0].bytes.data(), 24), 3u);
  // Status 0: nothing more.
  sink.sent.clear();
  Reply(table_fixture::EventReplyBytes(0, 3, 3, {Rec(3, 100)}, times));
  EXPECT_TRUE(sink.sent.empty());
  EXPECT_EQ(NotificationQueue.Snapshot().size(), 2u);
}

TEST_F(UnitRequestsTest, UnitEventTimesMapOntoThePcClockAcrossARestart) {
  // The PC sent at absolute time t1 and took the reply 400 ticks later by its elapsed count; the
  // unit's clock read 1000 s then. Its events land at PC time t1 + 200 + (event - 1000 s).
  const int64_t receiveElapsed = GetHighTimeElapsed();
  const uint64_t t4 = static_cast<uint64_t>(HighTimeToAbsolute(receiveElapsed));
  table_fixture::EventTimes times;
  times.t1 = t4 - 400;
  times.t2Seconds = times.t3Seconds = 1000;
  Reply(table_fixture::EventReplyBytes(0, 1, 2, {Rec(1, 999), Rec(2, 1000, 10)}, times), receiveElapsed);
  std::vector<CEventEntry*> rows = unit->m_eventTable.GetEntryList();
  ASSERT_EQ(rows.size(), 2u);
  // Each time is halved on its own before the halves are added.
  const uint64_t mid = times.t1 / 2 + t4 / 2;
  ASSERT_LE((times.t1 + 200) - mid, 1u);  // each half truncates
  const uint64_t at1000s = 1000 * kTicksPerSecond;
  EXPECT_EQ(rows[0]->GetHostTime(), OnPcClock(mid - kTicksPerSecond + 50));
  EXPECT_EQ(rows[1]->GetHostTime(), OnPcClock(mid + 100));
  EXPECT_EQ(unit->GetClockHistory().GetCurrentEpoch().offset, mid - at1000s);
  EXPECT_EQ(unit->GetClockHistory().GetEpochCount(), 1u);

  // Ten seconds later the unit has restarted: its clock reads 3 s and its log starts at 1 again.
  const int64_t laterElapsed = receiveElapsed + 10 * static_cast<int64_t>(kTicksPerSecond);
  const uint64_t laterT4 = static_cast<uint64_t>(HighTimeToAbsolute(laterElapsed));
  times.t1 = laterT4 - 400;
  times.t2Seconds = times.t3Seconds = 3;
  Reply(table_fixture::EventReplyBytes(0, 1, 1, {Rec(1, 2)}, times), laterElapsed);
  rows = unit->m_eventTable.GetEntryList();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(unit->GetClockHistory().GetEpochCount(), 2u);
  EXPECT_EQ(rows[2]->GetHostTime(), OnPcClock(times.t1 / 2 + laterT4 / 2 - kTicksPerSecond + 50));
  // The first epoch's rows keep their times.
  EXPECT_EQ(rows[0]->GetHostTime(), OnPcClock(mid - kTicksPerSecond + 50));
  EXPECT_EQ(unit->m_eventTable.GetEpochStarts(), (std::vector<uint32_t>{0, 2}));
}

// The PC's time set back or forward around an event request: the unit's clock sample is measured
// on one scale whatever the step (its round trip is what passed), and its events land on the PC's
// time as it is set now.
TEST_F(UnitRequestsTest, UnitEventTimesFollowThePcsTimeThroughItsChanges) {
  constexpr int64_t kHour = CWallClockSteps::kHour;
  struct Case {
    const char* name;
    int64_t before;   // the step before the request
    int64_t between;  // the step between the request and the reply
  };
  const Case cases[] = {
      {"set back an hour before the request", -kHour, 0},
      {"set forward an hour between request and reply", 0, kHour},
      {"set forward before, back two hours between", kHour, -2 * kHour},
  };
  CWallClockSteps clock;
  uint32_t sequence = 1;
  uint32_t unitSeconds = 5000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock.Step(c.before);
    sink.sent.clear();
    unit->RequestEvents(-1);
    ASSERT_EQ(sink.sent.size(), 1u);
    const std::vector<uint8_t>& request = sink.sent[0].bytes;
    table_fixture::EventTimes times;
    times.t1 = (static_cast<uint64_t>(wire::Get32(request.data(), 32)) << 32) | wire::Get32(request.data(), 36);
    clock.Step(c.between);
    // The unit's clock read unitSeconds for its reply and for its one event.
    times.t2Seconds = times.t3Seconds = unitSeconds;
    const int64_t receiveElapsed = GetHighTimeElapsed();
    Reply(table_fixture::EventReplyBytes(0, sequence, sequence, {Rec(sequence, unitSeconds, 0)}, times),
          receiveElapsed);
    const std::vector<CEventEntry*> rows = unit->m_eventTable.GetEntryList();
    ASSERT_EQ(rows.size(), sequence);
    const CTimeSample& sample = unit->GetClockHistory().GetCurrentEpoch().samples.back();
    EXPECT_LT(sample.GetRoundTrip(), kTicksPerSecond);
    // The event is the reply's midpoint, shown on the PC's time as it is set now.
    const uint64_t t4 = static_cast<uint64_t>(HighTimeToAbsolute(receiveElapsed));
    const int64_t midpoint = static_cast<int64_t>(times.t1 / 2 + t4 / 2);
    EXPECT_EQ(rows.back()->GetHostTime(), OnPcClock(static_cast<uint64_t>(midpoint)));
    EXPECT_NEAR(static_cast<double>(rows.back()->GetHostTime()), static_cast<double>(GetHighTimeNow()),
                static_cast<double>(kTicksPerSecond));
    EXPECT_EQ(unit->GetClockHistory().GetEpochCount(), 1u);
    ++sequence;
    unitSeconds += 10;
  }
}

// This computer's own event log, served from memory; `grow` records are logged between the
// measuring and the reading, as the program's own logging may do at any time.
class CGrowingLog : public IEventSource {
 public:
  bool Read(uint8_t* dest, uint32_t& byteLimit, uint32_t& countLimit, uint32_t& startSeq,
            uint32_t& lastSeq) override {
    if (dest != nullptr) {
      for (int i = 0; i < grow; ++i) Add();
      grow = 0;
    }
    size_t first = 0;
    while (first < records.size() && Sequence(first) < startSeq) ++first;
    if (first == records.size()) return false;
    uint32_t bytes = 0;
    uint32_t count = 0;
    size_t i = first;
    for (; i < records.size(); ++i) {
      if (byteLimit != 0 && bytes + records[i].size() > byteLimit) break;
      if (countLimit != 0 && count + 1 > countLimit) break;
      if (dest != nullptr) std::memcpy(dest + bytes, records[i].data(), records[i].size());
      bytes += static_cast<uint32_t>(records[i].size());
      ++count;
    }
    byteLimit = bytes;
    countLimit = count;
    startSeq = Sequence(first);
    lastSeq = count != 0 ? Sequence(first + count - 1) : 0;
    return i < records.size();
  }
  void Add() {
    const uint32_t seq = static_cast<uint32_t>(records.size()) + 1;
    records.push_back(Rec(seq, 50 + seq));
  }
  uint32_t Sequence(size_t i) const { return wire::Get32(records[i].data(), 8); }

  std::vector<Bytes> records;
  int grow = 0;
};

TEST_F(UnitRequestsTest, ThisComputersEventLogIsReadWithoutASpuriousError) {
  CGrowingLog log;
  for (int i = 0; i < 3; ++i) log.Add();
  log.grow = 2;
  host.events = &log;
  CAccessPoint* self = doc->GetAccessPoint(0);
  self->RequestEvents(-1);
  EXPECT_TRUE(host.errors.empty());
  EXPECT_EQ(self->m_eventTable.GetCount(), 3u);  // what was measured; the rest waits
  EXPECT_TRUE(sink.sent.empty());
  EXPECT_EQ(self->GetClockHistory().GetCurrentEpoch().samples.size(), 1u);
  // Its records count from the program's start: the clock's base maps them.
  EXPECT_EQ(self->GetClockHistory().GetCurrentEpoch().offset, static_cast<uint64_t>(GetHighTimeBase()));
  EXPECT_EQ(doc_test::NotificationKinds(), (std::vector<uint8_t>{kMsgTypeEvent}));

  // The next request takes the two that came late; with nothing new, nothing changes and no reset
  // is seen.
  self->RequestEvents(-1);
  EXPECT_EQ(self->m_eventTable.GetCount(), 5u);
  m_Log.Clear();
  self->RequestEvents(-1);
  EXPECT_EQ(self->m_eventTable.GetCount(), 5u);
  EXPECT_EQ(self->GetClockHistory().GetEpochCount(), 1u);
  EXPECT_FALSE(LogContains(m_Log, "Was the host/log reset?"));
  EXPECT_FALSE(LogContains(m_Log, "Received an invalid event response"));
  EXPECT_TRUE(host.errors.empty());
  host.events = nullptr;
}

// This computer's records carry the seconds since the program started: its rows show when that
// was on the PC's time as it is set now, not the first of January 1601 plus the uptime.
TEST_F(UnitRequestsTest, ThisComputersEventRowsCarryTheTimeTheyWereLogged) {
  CGrowingLog log;
  log.Add();  // 51 s and 5 us after the start
  log.Add();  // 52 s
  host.events = &log;
  CWallClockSteps clock;
  CAccessPoint* self = doc->GetAccessPoint(0);
  self->RequestEvents(-1);
  std::vector<CEventEntry*> rows = self->m_eventTable.GetEntryList();
  ASSERT_EQ(rows.size(), 2u);
  const uint64_t base = static_cast<uint64_t>(GetHighTimeBase());
  const uint64_t first = OnPcClock(base + 51 * kTicksPerSecond + 50);
  EXPECT_EQ(rows[0]->GetHostTime(), first);
  EXPECT_EQ(rows[1]->GetHostTime(), OnPcClock(base + 52 * kTicksPerSecond + 50));

  // The PC's time set forward an hour: what is read from then on is shown on the new time.
  clock.Step(CWallClockSteps::kHour);
  log.Add();
  self->RequestEvents(-1);
  rows = self->m_eventTable.GetEntryList();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2]->GetHostTime(), OnPcClock(base + 53 * kTicksPerSecond + 50));
  EXPECT_NEAR(static_cast<double>(rows[2]->GetHostTime() - rows[1]->GetHostTime()),
              static_cast<double>(kTicksPerSecond + CWallClockSteps::kHour), static_cast<double>(kTicksPerSecond));
  EXPECT_EQ(rows[0]->GetHostTime(), first);
  EXPECT_EQ(self->GetClockHistory().GetEpochCount(), 1u);
  host.events = nullptr;
}

}  // namespace
