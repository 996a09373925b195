// Device management's registration: the document calls its hooks on the user-interface thread as it
// applies a unit's announcement; the matches and log lines reach the dialog at once, and an update
// request is posted to it (the unit named by its handle, so a request for a unit removed
// meanwhile finds nothing).
#include "commissioning/DeviceManagementTool.h"

#include <QCoreApplication>

#include "app/ToolRegistry.h"
#include "commissioning/ConfigMgmt.h"
#include "model/DocHost.h"
#include "ui/OperationKinds.h"
#include "views/OpenDialogRegistry.h"

void RegisterDeviceManagementTool(CToolRegistry& registry) {
  registry.AddDialog(kOpDeviceManagement,
                     [](const std::vector<CAccessPoint*>& units) -> CBaseDlg* { return new CConfigMgmt(units); });

  CFrameToolOps ops;
  ops.m_Find = [](CAccessPoint* unit) -> QWidget* { return FindOpenDialog<CConfigMgmt>(unit); };
  ops.m_IsBusy = [](QWidget* dialog) {
    auto* mgmt = qobject_cast<CConfigMgmt*>(dialog);
    return mgmt != nullptr && !mgmt->IsIdle();
  };
  ops.m_SaveOptions = [](QWidget* dialog) {
    if (auto* mgmt = qobject_cast<CConfigMgmt*>(dialog)) mgmt->SaveOptions();
  };
  ops.m_CloseForShutdown = [](QWidget* dialog) {
    if (auto* mgmt = qobject_cast<CConfigMgmt*>(dialog)) mgmt->CloseForShutdown();
  };
  registry.AddFrameTool(EFrameTool::kDeviceManagement, std::move(ops));

  CDocHooks hooks;
  hooks.m_IsDeviceManagementDialogOpen = [] { return MgmtInstance() != nullptr; };
  hooks.m_IsLedNotificationOn = [] {
    CConfigMgmt* mgmt = MgmtInstance();
    return mgmt != nullptr && mgmt->LedNotificationsOn();
  };
  hooks.m_MatchMonitorRow = [](CAccessPoint& unit) {
    if (CConfigMgmt* mgmt = MgmtInstance()) mgmt->MatchMonitorRow(unit);
  };
  hooks.m_MatchCommissionRow = [](CAccessPoint& unit) {
    if (CConfigMgmt* mgmt = MgmtInstance()) mgmt->MatchCommissionRow(unit);
  };
  hooks.m_PostDeviceManagementRequest = [](CAccessPoint& unit) {
    CConfigMgmt* mgmt = MgmtInstance();
    if (mgmt == nullptr) return;
    QCoreApplication::postEvent(mgmt, new CMgmtUpdateRequestEvent(&unit, mgmt->Mgmt().RequestStamp(unit)));
  };
  hooks.m_WriteDeviceManagementLog = [](const std::string& line) {
    if (CConfigMgmt* mgmt = MgmtInstance()) mgmt->WriteLog(line, true);
  };
  hooks.m_ReadDeviceManagementStatus = [](StatusLogSettings& settings) {
    const CConfigMgmt* mgmt = MgmtInstance();
    if (mgmt == nullptr) return false;
    mgmt->ReadStatusLogValues(settings);
    return true;
  };
  registry.AddDocHooks(std::move(hooks));
}
