// The commissioning engine's temporary addresses: the host numbers from the document's one counter,
// a unit commissioned once it shows its address, the moments that are timers, and the unit timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CommissionEngineFixture.h"
#include "CommissionFakes.h"
#include "PlanFixture.h"
#include "commissioning/CommissionEngine.h"
#include "commissioning/CommissionLog.h"
#include "model/IpAssignerIntf.h"
#include "network/IpInterface.h"
#include "operations/IpAssigner.h"
#include "protocol/InfoMessage.h"
#include "ui/AppOptions.h"

namespace {

using namespace commission_test;

TEST_F(CommissionEngineTest, TemporaryHostsRunFromTheTopDownToSixteenThenStartAgain) {
  CAccessPoint& unit = Unit(5);
  std::vector<uint32_t> got;
  for (int i = 0; i < 240; ++i) got.push_back(engine->NextTempHostIndex(unit));
  EXPECT_EQ(got.front(), 254u);
  EXPECT_EQ(got[238], 16u);
  EXPECT_EQ(got[239], 254u);
  // The counter is the document's, not the engine's: an engine made afresh (the dialog opened
  // again) goes on where the last one left it.
  CCommissionEngine second(options, env, *log);
  EXPECT_EQ(second.NextTempHostIndex(unit), 253u);
  // A closed adapter hands out nothing once the counter must start again, and the counter does not
  // run below zero.
  env.ownHosts = CTempHostCounter();
  env.addressCount = 0;
  EXPECT_EQ(engine->NextTempHostIndex(unit), 0u);
  EXPECT_EQ(engine->NextTempHostIndex(unit), 0u);
  env.addressCount = 256;
  EXPECT_EQ(engine->NextTempHostIndex(unit), 254u);
  // Without a document there is no counter: nothing is handed out.
  env.addressCount = 256;
  env.tempHosts = nullptr;
  EXPECT_EQ(engine->NextTempHostIndex(unit), 0u);
}

// Small subnets: a mask of one address is reported as soon as a commissioning step starts the
// counter, a /31 only when a unit needs a host number; a subnet too small to count down to the
// lowest temporary host hands out each of its host numbers once a round, never one twice in a row.
TEST_F(CommissionEngineTest, SmallSubnetsHandOutEachHostOnceAndOnlyAMaskWithoutHostsIsReported) {
  struct Case {
    const char* what;
    int64_t count;  // the adapter's address count; -1: mask 255.255.255.255
    std::vector<int> setUpErrors;
    std::vector<uint32_t> hosts;  // drawn in a row after the set-up
    std::vector<int> drawErrors;
  };
  std::vector<uint32_t> slash28;
  for (uint32_t h = 14; h >= 1; --h) slash28.push_back(h);
  slash28.push_back(14);
  const Case cases[] = {
      {"/28", 16, {}, slash28, {}},
      {"/30", 4, {}, {2, 1, 2, 1}, {}},
      {"/24", 256, {}, {254, 253, 252}, {}},
      {"/31", 2, {}, {0, 0}, {kErrMaskUnusable, kErrMaskUnusable}},
      {"/32", -1, {kErrMaskUnusable}, {0}, {kErrMaskUnusable}},
  };
  CAccessPoint& unit = Unit(5);  // has an address; no plan row, so the set-up is all that runs
  for (const Case& c : cases) {
    env.ownHosts = CTempHostCounter();
    env.addressCount = c.count;
    env.errors.clear();
    env.boxes.clear();
    engine->OnCsvCommission(unit);
    EXPECT_EQ(env.errors, c.setUpErrors) << c.what;
    EXPECT_TRUE(env.boxes.empty()) << c.what;
    env.errors.clear();
    std::vector<uint32_t> got;
    for (size_t i = 0; i < c.hosts.size(); ++i) got.push_back(engine->NextTempHostIndex(unit));
    EXPECT_EQ(got, c.hosts) << c.what;
    EXPECT_EQ(env.errors, c.drawErrors) << c.what;
  }
  // A round on a small subnet gives way to a larger subnet's top, and a larger subnet's round that
  // ran down to the lowest host starts a small subnet at its own top.
  env.ownHosts = CTempHostCounter();
  env.addressCount = 16;
  EXPECT_EQ(engine->NextTempHostIndex(unit), 14u);
  env.addressCount = 256;
  EXPECT_EQ(engine->NextTempHostIndex(unit), 254u);
  for (uint32_t h = 253; h >= kLowestTempHost; --h) engine->NextTempHostIndex(unit);
  env.addressCount = 16;
  EXPECT_EQ(engine->NextTempHostIndex(unit), 14u);
}

// An unaddressed unit on a /31 is refused for want of a temporary address, after error 223; the
// same unit on a /28 is given one.
TEST_F(CommissionEngineTest, UnaddressedUnitOnASubnetWithoutHostsIsRefusedAfterTheMaskIsReported) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgTempIp | kAutoCfgDhcp;
  CAccessPoint& unit = Unit(5);
  unit.GetFirstInterface()->SetIp(CIpAddr());
  env.addressCount = 2;
  engine->OnStartCommission(unit);
  EXPECT_EQ(env.errors, std::vector<int>{kErrMaskUnusable});
  EXPECT_TRUE(env.assignedHosts.empty());
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0], "AutoConfig cannot proceed. We were not able to temporarily assign an IP address for this device!!");
  env.ownHosts = CTempHostCounter();
  env.errors.clear();
  env.addressCount = 16;
  CAccessPoint& other = Unit(6);
  other.GetFirstInterface()->SetIp(CIpAddr());
  engine->OnStartCommission(other);
  EXPECT_TRUE(env.errors.empty());
  EXPECT_EQ(env.assignedHosts, std::vector<int>{14});
}

