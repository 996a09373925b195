// Shared pieces of the network tests: an event loop for the sockets, a sink that keeps what would
// have been sent, and a network host that records what the network reports.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "network/IpInterface.h"
#include "network/MsgBuf.h"
#include "network/Network.h"
#include "network/NetworkHost.h"
#include "network/SendSink.h"

namespace nettest {

// The sockets deliver their notifications through Qt's event loop on this thread.
inline QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "test_network";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  return *QCoreApplication::instance();
}

// Runs the event loop (deferred deletions included) until `done` or the time is up.
inline bool RunUntil(const std::function<bool()>& done, int milliseconds = 3000) {
  App();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return true;
}

struct SentMessage {
  uint32_t adapterIndex;
  CIpAddr destination;
  uint16_t port;
  std::vector<uint8_t> bytes;
};

class CaptureSink : public ISendSink {
 public:
  bool Send(uint32_t adapterIndex, const CIpAddr& destination, uint16_t port,
            std::span<const uint8_t> bytes) override {
    sent.push_back({adapterIndex, destination, port, {bytes.begin(), bytes.end()}});
    return accept;
  }
  std::vector<SentMessage> sent;
  bool accept = true;
};

// What the network reported of the adapters and the ARP table.
struct ListedAdapter {
  CAdapterInfo info;
  CIpInterface* adapter;  // null for an adapter without an address
};
struct ArpSighting {
  CArpRow row;
  CIpInterface* adapter;
};

// The host's calls that do not depend on the LAN records; a records-keeping host of the model
// tests derives from it too.
template <class Base>
class RecordingHostOf : public Base {
 public:
  bool IsFrozen() override { return frozen; }
  void OnResponse(const MsgBufPtr& msg) override { replies.push_back(msg); }
  void SetScanTimer(uint32_t ms) override { timers.push_back(ms); }
  void KillScanTimer() override { ++kills; }
  void LogPingHeard(const CIpAddr&, uint32_t sequence, const CMacAddr&) override {
    heardSequences.push_back(sequence);
  }
  void ReportError(uint32_t code, const std::string&, int) override { errors.push_back(code); }

  bool frozen = false;
  std::vector<MsgBufPtr> replies;
  std::vector<uint32_t> timers;
  std::vector<uint32_t> heardSequences;
  std::vector<uint32_t> errors;
  int kills = 0;
};

class RecordingHost : public RecordingHostOf<INetworkHost> {
 public:
  void OnAdapterListed(const CAdapterInfo& info, CIpInterface* adapter) override {
    listed.push_back({info, adapter});
  }
  void OnArpRow(const CArpRow& row, CIpInterface& adapter) override { arpRows.push_back({row, &adapter}); }
  void OnAdapterDeleted(const CIpInterface& adapter) override { deleted.push_back(&adapter); }
  std::vector<CIpAddr> GetRemoteScanUnitAddresses() override { return remoteUnits; }
  void OnDiscoverySent() override { ++discoveriesSent; }
  RemoteScanList GetRemoteScanList() override { return remoteScan; }

  std::vector<ListedAdapter> listed;
  std::vector<ArpSighting> arpRows;
  std::vector<const CIpInterface*> deleted;
  std::vector<CIpAddr> remoteUnits;
  int discoveriesSent = 0;
  RemoteScanList remoteScan;
};

inline CMacAddr Mac(uint8_t last) {
  const uint8_t bytes[6] = {0x02, 0x5a, 0x00, 0x00, 0x00, last};
  return CMacAddr(bytes);
}

inline CIpAddr Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return CIpAddr(static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 |
                 static_cast<uint32_t>(c) << 8 | d);
}


// Adapters without a device, bound to loopback addresses on ports the system picks: real sockets,
// and nothing can leave the machine.
inline CAdapterInfo Adapter(uint32_t index, uint8_t macLast, CIpAddr address, const char* name = "") {
  CAdapterInfo info;
  info.name = name;
  info.description = "test adapter";
  info.index = index;
  info.mac = Mac(macLast);
  info.address = address;
  info.mask = Ip(255, 255, 255, 0);
  return info;
}

// A network manager over three loopback adapters (the third without an address), sending into a
// capture sink and reading the fixture ARP table; the test gives it its host.
class LoopbackNetwork {
 public:
  void Configure(INetworkHost& host) {
    App();
    net.SetHost(&host);
    net.SetSendSink(&sink);
    net.SetPorts(0, 800);
    net.SetArpTablePath(std::string(WMXQV_SOURCE_DIR) + "/tests/network/fixtures/arp.txt");
    net.SetAdapterSource([this] { return std::optional(adapters); });
  }

  std::vector<const SentMessage*> SentTo(CIpAddr to) const {
    std::vector<const SentMessage*> found;
    for (const auto& s : sink.sent) {
      if (s.destination == to) found.push_back(&s);
    }
    return found;
  }

  CaptureSink sink;
  std::vector<CAdapterInfo> adapters = {Adapter(1, 0x81, Ip(127, 0, 0, 1)), Adapter(2, 0x82, Ip(127, 0, 0, 2)),
                                        Adapter(3, 0x83, CIpAddr())};
  CNetwork net;
};

}  // namespace nettest
