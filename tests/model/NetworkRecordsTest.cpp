// The LAN records the model keeps from what the network reports (its adapter list, discovery
// round, remote scan and ARP reading), and the requests to units sent through the adapter a unit
// was last seen on: a real network manager with loopback adapters and a sink that keeps what would
// have been sent, over the model's stand-in. What the network itself sends and reports is the
// network tests' subject; these check what the model's records and units make of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "Common/Base/ProgramClock.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/NetworkRecords.h"
#include "model/UnitSender.h"
#include "protocol/WireBytes.h"
#include "network/NetTestSupport.h"
#include "network/Network.h"
#include "support/FakeUnitModelHost.h"

namespace {

using nettest::CaptureSink;
using nettest::Adapter;
using nettest::Ip;
using nettest::Mac;

// A unit whose remote-scan flag a test can set.
class TestUnit : public CAccessPoint {
 public:
  void SetRemoteScan(bool on) { m_remoteScan = on ? 1 : 0; }
};

// The document as far as the network's reports touch it: the unit model's stand-in, with units of
// its own, entry 0 being this computer.
class FakeDocument : public CFakeUnitModelHost {
 public:
  FakeDocument() { Own(std::make_unique<TestUnit>()).SetThisComputer(true); }
  ~FakeDocument() override { units.clear(); }  // before the units it names go

  TestUnit& AddUnit(const CMacAddr& mac, const CIpAddr& ip) {
    TestUnit& unit = Own(std::make_unique<TestUnit>());
    CHostIntf* record = Intf(mac);
    record->SetAddresses(ip, CIpAddr(), CIpAddr());
    unit.AddInterface(record);
    return unit;
  }

 private:
  TestUnit& Own(std::unique_ptr<TestUnit> unit) {
    units.push_back(unit.get());
    owned.push_back(std::move(unit));
    return *owned.back();
  }

  std::vector<std::unique_ptr<TestUnit>> owned;
};

// The network host with the model's records over the stand-in; changed records are kept.
class RecordingHost : public nettest::RecordingHostOf<CNetworkRecords> {
 public:
  explicit RecordingHost(IUnitOwner& model) : m_model(model) {}
  std::vector<CHostIntf*> changes;

 protected:
  IUnitOwner* Model() override { return &m_model; }
  void QueueInterfaceChange(CHostIntf& intf) override { changes.push_back(&intf); }

 private:
  IUnitOwner& m_model;
};

class NetworkRecords : public ::testing::Test, public nettest::LoopbackNetwork {
 protected:
  void SetUp() override { Configure(host); }
  void TearDown() override { net.Stop(); }

