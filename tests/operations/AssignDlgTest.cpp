// The IP assignment dialog and the set-IP operation that runs it, on a loopback adapter whose mask
// the tests choose, with the probes, ARP readings, broadcasts and reports kept by a fake program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "OperationsGui.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "network/IpInterface.h"
#include "network/MySocket.h"
#include "operations/AssignDlg.h"
#include "operations/SetIpOperation.h"
#include "protocol/InfoMessage.h"
#include "support/FakeUnitModelHost.h"
#include "support/InfoFixture.h"
#include "support/LogCapture.h"
#include "ui/AppMessageBox.h"
#include "ui/ResCont.h"

// The system's font library keeps a cache for the life of the process once a widget lays out
// text; the leak checker of the sanitizer build is told that this is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

CIpAddr Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[] = {a, b, c, d};
  return CIpAddr(bytes);
}

using operations_test::Gui;

struct FakeEnv : IAssignDlgEnv {
  void ReportError(int number) override { errors.push_back(number); }
  void ReportSystemError(int number, int) override { errors.push_back(number); }
  void ReportFailure(int number, const std::string& text) override {
    errors.push_back(number);
    failures.push_back(text);
  }
  bool Broadcast(CAccessPoint&, std::span<const uint8_t> bytes) override {
    sent.emplace_back(bytes.begin(), bytes.end());
    return broadcastOk;
  }
  int LastSendError(const CAccessPoint&) override { return sendError; }
  ArpReading ReadArpCache() override {
    if (arpError != 0) return {false, arpError, {}};
    return {true, 0, arp};
  }
  void CheckAddressChange() override { ++addressChecks; }
  void SendNullPacket(CIpInterface&, const CIpAddr& address) override { probes.push_back(address.ToString()); }
  void TellUnitChanged(CAccessPoint& unit) override { told.push_back(unit.GetIp().ToString()); }

  std::vector<std::string> told;  // the unit's address each time the views were told
  std::vector<int> errors;
  std::vector<std::string> failures;
  std::vector<std::vector<uint8_t>> sent;
  std::vector<CArpRow> arp;
  std::vector<std::string> probes;
  int addressChecks = 0;
  bool broadcastOk = true;
  int sendError = 0;
  int arpError = 0;  // the ARP cache cannot be read, with this system error
};

class AssignDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gui();
    SetAppMessageBox([this](const std::string& text, const std::string&) { boxes.push_back(text); });
    SetAppAskOkCancel([this](const std::string&, const std::string&) { return confirm; });
    SetAppAskYesNo([this](const std::string& text, const std::string&) {
      warnings.push_back(text);
      return goOn;
    });
    Adapter(Ip(255, 255, 255, 0));
    // A unit at 10.0.0.5/24 with gateway 10.0.0.1 that takes every request.
    const info_fixture::CInfoBytes b = info_fixture::MakeInfo(7);
    unit = std::make_unique<CAccessPoint>();
    unit->SetUnitOwner(&owner);
    unit->SetFeatureMask(0xFFFFFFFFu);
    unit->SetName("unit-a");
    const uint8_t mac[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    owner.Intf(CMacAddr(mac));
    unit->AddInterfaceByMac(CMacAddr(mac));
    ASSERT_NE(unit->GetFirstInterface(), nullptr);
    ASSERT_TRUE(unit->GetFirstInterface()->SetFromInfo(b.data(), b.size()));
    unit->GetFirstInterface()->SetLocalInterface(adapter.get());
  }
  void TearDown() override {
    SetAppMessageBox(nullptr);
    SetAppAskOkCancel(nullptr);
    SetAppAskYesNo(nullptr);
    if (unit && unit->GetFirstInterface() != nullptr) unit->GetFirstInterface()->SetLocalInterface(nullptr);
  }
  void Adapter(const CIpAddr& mask) {
    CAdapterInfo info;
    info.index = 1;
    info.name = "";
    info.address = Ip(127, 0, 0, 1);
    info.mask = mask;
    adapter = CIpInterface::Create(info, 0, std::make_shared<CSocketHooks>());
    ASSERT_TRUE(adapter->IsOpen());
    if (unit) unit->GetFirstInterface()->SetLocalInterface(adapter.get());
  }
  // What the last OK showed: one refusal box saying `refused`, or (`refused` empty) one question
  // saying `asked`.
  void ExpectRefusedOrAsked(const std::string& refused, const std::string& asked) {
    if (!refused.empty()) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find(refused), std::string::npos) << boxes[0];
      EXPECT_TRUE(warnings.empty());
      return;
    }
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(asked), std::string::npos) << warnings[0];
  }
  std::vector<std::string> Listed(const CAssignDlg& dialog) const {
    std::vector<std::string> out;
    for (int i = 0; i < dialog.FreeList()->count(); ++i) out.push_back(dialog.FreeList()->item(i)->text().toStdString());
    return out;
  }

  FakeEnv env;
  std::shared_ptr<CIpInterface> adapter;
  CFakeUnitModelHost owner;
  std::unique_ptr<CAccessPoint> unit;
  std::vector<std::string> boxes;
  std::vector<std::string> warnings;  // the Yes/No questions about doubtful values
  bool confirm = true;
  bool goOn = true;  // the answer to them
};