// Auto-commissioning and device management give factory-fresh units temporary addresses from the
// document's one counter: however their requests interleave, no two units are sent the same one.
TEST_F(CommissionEngineTest, BothToolsDrawTemporaryHostsFromTheDocumentsOneCounter) {
  TestApp();  // the adapter's sockets need one
  env.tempHosts = &doc->TempHosts();
  std::vector<int> managed;  // the host numbers of device management's set-IP requests
  host.makeAssigner = [this, &managed](CAccessPoint&) {
    auto assigner = std::make_unique<FakeAssigner>();
    assigner->hosts = &managed;
    assigner->check = &env.checkAnswer;
    return assigner;
  };
  // The adapter the units are seen on: a /24, as the engine's environment counts it too.
  CAdapterInfo info;
  info.address = CIpAddr(0x7F000001);
  info.mask = CIpAddr(0xFFFFFF00);
  const std::shared_ptr<CIpInterface> adapter = CIpInterface::Create(info, 0, nullptr, true);
  ASSERT_TRUE(adapter->IsOpen());

  // Units without an address ask in turn: one is auto-commissioned, the next managed.
  for (uint8_t last = 1; last <= 6; ++last) {
    CAccessPoint& unit = Unit(last);
    unit.GetFirstInterface()->SetIp(CIpAddr());
    unit.SetLocalInterface(adapter.get());
    if (last % 2 == 1) {
      engine->OnStartCommission(unit);
    } else {
      EXPECT_EQ(doc->AllocTempIp(unit), 1);
    }
  }
  EXPECT_EQ(env.assignedHosts, (std::vector<int>{254, 252, 250}));
  EXPECT_EQ(managed, (std::vector<int>{253, 251, 249}));

  // A whole round of the counter, drawn in turn, hands every host number out once.
  CAccessPoint& unit = *env.units.front();
  std::set<int> seen;
  for (int i = 0; i < 254 - 16 + 1; ++i) {
    const int number = i % 2 == 0 ? static_cast<int>(engine->NextTempHostIndex(unit)) : doc->NextHostNumber(unit);
    EXPECT_TRUE(seen.insert(number).second) << number;
  }
  EXPECT_EQ(*seen.begin(), 16);
  EXPECT_EQ(*seen.rbegin(), 254);
  for (CAccessPoint* u : env.units) u->SetLocalInterface(nullptr);
  adapter->Close();
}

