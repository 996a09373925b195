// IPv4 address, subnet, MAC value type and fixed byte keys.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

#include "Common/System/FixedBytes.h"
#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "Common/System/Subnet.h"

namespace {

TEST(IpAddr, HostOrderValueIsStoredMostSignificantByteFirst) {
  const CIpAddr ip(0xC0A80105u);
  EXPECT_EQ(ip.Bytes()[0], 192);
  EXPECT_EQ(ip.Bytes()[3], 5);
  EXPECT_EQ(ip.ToString(), "192.168.1.5");
  EXPECT_EQ(ip.ToHostOrder(), 0xC0A80105u);
}

TEST(IpAddr, BytesAreTakenAsNetworkOrder) {
  const uint8_t wire[4] = {10, 0, 0, 5};
  CIpAddr ip(wire);
  EXPECT_EQ(ip.ToHostOrder(), 0x0A000005u);
  EXPECT_EQ(ip, CIpAddr(0x0A000005u));
  const uint8_t other[4] = {10, 0, 0, 6};
  ip.Assign(other);
  EXPECT_NE(ip, CIpAddr(0x0A000005u));
  ip.Clear();
  EXPECT_EQ(ip, CIpAddr());
  EXPECT_EQ(ip.ToString(), "0.0.0.0");
}

TEST(IpAddr, DottedFormHasNoLeadingZerosOrSignedBytes) {
  struct Case {
    uint32_t hostOrder;
    const char* text;
  };
  const Case cases[] = {
      {0x0A000005u, "10.0.0.5"},
      {0xFFFFFFFFu, "255.255.255.255"},
      {0x80000001u, "128.0.0.1"},  // a high first byte stays positive
      {0x00000000u, "0.0.0.0"},
      {0x01020304u, "1.2.3.4"},
      {0x0A64FF09u, "10.100.255.9"},
      {0x63095A0Au, "99.9.90.10"},
  };
  for (const Case& c : cases) {
    const CIpAddr ip(c.hostOrder);
    EXPECT_EQ(FormatDottedIp(ip.Bytes()), c.text);
  }
}

TEST(Subnet, DefaultIsUnsetAndActsAsThirtyOneHostBits) {
  const CSubnet unset;
  EXPECT_EQ(unset.GetHostBits(), CSubnet::kUnset);
  EXPECT_EQ(unset.GetNetwork(), CIpAddr());
  EXPECT_EQ(unset.GetAddressCount(), 0x80000000u);
  EXPECT_EQ(unset.GetHostPart(CIpAddr(0xC0A80105u)), 0x40A80105u);
}

TEST(Subnet, MaskAndAddressArithmetic) {
  struct Case {
    uint32_t address;
    uint32_t mask;
    int hostBits;
    uint32_t network;
    uint32_t count;
    uint32_t host1;
    uint32_t hostPart;  // of `address`
  };
  const Case cases[] = {
      // /24
      {0xC0A8014Du, 0xFFFFFF00u, 8, 0xC0A80100u, 256, 0xC0A80101u, 77},
      // /32: one address, the network is the address
      {0xC0A8014Du, 0xFFFFFFFFu, 0, 0xC0A8014Du, 1, 0xC0A8014Eu, 0},
      // mask 0: 32 host bits, shifts modulo 32 keep the address whole
      {0xC0A8014Du, 0x00000000u, 32, 0xC0A8014Du, 1, 0xC0A8014Eu, 0},
      // a mask with holes counts by its last one bit
      {0xC0A8014Du, 0xFF00FF00u, 8, 0xC0A80100u, 256, 0xC0A80101u, 77},
      // /30 and /1
      {0x0A000007u, 0xFFFFFFFCu, 2, 0x0A000004u, 4, 0x0A000005u, 3},
      {0xC0A8014Du, 0x80000000u, 31, 0x80000000u, 0x80000000u, 0x80000001u, 0x40A8014Du},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CIpAddr(c.mask).ToString());
    const CSubnet subnet(CIpAddr(c.address), CIpAddr(c.mask));
    EXPECT_EQ(subnet.GetHostBits(), c.hostBits);
    EXPECT_EQ(subnet.GetNetwork(), CIpAddr(c.network));
    EXPECT_EQ(subnet.GetAddressCount(), c.count);
    EXPECT_EQ(subnet.GetHost(1), CIpAddr(c.host1));
    EXPECT_EQ(subnet.GetHostPart(CIpAddr(c.address)), c.hostPart);
  }
}

TEST(Subnet, SweepOfAMaskZeroSubnetVisitsNoHost) {
  const CSubnet subnet(CIpAddr(0x0A000001u), CIpAddr(0u));
  int visited = 0;
  for (int64_t n = static_cast<int64_t>(subnet.GetAddressCount()) - 2; n >= 1; --n) ++visited;
  EXPECT_EQ(visited, 0);
}

TEST(Subnet, PrefixLengthThenAddress) {
  CSubnet subnet;
  subnet.SetPrefixLength(16);
  subnet.SetAddress(CIpAddr(0xAC10FE01u));
  EXPECT_EQ(subnet.GetHostBits(), 16);
  EXPECT_EQ(subnet.GetNetwork().ToString(), "172.16.0.0");
  EXPECT_EQ(subnet.GetHost(0x0102).ToString(), "172.16.1.2");
  EXPECT_EQ(subnet.GetAddressCount(), 65536u);
}

TEST(MacAddr, CopiesComparesAndOrdersByteByByte) {
  const uint8_t a[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  const uint8_t b[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F};
  const uint8_t high[6] = {0xF0, 0x00, 0x00, 0x00, 0x00, 0x00};
  CMacAddr zero;
  EXPECT_TRUE(zero.IsZero());
  const CMacAddr ma(a);
  CMacAddr copy(ma);
  EXPECT_EQ(copy, ma);
  EXPECT_FALSE(copy.IsZero());
  EXPECT_LT(ma, CMacAddr(b));
  EXPECT_LT(CMacAddr(b), CMacAddr(high));  // unsigned bytes: 0xF0 sorts last
  copy = CMacAddr(b);
  EXPECT_NE(copy, ma);
  const std::set<CMacAddr> keys = {CMacAddr(high), ma, CMacAddr(b), CMacAddr(a)};
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_EQ(*keys.begin(), ma);
}

TEST(FixedBytes, AssignsPiecesAndRefusesWhatDoesNotFit) {
  // A version key: two-byte boot version, then six-byte software version.
  uint8_t key[8] = {};
  const uint8_t boot[2] = {0x01, 0x02};
  const uint8_t software[6] = {3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(FixedBytes::Assign(key, 0, boot, sizeof boot));
  EXPECT_TRUE(FixedBytes::Assign(key, 2, software, sizeof software));
  const uint8_t expected[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(0, std::memcmp(key, expected, sizeof key));

  EXPECT_FALSE(FixedBytes::Assign(key, 3, software, sizeof software));
  EXPECT_FALSE(FixedBytes::Assign(key, 9, boot, 0));
  EXPECT_EQ(0, std::memcmp(key, expected, sizeof key));  // untouched by refused pieces

  std::array<uint8_t, 6> mac{};
  EXPECT_TRUE(FixedBytes::Assign(mac, 0, software, 6));
  EXPECT_EQ(mac[5], 8);
}

}  // namespace
