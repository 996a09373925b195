// A unit record as the PC's agent towards its unit: the requests it puts on the wire (and when it
// does not) and the attempt counters. The replies routed by UpdateTable to the table, state or
// store they fill are in UnitRepliesTest.cpp and UnitTemplateAndEventRepliesTest.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "UnitRequestsFixture.h"

namespace {

using namespace unit_requests_test;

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

}  // namespace
