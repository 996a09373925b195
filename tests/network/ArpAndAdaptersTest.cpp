// The system tables the network manager reads: the ARP table, the default routes and the adapter
// facts, from fixtures of the system's own text.
#include <gtest/gtest.h>
#include <net/if.h>
#include <net/if_arp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "network/AdapterList.h"
#include "network/ArpTable.h"
#include "network/NetTestSupport.h"

namespace {

using nettest::Ip;
using nettest::Mac;

std::string Fixture(const char* name) {
  std::string text;
  EXPECT_TRUE(ReadSmallFile(std::string(WMXQV_SOURCE_DIR) + "/tests/network/fixtures/" + name, text));
  return text;
}

TEST(ArpTable, RowsOfTheFixture) {
  const std::vector<CArpRow> rows = ParseArpTable(Fixture("arp.txt"));
  // The PPP-type row and the broken line are left out.
  ASSERT_EQ(rows.size(), 5u);
  struct Want {
    CIpAddr ip;
    bool dynamic;
    bool inUse;
    const char* device;
  } want[] = {
      {Ip(10, 213, 1, 10), true, true, "pc1"},
      {Ip(10, 213, 1, 11), false, false, "pc1"},  // incomplete: nobody holds it
      {Ip(10, 213, 2, 10), false, true, "pc2"},   // permanent: set aside, so in use
      {Ip(192, 168, 7, 3), true, true, "wlan0"},
      {Ip(10, 213, 1, 12), true, true, "other9"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].address, want[i].ip) << i;
    EXPECT_EQ(rows[i].dynamic, want[i].dynamic) << i;
    EXPECT_EQ(rows[i].inUse, want[i].inUse) << i;
    EXPECT_EQ(rows[i].device, want[i].device) << i;
  }
  EXPECT_EQ(rows[0].mac, Mac(1));
  const uint8_t upper[6] = {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0x0f};
  EXPECT_EQ(rows[3].mac, CMacAddr(upper));
  EXPECT_TRUE(ParseArpTable("").empty());
}

TEST(Routes, DefaultGatewayPerInterface) {
  const auto gateways = ParseRouteGateways(Fixture("route.txt"));
  ASSERT_EQ(gateways.size(), 2u);
  EXPECT_EQ(gateways.at("eth0"), Ip(192, 0, 2, 1));
  EXPECT_EQ(gateways.at("wlan0"), Ip(192, 168, 7, 1));  // the first default route counts
}

TEST(Adapters, MappingOfSystemInterfaces) {
  const std::map<std::string, CIpAddr> gateways = {{"eth0", Ip(192, 0, 2, 1)}};
  auto make = [](const char* name, unsigned flags, int type, bool wireless, CIpAddr ip) {
    CSystemInterface intf;
    intf.name = name;
    intf.index = 7;
    intf.flags = flags;
    intf.arpType = type;
    intf.wireless = wireless;
    intf.mac = Mac(0x44);
    if (ip != CIpAddr()) intf.addresses = {{ip, Ip(255, 255, 255, 0)}, {Ip(10, 9, 9, 9), CIpAddr()}};
    return intf;
  };
  const unsigned up = IFF_UP | IFF_BROADCAST;
  struct Case {
    const char* name;
    CSystemInterface intf;
    bool served;
    uint32_t type;
    CIpAddr address;
  } cases[] = {
      {"ethernet", make("eth0", up, ARPHRD_ETHER, false, Ip(192, 0, 2, 5)), true, kAdapterEthernet,
       Ip(192, 0, 2, 5)},
      {"wireless", make("wlan0", up, ARPHRD_ETHER, true, Ip(10, 1, 1, 1)), true, kAdapterWireless,
       Ip(10, 1, 1, 1)},
      {"ppp", make("ppp0", IFF_UP | IFF_POINTOPOINT, ARPHRD_PPP, false, Ip(10, 1, 2, 3)), true,
       kAdapterPpp, Ip(10, 1, 2, 3)},
      {"loopback flag", make("lo", IFF_UP | IFF_LOOPBACK, ARPHRD_LOOPBACK, false, Ip(127, 0, 0, 1)),
       false, 0, CIpAddr()},
      {"tunnel", make("tun0", up, 65534, false, Ip(10, 8, 0, 2)), false, 0, CIpAddr()},
      {"down: listed without address", make("eth1", IFF_BROADCAST, ARPHRD_ETHER, false,
                                             Ip(192, 0, 2, 6)), true, kAdapterEthernet, CIpAddr()},
      {"no IPv4 address", make("eth2", up, ARPHRD_ETHER, false, CIpAddr()), true, kAdapterEthernet,
       CIpAddr()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = MapAdapter(c.intf, gateways);
    ASSERT_EQ(info.has_value(), c.served);
    if (!info) continue;
    EXPECT_EQ(info->type, c.type);
    EXPECT_EQ(info->address, c.address);
    EXPECT_EQ(info->name, c.intf.name);
    EXPECT_EQ(info->description, c.intf.name);
    EXPECT_EQ(info->index, 7u);
  }
  const auto eth = MapAdapter(cases[0].intf, gateways);
  EXPECT_EQ(eth->mask, Ip(255, 255, 255, 0));
  EXPECT_EQ(eth->gateway, Ip(192, 0, 2, 1));
  EXPECT_EQ(eth->mac, Mac(0x44));
  // A PPP link is named 12:34:56 and the last three bytes of its address.
  const uint8_t ppp[6] = {0x12, 0x34, 0x56, 0x01, 0x02, 0x03};
  EXPECT_EQ(MapAdapter(cases[2].intf, gateways)->mac, CMacAddr(ppp));
}

TEST(Adapters, SysfsFactsFromAFolder) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("wmxqv-sysfs-" + std::to_string(::getpid()));
  fs::create_directories(root / "wlan0" / "wireless");
  fs::create_directories(root / "eth0");
  std::ofstream(root / "wlan0" / "type") << "1\n";
  std::ofstream(root / "wlan0" / "ifindex") << "3\n";
  std::ofstream(root / "wlan0" / "address") << "02:5a:00:00:00:44\n";
  std::ofstream(root / "eth0" / "type") << "1\n";
  std::ofstream(root / "eth0" / "address") << "garbage\n";

  CSystemInterface wlan;
  wlan.name = "wlan0";
  ReadSysfsFacts(root.string(), wlan);
  EXPECT_EQ(wlan.arpType, ARPHRD_ETHER);
  EXPECT_EQ(wlan.index, 3u);
  EXPECT_TRUE(wlan.wireless);
  EXPECT_EQ(wlan.mac, Mac(0x44));

  CSystemInterface eth;
  eth.name = "eth0";
  ReadSysfsFacts(root.string(), eth);
  EXPECT_FALSE(eth.wireless);
  EXPECT_TRUE(eth.mac.IsZero());

  CSystemInterface gone;
  gone.name = "nothing";
  ReadSysfsFacts(root.string(), gone);
  EXPECT_EQ(gone.arpType, -1);
  fs::remove_all(root);
}

}  // namespace
