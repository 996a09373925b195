// An owner window stand-in that keeps what the transfers post to it, and a transfer host that keeps
// the errors and messages instead of showing them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/TransferEngine.h"
#include "operations/TransferHost.h"
#include "support/StoringFtpServer.h"

namespace transfertest {

using support::CStoringFtpServer;

// A TCP listener that takes connections (the system completes them) and never says a word: an FTP
// server that never greets, as a unit behind a firewall looks after the connection. Not Ok without
// root for port 21.
using CSilentListener = support::CTcpListener;

// A unit with one interface at `address` (a loopback address, where the test's FTP peer listens).
struct CLoopbackUnit {
  explicit CLoopbackUnit(uint32_t address, const CMacAddr& mac = CMacAddr()) : intf(mac) {
    intf.SetIp(CIpAddr(address));
    unit.AddInterface(&intf);
  }
  CHostIntf intf;
  CAccessPoint unit;
};

inline QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "test_operations";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  return *QCoreApplication::instance();
}

// Runs the event loop until `done` or the time is up.
inline bool RunUntil(const std::function<bool()>& done, int milliseconds = 5000) {
  App();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

struct Posted {
  int type = 0;
  std::string text;            // status lines
  CAccessPoint* unit = nullptr;  // results
  int kind = -1;
};

// Posting needs the application object, so an owner makes sure there is one.
class COwner : public QObject {
 public:
  COwner() { App(); }
  std::vector<Posted> posted;
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const Posted& p : posted) {
      if (p.type == kTransferStatusEvent) lines.push_back(p.text);
    }
    return lines;
  }
  size_t Results() const {
    size_t n = 0;
    for (const Posted& p : posted) n += p.type != kTransferStatusEvent ? 1 : 0;
    return n;
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == kTransferStatusEvent) {
      posted.push_back({e->type(), static_cast<CTransferStatusEvent*>(e)->Text()});
      return true;
    }
    if (e->type() == kTransferDoneEvent || e->type() == kTransferFailedEvent) {
      auto* r = static_cast<CTransferResultEvent*>(e);
      posted.push_back({e->type(), std::string(), r->Unit(), r->Kind()});
      return true;
    }
    return QObject::event(e);
  }
};

class CRecordingHost : public ITransferHost {
 public:
  CRecordingHost() { SetTransferHost(this); }
  ~CRecordingHost() override { SetTransferHost(nullptr); }
  // A configuration transfer ends its wait cursor last, once its upload has its result: the moment
  // `atTransferEnd` runs (on the transfer's thread).
  void EndWaitCursor() override {
    if (atTransferEnd) atTransferEnd();
  }
  std::function<void()> atTransferEnd;
  void ReportError(int code, const std::string& text, int winError, QWidget*) override {
    std::lock_guard<std::mutex> guard(lock);
    errors.push_back(code);
  }
  void ShowMessage(const std::string& text, QWidget*) override {
    std::lock_guard<std::mutex> guard(lock);
    messages.push_back(text);
  }
  std::mutex lock;
  std::vector<int> errors;
  std::vector<std::string> messages;
};

}  // namespace transfertest
