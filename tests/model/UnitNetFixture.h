// A document with a network manager behind it: one loopback adapter (real sockets on ports the
// system picks) and a sink that keeps every request instead of sending it, so a test sees the
// requests a unit record makes. Units are discovered through that adapter.
#pragma once

#include <functional>

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <vector>

#include "model/DocFixture.h"
#include "model/NetworkRecords.h"
#include "network/Network.h"
#include "protocol/DeviceMsgHeader.h"

namespace doc_test {

// A software version that every message type needs at most.
inline constexpr std::initializer_list<uint8_t> kAllTypesSoftware = {0x05, 0x77, 0, 0, 0, 0};

struct SentRequest {
  CIpAddr destination;
  std::vector<uint8_t> bytes;
  uint8_t Type() const { return bytes.size() > 5 ? bytes[5] : 0; }
};

// One adapter, MAC 1, on 127.0.0.1/8: the network's sockets stay on loopback. ARP rows of the
// device "lab0" are matched to it.
inline std::optional<std::vector<CAdapterInfo>> LoopbackAdapterSource() {
  CAdapterInfo info;
  info.name = "lab0";
  info.index = 1;
  info.mac = Mac(1);
  info.address = CIpAddr(0x7F000001);
  info.mask = CIpAddr(0xFF000000);
  return std::vector<CAdapterInfo>{info};
}

// The network host as far as these tests need one: the document keeps the LAN records.
class CDocRecordsHost : public CNetworkRecords {
 public:
  explicit CDocRecordsHost(IUnitOwner& model) : m_model(model) {}
  // The replies the network applies (the document's OnResponse, where a test wants them applied).
  std::function<void(const MsgBufPtr&)> onResponse;
  void OnResponse(const MsgBufPtr& msg) override {
    if (onResponse) onResponse(msg);
  }

 protected:
  IUnitOwner* Model() override { return &m_model; }

 private:
  IUnitOwner& m_model;
};

class CKeepSink : public ISendSink {
 public:
  bool Send(uint32_t, const CIpAddr& destination, uint16_t, std::span<const uint8_t> bytes) override {
    sent.push_back({destination, {bytes.begin(), bytes.end()}});
    return true;
  }
  // The message types sent, in order.
  std::vector<uint8_t> Types() const {
    std::vector<uint8_t> types;
    for (const SentRequest& s : sent) types.push_back(s.Type());
    return types;
  }
  std::vector<SentRequest> sent;
};

class CUnitNetTest : public CDocTest {
 protected:
  void SetUp() override {
    CDocTest::SetUp();
    static int argc = 1;
    static char name[] = "test_model";
    static char* argv[] = {name, nullptr};
    m_app = std::make_unique<QCoreApplication>(argc, argv);
    records = std::make_unique<CDocRecordsHost>(*doc);
    network.SetHost(records.get());
    network.SetPorts(0, 800);
    network.SetArpTablePath(scratch + "/no-arp");
    network.SetSendSink(&sink);
    network.SetAdapterSource(LoopbackAdapterSource);
    doc->SetNetwork(&network);
    network.RefreshAdapters();
    ASSERT_EQ(network.GetAdapters().size(), 1u);
    adapter = network.GetAdapters()[0];
  }
  void TearDown() override {
    doc->SetNetwork(nullptr);
    network.Stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    adapter.reset();
    CDocTest::TearDown();
  }

  // A unit at 10.0.0.<last> seen through the adapter, with a software version that knows every
  // message type; the requests its discovery made are forgotten.
  CAccessPoint* AddReachable(uint8_t last, int level = 7, uint8_t mode = 6) {
    info_fixture::CInfoBytes b = Info(level, last);
    if (level >= 3) b.Mode(mode);
    if (level >= 3) b.RadioSoftware(kAllTypesSoftware);
    return Discover(b);
  }
  CAccessPoint* Discover(const info_fixture::CInfoBytes& b) {
    MsgBufPtr msg = InfoMsg(b);
    msg->SetAdapter(adapter);
    CAccessPoint* unit = doc->OnResponse(msg);
    sink.sent.clear();
    host.timers.clear();
    NotificationQueue.Clear();
    return unit;
  }
  // A reply to `unit` from its own address.
  CAccessPoint* Answer(CAccessPoint& unit, const std::vector<uint8_t>& bytes, int64_t receiveElapsed = 0) {
    MsgBufPtr msg = Msg(bytes, unit.GetIp().ToString());
    msg->SetReceiveTime(receiveElapsed);
    return doc->OnResponse(msg);
  }

  std::unique_ptr<QCoreApplication> m_app;  // first: it outlives the network's sockets
  std::unique_ptr<CDocRecordsHost> records;  // outlives the network
  CKeepSink sink;
  CNetwork network;
  std::shared_ptr<CIpInterface> adapter;
};

}  // namespace doc_test
