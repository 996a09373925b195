// A unit record as the PC's agent towards its unit: the requests it puts on the wire (and when it
// does not), the attempt counters, and every kind of reply routed by UpdateTable to the table,
// state or store it fills, from hand-built replies through the document.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Common/Base/ProgramClock.h"
#include "model/SettingsBytes.h"
#include "model/TableFixture.h"
#include "model/UnitNetFixture.h"
#include "protocol/WireBytes.h"

namespace {

using doc_test::CUnitNetTest;
using doc_test::Msg;
using doc_test::ProdTestMarker;
using table_fixture::Bytes;

constexpr uint64_t kTicksPerSecond = 10'000'000;

// The reply as the unit would send it to this record: its handle at offset 8.
Bytes For(const CAccessPoint& unit, Bytes reply) {
  wire::Put32(reply.data(), 8, unit.GetHandle());
  return reply;
}

// A reply of `type` with `total` bytes (header included) and a payload length that matches.
Bytes Sized(uint8_t type, size_t total, uint16_t status = 0, uint16_t count = 0) {
  Bytes b = table_fixture::Header(type, status, 0, count);
  b.resize(total, 0);
  table_fixture::SetPayloadLength(b);
  return b;
}

uint32_t HandleOf(const doc_test::SentRequest& s) { return wire::Get32(s.bytes.data(), 8); }

class UnitRequestsTest : public CUnitNetTest {
 protected:
  void SetUp() override {
    CUnitNetTest::SetUp();
    unit = AddReachable(5);
    ASSERT_NE(unit, nullptr);
  }
  CAccessPoint* Reply(const Bytes& bytes, int64_t receiveElapsed = 0) {
    return Answer(*unit, For(*unit, bytes), receiveElapsed);
  }