  FakeDocument doc;
  RecordingHost host{doc};
};

TEST_F(NetworkRecords, StartLinksEachAdaptersRecordToThisComputer) {
  ASSERT_TRUE(net.Start());
  const auto list = net.GetAdapters();
  ASSERT_EQ(list.size(), 2u);  // the adapter without an address gets no sockets
  for (const auto& a : list) {
    CHostIntf* record = doc.FindHostIntf(a->GetMac(), false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetLocalInterface(), a.get());
    EXPECT_TRUE(record->IsLocalInterface());
  }
  // Every adapter's record, addressed or not, belongs to this computer's entry.
  EXPECT_EQ(doc.units[0]->GetInterfaces().size(), 3u);
  EXPECT_EQ(host.changes.size(), 3u);
  EXPECT_EQ(doc.interfaces.at(Mac(0x82))->GetIp(), Ip(127, 0, 0, 2));
}

TEST_F(NetworkRecords, DiscoveryRoundScansFlaggedUnitsAndEveryUnitAwaitsAnAnswer) {
  net.Start();
  auto& plain = doc.AddUnit(Mac(0x10), Ip(10, 0, 0, 10));
  auto& scanned = doc.AddUnit(Mac(0x11), Ip(10, 9, 0, 11));
  scanned.SetRemoteScan(true);
  sink.sent.clear();
  net.DiscoveryRound();
  // One unicast copy per adapter to the unit flagged for the remote scan, none to the other.
  EXPECT_EQ(SentTo(Ip(10, 9, 0, 11)).size(), 2u);
  EXPECT_TRUE(SentTo(Ip(10, 0, 0, 10)).empty());
  EXPECT_TRUE(plain.IsAwaitingAnswer());
  EXPECT_TRUE(scanned.IsAwaitingAnswer());
  EXPECT_TRUE(doc.units[0]->IsAwaitingAnswer());
}

TEST_F(NetworkRecords, FrozenDocumentRecordsNoArpRow) {
  adapters = {Adapter(1, 0x81, Ip(127, 0, 0, 1), "pc1"), Adapter(2, 0x82, Ip(127, 0, 0, 2), "pc2")};
  host.frozen = true;
  net.Start();
  EXPECT_EQ(doc.interfaces.count(Mac(1)), 0u);  // the ARP row's MAC was not recorded
}

TEST_F(NetworkRecords, RecordsForgetAdaptersTheRestartDeleted) {
  net.Start();
  const auto before = net.GetAdapters();
  net.RefreshAdapters();  // as after an address-change notice: the adapters close but stay listed
  // A record still names its (closed) adapter until the network restarts ...
  CHostIntf* record = doc.interfaces.at(Mac(0x81)).get();
  EXPECT_EQ(record->GetLocalInterface(), before[0].get());
  net.Stop();
  // ... and no record keeps a pointer to an adapter the restart deleted.
  for (const auto& [mac, r] : doc.interfaces) EXPECT_EQ(r->GetLocalInterface(), nullptr);
}

TEST_F(NetworkRecords, ArpRowsRecordedOnTheirAdapter) {
  adapters = {Adapter(1, 0x81, Ip(127, 0, 0, 1), "pc1"), Adapter(2, 0x82, Ip(127, 0, 0, 2), "pc2")};
  net.Start();
  const auto list = net.GetAdapters();
  ASSERT_EQ(list.size(), 2u);
  // The dynamic row on pc1 becomes a record seen there, at its address.
  CHostIntf* unit = doc.FindHostIntf(Mac(1), false);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->GetIp(), Ip(10, 213, 1, 10));
  EXPECT_EQ(unit->GetLocalInterface(), list[0].get());
  EXPECT_EQ(unit->GetSightings().count(doc.FindHostIntf(list[0]->GetMac(), false)), 1u);
  EXPECT_EQ(host.changes.back(), unit);
  // Incomplete and permanent rows, and rows of unknown adapters, record nothing.
  EXPECT_EQ(doc.FindHostIntf(Mac(2), false), nullptr);
  EXPECT_EQ(doc.FindHostIntf(Mac(0x0c), false), nullptr);
}

TEST_F(NetworkRecords, RemoteScanTakesTheModelsListAndPace) {
  net.Start();
  doc.remoteScan.ranges = {{0x0A000001, 0x0A000003}};
  doc.remoteScan.hosts = {0, 0xC0A80009};
  sink.sent.clear();
  net.StartScan();
  EXPECT_EQ(SentTo(Ip(10, 0, 0, 1)).size(), 2u);  // at once, from both adapters
  EXPECT_EQ(host.timers, std::vector<uint32_t>{75});
  for (int tick = 0; tick < 4; ++tick) net.ScanNext();
  EXPECT_EQ(SentTo(Ip(192, 168, 0, 9)).size(), 2u);
  EXPECT_TRUE(net.IsScanIdle());

  doc.remoteScan = {{{0x0A000001, 0x0A000002}}, {}, true};
  net.StartScan();
  EXPECT_EQ(host.timers.back(), 25u);
}

TEST_F(NetworkRecords, RequestsGoThroughTheUnitsAdapter) {
  net.Start();
  auto& unit = doc.AddUnit(Mac(0x20), Ip(10, 0, 0, 20));
  const std::vector<uint8_t> request = {1, 2, 3};
  EXPECT_FALSE(CUnitSender(net).SendToUnit(unit, request));  // not seen on any adapter yet
  const auto list = net.GetAdapters();
  unit.GetFirstInterface()->SetLocalInterface(list[1].get());
  sink.sent.clear();
  EXPECT_TRUE(CUnitSender(net).SendToUnit(unit, request));
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_EQ(sink.sent[0].adapterIndex, 2u);
  EXPECT_EQ(sink.sent[0].destination, Ip(10, 0, 0, 20));
  EXPECT_EQ(sink.sent[0].port, 800);
  EXPECT_TRUE(unit.IsAwaitingAnswer());

  // After a restart the old adapter is no longer listed: the interface forgets it.
  net.Stop();
  net.Start();
  unit.GetFirstInterface()->SetLocalInterface(list[1].get());
  EXPECT_FALSE(CUnitSender(net).SendToUnit(unit, request));
  EXPECT_EQ(unit.GetFirstInterface()->GetLocalInterface(), nullptr);
  // Nothing to send through: nothing went out, which the caller must not take as sent.
  sink.sent.clear();
  EXPECT_FALSE(CUnitSender(net).Broadcast(unit, request));
  EXPECT_TRUE(sink.sent.empty());
  unit.GetFirstInterface()->SetLocalInterface(net.GetAdapters()[1].get());
  EXPECT_TRUE(CUnitSender(net).Broadcast(unit, request));
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_EQ(sink.sent[0].destination, kBroadcastAddress);
}

