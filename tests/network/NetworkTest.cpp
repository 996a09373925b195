// The network manager's adapter list, discovery round, remote scan, ARP reading and subnet sweep,
// with loopback adapters, a sink that keeps what would have been sent and a host that keeps what
// the network reported up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "network/Network.h"
#include "network/NetTestSupport.h"
#include "network/SubnetSweep.h"
#include "network/UdpSocket.h"
#include "support/LogCapture.h"

namespace {

using nettest::CaptureSink;
using nettest::Adapter;
using nettest::Ip;
using nettest::Mac;
using nettest::RecordingHost;
using nettest::RunUntil;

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
  adapters = {Adapter(1, 0x81, Ip(127, 0, 0, 1), "pc1"), Adapter(2, 0x82, Ip(127, 0, 0, 2), "pc2")};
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
    host.arpRows.clear();
    adapter->SetMask(c.mask);
    ASSERT_TRUE(net.SweepAndReadArp(adapter.get()));
    ASSERT_TRUE(RunUntil([&] { return !net.IsSweeping(); }));
    EXPECT_EQ(sink.sent.size(), c.probes) << c.mask.ToString();
    for (const auto& s : sink.sent) {
      EXPECT_EQ(s.port, kNullPacketPort);
      EXPECT_TRUE(s.bytes.empty());
      EXPECT_EQ(s.adapterIndex, adapter->GetIndex());
    }
    EXPECT_FALSE(host.arpRows.empty());  // the ARP table is read after the sweep
  }
  adapter->SetMask(Ip(255, 255, 255, 0));
  sink.sent.clear();
  ASSERT_TRUE(net.SweepAndReadArp(adapter.get()));
  ASSERT_TRUE(RunUntil([&] { return !net.IsSweeping(); }));
  EXPECT_EQ(sink.sent.front().destination, Ip(127, 0, 0, 254));
  EXPECT_EQ(sink.sent.back().destination, Ip(127, 0, 0, 1));
}

// A sink that holds every send until the test lets it go, and notes the thread that sent.
class GateSink : public ISendSink {
 public:
  bool Send(uint32_t adapterIndex, const CIpAddr& destination, uint16_t port,
            std::span<const uint8_t> bytes) override {
    std::unique_lock<std::mutex> lock(m_lock);
    m_opened.wait(lock, [this] { return m_open; });
    threads.insert(std::this_thread::get_id());
    sent.push_back({adapterIndex, destination, port, {bytes.begin(), bytes.end()}});
    return true;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = true;
    m_opened.notify_all();
  }
  std::set<std::thread::id> threads;
  std::vector<nettest::SentMessage> sent;

 private:
  std::mutex m_lock;
  std::condition_variable m_opened;
  bool m_open = false;
};

// The sweep of every adapter leaves the caller at once (a /8 subnet would hold it for minutes), and a
// second sweep asked for meanwhile does nothing: each host still gets exactly one datagram, in the
// same order, and the ARP table is read after each adapter and once more at the end.
TEST_F(Network, SubnetSweepRunsOffTheCallerAndASecondOneDoesNothing) {
  adapters = {Adapter(1, 0x81, Ip(127, 0, 0, 1), "pc1"), Adapter(2, 0x82, Ip(127, 0, 0, 2), "pc2")};
  net.Start();
  GateSink gate;
  net.SetSendSink(&gate);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(net.SweepAndReadArp(nullptr));
  EXPECT_TRUE(net.IsSweeping());
  EXPECT_FALSE(net.SweepAndReadArp(nullptr));
  EXPECT_FALSE(net.SweepAndReadArp(net.GetAdapters()[1].get()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  const size_t arpRowsPerRead = [this] {
    const size_t before = host.arpRows.size();
    net.ReadArpTable();
    return host.arpRows.size() - before;
  }();
  ASSERT_GT(arpRowsPerRead, 0u);
  host.arpRows.clear();
  gate.Open();
  ASSERT_TRUE(RunUntil([&] { return !net.IsSweeping(); }, 10000));
  net.SetSendSink(&sink);
  ASSERT_EQ(gate.sent.size(), 2 * 254u);
  EXPECT_EQ(gate.threads.size(), 1u);
  EXPECT_EQ(gate.threads.count(std::this_thread::get_id()), 0u);
  for (size_t i = 0; i < gate.sent.size(); ++i) {
    const uint32_t adapterIndex = i < 254 ? 1 : 2;
    const uint8_t hostNumber = static_cast<uint8_t>(254 - i % 254);
    EXPECT_EQ(gate.sent[i].adapterIndex, adapterIndex) << i;
    EXPECT_EQ(gate.sent[i].destination, Ip(127, 0, 0, hostNumber)) << i;
    EXPECT_EQ(gate.sent[i].port, kNullPacketPort);
  }
  EXPECT_EQ(host.arpRows.size(), 3 * arpRowsPerRead);
  // Once it is over, a new sweep may start.
  EXPECT_TRUE(net.SweepAndReadArp(net.GetAdapters()[1].get()));
  EXPECT_TRUE(RunUntil([&] { return !net.IsSweeping(); }));
}

// A failing send is logged once per adapter, not once per host; an adapter that closed under the
// sweep ends its part of it.
TEST(SubnetSweep, SendFailuresAreLoggedOnceAndAClosedAdapterEndsItsSweep) {
  CLogCapture log;
  const CSubnetSweep::Target target{1, Ip(10, 1, 2, 3), Ip(255, 255, 255, 0)};
  int calls = 0;
  const auto refuse = [&calls](uint32_t, const CIpAddr&, int& error) {
    ++calls;
    error = EHOSTUNREACH;
    return false;
  };
  EXPECT_EQ(CSubnetSweep::SweepOne(target, refuse, nullptr, 0), 0u);
  EXPECT_EQ(calls, 254);
  EXPECT_EQ(log.TextsAt(kLogError).size(), 1u);
  EXPECT_TRUE(log.LoggedError("Unable to send null packet.\n"));

  log.Clear();
  calls = 0;
  const auto closeAfterTen = [&calls](uint32_t, const CIpAddr&, int& error) {
    error = ++calls > 10 ? ENOTSOCK : 0;
    return error == 0;
  };
  EXPECT_EQ(CSubnetSweep::SweepOne(target, closeAfterTen, nullptr, 0), 10u);
  EXPECT_EQ(calls, 11);
  EXPECT_TRUE(log.LoggedError("Attempting to send a null packet on a closed interface.\n"));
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
