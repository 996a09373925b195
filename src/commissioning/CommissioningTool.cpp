// The plan tables, handed to the document through the tool registry, and the auto-commissioning
// dialogs with the device model's requests that reach them.
#include "commissioning/CommissioningTool.h"

#include <memory>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "app/App.h"
#include "app/AppNetwork.h"
#include "app/ToolRegistry.h"
#include "commissioning/AutoCfgCsv.h"
#include "commissioning/AutoCfgSettings.h"
#include "commissioning/AutoCfgUpdate.h"
#include "commissioning/CommissionCsv.h"
#include "model/AccessPoint.h"
#include "model/DocHost.h"
#include "model/LumoraDoc.h"
#include "model/UnitOwner.h"
#include "model/UnitSender.h"
#include "network/IpInterface.h"
#include "network/Network.h"
#include "network/UdpSocket.h"
#include "operations/TransferTask.h"
#include "ui/AppOptions.h"
#include "ui/ErrorReport.h"
#include "ui/OperationKinds.h"
#include "views/OpenDialogRegistry.h"

namespace {

// A plan that cannot be written is told over the main window.
void ShowWriteError(const std::string& text, const std::string& caption) {
  if (CLumoraDoc* doc = GetDocument()) doc->GetDocHost().ShowMessageBox(text, caption);
}

// The open settings dialog (registered under this computer's entry), or null.
CAutoCfgSettings* OpenSettings() {
  CLumoraDoc* doc = GetDocument();
  if (doc == nullptr) return nullptr;
  return FindOpenDialog<CAutoCfgSettings>(doc->GetAccessPoint(0));
}

CNetwork* Manager() {
  CApp* app = CApp::Instance();
  IAppNetwork* network = app != nullptr ? app->Network() : nullptr;
  return network != nullptr ? network->Manager() : nullptr;
}

// What the per-unit dialog's address search needs of the running program.
class CSearchEnv : public IAssignDlgEnv {
 public:
  void ReportError(int number) override { ReportSystemError(number, 0); }
  void ReportSystemError(int number, int systemError) override {
    ErrorReport report;
    report.m_Number = number;
    report.m_WinError = systemError;
    ReportAppError(report);
  }
  void CheckAddressChange() override {
    if (CNetwork* manager = Manager()) manager->CheckAddressChange();
  }
  void SendNullPacket(CIpInterface& adapter, const CIpAddr& address) override {
    if (!adapter.Send(address, kNullPacketPort, {})) {
      LOG_PRINTF(kLogNetError, "Unable to send null packet on %s.\n", adapter.GetDisplayName().c_str());
    }
  }
  bool Broadcast(CAccessPoint& unit, std::span<const uint8_t> bytes) override {
    IUnitOwner* owner = unit.GetUnitOwner();
    CNetwork* network = owner != nullptr ? owner->GetNetwork() : nullptr;
    return network != nullptr && CUnitSender(*network).Broadcast(unit, bytes);
  }
  ArpReading ReadArpCache() override { return ReadSystemArpCache(); }
};

CSearchEnv g_searchEnv;

// Operation 21: one unit, only beside an open settings dialog; the device model's trigger rests
// while it is shown, and so does the engine's queue (the dialog tells the engine).
bool OpenCommissioningProgress(const std::vector<CAccessPoint*>& units, QPoint point) {
  CAutoCfgSettings* settings = OpenSettings();
  CLumoraDoc* doc = GetDocument();
  CApp* app = CApp::Instance();
  if (settings == nullptr || doc == nullptr || app == nullptr || units.empty() || units.front() == nullptr) {
    return false;
  }
  CAccessPoint& unit = *units.front();
  auto setOpen = [doc](bool open) {
    CommissioningFlags flags = doc->GetCommissioningFlags();
    flags.oneUnitDialogOpen = open;
    doc->SetCommissioningFlags(flags);
  };
  setOpen(true);
  {
    CAutoCfgUpdate dialog(unit, settings->EngineHandle(), settings, app->Options(), g_searchEnv, settings->parentWidget());
    dialog.SetAskInfo(&AskUnitInfoAt);
    dialog.move(point);
    if (dialog.OnInitDialog()) dialog.exec();
  }
  setOpen(false);
  return true;
}

}  // namespace