TEST_F(AssignDlgTest, SlashTwentyFourProbesTheTopSixThenOneATickWhileScanning) {
  CAssignDlg dialog(*unit, env);
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(env.addressChecks, 1);
  EXPECT_EQ(env.probes, (std::vector<std::string>{"127.0.0.254", "127.0.0.253", "127.0.0.252", "127.0.0.251",
                                                  "127.0.0.250", "127.0.0.249"}));
  EXPECT_EQ(dialog.ScanButton()->text().toStdString(), "Find More");
  EXPECT_FALSE(dialog.IsScanning());
  EXPECT_TRUE(dialog.IsTimerRunning());
  EXPECT_EQ(dialog.NetmaskEdit()->text().toStdString(), "255.255.255.0");
  EXPECT_EQ(dialog.GatewayEdit()->text().toStdString(), "10.0.0.1");  // the adapter has none: the unit's

  dialog.OnTimer();
  EXPECT_EQ(env.probes.size(), 6u);  // not scanning: the ARP cache only
  dialog.ScanButton()->click();
  EXPECT_EQ(dialog.ScanButton()->text().toStdString(), "Stop Scanning");
  dialog.OnTimer();
  ASSERT_EQ(env.probes.size(), 7u);
  EXPECT_EQ(env.probes.back(), "127.0.0.248");

  // .253 answers; the rest stay silent and are offered once seven ticks old.
  CArpRow row;
  row.address = Ip(127, 0, 0, 253);
  row.dynamic = true;
  row.inUse = true;
  env.arp = {row};
  dialog.ScanButton()->click();  // scanning off again
  for (int i = 0; i < 5; ++i) dialog.OnTimer();
  EXPECT_EQ(Listed(dialog), (std::vector<std::string>{"127.0.0.254", "127.0.0.252", "127.0.0.251", "127.0.0.250",
                                                      "127.0.0.249"}));
  dialog.FreeList()->setCurrentRow(1);
  EXPECT_EQ(dialog.AddressEdit()->text().toStdString(), "127.0.0.252");
}

// An ARP cache that cannot be read says nothing about the probed hosts: that poll is skipped and
// logged (once while the failure lasts), nothing joins the free list, and the next reading that
// works offers the silent hosts as before.
TEST_F(AssignDlgTest, AnArpCacheThatCannotBeReadOffersNothing) {
  CLogCapture log;
  env.arpError = ENOENT;
  CAssignDlg dialog(*unit, env);
  ASSERT_TRUE(dialog.OnInitDialog());
  for (int i = 0; i < 12; ++i) dialog.OnTimer();
  EXPECT_TRUE(Listed(dialog).empty());
  const std::vector<std::string> errors = log.TextsAt(kLogError);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "Unable to retrieve ARP cache (err=2). "), 1) << errors.size();
  env.arpError = 0;
  dialog.OnTimer();
  EXPECT_EQ(Listed(dialog).size(), 6u);
}