// The program's own assigner behind the engine, on a loopback adapter (127.0.0.1) whose mask and
// gateway each case sets: the hosts in use answer in the ARP cache the assigner reads, and its
// set-IP requests are kept. A host number in use, or one left from a larger subnet, is passed over
// for the next of the same counter in the same request; the engine asks the unit at the address
// that went out and commissions it once it shows it there.
TEST_F(CommissionEngineTest, AnUnaddressedUnitGetsTheFirstFreeAddressOfItsSubnet) {
  TestApp();  // the adapter's sockets need one
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgTempIp | kAutoCfgDhcp;
  struct ArpEnv : IIpAssignerEnv {
    void ReportError(int number) override { errors.push_back(number); }
    bool Broadcast(CAccessPoint&, std::span<const uint8_t> bytes) override {
      SetIpMessage request;
      if (DecodeSetIpMessage(bytes, request)) sent.push_back(request.ip.ToString());
      return true;
    }
    int LastSendError(const CAccessPoint&) override { return 0; }
    ArpReading ReadArpCache() override {
      ++reads;
      return {true, 0, rows};
    }
    std::vector<int> errors;
    std::vector<std::string> sent;
    std::vector<CArpRow> rows;
    int reads = 0;
  };
  struct Case {
    const char* what;
    uint32_t mask;
    uint32_t gateway;                // 0: none
    std::vector<uint32_t> answering;  // host numbers in the ARP cache
    uint32_t counter;                // where an earlier unit left the counter; 0: unset
    const char* address;             // the request's; "": none can be given
    uint32_t counterAfter;
  };
  std::vector<uint32_t> everyHost;
  for (uint32_t h = 2; h <= 254; ++h) everyHost.push_back(h);
  const Case cases[] = {
      {"a /24 whose gateway is .254", 0xFFFFFF00, 254, {}, 0, "127.0.0.253", 252},
      {"the top hosts answer", 0xFFFFFF00, 0, {254, 253, 251}, 0, "127.0.0.252", 251},
      {"a number left from a /16 adapter", 0xFFFFFF00, 0, {}, 40000, "127.0.0.254", 253},
      {"a number left from a /16, the gateway at the top", 0xFFFFFF00, 254, {}, 65533, "127.0.0.253", 252},
      {"a number left from a /24 on a /26", 0xFFFFFFC0, 62, {}, 200, "127.0.0.61", 60},
      {"every host in use", 0xFFFFFF00, 0, everyHost, 0, "", 239},
  };
  uint8_t last = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CAdapterInfo info;
    info.address = CIpAddr(0x7F000001);
    info.mask = CIpAddr(c.mask);
    if (c.gateway != 0) info.gateway = CIpAddr(0x7F000000u | c.gateway);
    const std::shared_ptr<CIpInterface> adapter = CIpInterface::Create(info, 0, nullptr, true);
    ASSERT_TRUE(adapter->IsOpen());
    env.addressCount = int64_t{1} << (32 - std::popcount(c.mask));
    env.ownHosts = CTempHostCounter();
    if (c.counter != 0) env.ownHosts.StartAtTopWhenUnset([&c] { return c.counter; });
    ArpEnv arp;
    for (uint32_t h : c.answering) {
      CArpRow row;
      row.address = CIpAddr(0x7F000000u | h);
      row.inUse = true;
      arp.rows.push_back(row);
    }
    env.makeAssigner = [&arp](CAccessPoint& unit) { return std::make_unique<IpAssigner>(unit, arp); };
    shown.clear();
    env.asked.clear();
    env.requests.clear();

    CAccessPoint& unit = Unit(last++);
    unit.GetFirstInterface()->SetIp(CIpAddr());
    unit.SetLocalInterface(adapter.get());
    engine->OnStartCommission(unit);
    const int timer = kTimerTempIpSettings + env.IndexOfUnit(&unit);
    EXPECT_TRUE(env.errors.empty());
    EXPECT_TRUE(env.boxes.empty());
    EXPECT_EQ(arp.reads, 1);
    EXPECT_EQ(env.ownHosts.Peek(), c.counterAfter);
    if (c.address[0] == 0) {
      EXPECT_TRUE(arp.sent.empty());
      for (uint32_t poll = 1; poll <= kTempIpCheckLimit + 1; ++poll) engine->OnTimer(timer);
      EXPECT_EQ(engine->AssignmentCount(), 0u);
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(shown.back().substr(19), "We were not able to temporarily assign an IP address for this device. Please check this before proceeding!!");
      EXPECT_TRUE(env.requests.empty());
    } else {
      EXPECT_EQ(arp.sent, std::vector<std::string>{c.address});
      for (uint32_t poll = 1; poll <= kTempIpAskEveryMs / kTempIpPollMs; ++poll) engine->OnTimer(timer);
      EXPECT_EQ(env.asked, std::vector<std::string>{c.address});
      // The unit reports the address it was sent: commissioning goes on there.
      unit.GetFirstInterface()->SetIp(ParseDottedBytes(c.address));
      engine->OnTimer(timer);
      EXPECT_EQ(engine->AssignmentCount(), 0u);
      EXPECT_EQ(env.requests.size(), 1u);
      const std::string proceed = std::string("Proceed to Commission Unit (") + c.address + ")";
      EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&proceed](const std::string& line) {
        return line.find(proceed) != std::string::npos;
      }));
    }
    unit.SetLocalInterface(nullptr);
    adapter->Close();
  }
}

