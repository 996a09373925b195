// The program's network manager behind the application's seam, and what the manager asks of the
// application: the document, options, the scan timer, errors.
#include "app/AppNetwork.h"

#include <QMetaObject>
#include <QThread>

#include <cstring>
#include <mutex>

#include "Common/Base/HandOff.h"
#include "Common/Logging/LogFlagNames.h"
#include "app/App.h"
#include "app/AppDocHost.h"
#include "app/MainFrame.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "model/NetworkRecords.h"
#include "model/UnitSender.h"
#include "network/Network.h"
#include "protocol/EventLog.h"
#include "protocol/Requests.h"

namespace {

// Events of the network side: a discovery round begins; a unit's ping was answered.
constexpr uint32_t kEventDiscoveryRound = 23;
constexpr uint32_t kEventPingHeard = 73;

// Numeric option values are switches; an option of another type counts as set.
bool NamedSwitch(const COptions& options, const char* name) {
  COptionEntry entry(name);
  if (!options.GetEntryValue(entry)) return true;
  const boost::any& value = entry.GetValue();
  if (value.type() == typeid(signed char)) return entry.GetSignedChar() != 0;
  if (value.type() == typeid(int)) return entry.GetInt() != 0;
  if (value.type() == typeid(unsigned int)) return entry.GetUInt() != 0;
  if (value.type() == typeid(unsigned short)) return entry.GetUShort() != 0;
  return true;
}

// The document keeps the records of the LAN; the rest comes from the application and its frame.
class CAppNetworkHost : public CNetworkRecords {
 public:
  bool IsFrozen() override {
    CLumoraDoc* doc = GetDocument();
    return doc != nullptr && doc->IsFrozen();
  }
  void OnResponse(const MsgBufPtr& msg) override {
    if (CLumoraDoc* doc = GetDocument()) doc->OnResponse(msg);
  }
  void RunOnModelThread(std::function<void()> call) override {
    if (CApp* app = CApp::Instance()) QMetaObject::invokeMethod(app, HandOff(std::move(call)), Qt::QueuedConnection);
  }

  void SetScanTimer(uint32_t milliseconds) override {
    // Also called from the host-refresh thread; timers live on the user-interface thread.
    if (CMainFrame* frame = CMainFrame::Instance()) {
      QMetaObject::invokeMethod(frame, HandOff([milliseconds] {
        if (CMainFrame* f = CMainFrame::Instance()) f->SetScanTimer(milliseconds);
      }), Qt::QueuedConnection);
    }
  }
  void KillScanTimer() override {
    if (CMainFrame* frame = CMainFrame::Instance()) {
      QMetaObject::invokeMethod(frame, HandOff([] {
        if (CMainFrame* f = CMainFrame::Instance()) f->KillScanTimer();
      }), Qt::QueuedConnection);
    }
  }

  std::array<uint8_t, 4> GetProgramVersion() override {
    CApp* app = CApp::Instance();
    return app != nullptr ? app->FileVersion() : std::array<uint8_t, 4>{};
  }
  IEventSource* GetEventSource() override {
    CApp* app = CApp::Instance();
    return app != nullptr ? app->EventSource() : nullptr;
  }

  void LogDiscoveryRound() override { LOG_EVENT(kLogNetEvent, kEventDiscoveryRound); }
  void LogPingHeard(const CIpAddr& from, uint32_t sequence, const CMacAddr& mac) override {
    // The address as its four bytes lie in memory, which is how events carry it.
    uint32_t address = 0;
    std::memcpy(&address, from.Bytes(), sizeof address);
    LOG_EVENT(kLogNetEvent, kEventPingHeard, address, sequence, mac.Bytes());
  }