TEST_F(AssignDlgTest, SlashThirtyIsDoneAtOnceAndAllOnesMaskEndsTheDialog) {
  Adapter(Ip(255, 255, 255, 252));
  {
    CAssignDlg dialog(*unit, env);
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(env.probes, std::vector<std::string>{"127.0.0.2"});  // host 1 is this PC
    EXPECT_EQ(dialog.ScanButton()->text().toStdString(), "Done Scanning");
    EXPECT_FALSE(dialog.ScanButton()->isEnabled());
  }
  for (const CIpAddr& mask : {Ip(255, 255, 255, 255), Ip(0, 0, 0, 0)}) {
    adapter->SetMask(mask);
    env.errors.clear();
    CAssignDlg dialog(*unit, env);
    EXPECT_FALSE(dialog.OnInitDialog());
    EXPECT_EQ(env.errors, std::vector<int>{kErrAdapterMaskUnusable});
    EXPECT_FALSE(dialog.HasRequest());
    EXPECT_FALSE(dialog.IsTimerRunning());
  }
}

TEST_F(AssignDlgTest, AClosedAdapterLeavesTheDialogOpenWithoutData) {
  adapter->Close();
  CAssignDlg dialog(*unit, env);
  dialog.SetTexts("unit-a", "00:11:22:33:44:55", "10.0.0.5", "255.255.255.0", "10.0.0.1");
  EXPECT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(env.errors, std::vector<int>{kErrAdapterNotOpen});
  EXPECT_TRUE(env.probes.empty());
  EXPECT_FALSE(dialog.IsTimerRunning());
  EXPECT_TRUE(dialog.AddressEdit()->text().isEmpty());
}

TEST_F(AssignDlgTest, OkNeedsMaskAndGatewayAndAConfirmation) {
  CAssignDlg dialog(*unit, env);
  ASSERT_TRUE(dialog.OnInitDialog());
  dialog.AddressEdit()->setText("127.0.0.77");
  dialog.GatewayEdit()->clear();
  dialog.OnOK();
  EXPECT_EQ(boxes, std::vector<std::string>{"You must set the Network IP mask and gateway to continue"});
  EXPECT_TRUE(dialog.IsTimerRunning());  // a refused OK lets the search go on
  EXPECT_FALSE(dialog.HasRequest());

  dialog.GatewayEdit()->setText("127.0.0.9");
  confirm = false;
  dialog.OnOK();
  EXPECT_FALSE(dialog.HasRequest());
  EXPECT_TRUE(dialog.IsTimerRunning());
  confirm = true;
  dialog.OnOK();
  ASSERT_TRUE(dialog.HasRequest());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  SetIpMessage request;
  ASSERT_TRUE(DecodeSetIpMessage(std::span<const uint8_t>(dialog.Request().data(), kSetIpRequestSize), request));
  EXPECT_EQ(request.ip, Ip(127, 0, 0, 77));
  EXPECT_EQ(request.gateway, Ip(127, 0, 0, 9));
  EXPECT_EQ(request.name, "unit-a");
  // The record keeps the unit's address until the unit reports the new one.
  EXPECT_EQ(unit->GetIp(), Ip(10, 0, 0, 5));
}