// A ping carries the session, the sequence and the MAC of the adapter the unit is reached through,
// its filler is cut to one frame, and its send time is returned on the steady scale; a ping that
// could not go out has none, so that nobody counts it as lost on the link.
TEST_F(NetworkRecords, SendPingCarriesTheAdapterMacAndReturnsTheSendTime) {
  net.Start();
  auto& unit = doc.AddUnit(Mac(0x20), Ip(10, 0, 0, 20));
  const int64_t before = GetHighTimeSteady();
  sink.sent.clear();
  EXPECT_FALSE(CUnitSender(net).SendPing(unit, 7, 3, 10, false).has_value());  // no adapter yet: nothing sent
  EXPECT_TRUE(sink.sent.empty());

  const auto list = net.GetAdapters();
  unit.GetFirstInterface()->SetLocalInterface(list[1].get());
  sink.sent.clear();
  const std::optional<int64_t> sent = CUnitSender(net).SendPing(unit, 7, 3, 25, false);
  ASSERT_TRUE(sent.has_value());
  EXPECT_GE(*sent, before);
  EXPECT_LE(*sent, GetHighTimeSteady());
  ASSERT_EQ(sink.sent.size(), 1u);
  const std::vector<uint8_t>& b = sink.sent[0].bytes;
  ASSERT_EQ(b.size(), 34u + 25u);
  EXPECT_EQ(wire::Get32(b.data(), 20), 7u);
  EXPECT_EQ(wire::Get32(b.data(), 24), 3u);
  EXPECT_EQ(std::memcmp(b.data() + 28, list[1]->GetMac().Bytes(), 6), 0);
  EXPECT_EQ(b[34], 'a');
  EXPECT_EQ(b[34 + 22], 'w');
  EXPECT_EQ(b[34 + 23], 'a');

  sink.sent.clear();
  CUnitSender(net).SendPing(unit, 7, 4, 60000, true);
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_EQ(sink.sent[0].bytes.size(), 34u + kMaxPingBuffer);
  EXPECT_EQ(wire::Get32(sink.sent[0].bytes.data(), 12), 1u);
}

// The calling thread in a network namespace of its own whose loopback holds every datagram in its
// queue (a token bucket of 1 byte a second), so a socket's send queue fills and a send would block,
// as on an adapter that cannot keep up. Sockets made meanwhile stay in it; the thread goes back to
// its own namespace when the object goes, and the namespace goes with the last of those sockets.
class CStalledLoopback {
 public:
  CStalledLoopback() {
    m_home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_home < 0 || ::unshare(CLONE_NEWNET) != 0) return;
    m_inside = true;
    m_ok = std::system("ip link set lo up && tc qdisc add dev lo root tbf rate 8bit burst 1600 limit 10000000") == 0;
  }
  ~CStalledLoopback() {
    if (m_inside) {
      EXPECT_EQ(::setns(m_home, CLONE_NEWNET), 0);
    }
    if (m_home >= 0) ::close(m_home);
  }
  CStalledLoopback(const CStalledLoopback&) = delete;
  CStalledLoopback& operator=(const CStalledLoopback&) = delete;
  bool Ok() const { return m_ok; }

 private:
  int m_home = -1;
  bool m_inside = false;
  bool m_ok = false;
};

