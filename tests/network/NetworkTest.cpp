// The network manager's adapter list, discovery round, remote scan, ARP reading and subnet sweep,
// with loopback adapters, a sink that keeps what would have been sent and a host that keeps what
// the network reported up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "network/Network.h"
#include "network/NetTestSupport.h"
#include "network/UdpSocket.h"

namespace {

using nettest::CaptureSink;
using nettest::Adapter;
using nettest::Ip;
using nettest::Mac;
using nettest::RecordingHost;

class Network : public ::testing::Test, public nettest::LoopbackNetwork {
 protected:
  void SetUp() override { Configure(host); }
  void TearDown() override { net.Stop(); }

  RecordingHost host;
};

TEST_F(Network, StartOpensAdaptersReportsThemAndAnnouncesItself) {
  ASSERT_TRUE(net.Start());
  const auto list = net.GetAdapters();
  ASSERT_EQ(list.size(), 2u);  // the adapter without an address gets no sockets
  for (const auto& a : list) {
    EXPECT_TRUE(a->IsOpen());
    EXPECT_NE(a->GetUdpPort(), 0);
    EXPECT_NE(a->GetTcpPort(), 0);
  }
  EXPECT_EQ(list[0]->GetDisplayName(), "test adapter(127.0.0.1)");
  EXPECT_EQ(list[1]->GetMac(), Mac(0x82));
  EXPECT_EQ(list[1]->GetIp(), Ip(127, 0, 0, 2));
  // Every listed adapter is reported up in list order, addressed or not, with its adapter object.
  ASSERT_EQ(host.listed.size(), 3u);
  EXPECT_EQ(host.listed[0].adapter, list[0].get());
  EXPECT_EQ(host.listed[1].adapter, list[1].get());
  EXPECT_EQ(host.listed[2].adapter, nullptr);
  EXPECT_EQ(host.listed[2].info.mac, Mac(0x83));
  // The 95-byte info message, broadcast once per open adapter.
  ASSERT_EQ(sink.sent.size(), 2u);
  for (const auto& s : sink.sent) {
    EXPECT_EQ(s.destination, kBroadcastAddress);
    EXPECT_EQ(s.port, 800);
    EXPECT_EQ(s.bytes.size(), 95u);
  }
  EXPECT_EQ(sink.sent[0].adapterIndex, 1u);
  EXPECT_EQ(sink.sent[1].adapterIndex, 2u);
}

// The file transfers' one internet session lives from the start to the stop.
TEST_F(Network, StartOpensTheInternetSessionAndStopClosesIt) {
  EXPECT_EQ(net.InetSession(), nullptr);
  ASSERT_TRUE(net.Start());
  ASSERT_NE(net.InetSession(), nullptr);
  EXPECT_EQ(net.InetSession()->Agent(), kInetAgentName);
  net.Stop();
  EXPECT_EQ(net.InetSession(), nullptr);
}

TEST_F(Network, DiscoveryRoundBroadcastsScansFlaggedUnitsAndAwaitsAnswers) {
  net.Start();
  host.remoteUnits = {Ip(10, 9, 0, 11)};
  sink.sent.clear();
  net.DiscoveryRound();
  const std::vector<uint8_t> discovery = {0x78, 0x56, 0x34, 0x12, 3, 1, 3, 0, 0, 0};
  const auto broadcasts = SentTo(kBroadcastAddress);
  ASSERT_EQ(broadcasts.size(), 2u);
  EXPECT_EQ(broadcasts[0]->bytes, discovery);
  EXPECT_EQ(broadcasts[0]->adapterIndex, 1u);
  EXPECT_EQ(broadcasts[1]->adapterIndex, 2u);
  // One unicast copy per adapter to the unit in the remote-scan list.
  EXPECT_EQ(SentTo(Ip(10, 9, 0, 11)).size(), 2u);
  EXPECT_EQ(sink.sent.size(), 4u);
  // After each adapter's broadcast and copies, the units await an answer.
  EXPECT_EQ(host.discoveriesSent, 2);
}

TEST_F(Network, FrozenDocumentSendsNoDiscoveryAndReadsNoArp) {
  adapters = {Adapter(1, 0x81, Ip(127, 0, 0, 1), "pc1"), Adapter(2, 0x82, Ip(127, 0, 0, 2), "pc2")};
  host.frozen = true;
  net.Start();
  sink.sent.clear();
  net.DiscoveryRound();
  EXPECT_TRUE(sink.sent.empty());
  EXPECT_EQ(host.discoveriesSent, 0);
  EXPECT_TRUE(host.arpRows.empty());  // the ARP table was not read
}

TEST_F(Network, SecondFailedBroadcastClosesTheAdapterAndTheNextRoundRestarts) {
  net.Start();
  sink.accept = false;
  net.DiscoveryRound();
  EXPECT_EQ(host.errors, (std::vector<uint32_t>{144, 144}));
  EXPECT_EQ(host.discoveriesSent, 0);
  for (const auto& a : net.GetAdapters()) EXPECT_TRUE(a->IsOpen());  // the first does not close
  net.DiscoveryRound();
  const auto closed = net.GetAdapters();
  for (const auto& a : closed) {
    EXPECT_FALSE(a->IsOpen());
    EXPECT_EQ(a->GetIp(), CIpAddr());
  }
  sink.accept = true;
  sink.sent.clear();
  net.DiscoveryRound();
  const auto reopened = net.GetAdapters();
  ASSERT_EQ(reopened.size(), 2u);
  EXPECT_NE(reopened[0], closed[0]);
  for (const auto& a : reopened) EXPECT_TRUE(a->IsOpen());
  // The restart announces this computer again, then the round goes over the new list.
  EXPECT_EQ(SentTo(kBroadcastAddress).size(), 4u);
}

TEST_F(Network, RefreshClosesOlderAdaptersAndReportsDeletedOnes) {
  net.Start();
  const auto before = net.GetAdapters();
  net.RefreshAdapters();  // as after an address-change notice
  const auto after = net.GetAdapters();
  ASSERT_EQ(after, before);  // the objects stay listed ...
  for (const auto& a : after) EXPECT_FALSE(a->IsOpen());  // ... but lose their sockets
  EXPECT_TRUE(host.deleted.empty());
  net.Stop();
  // ... and every adapter the stop deletes is reported before it goes, last first.
  EXPECT_EQ(host.deleted, (std::vector<const CIpInterface*>{before[1].get(), before[0].get()}));
  EXPECT_TRUE(net.GetAdapters().empty());
}

TEST_F(Network, ArpRowsReportedWithTheirAdapter) {
  adapters = {Adapter(1, 0x81, Ip(127, 0, 0, 1), "pc1"), Adapter(2, 0x82, Ip(127, 0, 0, 2), "pc2")};
  net.Start();
  const auto list = net.GetAdapters();
  ASSERT_EQ(list.size(), 2u);
  // The dynamic row on pc1 is reported with that adapter and its address.
  ASSERT_FALSE(host.arpRows.empty());
  EXPECT_EQ(host.arpRows[0].row.mac, Mac(1));
  EXPECT_EQ(host.arpRows[0].row.address, Ip(10, 213, 1, 10));
  EXPECT_EQ(host.arpRows[0].adapter, list[0].get());
  // Incomplete and permanent rows, and rows of unknown adapters, are not reported.
  for (const auto& seen : host.arpRows) {
    EXPECT_FALSE(seen.row.mac == Mac(2));
    EXPECT_FALSE(seen.row.mac == Mac(0x0c));
  }
}

TEST_F(Network, SubnetSweepSkipsNetworkAndBroadcastAddresses) {
  net.Start();
  auto adapter = net.GetAdapters()[0];
  struct Case {
    CIpAddr mask;
    size_t probes;
  } cases[] = {{Ip(255, 255, 255, 0), 254},  {Ip(255, 255, 255, 252), 2},
               {Ip(255, 255, 255, 254), 0},  {Ip(255, 255, 255, 255), 0},
               {CIpAddr(), 0}};
  for (const Case& c : cases) {
    sink.sent.clear();
    adapter->SetMask(c.mask);
    net.SweepSubnet(*adapter);
    EXPECT_EQ(sink.sent.size(), c.probes) << c.mask.ToString();
    for (const auto& s : sink.sent) {
      EXPECT_EQ(s.port, kNullPacketPort);
      EXPECT_TRUE(s.bytes.empty());
    }
  }
  adapter->SetMask(Ip(255, 255, 255, 0));
  sink.sent.clear();
  net.SweepSubnet(*adapter);
  EXPECT_EQ(sink.sent.front().destination, Ip(127, 0, 0, 254));
  EXPECT_EQ(sink.sent.back().destination, Ip(127, 0, 0, 1));
}

TEST_F(Network, RemoteScanProbesOneAddressPerTick) {
  net.Start();
  host.remoteScan.ranges = {{0x0A000001, 0x0A000003}};
  host.remoteScan.hosts = {0, 0xC0A80009};
  sink.sent.clear();
  net.StartScan();
  EXPECT_EQ(host.kills, 1);
  EXPECT_EQ(SentTo(Ip(10, 0, 0, 1)).size(), 2u);  // at once, from both adapters
  EXPECT_EQ(host.timers, std::vector<uint32_t>{75});
  net.ScanNext();
  net.ScanNext();
  net.ScanNext();
  EXPECT_EQ(SentTo(Ip(10, 0, 0, 3)).size(), 2u);
  EXPECT_EQ(SentTo(Ip(192, 168, 0, 9)).size(), 2u);
  EXPECT_EQ(host.timers.size(), 3u);  // no tick after the last address
  net.ScanNext();  // the tick after the last address ends the scan
  EXPECT_EQ(sink.sent.size(), 8u);
  EXPECT_TRUE(net.IsScanIdle());

  host.remoteScan = {{{0x0A000001, 0x0A000002}}, {}, true};
  net.StartScan();
  EXPECT_EQ(host.timers.back(), 25u);
}

}  // namespace