TEST_F(AssignDlgTest, TheOperationBroadcastsOnlyAConfirmedRequest) {
  CLogCapture log;
  const std::vector<CAccessPoint*> units = {unit.get()};
  EXPECT_EQ(SetUnitIp(units, env, [](CAssignDlg& dialog) { dialog.OnCancel(); }), 1);
  EXPECT_TRUE(env.sent.empty());

  std::string shownAddress;
  EXPECT_EQ(SetUnitIp(units, env,
                      [&](CAssignDlg& dialog) {
                        shownAddress = dialog.AddressEdit()->text().toStdString();
                        dialog.AddressEdit()->setText("127.0.0.66");
                        dialog.OnOK();
                      }),
            1);
  EXPECT_EQ(shownAddress, "10.0.0.5");
  ASSERT_EQ(env.sent.size(), 1u);
  ASSERT_EQ(env.sent[0].size(), kSetIpRequestSize);
  SetIpMessage request;
  ASSERT_TRUE(DecodeSetIpMessage(env.sent[0], request));
  EXPECT_EQ(request.ip, Ip(127, 0, 0, 66));
  EXPECT_EQ(request.mac, unit->GetFirstInterface()->GetMac());
  EXPECT_TRUE(env.errors.empty());
  EXPECT_TRUE(LogContains(log, "has been assigned"));

  // A broadcast that sent nothing, with no system error to show: said in words, never logged as
  // an assignment.
  log.Clear();
  env.broadcastOk = false;
  SetUnitIp(units, env, [](CAssignDlg& dialog) { dialog.OnOK(); });
  EXPECT_EQ(env.errors, std::vector<int>{kErrSetIpNotSent});
  ASSERT_EQ(env.failures.size(), 1u);
  EXPECT_NE(env.failures[0].find("unit-a was not sent"), std::string::npos) << env.failures[0];
  EXPECT_FALSE(LogContains(log, "has been assigned"));
  EXPECT_EQ(unit->GetIp(), Ip(127, 0, 0, 66));  // still the address of the request that went out

  // The system's reason: every send that did not go out is logged and told, never logged as an
  // assignment; a socket whose queue was full took nothing even when its send said it did.
  struct Case {
    bool broadcastOk;
    int error;
    std::vector<int> reported;
    const char* told;  // "": the system's error is reported with its code
  } cases[] = {{false, EWOULDBLOCK, {kErrSetIpNotSent}, "send queue was full"},
               {false, EAGAIN, {kErrSetIpNotSent}, "send queue was full"},
               {true, EWOULDBLOCK, {kErrSetIpNotSent}, "send queue was full"},
               {true, EAGAIN, {kErrSetIpNotSent}, "send queue was full"},
               {false, ENETUNREACH, {kErrSetIpNotSent}, ""}};
  for (const Case& c : cases) {
    log.Clear();
    env.errors.clear();
    env.failures.clear();
    env.broadcastOk = c.broadcastOk;
    env.sendError = c.error;
    SetUnitIp(units, env, [](CAssignDlg& dialog) { dialog.OnOK(); });
    EXPECT_EQ(env.errors, c.reported) << c.error;
    if (c.told[0] != 0) {
      ASSERT_EQ(env.failures.size(), 1u) << c.error;
      EXPECT_NE(env.failures[0].find(c.told), std::string::npos) << env.failures[0];
      EXPECT_NE(env.failures[0].find("unit-a was not sent"), std::string::npos) << env.failures[0];
    } else {
      EXPECT_TRUE(env.failures.empty()) << c.error;
    }
    EXPECT_TRUE(LogContains(log, "attempting to set IP=")) << c.error;
    EXPECT_FALSE(LogContains(log, "has been assigned")) << c.error;
  }
  // A send the socket took is an assignment.
  log.Clear();
  env.errors.clear();
  env.broadcastOk = true;
  env.sendError = 0;
  SetUnitIp(units, env, [](CAssignDlg& dialog) { dialog.OnOK(); });
  EXPECT_TRUE(env.errors.empty());
  EXPECT_TRUE(LogContains(log, "has been assigned"));

  EXPECT_EQ(SetUnitIp({}, env), 0);
}

