// The free-address search: which hosts are probed, when a silent one is offered, and what an ARP
// entry changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operations/FreeAddressScan.h"

namespace {

CIpAddr Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[] = {a, b, c, d};
  return CIpAddr(bytes);
}

CArpRow Row(const CIpAddr& address, bool complete = true, const std::string& device = "eth0") {
  CArpRow row;
  row.address = address;
  row.dynamic = complete;
  row.inUse = complete;
  row.device = device;
  return row;
}

class FreeAddressScanTest : public ::testing::Test {
 protected:
  void Start(const CIpAddr& address, const CIpAddr& mask, std::vector<CIpAddr> taken = {}) {
    scan.Start(CSubnet(address, mask), taken, [this](const CIpAddr& a) { probed.push_back(a.ToString()); });
  }
  // Ticks on, reading `rows` each time, as the dialog's timer does while not scanning.
  void Ticks(int n, const std::vector<CArpRow>& rows = {}) {
    for (int i = 0; i < n; ++i) {
      scan.AddTick();
      scan.ApplyArp(rows, "eth0");
    }
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < scan.Rows().size(); ++i) out.push_back(scan.RowAddress(i).ToString());
    return out;
  }

  CFreeAddressScan scan;
  std::vector<std::string> probed;
};

TEST_F(FreeAddressScanTest, ProbesFromTheTopOfTheSubnetNeverTheNetworkOrBroadcast) {
  const struct {
    int prefix;
    std::vector<std::string> atStart;
    uint32_t next;
  } cases[] = {
      {24, {"10.1.1.254", "10.1.1.253", "10.1.1.252", "10.1.1.251", "10.1.1.250", "10.1.1.249"}, 248},
      {30, {"10.1.1.2", "10.1.1.1"}, 0},  // all probed at once: the dialog shows "Done Scanning"
      {31, {}, 0},
  };
  for (const auto& c : cases) {
    probed.clear();
    const uint32_t mask = c.prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - c.prefix);
    Start(Ip(10, 1, 1, 0), CIpAddr(mask));
    EXPECT_EQ(probed, c.atStart) << "/" << c.prefix;
    EXPECT_EQ(scan.NextHost(), c.next) << "/" << c.prefix;
  }
  // The /24 goes on one host per call down to host 1 and then stops.
  probed.clear();
  Start(Ip(10, 1, 1, 0), Ip(255, 255, 255, 0));
  while (scan.ProbeNext()) {
  }
  EXPECT_EQ(probed.size(), 254u);
  EXPECT_EQ(probed.back(), "10.1.1.1");
  EXPECT_FALSE(scan.HasHostsLeft());
}

TEST_F(FreeAddressScanTest, LargeSubnetsSearchABoundedWindowAndMaskZeroNothing) {
  Start(Ip(10, 0, 0, 1), Ip(255, 0, 0, 0));
  ASSERT_FALSE(probed.empty());
  EXPECT_EQ(probed.front(), "10.255.255.254");
  int more = 0;
  while (scan.ProbeNext()) ++more;
  EXPECT_EQ(probed.size(), CFreeAddressScan::kMaxScanHosts);
  EXPECT_EQ(scan.Mark(1), 0u);  // outside the window: no mark kept for it

  probed.clear();
  Start(Ip(10, 0, 0, 1), Ip(0, 0, 0, 0));
  EXPECT_TRUE(probed.empty());
  EXPECT_FALSE(scan.HasHostsLeft());
}

TEST_F(FreeAddressScanTest, ASilentHostIsOfferedOnceAfterSevenTicksAnAnsweringOneNever) {
  Start(Ip(10, 1, 1, 7), Ip(255, 255, 255, 0));
  const std::vector<CArpRow> arp = {Row(Ip(10, 1, 1, 253)),
                                    Row(Ip(10, 1, 1, 252), false),         // nobody answered
                                    Row(Ip(10, 1, 1, 251), true, "eth1"),  // another adapter
                                    Row(Ip(10, 9, 9, 250))};               // same host part, other subnet
  Ticks(6, arp);
  EXPECT_TRUE(Listed().empty());  // six ticks old: not yet
  Ticks(1, arp);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"10.1.1.254", "10.1.1.252", "10.1.1.251", "10.1.1.249"}));
  Ticks(5, arp);
  EXPECT_EQ(Listed().size(), 4u);  // once only
}

TEST_F(FreeAddressScanTest, AListedAddressThatAnswersLaterLeavesTheListAndRowsMoveUp) {
  Start(Ip(10, 1, 1, 7), Ip(255, 255, 255, 0));
  Ticks(7);
  ASSERT_EQ(Listed().size(), 6u);
  scan.AddTick();
  const std::vector<CArpRow> late = {Row(Ip(10, 1, 1, 252))};
  EXPECT_TRUE(scan.ApplyArp(late, "eth0"));
  EXPECT_EQ(Listed(),
            (std::vector<std::string>{"10.1.1.254", "10.1.1.253", "10.1.1.251", "10.1.1.250", "10.1.1.249"}));
  EXPECT_FALSE(scan.ApplyArp(late, "eth0"));
}

TEST_F(FreeAddressScanTest, AStaticArpEntryIsNeverOffered) {
  Start(Ip(10, 1, 1, 7), Ip(255, 255, 255, 0));
  const std::vector<CArpRow> arp = ParseArpTable(
      "IP address HW type Flags HW address Mask Device\n"
      "10.1.1.253 0x1 0x6 02:00:00:00:00:fd * eth0\n");
  Ticks(7, arp);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"10.1.1.254", "10.1.1.252", "10.1.1.251", "10.1.1.250", "10.1.1.249"}));
}

TEST_F(FreeAddressScanTest, ThePcsOwnAddressAndGatewayAreNeverOffered) {
  Start(Ip(10, 1, 1, 254), Ip(255, 255, 255, 0), {Ip(10, 1, 1, 254), Ip(10, 1, 1, 253), Ip(192, 168, 0, 252)});
  EXPECT_EQ(probed, (std::vector<std::string>{"10.1.1.252", "10.1.1.251", "10.1.1.250", "10.1.1.249"}));
  Ticks(7);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"10.1.1.252", "10.1.1.251", "10.1.1.250", "10.1.1.249"}));
}

}  // namespace
