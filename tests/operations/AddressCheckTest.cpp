// The rules for a unit's address, netmask and gateway, as plain functions over values: what they
// refuse, what they only warn about, and that each reason names the field.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/AddressCheck.h"
#include "support/FakeUnitModelHost.h"

namespace {

CIpAddr Ip(const char* text) {
  CIpAddr address;
  EXPECT_TRUE(ParseTypedIpv4(text, address)) << text;
  return address;
}

const char* KindName(EAddressVerdict kind) {
  switch (kind) {
    case EAddressVerdict::kOk: return "ok";
    case EAddressVerdict::kWarning: return "warning";
    case EAddressVerdict::kRefused: return "refused";
  }
  return "?";
}

struct Expect {
  EAddressVerdict kind;
  const char* says;  // a part of the reason ("" for ok)
};

void ExpectVerdict(const AddressVerdict& verdict, const Expect& expect, const std::string& field,
                   const std::string& trace) {
  EXPECT_EQ(KindName(verdict.kind), std::string(KindName(expect.kind))) << trace << ": " << verdict.reason;
  if (expect.kind == EAddressVerdict::kOk) {
    EXPECT_TRUE(verdict.reason.empty()) << trace;
    return;
  }
  EXPECT_NE(verdict.reason.find(expect.says), std::string::npos) << trace << ": " << verdict.reason;
  // The reason names the field it is about.
  EXPECT_EQ(verdict.reason.rfind("The " + field + " ", 0), 0u) << trace << ": " << verdict.reason;
}

constexpr EAddressVerdict kOk = EAddressVerdict::kOk;
constexpr EAddressVerdict kWarn = EAddressVerdict::kWarning;
constexpr EAddressVerdict kRefuse = EAddressVerdict::kRefused;

TEST(AddressCheck, Netmasks) {
  struct Case {
    const char* mask;
    Expect expect;
  } cases[] = {
      {"255.255.255.0", {kOk, ""}},
      {"255.255.0.0", {kOk, ""}},
      {"255.0.0.0", {kOk, ""}},
      {"128.0.0.0", {kOk, ""}},
      {"255.255.255.252", {kOk, ""}},
      {"255.255.255.254", {kRefuse, "leaves no address for a host"}},
      {"255.255.255.255", {kRefuse, "leaves no address for a host"}},
      {"0.0.0.0", {kRefuse, "makes no subnet"}},
      {"255.0.255.0", {kRefuse, "without gaps"}},
      {"255.255.255.1", {kRefuse, "without gaps"}},
      {"0.255.255.255", {kRefuse, "without gaps"}},
  };
  for (const Case& c : cases) ExpectVerdict(CheckUnitNetmask(Ip(c.mask)), c.expect, "netmask", c.mask);
  EXPECT_NE(CheckUnitNetmask(Ip("255.0.255.0"), "Netmask field").reason.find("The Netmask field 255.0.255.0"),
            std::string::npos);
}

TEST(AddressCheck, HostAddresses) {
  struct Case {
    const char* address;
    const char* mask;  // 0.0.0.0: the unit's netmask is not known
    Expect expect;
  } cases[] = {
      {"10.213.1.20", "255.255.255.0", {kOk, ""}},
      {"10.213.1.1", "255.255.255.0", {kOk, ""}},
      {"10.213.1.254", "255.255.255.0", {kOk, ""}},
      {"10.213.1.255", "255.255.255.0", {kRefuse, "broadcast address of the subnet 10.213.1.0/24"}},
      {"10.213.1.0", "255.255.255.0", {kRefuse, "network address of the subnet 10.213.1.0/24"}},
      {"10.213.0.255", "255.255.254.0", {kOk, ""}},  // a host in the middle of a /23
      {"10.213.1.255", "255.255.254.0", {kRefuse, "broadcast address of the subnet 10.213.0.0/23"}},
      {"10.213.1.3", "255.255.255.252", {kRefuse, "broadcast address"}},
      {"10.213.1.2", "255.255.255.252", {kOk, ""}},
      // Without a known netmask only the rules that need no subnet apply.
      {"10.213.1.255", "0.0.0.0", {kOk, ""}},
      {"10.213.1.0", "255.0.255.0", {kOk, ""}},
      {"0.0.0.0", "255.255.255.0", {kRefuse, "is no address"}},
      {"0.0.0.0", "0.0.0.0", {kRefuse, "is no address"}},
      {"0.1.2.3", "0.0.0.0", {kRefuse, "0.0.0.0/8"}},
      {"255.255.255.255", "0.0.0.0", {kRefuse, "broadcast address of every network"}},
      {"224.0.0.1", "255.255.255.0", {kRefuse, "multicast"}},
      {"239.255.255.250", "0.0.0.0", {kRefuse, "multicast"}},
      {"240.0.0.1", "0.0.0.0", {kRefuse, "reserved range"}},
      {"223.255.255.1", "255.255.255.0", {kOk, ""}},
  };
  for (const Case& c : cases) {
    ExpectVerdict(CheckUnitHost(Ip(c.address), Ip(c.mask)), c.expect, "IP address",
                  std::string(c.address) + "/" + c.mask);
  }
}

TEST(AddressCheck, Gateways) {
  struct Case {
    const char* gateway;
    const char* address;
    const char* mask;
    Expect expect;
  } cases[] = {
      {"10.213.1.1", "10.213.1.20", "255.255.255.0", {kOk, ""}},
      {"0.0.0.0", "10.213.1.20", "255.255.255.0", {kOk, ""}},  // no gateway
      {"10.213.2.1", "10.213.1.20", "255.255.255.0", {kWarn, "outside the unit's subnet 10.213.1.0/24"}},
      {"10.213.1.255", "10.213.1.20", "255.255.255.0", {kRefuse, "broadcast address of the subnet"}},
      {"10.213.1.0", "10.213.1.20", "255.255.255.0", {kRefuse, "network address of the subnet"}},
      {"224.0.0.9", "10.213.1.20", "255.255.255.0", {kRefuse, "multicast"}},
      {"255.255.255.255", "10.213.1.20", "255.255.255.0", {kRefuse, "every network"}},
      // Outside the unit's subnet the gateway's own subnet is not known: .255 there is only far away.
      {"10.213.2.255", "10.213.1.20", "255.255.255.0", {kWarn, "outside"}},
      // Without a usable netmask nothing can be said about the subnet.
      {"10.9.9.9", "10.213.1.20", "0.0.0.0", {kOk, ""}},
  };
  for (const Case& c : cases) {
    ExpectVerdict(CheckUnitGateway(Ip(c.gateway), Ip(c.address), Ip(c.mask)), c.expect, "gateway",
                  std::string(c.gateway) + " for " + c.address + "/" + c.mask);
  }
}

TEST(AddressCheck, AddressesHeldByOthers) {
  const uint8_t own[] = {0x02, 0, 0, 0, 0, 1};
  const uint8_t other[] = {0x02, 0, 0, 0, 0, 2};
  const std::vector<AddressHolder> holders = {
      {CMacAddr(own), Ip("10.213.1.20"), "the unit self"},
      {CMacAddr(other), Ip("10.213.1.21"), "row 2 (ap2)"},
      {CMacAddr(), Ip("10.213.1.22"), "row 3 (ap3)"},
  };
  ExpectVerdict(CheckAddressHeld(Ip("10.213.1.20"), CMacAddr(own), holders), {kOk, ""}, "IP address", "own");
  ExpectVerdict(CheckAddressHeld(Ip("10.213.1.21"), CMacAddr(own), holders), {kRefuse, "held by row 2 (ap2)"},
                "IP address", "other");
  // A holder without a MAC is never taken for the unit itself, nor is a unit without one.
  ExpectVerdict(CheckAddressHeld(Ip("10.213.1.22"), CMacAddr(own), holders), {kRefuse, "row 3"}, "IP address", "no mac");
  ExpectVerdict(CheckAddressHeld(Ip("10.213.1.22"), CMacAddr(), holders), {kRefuse, "row 3"}, "IP address", "both");
  ExpectVerdict(CheckAddressHeld(Ip("10.213.1.23"), CMacAddr(own), holders), {kOk, ""}, "IP address", "free");
  ExpectVerdict(CheckAddressHeld(CIpAddr(), CMacAddr(own), holders), {kOk, ""}, "IP address", "none");
}

// A holder the list shows as lost (a dead radio, or one restarting) makes the address a question
// naming it; one that answers makes it a refusal, also beside a lost one.
TEST(AddressCheck, AddressesHeldOnlyByLostUnitsAreAWarning) {
  const uint8_t own[] = {0x02, 0, 0, 0, 0, 1};
  const uint8_t dead[] = {0x02, 0, 0, 0, 0, 2};
  const uint8_t live[] = {0x02, 0, 0, 0, 0, 3};
  const std::vector<AddressHolder> holders = {
      {CMacAddr(dead), Ip("10.213.1.30"), "the unit old-ap", true},
      {CMacAddr(dead), Ip("10.213.1.31"), "the unit old-ap", true},
      {CMacAddr(live), Ip("10.213.1.31"), "the unit ap3", false},
      {CMacAddr(own), Ip("10.213.1.32"), "the unit self", true},
  };
  struct Case {
    const char* address;
    Expect expect;
  } cases[] = {
      {"10.213.1.30", {kWarn, "is held by the unit old-ap, which the list shows as lost"}},
      {"10.213.1.31", {kRefuse, "held by the unit ap3: two hosts cannot share one address"}},
      {"10.213.1.32", {kOk, ""}},  // the unit's own, lost or not
      {"10.213.1.33", {kOk, ""}},
  };
  for (const Case& c : cases) {
    ExpectVerdict(CheckAddressHeld(Ip(c.address), CMacAddr(own), holders, "next IP address"), c.expect,
                  "next IP address", c.address);
  }
}

// The units the program knows hold their addresses, marked lost as the list shows them; this
// computer and units without an address are left out, and so is the unit itself.
TEST(AddressCheck, KnownUnitsAreHolders) {
  CFakeUnitModelHost owner;
  std::vector<std::unique_ptr<CAccessPoint>> units;
  const auto add = [&](uint8_t n, const char* ip, bool thisComputer) {
    auto unit = std::make_unique<CAccessPoint>();
    unit->SetUnitOwner(&owner);
    unit->SetName("u" + std::to_string(n));
    const uint8_t mac[] = {0x02, 0, 0, 0, 0, n};
    owner.Intf(CMacAddr(mac));
    unit->AddInterfaceByMac(CMacAddr(mac));
    unit->GetFirstInterface()->SetIp(Ip(ip));
    unit->SetThisComputer(thisComputer);
    owner.units.push_back(unit.get());
    units.push_back(std::move(unit));
  };
  add(1, "10.213.1.2", true);
  add(2, "10.213.1.20", false);
  add(3, "10.213.1.21", false);
  add(4, "0.0.0.0", false);
  add(5, "10.213.1.22", false);
  units[4]->SetMissCount(kMaxMissedReplies + 1);
  const std::vector<AddressHolder> holders = KnownUnitAddresses(*units[1]);
  ASSERT_EQ(holders.size(), 2u);
  EXPECT_EQ(holders[0].address, Ip("10.213.1.21"));
  EXPECT_EQ(holders[0].who, "the unit u3");
  EXPECT_FALSE(holders[0].lost);
  EXPECT_EQ(holders[1].who, "the unit u5");
  EXPECT_TRUE(holders[1].lost);
  EXPECT_TRUE(KnownUnitAddresses(CAccessPoint()).empty());  // a unit without an owner knows nobody
}

TEST(AddressCheck, ReportsKeepRefusalsAndWarningsApart) {
  AddressReport report;
  report.Add(CheckUnitNetmask(Ip("255.255.255.0")));
  report.Add(CheckUnitGateway(Ip("10.9.9.1"), Ip("10.213.1.20"), Ip("255.255.255.0")));
  EXPECT_FALSE(report.IsRefused());
  EXPECT_EQ(report.warnings.size(), 1u);
  report.Add(CheckUnitHost(Ip("10.213.1.255"), Ip("255.255.255.0")));
  EXPECT_TRUE(report.IsRefused());
  EXPECT_EQ(report.refusals.size(), 1u);
  EXPECT_EQ(report.warnings.size(), 1u);
}

TEST(AddressCheck, SubnetTextsAndContiguousMasks) {
  EXPECT_EQ(SubnetText(Ip("10.213.1.77"), Ip("255.255.255.0")), "10.213.1.0/24");
  EXPECT_EQ(SubnetText(Ip("172.16.5.9"), Ip("255.240.0.0")), "172.16.0.0/12");
  EXPECT_TRUE(IsContiguousNetmask(Ip("0.0.0.0")));
  EXPECT_TRUE(IsContiguousNetmask(Ip("255.255.255.255")));
  EXPECT_FALSE(IsContiguousNetmask(Ip("255.255.0.255")));
}

}  // namespace
