// The set-IP request and the silent assignment engine against a document with a loopback adapter.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "model/UnitNetFixture.h"
#include "network/IpInterface.h"
#include "model/TempHostCounter.h"
#include "operations/IpAssigner.h"
#include "protocol/InfoMessage.h"

namespace {

using doc_test::CUnitNetTest;

CIpAddr Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[] = {a, b, c, d};
  return CIpAddr(bytes);
}

TEST(SetIpRequest, DottedTextsFillAsManyBytesAsMatch) {
  const struct {
    const char* text;
    CIpAddr expected;
  } cases[] = {
      {"192.168.1.20", Ip(192, 168, 1, 20)},
      {"192.168.1", Ip(192, 168, 1, 0)},
      {"10", Ip(10, 0, 0, 0)},
      {"", Ip(0, 0, 0, 0)},
      {"x.1.2.3", Ip(0, 0, 0, 0)},
      {"10.1.x.4", Ip(10, 1, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDottedBytes(c.text), c.expected) << c.text;
}

class IpAssignerTest : public CUnitNetTest {
 protected:
  // The engine's view of the program: what it reported and broadcast, and the ARP rows it reads.
  struct Env : IIpAssignerEnv {
    void ReportError(int number) override { errors.push_back(number); }
    bool Broadcast(CAccessPoint&, std::span<const uint8_t> bytes) override {
      sent.emplace_back(bytes.begin(), bytes.end());
      return broadcastOk;
    }
    ArpReading ReadArpCache() override {
      ++arpReads;
      return {true, 0, arp};
    }
    int LastSendError(const CAccessPoint&) override { return sendError; }
    std::vector<int> errors;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<CArpRow> arp;
    bool broadcastOk = true;
    int sendError = 0;
    int arpReads = 0;
  };

  void SetUp() override {
    CUnitNetTest::SetUp();
    // The loopback adapter as a /24 whose own address is 127.0.0.1 and whose gateway is unset.
    adapter->SetMask(Ip(255, 255, 255, 0));
    unit = AddReachable(5);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->GetFirstInterface()->GetLocalInterface(), adapter.get());
  }

  // The unit reports itself at `address` in an info message.
  void UnitReports(const CIpAddr& address) {
    info_fixture::CInfoBytes b = doc_test::Info(7, 5);
    const uint8_t* a = address.Bytes();
    b.Ip({a[0], a[1], a[2], a[3]});
    MsgBufPtr msg = doc_test::InfoMsg(b);
    msg->SetAdapter(adapter);
    doc->OnResponse(msg);
  }

  static CArpRow Row(const CIpAddr& address, bool complete) {
    CArpRow row;
    row.address = address;
    row.dynamic = complete;
    row.inUse = complete;
    row.device = "lo";
    return row;
  }

  Env env;
  CAccessPoint* unit = nullptr;
};

TEST_F(IpAssignerTest, RequestCarriesTheUnitsMacNameAndTheThreeAddresses) {
  unit->SetName(std::string(40, 'n'));
  const auto area = BuildSetIpRequest(*unit, "192.168.7.9", "255.255.0.0", "192.168.7");
  const uint8_t head[] = {0x78, 0x56, 0x34, 0x12, 2, 1, 0x00, 0x11, 0x22, 0x33, 0x44, 5,
                          192, 168, 7, 9, 255, 255, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(area.data(), head, sizeof head), 0);
  // 32 characters of the name, then zero bytes up to the gateway
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data() + 22), 32), std::string(32, 'n'));
  EXPECT_EQ(area[54], 0);
  const uint8_t gateway[] = {192, 168, 7, 0};
  EXPECT_EQ(std::memcmp(area.data() + 55, gateway, 4), 0);
  for (size_t i = kSetIpRequestSize; i < area.size(); ++i) EXPECT_EQ(area[i], 0) << i;

  SetIpMessage decoded;
  ASSERT_TRUE(DecodeSetIpMessage(std::span<const uint8_t>(area.data(), kSetIpRequestSize), decoded));
  EXPECT_EQ(decoded.mac, unit->GetFirstInterface()->GetMac());
}

