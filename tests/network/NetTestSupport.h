// Shared pieces of the network tests: an event loop for the sockets, a sink that keeps what would
// have been sent, a recording network host and a small document built on the model tests' stand-in.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "model/AccessPoint.h"
#include "model/UnitModelHost.h"
#include "network/HostIntf.h"
#include "network/MsgBuf.h"
#include "network/NetworkHost.h"
#include "network/SendSink.h"
#include "support/FakeUnitModelHost.h"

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

class RecordingHost : public INetworkHost {
 public:
  bool IsFrozen() override { return frozen; }
  void OnResponse(const MsgBufPtr& msg) override { replies.push_back(msg); }
  void QueueInterfaceChange(CHostIntf& intf) override { changes.push_back(&intf); }
  void SetScanTimer(uint32_t ms) override { timers.push_back(ms); }
  void KillScanTimer() override { ++kills; }
  bool PingResponseEnabled() override { return pingResponse; }
  void LogPingHeard(const CIpAddr&, uint32_t sequence, const CMacAddr&) override {
    heardSequences.push_back(sequence);
  }
  void ReportError(uint32_t code, const std::string&, int) override { errors.push_back(code); }

  bool frozen = false;
  bool pingResponse = true;
  std::vector<MsgBufPtr> replies;
  std::vector<CHostIntf*> changes;
  std::vector<uint32_t> timers;
  std::vector<uint32_t> heardSequences;
  std::vector<uint32_t> errors;
  int kills = 0;
};

// A unit whose remote-scan flag a test can set.
class TestUnit : public CAccessPoint {
 public:
  void SetRemoteScan(bool on) { m_remoteScan = on ? 1 : 0; }
};

// The document as far as the network touches it: the unit model's stand-in, with units of its own,
// entry 0 being this computer. Registered as the model's host while it lives.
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
    unit->SetUnitOwner(this);
    units.push_back(unit.get());
    owned.push_back(std::move(unit));
    return *owned.back();
  }

  std::vector<std::unique_ptr<TestUnit>> owned;
};

inline CMacAddr Mac(uint8_t last) {
  const uint8_t bytes[6] = {0x02, 0x5a, 0x00, 0x00, 0x00, last};
  return CMacAddr(bytes);
}

inline CIpAddr Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return CIpAddr(static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 |
                 static_cast<uint32_t>(c) << 8 | d);
}

}  // namespace nettest