TEST_F(CommissionEngineTest, UnaddressedUnitGetsATemporaryAddressAndIsCommissionedOnceItShowsIt) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgTempIp | kAutoCfgDhcp;
  CAccessPoint& unit = Unit(5);
  unit.GetFirstInterface()->SetIp(CIpAddr());
  engine->OnStartCommission(unit);
  EXPECT_EQ(env.assignedHosts, std::vector<int>{254});
  ASSERT_EQ(env.timers.size(), 1u);
  EXPECT_EQ(env.timers[0].first, kTimerTempIpSettings + 1);
  EXPECT_EQ(engine->AssignmentCount(), 1u);
  // A radio takes seconds to move and answers there only when asked: the assigner's own short wait
  // is over (3), yet the engine goes on asking the unit at its new address every second.
  const uint32_t perSecond = kTempIpAskEveryMs / kTempIpPollMs;
  env.checkAnswer = 3;
  for (uint32_t poll = 1; poll <= 4 * perSecond; ++poll) engine->OnTimer(kTimerTempIpSettings + 1);
  EXPECT_TRUE(env.requests.empty());
  EXPECT_EQ(engine->AssignmentCount(), 1u);
  EXPECT_EQ(env.asked, std::vector<std::string>(4, "10.0.0.254"));
  // The unit reports the address in an info message; only then does commissioning go on.
  unit.GetFirstInterface()->SetIp(CIpAddr(0x0A0000FEu));
  engine->OnTimer(kTimerTempIpSettings + 1);
  EXPECT_EQ(engine->AssignmentCount(), 0u);
  EXPECT_EQ(env.killed, std::vector<int>{kTimerTempIpSettings + 1});
  ASSERT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(Count("control 72"), 1u);
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& line) {
    return line.find("Proceed to Commission Unit (10.0.0.254) - 00:0D:8D:12:34:05") != std::string::npos;
  }));

  // A unit that never shows the address is given up after the whole wait, logged once.
  CAccessPoint& other = Unit(6);
  other.GetFirstInterface()->SetIp(CIpAddr());
  env.checkAnswer = 1;
  engine->OnCsvCommission(other);
  EXPECT_EQ(env.timers.back().first, kTimerTempIpCsv + 2);
  const uint32_t polls = kTempIpWaitMs / kTempIpPollMs;
  for (uint32_t poll = 1; poll < polls; ++poll) engine->OnTimer(kTimerTempIpCsv + 2);
  EXPECT_EQ(engine->AssignmentCount(), 1u);
  engine->OnTimer(kTimerTempIpCsv + 2);
  EXPECT_EQ(engine->AssignmentCount(), 0u);
  EXPECT_EQ(env.killed.back(), kTimerTempIpCsv + 2);
  EXPECT_EQ(shown.back().substr(19), "We were not able to temporarily assign an IP address for this device. Please check this before proceeding!!");
  // A poll whose assignment is gone (commissioning switched off) stops its timer.
  engine->OnCsvCommission(other);
  engine->ForgetUnits();
  engine->OnTimer(kTimerTempIpCsv + 2);
  EXPECT_EQ(env.killed.back(), kTimerTempIpCsv + 2);
  EXPECT_EQ(engine->AssignmentCount(), 0u);
  // Without the temporary-address option the unit is refused without a control byte.
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch;
  engine->OnStartCommission(other);
  EXPECT_EQ(env.boxes.back(), "AutoConfig cannot proceed. This unit does not have an IP address you must assign one first!");
  EXPECT_EQ(Count("control 24"), 0u);
}

