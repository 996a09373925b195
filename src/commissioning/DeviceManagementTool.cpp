// Device management's registration: the document's hooks run on the polling thread and either
// work on the dialog's rows under its own locks (the matches) or hand the call to the
// user-interface thread (update requests, log lines).
#include "commissioning/DeviceManagementTool.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "app/ToolRegistry.h"
#include "commissioning/ConfigMgmt.h"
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
  registry.AddFrameTool(EFrameTool::kDeviceManagement, std::move(ops));

  CDocHooks hooks;
  hooks.m_IsDeviceManagementDialogOpen = [] {
    auto lock = LockMgmtInstance();
    return MgmtInstance() != nullptr;
  };
  hooks.m_IsLedNotificationOn = [] {
    auto lock = LockMgmtInstance();
    CConfigMgmt* mgmt = MgmtInstance();
    return mgmt != nullptr && mgmt->LedNotificationsOn();
  };
  hooks.m_MatchMonitorRow = [](CAccessPoint& unit) {
    auto lock = LockMgmtInstance();
    if (CConfigMgmt* mgmt = MgmtInstance()) mgmt->MatchMonitorRow(unit);
  };
  hooks.m_MatchCommissionRow = [](CAccessPoint& unit) {
    auto lock = LockMgmtInstance();
    if (CConfigMgmt* mgmt = MgmtInstance()) mgmt->MatchCommissionRow(unit);
  };
  hooks.m_PostDeviceManagementRequest = [](CAccessPoint& unit) {
    auto lock = LockMgmtInstance();
    if (CConfigMgmt* mgmt = MgmtInstance()) QCoreApplication::postEvent(mgmt, new CMgmtUpdateRequestEvent(&unit));
  };
  hooks.m_WriteDeviceManagementLog = [](const std::string& line) {
    auto lock = LockMgmtInstance();
    if (CConfigMgmt* mgmt = MgmtInstance()) {
      QMetaObject::invokeMethod(mgmt, [mgmt, line] { mgmt->WriteLog(line, true); }, Qt::QueuedConnection);
    }
  };
  registry.AddDocHooks(std::move(hooks));
}