// Set IP from the unit's menu: once the request went out, the unit's first interface shows the new
// address, netmask and gateway at once and the views are told; a request that did not go out (or a
// cancelled dialog) changes nothing and tells nobody.
TEST_F(AssignDlgTest, ARequestThatWentOutShowsTheNewAddressesAtOnce) {
  struct Case {
    const char* what;
    bool ok;  // OK, else Cancel
    bool broadcastOk;
    int sendError;
    bool closeAdapter;
    bool applied;
  } cases[] = {
      {"sent", true, true, 0, false, true},
      {"cancelled", false, true, 0, false, false},
      {"not sent", true, false, 0, false, false},
      {"refused by the network", true, false, ENETUNREACH, false, false},
      {"the send queue was full", true, true, EWOULDBLOCK, false, false},
      {"the adapter closed", true, true, 0, true, false},
  };
  const std::vector<CAccessPoint*> units = {unit.get()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Adapter(Ip(255, 255, 255, 0));
    CHostIntf* first = unit->GetFirstInterface();
    first->SetAddresses(Ip(0, 0, 0, 0), Ip(255, 255, 255, 0), Ip(10, 0, 0, 1));  // a factory-fresh unit
    env.told.clear();
    env.broadcastOk = c.broadcastOk;
    env.sendError = c.sendError;
    SetUnitIp(units, env, [&](CAssignDlg& dialog) {
      dialog.AddressEdit()->setText("127.0.0.66");
      dialog.NetmaskEdit()->setText("255.255.0.0");
      dialog.GatewayEdit()->setText("127.0.0.9");
      if (c.closeAdapter) adapter->Close();
      if (c.ok) {
        dialog.OnOK();
      } else {
        dialog.OnCancel();
      }
    });
    if (c.applied) {
      EXPECT_EQ(first->GetIp(), Ip(127, 0, 0, 66));
      EXPECT_EQ(first->GetMask(), Ip(255, 255, 0, 0));
      EXPECT_EQ(first->GetGateway(), Ip(127, 0, 0, 9));
      EXPECT_EQ(env.told, std::vector<std::string>{"127.0.0.66"});
      EXPECT_TRUE(unit->HasUsableInterface());
    } else {
      EXPECT_EQ(first->GetIp(), Ip(0, 0, 0, 0));
      EXPECT_EQ(first->GetMask(), Ip(255, 255, 255, 0));
      EXPECT_EQ(first->GetGateway(), Ip(10, 0, 0, 1));
      EXPECT_TRUE(env.told.empty());
    }
  }
}

// Values a unit cannot use are refused at OK with a message naming the field, and doubtful ones
// asked about; either way nothing is built and the address search goes on.
TEST_F(AssignDlgTest, AddressesAUnitCannotUseAreRefusedAndTheSearchGoesOn) {
  // Another unit the program knows, at 127.0.0.40.
  CAccessPoint other;
  other.SetUnitOwner(&owner);
  other.SetName("unit-b");
  const uint8_t otherMac[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
  owner.Intf(CMacAddr(otherMac));
  other.AddInterfaceByMac(CMacAddr(otherMac));
  other.GetFirstInterface()->SetIp(Ip(127, 0, 0, 40));
  owner.units = {unit.get(), &other};
  CAssignDlg dialog(*unit, env);
  ASSERT_TRUE(dialog.OnInitDialog());
  struct Case {
    const char* address;
    const char* netmask;
    const char* gateway;
    const char* refused;  // a part of the box's text; "" when it is only asked about
    const char* asked;    // a part of the question
  } cases[] = {
      {"127.0.0.255", "255.255.255.0", "127.0.0.9", "IP address 127.0.0.255 is the broadcast address", ""},
      {"127.0.0.0", "255.255.255.0", "127.0.0.9", "IP address 127.0.0.0 is the network address", ""},
      {"0.0.0.0", "255.255.255.0", "127.0.0.9", "IP address 0.0.0.0 is no address", ""},
      {"255.255.255.255", "255.255.255.0", "127.0.0.9", "IP address 255.255.255.255", ""},
      {"224.0.0.5", "255.255.255.0", "127.0.0.9", "multicast", ""},
      {"127.0.0.66", "255.0.255.0", "127.0.0.9", "netmask 255.0.255.0 is not a netmask", ""},
      {"127.0.0.66", "255.255.255.255", "127.0.0.9", "netmask 255.255.255.255", ""},
      {"127.0.0.66", "255.255.255.0", "127.0.0.255", "gateway 127.0.0.255 is the broadcast address", ""},
      {"127.0.0.40", "255.255.255.0", "127.0.0.9", "held by the unit unit-b", ""},
      {"127.0.0.66", "255.255.255.0", "10.9.9.1", "", "gateway 10.9.9.1 lies outside the unit's subnet"},
  };
  goOn = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " " + c.netmask + " " + c.gateway);
    boxes.clear();
    warnings.clear();
    dialog.AddressEdit()->setText(c.address);
    dialog.NetmaskEdit()->setText(c.netmask);
    dialog.GatewayEdit()->setText(c.gateway);
    dialog.OnOK();
    EXPECT_FALSE(dialog.HasRequest());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.IsTimerRunning());
    ExpectRefusedOrAsked(c.refused, c.asked);
  }
  // Yes to the question lets the request go.
  goOn = true;
  dialog.OnOK();
  EXPECT_TRUE(dialog.HasRequest());
  owner.units.clear();
}