// Units without an address that ask at once: each set-IP request goes out a moment later on a
// timer, and commissioning goes on a moment after the unit showed its address, on a timer too; the
// engine never pauses the window. Switched off during the moment, nothing goes out.
TEST_F(CommissionEngineTest, TemporaryAddressMomentsAreTimers) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgTempIp | kAutoCfgDhcp;
  env.timersDeferred = true;
  std::vector<CAccessPoint*> fresh;
  for (uint8_t last = 5; last < 10; ++last) {
    CAccessPoint& unit = Unit(last);
    unit.GetFirstInterface()->SetIp(CIpAddr());
    fresh.push_back(&unit);
    engine->OnStartCommission(unit);
  }
  EXPECT_EQ(env.later, std::vector<uint32_t>(5, 300));
  EXPECT_TRUE(env.assignedHosts.empty());  // nothing sent during the calls
  EXPECT_TRUE(env.timers.empty());
  env.RunLater();
  EXPECT_EQ(env.assignedHosts, (std::vector<int>{254, 253, 252, 251, 250}));
  ASSERT_EQ(env.timers.size(), 5u);
  // The first unit shows its address: the moment after it is a timer too.
  fresh[0]->GetFirstInterface()->SetIp(CIpAddr(0x0A0000FEu));
  engine->OnTimer(kTimerTempIpSettings + 1);
  EXPECT_EQ(env.later.back(), kTempIpShownMs);
  EXPECT_TRUE(env.requests.empty());
  env.RunLater();  // commissioning goes on: the start byte's moment
  env.RunLater();
  EXPECT_EQ(env.requests.size(), 1u);

  // Switched off during the moment before the request: nothing is sent.
  CAccessPoint& last = Unit(12);
  last.GetFirstInterface()->SetIp(CIpAddr());
  engine->OnStartCommission(last);
  engine->ForgetUnits();
  env.RunLater();
  EXPECT_EQ(env.assignedHosts.size(), 5u);
}

TEST_F(CommissionEngineTest, UnitTimersDecodeToTheirUnitAndTimer22TellsTheFrame) {
  CAccessPoint& unit = Unit(5);
  int base = 0;
  EXPECT_EQ(engine->DecodeUnitTimer(kTimerTempIpCsv + 1, base), &unit);
  EXPECT_EQ(base, kTimerTempIpCsv);
  EXPECT_EQ(engine->DecodeUnitTimer(kTimerFirmwareWait + 9, base), nullptr);  // no unit there
  EXPECT_EQ(engine->DecodeUnitTimer(0x8000, base), nullptr);
  CAccessPoint stranger;
  EXPECT_FALSE(engine->SetUnitTimer(stranger, kTimerFirmwareWait, 10));
  engine->OnTimer(kTimerActiveState);
  EXPECT_EQ(env.activeTold, 1);
  EXPECT_EQ(env.killed, std::vector<int>{kTimerActiveState});
}

}  // namespace