TEST_F(IpAssignerTest, SubnetTextsComeFromTheAdapterAndUnusableMasksAreRefused) {
  AssignSubnet out;
  ASSERT_EQ(TakeAssignSubnet(*adapter, *unit, out), 0);
  EXPECT_EQ(out.netmask, "255.255.255.0");
  EXPECT_EQ(out.gateway, "10.0.0.1");  // the adapter has none: the unit's own
  EXPECT_EQ(out.subnet.GetHostBits(), 8);
  EXPECT_EQ(out.subnet.GetNetwork(), Ip(127, 0, 0, 0));

  for (const CIpAddr& mask : {Ip(255, 255, 255, 255), Ip(0, 0, 0, 0)}) {
    adapter->SetMask(mask);
    EXPECT_EQ(TakeAssignSubnet(*adapter, *unit, out), kErrAdapterMaskUnusable) << mask.ToString();
    IpAssigner engine(*unit, env);
    EXPECT_FALSE(engine.Init());
  }
  EXPECT_EQ(env.errors, (std::vector<int>{kErrAdapterMaskUnusable, kErrAdapterMaskUnusable}));
}

TEST_F(IpAssignerTest, TakenAddressesAreTheAdaptersOwnTheGatewayAndCompleteArpEntries) {
  const std::vector<CArpRow> arp = {Row(Ip(127, 0, 0, 254), true), Row(Ip(127, 0, 0, 253), false)};
  EXPECT_TRUE(IsAddressTaken(Ip(127, 0, 0, 1), *adapter, arp));     // this PC
  EXPECT_TRUE(IsAddressTaken(Ip(127, 0, 0, 254), *adapter, arp));   // answered
  EXPECT_FALSE(IsAddressTaken(Ip(127, 0, 0, 253), *adapter, arp));  // asked, nobody answered
  EXPECT_FALSE(IsAddressTaken(Ip(127, 0, 0, 252), *adapter, arp));
  // A static (permanent) entry, as the system table shows it, holds its address too.
  const std::vector<CArpRow> table = ParseArpTable(
      "IP address HW type Flags HW address Mask Device\n"
      "127.0.0.250 0x1 0x6 02:00:00:00:00:fa * lo\n"
      "127.0.0.249 0x1 0x4 02:00:00:00:00:f9 * lo\n");
  EXPECT_TRUE(IsAddressTaken(Ip(127, 0, 0, 250), *adapter, table));
  EXPECT_TRUE(IsAddressTaken(Ip(127, 0, 0, 249), *adapter, table));
}

TEST_F(IpAssignerTest, DoneOnlyWhenTheUnitReportsTheNewAddress) {
  IpAssigner engine(*unit, env);
  ASSERT_TRUE(engine.Init());
  ASSERT_TRUE(engine.AssignNext(254));
  ASSERT_EQ(env.sent.size(), 1u);
  ASSERT_EQ(env.sent[0].size(), kSetIpRequestSize);
  SetIpMessage request;
  ASSERT_TRUE(DecodeSetIpMessage(env.sent[0], request));
  EXPECT_EQ(request.ip, Ip(127, 0, 0, 254));
  EXPECT_EQ(request.mask, Ip(255, 255, 255, 0));
  EXPECT_EQ(request.gateway, Ip(10, 0, 0, 1));
  EXPECT_EQ(request.mac, unit->GetFirstInterface()->GetMac());

  // Sending wrote nothing into the unit's record: it still shows its old address.
  EXPECT_EQ(unit->GetIp(), Ip(10, 0, 0, 5));
  EXPECT_EQ(engine.CheckTemporaryIp(), kTempIpNotYet);
  UnitReports(Ip(127, 0, 0, 254));
  EXPECT_EQ(unit->GetIp(), Ip(127, 0, 0, 254));
  EXPECT_EQ(engine.CheckTemporaryIp(), kTempIpShown);
}

TEST_F(IpAssignerTest, AUnitThatNeverReportsTimesOutAtTheEleventhCheck) {
  IpAssigner engine(*unit, env);
  ASSERT_TRUE(engine.Init());
  ASSERT_TRUE(engine.AssignNext(250));
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(engine.CheckTemporaryIp(), kTempIpNotYet) << i;
  EXPECT_EQ(engine.CheckTemporaryIp(), kTempIpTimedOut);
}