  // The status window is the frame's: a transfer on the user-interface thread shows its step at
  // once, one on another thread hands it over.
  void OnDownloadStatus(uint32_t status) override {
    CMainFrame* frame = CMainFrame::Instance();
    if (frame == nullptr) return;
    if (QThread::currentThread() == frame->thread()) {
      frame->OnDownloadStatus(status);
      return;
    }
    QMetaObject::invokeMethod(frame, HandOff([status] {
      if (CMainFrame* f = CMainFrame::Instance()) f->OnDownloadStatus(status);
    }), Qt::QueuedConnection);
  }

  void ReportError(uint32_t code, const std::string& text, int error) override {
    if (CApp* app = CApp::Instance()) {
      app->ReportError({static_cast<int>(code), text.empty() ? nullptr : text.c_str(), error});
    }
  }

 protected:
  IUnitOwner* Model() override { return GetDocument(); }
  void QueueInterfaceChange(CHostIntf& intf) override {
    if (CLumoraDoc* doc = GetDocument()) doc->QueueInterfaceChange(intf);
  }
};

class CNetworkAdapter : public IAppNetwork {
 public:
  CNetworkAdapter() { m_Network.SetHost(&m_Host); }
  // The manager reads the host name when it is built.
  void GetLocalHostName() override {}
  bool Start() override {
    RefreshPeerSwitches();
    return m_Network.Start();
  }
  void Stop() override { m_Network.Stop(); }
  bool DispatchNext() override { return m_Network.DispatchQueued(1) == 1; }
  int DispatchBatch(int max) override { return m_Network.DispatchQueued(max); }
  void SetRepliesReady(std::function<void()> notify) override { m_Network.SetRepliesReady(std::move(notify)); }
  bool SetMessagesQueued(std::function<void()> notify) override {
    m_Network.SetMessagesQueued(std::move(notify));
    return true;
  }
  size_t ApplyHandedOver(size_t max) override { return m_Network.ApplyHandedOver(max); }
  // The options belong to the user-interface thread: the polling thread reads copies of the two
  // switches it needs.
  void RefreshPeerSwitches() override {
    CApp* app = CApp::Instance();
    m_Network.SetPeerSwitches(app == nullptr || NamedSwitch(app->Options(), "ping.response"),
                              app == nullptr || NamedSwitch(app->Options(), "ping.logheard"));
  }
  size_t QueuedMessages() const override { return m_Network.QueuedMessages(); }
  void CatchUp() override { m_Network.CatchUp(); }
  void DiscoveryRound() override {
    RefreshPeerSwitches();
    m_Network.DiscoveryRound();
  }
  void StartScan() override { m_Network.StartScan(); }
  void ScanNext() override { m_Network.ScanNext(); }
  HostResolver ScanHostResolver() override { return &CNetwork::ResolveScanHosts; }
  void StoreScanHosts(const std::vector<std::string>& names, const std::vector<uint32_t>& addresses) override {
    CApp* app = CApp::Instance();
    if (app == nullptr) return;
    {
      std::lock_guard<std::mutex> guard(ScanListLock());
      for (CScanHost& host : app->Options().m_ScanHosts) {
        for (size_t i = 0; i < names.size() && i < addresses.size(); ++i) {
          if (host.m_Name == names[i] && addresses[i] != 0) host.m_Address = addresses[i];
        }
      }
    }
    app->Options().SaveToRegistry();
  }
  void ClearReceived() override { m_Network.ClearMessages(); }
  void SetClearing(bool clearing) override { m_Network.SetClearing(clearing); }
  void SweepAndReadArp() override { m_Network.SweepAndReadArp(nullptr); }
  bool RequestInfo(CAccessPoint& unit) override {
    if (m_Host.IsFrozen()) return false;
    return CUnitSender(m_Network).SendToUnit(unit, BuildRequestInfo());
  }
  CNetwork* Manager() override { return &m_Network; }

 private:
  CAppNetworkHost m_Host;
  CNetwork m_Network;
};

}  // namespace

std::unique_ptr<IAppNetwork> CreateAppNetwork() { return std::make_unique<CNetworkAdapter>(); }
