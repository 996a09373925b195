// The transfer engine's host and the IP-assignment engine's view of the program in the running
// program.
#include "operations/OperationsTool.h"

#include <QApplication>
#include <QCursor>
#include <QMetaObject>
#include <QThread>

#include "app/App.h"
#include "app/AppNetwork.h"
#include "app/MainFrame.h"
#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "model/UnitOwner.h"
#include "model/UnitSender.h"
#include "network/Network.h"
#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "Common/System/Subnet.h"
#include "network/IpInterface.h"
#include "network/UdpSocket.h"
#include "operations/AssignDlg.h"
#include "operations/ConfigUpdateOperation.h"
#include "operations/IpAssigner.h"
#include "operations/SetIpOperation.h"
#include "operations/LaunchOperations.h"
#include "operations/TransferHost.h"
#include "operations/TransferPool.h"
#include "operations/TransferTask.h"
#include "ui/ErrorReport.h"

namespace {

bool OnUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

class CAppTransferHost : public ITransferHost {
 public:
  platform::CInetSession* SharedSession() override {
    CApp* app = CApp::Instance();
    IAppNetwork* network = app != nullptr ? app->Network() : nullptr;
    CNetwork* manager = network != nullptr ? network->Manager() : nullptr;
    return manager != nullptr ? manager->InetSession() : nullptr;
  }
  void BeginWaitCursor() override {
    if (OnUiThread() && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    }
  }
  void EndWaitCursor() override {
    if (OnUiThread() && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
      QApplication::restoreOverrideCursor();
    }
  }
  void DownloadStatus(uint32_t status) override {
    // The frame's status window lives on the user-interface thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    PostToWindow(QPointer<QObject>(app), [status] {
      if (CMainFrame* frame = CMainFrame::Instance()) frame->OnDownloadStatus(status);
    });
  }
};

CAppTransferHost g_appHost;

class CAppIpAssignerEnv : public IAssignDlgEnv {
 public:
  void ReportError(int number) override { ReportSystemError(number, 0); }
  void ReportSystemError(int number, int systemError) override {
    ErrorReport report;
    report.m_Number = number;
    report.m_WinError = systemError;
    ReportAppError(report);
  }
  void CheckAddressChange() override {
    CApp* app = CApp::Instance();
    IAppNetwork* network = app != nullptr ? app->Network() : nullptr;
    CNetwork* manager = network != nullptr ? network->Manager() : nullptr;
    if (manager != nullptr) manager->CheckAddressChange();
  }
  void SendNullPacket(CIpInterface& adapter, const CIpAddr& address) override {
    // The search covers the adapter's own subnet, so the address is a host number of it.
    adapter.SendNullPacket(CSubnet(adapter.GetIp(), adapter.GetMask()).GetHostPart(address));
  }
  void ReportFailure(int number, const std::string& text) override {
    ErrorReport report;
    report.m_Number = number;
    report.m_Text = text.c_str();
    ReportAppError(report);
  }
  bool Broadcast(CAccessPoint& unit, std::span<const uint8_t> bytes) override {
    // With no open adapter nothing can go out, whatever the sender says.
    if (!CanBroadcastTo(unit)) return false;
    CNetwork* network = NetworkOf(unit);
    return network != nullptr && CUnitSender(*network).Broadcast(unit, bytes);
  }
  ArpReading ReadArpCache() override { return ReadSystemArpCache(); }
  void TellUnitChanged(CAccessPoint& unit) override {
    CApp* app = CApp::Instance();
    CLumoraDoc* doc = app != nullptr ? app->Document() : nullptr;
    if (doc != nullptr && doc->ContainsAccessPoint(&unit)) doc->QueueNotification(&unit, kNotifyMissOrInterface);
  }

 private:
  static CNetwork* NetworkOf(CAccessPoint& unit) {
    IUnitOwner* owner = unit.GetUnitOwner();
    return owner != nullptr ? owner->GetNetwork() : nullptr;
  }
};

CAppIpAssignerEnv g_assignerEnv;

class CAppConfigUpdateEnv : public IConfigUpdateEnv {
 public:
  void OpenStatusDialog(CAccessPoint&) override {
    if (CMainFrame* frame = Frame(); frame != nullptr) frame->CreateStatusDialog();
  }
  void CloseStatusDialog() override {
    if (CMainFrame* frame = Frame(); frame != nullptr) frame->CloseStatusDialog();
  }
  void BeginWaitCursor() override { g_appHost.BeginWaitCursor(); }
  void EndWaitCursor() override { g_appHost.EndWaitCursor(); }
  void RequestInfo(CAccessPoint& unit) override {
    CApp* app = CApp::Instance();
    if (IAppNetwork* network = app != nullptr ? app->Network() : nullptr; network != nullptr) network->RequestInfo(unit);
  }

 private:
  static CMainFrame* Frame() {
    CApp* app = CApp::Instance();
    return app != nullptr ? app->MainFrame() : nullptr;
  }
};

CAppConfigUpdateEnv g_configUpdateEnv;

}  // namespace

void RegisterOperationsTool(CToolRegistry& registry) {
  SetTransferHost(&g_appHost);
  // Before Clear All or an import frees the records: every transfer ends (its result then finds no
  // unit and changes nothing), and the update dialogs end their runs (they are told as unit holders).
  registry.AddUnitsRemovingHook([] { CancelAllTransfers(); });
  // At the program's end every transfer is cancelled and its thread waited for (a cancelled transfer
  // ends within a poll period) before the window goes. A result that counts beyond this run (a unit
  // that confirmed its commissioning just before) still reaches its engine then.
  registry.AddProgramEndHook([] {
    ShutdownTransferPool();
    EndAllTransferThreads();
    DeliverEndResults();
  });
  CDocHooks hooks;
  hooks.m_CreateIpAssigner = [](CAccessPoint& unit) -> std::unique_ptr<IIpAssigner> {
    return std::make_unique<IpAssigner>(unit, g_assignerEnv);
  };
  registry.AddDocHooks(std::move(hooks));
  registry.AddOperation(kOpSetIp, EToolScope::kAllUnits,
                        [](const std::vector<CAccessPoint*>& units, QPoint) { return SetUnitIp(units, g_assignerEnv) != 0; });
  RegisterLaunchOperations(registry);
  registry.AddOperation(kOpConfigUpdate, EToolScope::kAllUnits, [](const std::vector<CAccessPoint*>& units, QPoint) {
    return ConfigUpdateOperation(units, g_configUpdateEnv) != 0;
  });
}