// A broadcast that failed, or that the socket's full queue did not take although the send said it
// did, is no assignment, and the unit stays as it was.
TEST_F(IpAssignerTest, AFailedBroadcastLeavesTheUnitAsItWas) {
  struct Case {
    bool broadcastOk;
    int error;
  } cases[] = {{false, 0}, {false, ENETUNREACH}, {true, EWOULDBLOCK}, {true, EAGAIN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    env.broadcastOk = c.broadcastOk;
    env.sendError = c.error;
    IpAssigner engine(*unit, env);
    ASSERT_TRUE(engine.Init());
    EXPECT_TRUE(engine.AssignNext(254));  // started; whether it went out is the check's business
    EXPECT_FALSE(engine.WasSent());  // and so not logged as an assignment
    EXPECT_EQ(unit->GetIp(), Ip(10, 0, 0, 5));
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(engine.CheckTemporaryIp(), kTempIpNotYet);
    EXPECT_EQ(engine.CheckTemporaryIp(), kTempIpTimedOut);
  }
}

TEST_F(IpAssignerTest, AnAddressInUseOrOutsideTheSubnetIsNotHandedOut) {
  env.arp = {Row(Ip(127, 0, 0, 254), true), Row(Ip(127, 0, 0, 253), false)};
  IpAssigner engine(*unit, env);
  ASSERT_TRUE(engine.Init());
  EXPECT_FALSE(engine.AssignNext(254));  // answered in the ARP cache (often the gateway)
  EXPECT_FALSE(engine.AssignNext(1));    // this PC
  EXPECT_FALSE(engine.AssignNext(0));    // the network
  EXPECT_FALSE(engine.AssignNext(255));  // the broadcast
  EXPECT_FALSE(engine.AssignNext(-3));
  EXPECT_TRUE(env.sent.empty());
  EXPECT_TRUE(engine.AssignNext(253));  // nobody answered the ARP request: free
  ASSERT_EQ(env.sent.size(), 1u);
  EXPECT_EQ(engine.GetAddress(), "127.0.0.253");
  EXPECT_TRUE(env.errors.empty());
}

// A host number in use (or not in the subnet) is passed over for the next one drawn, in the same
// request and with one reading of the ARP cache, up to as many numbers as the subnet has hosts.
TEST_F(IpAssignerTest, ANumberInUseIsPassedOverForTheNextOneDrawn) {
  struct Case {
    const char* what;
    std::vector<uint8_t> answering;  // complete ARP entries: 127.0.0.<n>
    int first;          // 0: the counter's first number, as the tools draw it
    bool drawsNone;     // the counter has no number left to give
    const char* sent;   // "": nothing
    int draws;
  };
  std::vector<uint8_t> everyHost;
  for (int h = 2; h <= 254; ++h) everyHost.push_back(static_cast<uint8_t>(h));
  const Case cases[] = {
      {"free at once", {}, 0, false, "127.0.0.254", 0},
      {"the top two answer", {254, 253}, 0, false, "127.0.0.252", 2},
      {"a number outside the subnet", {}, 300, false, "127.0.0.254", 1},
      {"the counter gives none", {254}, 0, true, "", 1},
      {"every host answers", everyHost, 0, false, "", 253},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env.arp.clear();
    for (uint8_t h : c.answering) env.arp.push_back(Row(Ip(127, 0, 0, h), true));
    env.arp.push_back(Row(Ip(127, 0, 0, 252), false));  // asked, nobody answered: free
    env.sent.clear();
    env.arpReads = 0;
    CTempHostCounter counter;
    const auto top = [] { return 254u; };
    int draws = 0;
    IpAssigner engine(*unit, env);
    ASSERT_TRUE(engine.Init());
    const int first = c.first != 0 ? c.first : static_cast<int>(counter.Next(top));
    const bool sent = engine.AssignNext(first, [&]() -> int {
      ++draws;
      return c.drawsNone ? 0 : static_cast<int>(counter.Next(top));
    });
    EXPECT_EQ(sent, c.sent[0] != 0);
    EXPECT_EQ(draws, c.draws);
    EXPECT_EQ(env.arpReads, 1);
    if (c.sent[0] == 0) {
      EXPECT_TRUE(env.sent.empty());
      EXPECT_EQ(engine.AssignedAddress(), CIpAddr());
      continue;
    }
    ASSERT_EQ(env.sent.size(), 1u);
    SetIpMessage request;
    ASSERT_TRUE(DecodeSetIpMessage(env.sent[0], request));
    EXPECT_EQ(request.ip.ToString(), c.sent);
    EXPECT_EQ(engine.AssignedAddress().ToString(), c.sent);
  }
  EXPECT_TRUE(env.errors.empty());
}

TEST_F(IpAssignerTest, AClosedAdapterStopsTheEngine) {
  IpAssigner engine(*unit, env);
  ASSERT_TRUE(engine.Init());
  adapter->Close();
  EXPECT_FALSE(engine.AssignNext(254));
  EXPECT_EQ(env.errors, std::vector<int>{kErrAdapterNotOpen});
  EXPECT_TRUE(env.sent.empty());
  EXPECT_EQ(engine.CheckTemporaryIp(), kTempIpAdapterClosed);
  IpAssigner second(*unit, env);
  EXPECT_FALSE(second.Init());  // nothing reported for a closed adapter at the start
  EXPECT_EQ(env.errors.size(), 1u);
}

}  // namespace