// A ping that the adapter's socket could not queue (the send would have blocked) did not leave this
// PC, although the socket answers such a send as done: it has no send time, so the ping window
// counts it apart, not as sent and then lost.
TEST_F(NetworkRecords, APingThatWouldHaveBlockedIsNotSent) {
  if (::geteuid() != 0) GTEST_SKIP() << "a network namespace of its own needs root";
  CStalledLoopback stalled;
  ASSERT_TRUE(stalled.Ok());
  net.SetSendSink(nullptr);  // the adapters' own sockets
  ASSERT_TRUE(net.Start());
  auto& unit = doc.AddUnit(Mac(0x20), Ip(127, 0, 0, 20));
  const std::shared_ptr<CIpInterface> adapter = net.GetAdapters()[0];
  unit.GetFirstInterface()->SetLocalInterface(adapter.get());
  uint32_t sent = 0;
  std::optional<int64_t> last;
  int error = 0;
  constexpr uint32_t kEnough = 100000;  // far more than a send queue holds
  // On a thread of its own, whose last send error goes with it.
  std::thread sender([&] {
    for (uint32_t sequence = 0; sequence < kEnough; ++sequence) {
      last = CUnitSender(net).SendPing(unit, 7, sequence, kMaxPingBuffer, false);
      if (!last) break;
      ++sent;
    }
    error = adapter->GetLastSendError();
  });
  sender.join();
  EXPECT_GT(sent, 0u);
  EXPECT_LT(sent, kEnough);
  EXPECT_FALSE(last.has_value());
  EXPECT_TRUE(IsWouldBlock(error)) << error;
}

// The channel change carries the caller's four bytes, channel first, to the unit.
TEST_F(NetworkRecords, SendChangeChannelCarriesTheFourParameterBytes) {
  net.Start();
  auto& unit = doc.AddUnit(Mac(0x20), Ip(10, 0, 0, 20));
  EXPECT_FALSE(CUnitSender(net).SendChangeChannel(unit, {100, 0, 0, 1}));  // not seen on any adapter yet
  unit.GetFirstInterface()->SetLocalInterface(net.GetAdapters()[1].get());
  sink.sent.clear();
  EXPECT_TRUE(CUnitSender(net).SendChangeChannel(unit, {100, 0, 0, 1}));
  ASSERT_EQ(sink.sent.size(), 1u);
  const std::vector<uint8_t>& b = sink.sent[0].bytes;
  ASSERT_EQ(b.size(), 24u);
  EXPECT_EQ(sink.sent[0].destination, Ip(10, 0, 0, 20));
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 20, b.end()), (std::vector<uint8_t>{100, 0, 0, 1}));
}

// A restart retires every adapter; each is freed once nothing holds it and no record names it any
// more, so memory stays flat however often the addresses change. Under the address sanitizer a
// record left naming a freed adapter, or an adapter freed under a message, would be caught.
TEST_F(NetworkRecords, RestartsFreeRetiredAdaptersOnceNothingHoldsThem) {
  net.Start();
  auto& unit = doc.AddUnit(Mac(0x20), Ip(10, 0, 0, 20));
  CHostIntf* record = unit.GetFirstInterface();
  std::vector<std::weak_ptr<CIpInterface>> earlier;
  for (int i = 0; i < 300; ++i) {
    {
      const auto list = net.GetAdapters();
      for (const auto& a : list) earlier.push_back(a);
      record->SetLocalInterface(list[static_cast<size_t>(i) % list.size()].get());
    }
    net.Stop();  // as a discovery round does when an adapter lost its address
    net.Start();
    ASSERT_EQ(net.RetiredCount(), 0u) << i;
    ASSERT_EQ(record->GetLocalInterface(), nullptr) << i;
  }
  for (const auto& a : earlier) EXPECT_TRUE(a.expired());

  // A message still queued holds its adapter past the restart; the reply it carries gives the
  // retired adapter to a record. Once the message is gone the next round frees the adapter, and the
  // record forgets it first.
  MsgBufPtr queued = CMsgBuf::Create(std::vector<uint8_t>(20));
  queued->SetAdapter(net.GetAdapters()[0]);
  std::weak_ptr<CIpInterface> held = net.GetAdapters()[0];
  net.Stop();
  net.Start();
  EXPECT_EQ(net.RetiredCount(), 1u);
  ASSERT_FALSE(held.expired());
  record->SetLocalInterface(queued->GetAdapter());
  net.DiscoveryRound();
  EXPECT_EQ(net.RetiredCount(), 1u);  // the message still holds it
  queued.reset();
  net.DiscoveryRound();
  EXPECT_EQ(net.RetiredCount(), 0u);
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(record->GetLocalInterface(), nullptr);
  EXPECT_FALSE(CUnitSender(net).SendToUnit(unit, std::vector<uint8_t>{1}));
}

}  // namespace