// Moving a unit to another subnet than the PC adapter's is an ordinary act: only the confirmation is
// asked, and the request is built.
TEST_F(AssignDlgTest, AnAddressOutsideTheAdaptersSubnetIsNoQuestion) {
  std::vector<std::string> confirmations;
  SetAppAskOkCancel([&](const std::string& text, const std::string&) {
    confirmations.push_back(text);
    return true;
  });
  CAssignDlg dialog(*unit, env);
  ASSERT_TRUE(dialog.OnInitDialog());
  dialog.AddressEdit()->setText("127.0.1.66");
  dialog.NetmaskEdit()->setText("255.255.0.0");
  dialog.GatewayEdit()->setText("127.0.0.9");
  dialog.OnOK();
  EXPECT_TRUE(boxes.empty()) << boxes[0];
  EXPECT_TRUE(warnings.empty()) << warnings[0];
  EXPECT_EQ(confirmations, std::vector<std::string>{LoadResString(CAssignDlg::kStringConfirm)});
  EXPECT_TRUE(dialog.HasRequest());
}

// The address of a unit the list shows as lost (a dead radio whose replacement is being set up, or
// one restarting) is a question naming that unit: No sends nothing and the search goes on, Yes
// builds the request. A unit that answers keeps its address refused.
TEST_F(AssignDlgTest, ALostUnitsAddressIsAskedAboutALiveUnitsRefused) {
  std::vector<std::unique_ptr<CAccessPoint>> others;
  const auto add = [&](const char* name, uint8_t last, bool lost) {
    auto other = std::make_unique<CAccessPoint>();
    other->SetUnitOwner(&owner);
    other->SetName(name);
    const uint8_t mac[] = {0x00, 0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(0x60 + last)};
    owner.Intf(CMacAddr(mac));
    other->AddInterfaceByMac(CMacAddr(mac));
    other->GetFirstInterface()->SetIp(Ip(127, 0, 0, last));
    if (lost) other->SetMissCount(kMaxMissedReplies + 1);
    others.push_back(std::move(other));
  };
  add("live-b", 40, false);
  add("dead-c", 41, true);
  owner.units = {unit.get(), others[0].get(), others[1].get()};
  struct Case {
    const char* address;
    bool answer;
    const char* refused;  // a part of the box's text
    const char* asked;    // a part of the question
    bool built;
  } cases[] = {
      {"127.0.0.41", false, "", "IP address 127.0.0.41 is held by the unit dead-c, which the list shows as lost", false},
      {"127.0.0.40", true, "IP address 127.0.0.40 is held by the unit live-b: two hosts cannot share one address", "",
       false},
      {"127.0.0.41", true, "", "held by the unit dead-c, which the list shows as lost", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + (c.answer ? " yes" : " no"));
    CAssignDlg dialog(*unit, env);
    ASSERT_TRUE(dialog.OnInitDialog());
    boxes.clear();
    warnings.clear();
    goOn = c.answer;
    dialog.AddressEdit()->setText(c.address);
    dialog.GatewayEdit()->setText("127.0.0.9");
    dialog.OnOK();
    EXPECT_EQ(dialog.HasRequest(), c.built);
    EXPECT_EQ(dialog.IsTimerRunning(), !c.built);  // a refusal or a No lets the search go on
    ExpectRefusedOrAsked(c.refused, c.asked);
  }
  owner.units.clear();
}

// With the adapter closed after the dialog was filled, nothing can go out: no broadcast is tried, the
// request is never logged as an assignment, and the technician is told why it failed.
TEST_F(AssignDlgTest, ARequestThatCannotGoOutIsReportedNotAssigned) {
  CLogCapture log;
  const std::vector<CAccessPoint*> units = {unit.get()};
  SetUnitIp(units, env, [&](CAssignDlg& dialog) {
    dialog.AddressEdit()->setText("127.0.0.66");
    adapter->Close();
    dialog.OnOK();
  });
  EXPECT_TRUE(env.sent.empty());
  EXPECT_EQ(env.errors, std::vector<int>{kErrSetIpNotSent});
  ASSERT_EQ(env.failures.size(), 1u);
  EXPECT_NE(env.failures[0].find("was not sent"), std::string::npos) << env.failures[0];
  EXPECT_NE(env.failures[0].find("unit-a"), std::string::npos);
  EXPECT_FALSE(LogContains(log, "has been assigned"));
}

