// A unit record's replies, from hand-built replies through the document: scan, port, address and
// parameter tables, replies of the wrong size, versions, authentication and ping echoes.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Common/Base/ProgramClock.h"
#include "UnitRequestsFixture.h"
#include "model/UnitSender.h"
#include "support/WallClockSteps.h"

namespace {

using namespace unit_requests_test;

// ---- Replies -------------------------------------------------------------------------------------

TEST_F(UnitRequestsTest, ScanRepliesAndTheTableRefresh) {
  using table_fixture::Scan;
  const std::vector<Scan> three = {{{0, 0x30, 0x1A, 0, 0, 1}, "a"}, {{0, 0x30, 0x1A, 0, 0, 2}, "b"},
                                   {{0, 0x30, 0x1A, 0, 0, 3}, "c"}};
  Bytes good = table_fixture::ScanReplyBytes(three);
  ASSERT_EQ(good.size(), 20u + 276u);
  const int64_t received = GetHighTimeElapsed();
  EXPECT_EQ(Reply(good, received), unit);
  EXPECT_EQ(unit->m_scanTable.GetCount(), 3u);
  EXPECT_TRUE(sink.sent.empty());  // no refresh was asked for
  // Each row carries the PC's time of the reply and its arrival on the steady scale.
  for (const CScanEntry* row : unit->m_scanTable.GetEntryList()) {
    EXPECT_EQ(row->GetScanTime(), host.now);
    EXPECT_EQ(row->GetReceivedAt(), HighTimeToAbsolute(received));
  }

  // Payload 275 for a count of 3: the list stays, but a refresh asked for still goes on.
  Bytes cut = good;
  cut.pop_back();
  table_fixture::SetPayloadLength(cut);
  unit->m_tableRefresh = 1;
  EXPECT_EQ(Reply(cut), unit);
  EXPECT_EQ(unit->m_scanTable.GetCount(), 3u);
  EXPECT_EQ(unit->m_tableRefresh, 0);
  ASSERT_EQ(sink.Types(), (std::vector<uint8_t>{kMsgTypePort, kMsgTypeAddr, kMsgTypeAddr}));
  EXPECT_EQ(sink.sent[1].bytes[32], 2);  // clients first
  EXPECT_EQ(sink.sent[2].bytes[32], 1);
  EXPECT_EQ(sink.sent[1].bytes.size(), 52u);
  EXPECT_EQ(sink.sent[2].bytes.size(), 50u);
}

TEST_F(UnitRequestsTest, PortAddressAndParameterReplies) {
  EXPECT_EQ(Reply(table_fixture::PortReplyBytes({{{0, 0x30, 0x1A, 0, 0, 9}}, {{0, 0x30, 0x1A, 0, 0, 8}}})), unit);
  EXPECT_EQ(unit->m_portTable.GetCount(), 2u);

  const Bytes addr = table_fixture::AddrReplyBytes(
      2, {table_fixture::Station({0, 0x30, 0x1A, 0, 0, 7}, {table_fixture::Tlv(40, {2})})}, 1);
  Reply(addr);
  EXPECT_EQ(unit->m_addrTable.GetCount(), 1u);
  EXPECT_EQ(host.prodTestUpdates, 0);
  unit->m_prodTest = ProdTestMarker();
  Reply(addr);
  unit->m_prodTest = nullptr;
  EXPECT_EQ(host.prodTestUpdates, 1);

  // Parameters 138, 139 (two MACs and a stray byte), 145; then a record that runs past the end.
  Bytes params = table_fixture::Header(kMsgTypeParam, 0, 0, 4);
  const auto add = [&params](uint16_t id, const Bytes& value) {
    const size_t at = params.size();
    table_fixture::Put16(params, at, id);
    table_fixture::Put16(params, at + 2, static_cast<uint16_t>(value.size()));
    table_fixture::Append(params, value);
  };
  add(138, {1});
  add(139, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  add(145, {3, 0});
  table_fixture::Put16(params, params.size(), 145);
  table_fixture::Put16(params, params.size(), 40);  // 40 bytes that are not there
  params.push_back(9);
  table_fixture::SetPayloadLength(params);
  Reply(params);
  EXPECT_EQ(unit->m_param138, 1);
  ASSERT_EQ(unit->m_param139.size(), 2u);
  const uint8_t second[] = {7, 8, 9, 10, 11, 12};
  EXPECT_EQ(unit->m_param139[1], CMacAddr(second));
  EXPECT_EQ(unit->m_param145, 3);
}

TEST_F(UnitRequestsTest, RepliesOfTheWrongSizeChangeNothing) {
  struct Case {
    const char* what;
    uint8_t type;
    size_t size;
    const char* logged;
  } cases[] = {
      {"auth", kMsgTypeAuth, 57, "Authentication response is wrong length - discarding."},
      {"auth long", kMsgTypeAuth, 59, "Authentication response is wrong length - discarding."},
      {"sniff", kMsgTypeSniff, 127, "Sniff response is wrong length - discarding."},
      {"version", kMsgTypeVersion, 275, "Version response is wrong length - discarding."},
      {"template version", kMsgTypeTemplateVer, 25, "Template Version response is wrong length - discarding."},
      {"template", kMsgTypeConfigTemplate, 35, "Config Template response is too short - discarding."},
      {"settings", kMsgTypeConfigSettings, 31, "Config settings response is wrong length - discarding."},
      {"signatures", kMsgTypeFileSignatures, 99, "file signatures response is wrong length - discarding."},
      {"type 3", 3, 20, "UpdateTable - invalid data type."},
  };
  unit->m_templateAttempts = 2;
  unit->m_settingsAttempts = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_Log.Clear();
    Bytes reply = Sized(c.type, c.size);
    if (c.type == kMsgTypeAuth && reply.size() > 57) reply[57] = 1;
    if (c.type == kMsgTypeTemplateVer) wire::Put32(reply.data(), 20, 9);
    EXPECT_EQ(Reply(reply), unit);
    EXPECT_TRUE(LogContains(m_Log, c.logged));
  }
  EXPECT_EQ(unit->GetAuthState().GetState(), kAuthNone);
  EXPECT_TRUE(unit->m_kernelDate.empty());
  EXPECT_EQ(unit->m_templateVersion, 0u);
  EXPECT_EQ(unit->m_templateAttempts, 2);
  EXPECT_EQ(unit->m_settingsAttempts, 2);
  EXPECT_TRUE(host.sniffReplies.empty());
  EXPECT_TRUE(sink.sent.empty());
}

TEST_F(UnitRequestsTest, VersionReplySetsAllFiveTexts) {
  Bytes reply = Sized(kMsgTypeVersion, 276);
  const auto put = [&reply](size_t at, const std::string& text) { std::memcpy(reply.data() + at, text.data(), text.size()); };
  put(20, "Tue Mar 3 2026");
  put(148, "supp-2.1");
  put(180, "eip-1.4");
  put(212, "web-3.0");
  put(244, std::string(32, 'o'));  // a field filled to its end has no terminator
  Reply(reply);
  EXPECT_EQ(unit->m_kernelDate, "Tue Mar 3 2026");
  EXPECT_EQ(unit->m_suppVersion, "supp-2.1");
  EXPECT_EQ(unit->m_eipVersion, "eip-1.4");
  EXPECT_EQ(unit->m_webVersion, "web-3.0");
  EXPECT_EQ(unit->m_overrideVersion, std::string(32, 'o'));
}

TEST_F(UnitRequestsTest, AuthenticationRepliesAndTheSessionStatus) {
  // A challenge.
  Bytes challenge = Sized(kMsgTypeAuth, 58);
  wire::Put32(challenge.data(), 20, 77);
  for (size_t i = 0; i < 32; ++i) challenge[24 + i] = static_cast<uint8_t>('a' + i % 26);
  challenge[57] = 1;
  Reply(challenge);
  CAuthState& auth = unit->GetAuthState();
  EXPECT_EQ(auth.GetState(), kAuthChallenged);
  EXPECT_EQ(auth.GetSession(), 77u);

  // An answer is not yet a session: only the unit's success confirms it.
  auth.MakeResponse("secret");
  EXPECT_FALSE(auth.IsAuthenticated());
  struct Case {
    uint16_t status;
    bool authenticated;
    const char* logged;
  } cases[] = {
      {10, false, "Authentication failed: authentication rejected."},
      {11, false, "Authentication failed: no security session."},
      {12, false, "An authentication failure has occurred against"},
      {0, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    m_Log.Clear();
    auth.MakeResponse("secret");
    EXPECT_EQ(Reply(Sized(kMsgTypeSniff, 128, c.status)), unit);
    EXPECT_EQ(auth.IsAuthenticated(), c.authenticated);
    EXPECT_EQ(auth.GetState(), c.authenticated ? kAuthAuthenticated : kAuthFailed);
    if (c.logged != nullptr) {
      EXPECT_TRUE(LogContains(m_Log, c.logged));
    }
  }
  EXPECT_EQ(host.sniffReplies, (std::vector<size_t>(4, 128)));
  // A security failure on a reply of any other type ends the session too.
  Reply(table_fixture::PortReplyBytes({}) /* status 0 */);
  EXPECT_TRUE(auth.IsAuthenticated());
  Bytes failed = table_fixture::PortReplyBytes({});
  wire::Put16(failed.data(), 6, 12);
  Reply(failed);
  EXPECT_EQ(auth.GetState(), kAuthFailed);
  EXPECT_EQ(auth.GetStatus(), 12);
}

TEST_F(UnitRequestsTest, PingEchoesGoToTheirTool) {
  Bytes echo = Sized(kMsgTypePing, 64);
  wire::Put32(echo.data(), 20, 9);  // the session
  wire::Put32(echo.data(), 24, 41);
  Reply(echo);  // no ping session, no production test
  EXPECT_TRUE(host.pings.empty());
  unit->SetPingResults(reinterpret_cast<CPingResults*>(ProdTestMarker()));
  Reply(echo);
  EXPECT_EQ(host.pings, (std::vector<uint32_t>{41}));
  EXPECT_EQ(host.pingSessions, (std::vector<uint32_t>{9}));
  wire::Put32(echo.data(), 12, 1);  // a production-test ping
  Reply(echo);
  EXPECT_TRUE(host.prodTestPings.empty());
  unit->m_prodTest = ProdTestMarker();
  Reply(echo);
  EXPECT_EQ(host.prodTestPings, (std::vector<uint32_t>{41}));
  EXPECT_EQ(host.pings.size(), 1u);
  unit->m_prodTest = nullptr;
  unit->SetPingResults(nullptr);
}

// The PC's time set while pinging: a ping's send time and its echo's receive time are on one scale,
// so the round trip is the time that passed, whether the clock was set before the session or
// between a ping and its echo, back or forward.
TEST_F(UnitRequestsTest, PingRoundTripsIgnoreChangesOfThePcsTime) {
  constexpr int64_t kHour = CWallClockSteps::kHour;
  struct Case {
    const char* name;
    int64_t before;   // the step before the ping
    int64_t between;  // the step between the ping and its echo
  };
  const Case cases[] = {
      {"set back an hour before the session", -kHour, 0},
      {"set forward an hour between ping and echo", 0, kHour},
      {"set back two hours between ping and echo", 0, -2 * kHour},
      {"set forward before and back between", kHour, -kHour},
  };
  unit->SetPingResults(reinterpret_cast<CPingResults*>(ProdTestMarker()));
  CWallClockSteps clock;
  uint32_t sequence = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock.Step(c.before);
    sink.sent.clear();
    const std::optional<int64_t> sent = CUnitSender(network).SendPing(*unit, 7, sequence, 10, false);
    ASSERT_TRUE(sent.has_value());
    ASSERT_EQ(sink.sent.size(), 1u);
    Bytes echo = sink.sent[0].bytes;
    echo[4] = 1;  // the unit's echo: the request as a reply
    clock.Step(c.between);
    Reply(echo, GetHighTimeElapsed());
    ASSERT_EQ(host.pingTimes.size(), sequence + 1);
    EXPECT_EQ(host.pings.back(), sequence);
    EXPECT_EQ(host.pingSessions.back(), 7u);
    const int64_t roundTrip = host.pingTimes.back() - *sent;
    EXPECT_GE(roundTrip, 0);
    EXPECT_LT(roundTrip, static_cast<int64_t>(kTicksPerSecond));
    ++sequence;
  }
  unit->SetPingResults(nullptr);
}

}  // namespace