  CAccessPoint* unit = nullptr;
};

// ---- Requests ------------------------------------------------------------------------------------

TEST_F(UnitRequestsTest, DiscoveryAsksForTheTemplateVersionAndArmsTheTimers) {
  sink.sent.clear();
  info_fixture::CInfoBytes b = doc_test::Info(7, 6);
  b.Mode(6).RadioSoftware(doc_test::kAllTypesSoftware);
  MsgBufPtr msg = doc_test::InfoMsg(b);
  msg->SetAdapter(adapter);
  CAccessPoint* fresh = doc->OnResponse(msg);
  ASSERT_NE(fresh, nullptr);
  ASSERT_EQ(sink.Types(), (std::vector<uint8_t>{kMsgTypeTemplateVer}));
  EXPECT_EQ(sink.sent[0].bytes.size(), 24u);
  EXPECT_EQ(sink.sent[0].destination.ToString(), "10.0.0.6");
  EXPECT_EQ(HandleOf(sink.sent[0]), fresh->GetHandle());
  EXPECT_EQ(fresh->m_settingsAttempts, 1);
  EXPECT_TRUE(fresh->IsAwaitingAnswer());
  EXPECT_EQ(host.timers, (std::vector<std::pair<uint32_t, uint32_t>>{{108, 2000}, {109, 350}}));
}

// A unit's answer to a discovery broadcast may be received before the round has marked every
// unit as awaiting one (thousands of units take a while to mark): it is applied after the mark,
// on the same thread, so it counts and is not undone by the mark.
TEST_F(UnitRequestsTest, AnAnswerReceivedWhileTheRoundIsSentIsNotAMiss) {
  class CAnsweringSink : public ISendSink {
   public:
    explicit CAnsweringSink(std::function<void()> answer) : m_answer(std::move(answer)) {}
    bool Send(uint32_t, const CIpAddr& destination, uint16_t, std::span<const uint8_t>) override {
      if (destination == kBroadcastAddress && !m_answered) {
        m_answered = true;
        m_answer();
      }
      return true;
    }

   private:
    std::function<void()> m_answer;
    bool m_answered = false;
  };
  info_fixture::CInfoBytes b = doc_test::Info(7, 5);
  b.Mode(6).RadioSoftware(doc_test::kAllTypesSoftware);
  CAnsweringSink answering([&] {
    MsgBufPtr msg = doc_test::InfoMsg(b);
    msg->SetAdapter(adapter);
    network.PushMessage(msg);  // received while the round is still being sent
  });
  records->onResponse = [this](const MsgBufPtr& msg) { doc->OnResponse(msg); };
  network.SetSendSink(&answering);
  network.DiscoveryRound();
  network.SetSendSink(&sink);
  network.CatchUp();  // the response window's end
  EXPECT_FALSE(unit->IsAwaitingAnswer());
  doc->CountMisses();
  EXPECT_EQ(unit->GetMissCount(), 0);
}

TEST_F(UnitRequestsTest, EachRequestAndItsCounter) {
  struct Case {
    const char* what;
    std::function<int32_t()> request;  // the counter after the step, or -1 for none
    uint8_t type;
    size_t size;
    int32_t counter;
  } cases[] = {
      // (The settings attempts start from the template-version request of the unit's discovery.)
      {"template version", [&] { return unit->RequestTemplateVersion(); }, 16, 24, 2},
      {"template", [&] { return unit->RequestConfigTemplate(); }, 17, 36, 1},
      {"settings", [&] { return unit->RequestConfigSettings(); }, 18, 32, 3},
      {"file signatures", [&] { return unit->RequestFileSignatures(); }, 20, 100, 1},
      {"versions", [&] { unit->RequestVersion(); return -1; }, 11, 276, -1},
      {"locate", [&] { unit->SendControlStatus(); return -1; }, 21, 21, -1},
      {"control byte", [&] { unit->SendControlByte(0x48); return -1; }, 21, 21, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink.sent.clear();
    EXPECT_EQ(c.request(), c.counter);
    ASSERT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(sink.sent[0].Type(), c.type);
    EXPECT_EQ(sink.sent[0].bytes.size(), c.size);
    EXPECT_EQ(sink.sent[0].bytes[4], kMsgClassRequest);
    EXPECT_EQ(HandleOf(sink.sent[0]), unit->GetHandle());
  }
  EXPECT_EQ(sink.sent.back().bytes[20], 0x48);
  unit->SendControlStatus();
  EXPECT_EQ(sink.sent.back().bytes[20], 0xB7);

  // Neither this computer nor a unit without an address is sent anything; the counters stay.
  CAccessPoint* self = doc->GetAccessPoint(0);
  CAccessPoint* silent = AddReachable(7);
  silent->GetFirstInterface()->ClearIp();
  silent->m_settingsAttempts = 0;
  sink.sent.clear();
  for (CAccessPoint* u : {self, silent}) {
    EXPECT_EQ(u->RequestTemplateVersion(), 0);
    EXPECT_EQ(u->RequestConfigTemplate(), 0);
    EXPECT_EQ(u->RequestConfigSettings(), 0);
    EXPECT_EQ(u->RequestFileSignatures(), 0);
    u->RequestVersion();
    u->SendControlByte(0x88);
    u->RequestScanAndParams();
  }
  EXPECT_TRUE(sink.sent.empty());
}

TEST_F(UnitRequestsTest, CommissionControlCountsFailuresOfTheRetryCode) {
  // Code 0 reports success without counting.
  EXPECT_TRUE(unit->SendCommissionControl(0));
  EXPECT_EQ(unit->m_controlFailures, 0);
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_EQ(sink.sent[0].bytes[20], 0x88);
  sink.sent.clear();
  // Code 3 stays silent for five failures and reports from the sixth on.
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(unit->SendCommissionControl(3)) << i;
  EXPECT_TRUE(sink.sent.empty());
  EXPECT_TRUE(unit->SendCommissionControl(3));
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_EQ(sink.sent[0].bytes[20], 0x18);
  // Any other failure code reports at once.
  CAccessPoint* other = AddReachable(6);
  EXPECT_TRUE(other->SendCommissionControl(2));
  EXPECT_EQ(sink.sent.back().bytes[20], 0x18);
  EXPECT_EQ(other->m_controlFailures, 1);
}

TEST_F(UnitRequestsTest, LedIndicationOnlyAfterValidation) {
  // Device management asks uncommissioned units to show their LEDs: a message that fails
  // validation must not reach it.
  host.mgmtOpen = true;
  host.ledOn = true;
  info_fixture::CInfoBytes b = doc_test::Info(7, 6);
  b.Mode(6).RadioSoftware(doc_test::kAllTypesSoftware).MsgVersions(3, 3).Flags(0x20000000);  // uncommissioned
  info_fixture::CInfoBytes bad = b;
  bad.Mode(9);
  sink.sent.clear();
  MsgBufPtr msg = doc_test::InfoMsg(bad);
  msg->SetAdapter(adapter);
  EXPECT_EQ(doc->OnResponse(msg), nullptr);
  EXPECT_TRUE(sink.sent.empty());
  msg = doc_test::InfoMsg(b);
  msg->SetAdapter(adapter);
  ASSERT_NE(doc->OnResponse(msg), nullptr);
  ASSERT_EQ(sink.Types(), (std::vector<uint8_t>{kMsgTypeTemplateVer, kMsgTypeControl}));
  EXPECT_EQ(sink.sent[1].bytes[20], 0x38);
}

TEST_F(UnitRequestsTest, LedIndicationOnceForANewlyUncommissionedUnit) {
  host.mgmtOpen = true;
  host.ledOn = true;
  info_fixture::CInfoBytes commissioned = doc_test::Info(7, 6);
  commissioned.Mode(6).RadioSoftware(doc_test::kAllTypesSoftware).MsgVersions(3, 5).Flags(0x60000000);
  MsgBufPtr msg = doc_test::InfoMsg(commissioned);
  msg->SetAdapter(adapter);
  ASSERT_NE(doc->OnResponse(msg), nullptr);
  sink.sent.clear();
  info_fixture::CInfoBytes uncommissioned = commissioned;
  uncommissioned.Flags(0x20000000);
  for (int i = 0; i < 2; ++i) {
    msg = doc_test::InfoMsg(uncommissioned);
    msg->SetAdapter(adapter);
    ASSERT_NE(doc->OnResponse(msg), nullptr);
  }
  std::vector<uint8_t> leds;
  for (const doc_test::SentRequest& s : sink.sent) {
    if (s.Type() == kMsgTypeControl) leds.push_back(s.bytes[20]);
  }
  EXPECT_EQ(leds, std::vector<uint8_t>{0x38});
}

TEST_F(UnitRequestsTest, ScanAndParametersOnlyForUnitsThatKnowBoth) {
  info_fixture::CInfoBytes oldUnit = doc_test::Info(7, 6);
  oldUnit.Mode(6).RadioSoftware({0x04, 0x27, 0x16, 0x06, 0x00, 0x00});  // scan list, no parameters
  CAccessPoint* old = Discover(oldUnit);
  ASSERT_NE(old, nullptr);
  doc->RequestAll(nullptr);
  ASSERT_EQ(sink.Types(), (std::vector<uint8_t>{kMsgTypeScan, kMsgTypeParam}));
  EXPECT_EQ(sink.sent[0].bytes.size(), 20u);
  const std::vector<uint8_t>& params = sink.sent[1].bytes;
  ASSERT_EQ(params.size(), 32u);
  EXPECT_EQ(wire::Get16(params.data(), 16), 3);
  EXPECT_EQ(wire::Get16(params.data(), 18), 12);
  EXPECT_EQ(wire::Get16(params.data(), 20), 138);
  EXPECT_EQ(wire::Get16(params.data(), 24), 139);
  EXPECT_EQ(wire::Get16(params.data(), 28), 145);
  EXPECT_EQ(HandleOf(sink.sent[1]), unit->GetHandle());
  // A frozen document asks nothing.
  sink.sent.clear();
  doc->SetFrozen(true);
  doc->RequestAll(unit);
  EXPECT_TRUE(sink.sent.empty());
}

TEST_F(UnitRequestsTest, FileSignaturePollsAndTheirReplies) {
  unit->m_changedForMgmt = 0;
  unit->m_fileSignatures.fill(0x11);
  EXPECT_TRUE(unit->PollFileSignatures());
  EXPECT_EQ(unit->m_signaturesOutstanding, 1);
  EXPECT_EQ(unit->m_signatureAttempts, 1);
  EXPECT_EQ(wire::Get32(unit->m_fileSignatures.data(), kUserDefaultsSignatureOffset), 0xFFFFFFFFu);
  EXPECT_EQ(unit->m_fileSignatures[0], 0x11);
  EXPECT_EQ(unit->m_changedForMgmt, 0);
  // After four unanswered polls device management hears of the unit.
  for (int i = 0; i < 3; ++i) unit->PollFileSignatures();
  EXPECT_EQ(unit->m_signatureAttempts, 4);
  EXPECT_EQ(unit->m_changedForMgmt, 1);
  EXPECT_EQ(sink.Types(), std::vector<uint8_t>(4, kMsgTypeFileSignatures));

  unit->m_changedForMgmt = 0;
  m_Log.Clear();
  Bytes reply = Sized(kMsgTypeFileSignatures, 99);
  EXPECT_EQ(Reply(reply), unit);
  EXPECT_TRUE(LogContains(m_Log, "file signatures response is wrong length - discarding."));
  EXPECT_EQ(unit->m_signatureAttempts, 4);

  reply = Sized(kMsgTypeFileSignatures, 100);
  for (size_t i = 0; i < 80; ++i) reply[20 + i] = static_cast<uint8_t>(i);
  unit->m_mgmtPending = 1;  // device management is busy with it: the block waits
  Reply(reply);
  EXPECT_EQ(unit->m_signatureAttempts, 0);
  EXPECT_EQ(unit->m_signaturesOutstanding, 0);
  EXPECT_EQ(unit->m_fileSignatures[0], 0x11);
  unit->m_mgmtPending = 0;
  Reply(reply);
  EXPECT_EQ(unit->m_fileSignatures[79], 79);
  EXPECT_EQ(unit->m_changedForMgmt, 1);
}

// ---- Replies -------------------------------------------------------------------------------------

TEST_F(UnitRequestsTest, ScanRepliesAndTheTableRefresh) {
  using table_fixture::Scan;
  const std::vector<Scan> three = {{{0, 0x30, 0x1A, 0, 0, 1}, "a"}, {{0, 0x30, 0x1A, 0, 0, 2}, "b"},
                                   {{0, 0x30, 0x1A, 0, 0, 3}, "c"}};
  Bytes good = table_fixture::ScanReplyBytes(three);
  ASSERT_EQ(good.size(), 20u + 276u);
  EXPECT_EQ(Reply(good), unit);
  EXPECT_EQ(unit->m_scanTable.GetCount(), 3u);
  EXPECT_TRUE(sink.sent.empty());  // no refresh was asked for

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
  wire::Put32(echo.data(), 24, 41);
  Reply(echo);  // no ping session, no production test
  EXPECT_TRUE(host.pings.empty());
  unit->SetPingResults(reinterpret_cast<CPingResults*>(ProdTestMarker()));
  Reply(echo);
  EXPECT_EQ(host.pings, (std::vector<uint32_t>{41}));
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

Bytes Rec(uint32_t sequence, uint32_t seconds, uint32_t micros = 5) {
  return table_fixture::EventRecordBytes(12, sequence, seconds, micros, {0x78, 0x56, 0x34, 0x12});
}

TEST_F(UnitRequestsTest, EventRequestsCarryTheSendTimeAndMoreDataAsksAgain) {
  const int64_t before = GetHighTimeNow();
  unit->RequestEvents(-1);
  ASSERT_EQ(sink.sent.size(), 1u);
  const std::vector<uint8_t>& request = sink.sent[0].bytes;
  ASSERT_EQ(request.size(), 64u);
  EXPECT_EQ(wire::Get32(request.data(), 24), 0u);  // nothing seen yet
  const uint64_t t1 = (static_cast<uint64_t>(wire::Get32(request.data(), 32)) << 32) | wire::Get32(request.data(), 36);
  EXPECT_GE(t1, static_cast<uint64_t>(before));
  EXPECT_LE(t1, static_cast<uint64_t>(GetHighTimeNow()));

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
  EXPECT_EQ(rows[0]->GetHostTime(), mid - kTicksPerSecond + 50);
  EXPECT_EQ(rows[1]->GetHostTime(), mid + 100);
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
  EXPECT_EQ(rows[2]->GetHostTime(), times.t1 / 2 + laterT4 / 2 - kTicksPerSecond + 50);
  // The first epoch's rows keep their times.
  EXPECT_EQ(rows[0]->GetHostTime(), mid - kTicksPerSecond + 50);
  EXPECT_EQ(unit->m_eventTable.GetEpochStarts(), (std::vector<uint32_t>{0, 2}));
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
  EXPECT_EQ(self->GetClockHistory().GetCurrentEpoch().offset, 0u);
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

}  // namespace