// Typed addresses are read as four decimal numbers 0-255 or refused, naming the field; the PC's own
// address, the gateway and an address the ARP cache shows at another host are warned about first.
TEST_F(AssignDlgTest, TypedAddressesAreReadStrictlyAndClashesWarnedAbout) {
  // The clash is a Yes/No question of its own; the OK/Cancel confirmation comes only after a Yes.
  std::vector<std::string> questions;
  std::vector<std::string> confirmations;
  bool goOn = false;
  SetAppAskYesNo([&](const std::string& text, const std::string&) {
    questions.push_back(text);
    return goOn;
  });
  SetAppAskOkCancel([&](const std::string& text, const std::string&) {
    confirmations.push_back(text);
    return true;
  });
  CAssignDlg dialog(*unit, env);
  ASSERT_TRUE(dialog.OnInitDialog());
  dialog.GatewayEdit()->setText("127.0.0.9");
  struct Refused {
    const char* address;
    const char* netmask;
    const char* field;
  } refused[] = {{"127.0.0.300", "255.255.255.0", "IP address \"127.0.0.300\""},
                 {"127.0.0.3OO", "255.255.255.0", "IP address \"127.0.0.3OO\""},
                 {"127.0.0", "255.255.255.0", "IP address \"127.0.0\""},
                 {"127.0.0.7", "255.255.255", "netmask \"255.255.255\""}};
  for (const Refused& r : refused) {
    boxes.clear();
    dialog.AddressEdit()->setText(r.address);
    dialog.NetmaskEdit()->setText(r.netmask);
    dialog.OnOK();
    EXPECT_FALSE(dialog.HasRequest()) << r.address;
    ASSERT_EQ(boxes.size(), 1u) << r.address;
    EXPECT_NE(boxes[0].find(r.field), std::string::npos) << boxes[0];
  }
  EXPECT_TRUE(questions.empty());

  dialog.NetmaskEdit()->setText("255.255.255.0");
  CArpRow other;
  other.address = Ip(127, 0, 0, 88);
  other.inUse = true;
  const uint8_t otherMac[] = {0x02, 0, 0, 0, 0, 0x88};
  other.mac = CMacAddr(otherMac);
  env.arp = {other};
  for (const char* clash : {"127.0.0.1", "127.0.0.9", "127.0.0.88"}) {
    questions.clear();
    dialog.AddressEdit()->setText(clash);
    dialog.OnOK();
    EXPECT_FALSE(dialog.HasRequest()) << clash;
    ASSERT_EQ(questions.size(), 1u) << clash;
    EXPECT_NE(questions[0].find(clash), std::string::npos) << questions[0];
  }
  EXPECT_NE(questions[0].find("in use"), std::string::npos) << questions[0];
  EXPECT_TRUE(confirmations.empty());  // No sends nothing and asks nothing more
  EXPECT_TRUE(env.sent.empty());
  // The unit's own ARP entry is no clash.
  questions.clear();
  other.mac = unit->GetFirstInterface()->GetMac();
  env.arp = {other};
  dialog.OnOK();
  EXPECT_TRUE(questions.empty());
  EXPECT_TRUE(dialog.HasRequest());
  env.arp.clear();
  other.mac = CMacAddr(otherMac);
  env.arp = {other};
  CAssignDlg again(*unit, env);
  ASSERT_TRUE(again.OnInitDialog());
  again.GatewayEdit()->setText("127.0.0.9");
  again.NetmaskEdit()->setText("255.255.255.0");
  again.AddressEdit()->setText("127.0.0.88");
  goOn = true;
  again.OnOK();
  EXPECT_TRUE(again.HasRequest());
  SetAppAskYesNo(nullptr);
}

}  // namespace