void RegisterCommissioningTool(CToolRegistry& registry) {
  CDocHooks hooks;
  hooks.m_CreateConfigPlan = []() -> std::unique_ptr<IConfigPlan> { return std::make_unique<CAutoCfgCsv>(); };
  hooks.m_CreateMgmtPlan = []() -> std::unique_ptr<IMgmtPlan> {
    return std::make_unique<CCommissionCsv>(&ShowWriteError);
  };
  // The document asks on the user-interface thread as it applies a unit's info message: the
  // registered dialog (none once it closed, also when it closed for Clear All) and the shared
  // option word.
  hooks.m_IsAutoCommissioningDialogOpen = [] { return OpenSettings() != nullptr; };
  hooks.m_IsTemporaryIpOptionOn = [] {
    CApp* app = CApp::Instance();
    return app != nullptr && (app->Options().m_AutoCfgDlgOptions & kAutoCfgTempIp) != 0;
  };
  // The application posts these (the unit named by handle) and hands them over checked.
  hooks.m_PostCommissionFromPlan = [](CAccessPoint& unit) {
    CAutoCfgSettings* settings = OpenSettings();
    if (settings != nullptr && settings->TakesRequest(true)) settings->OnCsvCommission(unit);
  };
  hooks.m_PostCommissionFromSettings = [](CAccessPoint& unit) {
    CAutoCfgSettings* settings = OpenSettings();
    if (settings != nullptr && settings->TakesRequest(false)) settings->OnStartCommission(unit);
  };
  hooks.m_IsAutoCommissioningActive = [] {
    const CAutoCfgSettings* settings = OpenSettings();
    return settings != nullptr && settings->IsActive();
  };
  hooks.m_AddCommissioningLog = [](const std::string& line) {
    if (CAutoCfgSettings* settings = OpenSettings()) settings->AddLog(line, true);
  };
  registry.AddDocHooks(std::move(hooks));

  CFrameToolOps frameOps;
  frameOps.m_Find = [](CAccessPoint* unit) -> QWidget* { return FindOpenDialog<CAutoCfgSettings>(unit); };
  // Close dialogs: commissioning that is active is switched off as Disable does, and the technician
  // is told, before the window closes.
  frameOps.m_EndWork = [](QWidget* dialog) {
    auto* settings = qobject_cast<CAutoCfgSettings*>(dialog);
    if (settings == nullptr || !settings->IsActive()) return;
    settings->OnDisable();
    const char* text =
        "Auto Commissioning was switched off because its window was closed. Choose Auto Commissioning and Enable "
        "it to switch it on again.";
    settings->AddLog(text);
    if (CLumoraDoc* doc = GetDocument()) doc->GetDocHost().ShowMessageBox(text, "Auto Commissioning");
  };
  registry.AddFrameTool(EFrameTool::kAutoCommissioning, std::move(frameOps));

  registry.AddDialog(
      kOpAutoCommissioning,
      [](const std::vector<CAccessPoint*>& units) -> CBaseDlg* {
        CApp* app = CApp::Instance();
        if (app == nullptr) return nullptr;
        return new CAutoCfgSettings(units, app->Options(), app->Document());
      },
      [](CBaseDlg& open) { static_cast<CAutoCfgSettings&>(open).ReloadOptions(); });
  registry.AddOperation(kOpCommissioningProgress, EToolScope::kPerUnit, &OpenCommissioningProgress);

  // At the program's end commissioning that is still active (its window only hidden) ends before
  // the transfers are waited for: the window goes and retires its engine, so a unit that confirmed
  // in the last moments still uses up its name and address, and nothing new starts. The results
  // are delivered here whichever tool's end runs first.
  registry.AddProgramEndHook([] {
    delete OpenSettings();
    EndAllTransferThreads();
    DeliverEndResults();
  });
}
