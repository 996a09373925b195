// The registry of what the tool libraries bring.
#include "app/ToolRegistry.h"

#include <utility>

namespace {

// Takes the hook when the tool serves it.
template <typename Hook>
void Take(Hook& registered, Hook& offered) {
  if (offered) registered = std::move(offered);
}

}  // namespace

bool CToolRegistry::AddOperation(int kind, EToolScope scope, ToolOpener open) {
  if (kind < 0 || kind >= kOperationKindCount || !open) return false;
  m_Operations[static_cast<size_t>(kind)] = {scope, std::move(open)};
  return true;
}

bool CToolRegistry::AddDialog(int kind, ToolDialogFactory make, std::function<void(CBaseDlg& open)> onReuse) {
  if (kind < 0 || kind >= kOperationKindCount || !make) return false;
  m_Dialogs[static_cast<size_t>(kind)] = {std::move(make), std::move(onReuse)};
  return true;
}

void CToolRegistry::AddFrameTool(EFrameTool tool, CFrameToolOps ops) {
  m_FrameTools[static_cast<size_t>(tool)] = std::move(ops);
}

void CToolRegistry::AddDocHooks(CDocHooks hooks) {
  Take(m_Hooks.m_ProdTestUnitUpdate, hooks.m_ProdTestUnitUpdate);
  Take(m_Hooks.m_ProdTestPingResponse, hooks.m_ProdTestPingResponse);
  Take(m_Hooks.m_ProdTestChannelChanged, hooks.m_ProdTestChannelChanged);
  Take(m_Hooks.m_PingResponse, hooks.m_PingResponse);
  Take(m_Hooks.m_SniffReply, hooks.m_SniffReply);
  Take(m_Hooks.m_RestartSettingsRetrieval, hooks.m_RestartSettingsRetrieval);
  Take(m_Hooks.m_ChkFWFileVer, hooks.m_ChkFWFileVer);
  Take(m_Hooks.m_ChkConfigFile, hooks.m_ChkConfigFile);
  Take(m_Hooks.m_ChkConfigFileVer, hooks.m_ChkConfigFileVer);
  Take(m_Hooks.m_CreateConfigPlan, hooks.m_CreateConfigPlan);
  Take(m_Hooks.m_CreateMgmtPlan, hooks.m_CreateMgmtPlan);
  Take(m_Hooks.m_CreateIpAssigner, hooks.m_CreateIpAssigner);
  Take(m_Hooks.m_IsAutoCommissioningDialogOpen, hooks.m_IsAutoCommissioningDialogOpen);
  Take(m_Hooks.m_IsTemporaryIpOptionOn, hooks.m_IsTemporaryIpOptionOn);
  Take(m_Hooks.m_PostCommissionFromPlan, hooks.m_PostCommissionFromPlan);
  Take(m_Hooks.m_PostCommissionFromSettings, hooks.m_PostCommissionFromSettings);
  Take(m_Hooks.m_AddCommissioningLog, hooks.m_AddCommissioningLog);
  Take(m_Hooks.m_MatchCommissionRow, hooks.m_MatchCommissionRow);
  Take(m_Hooks.m_IsAutoCommissioningActive, hooks.m_IsAutoCommissioningActive);
  Take(m_Hooks.m_IsDeviceManagementDialogOpen, hooks.m_IsDeviceManagementDialogOpen);
  Take(m_Hooks.m_IsLedNotificationOn, hooks.m_IsLedNotificationOn);
  Take(m_Hooks.m_MatchMonitorRow, hooks.m_MatchMonitorRow);
  Take(m_Hooks.m_PostDeviceManagementRequest, hooks.m_PostDeviceManagementRequest);
  Take(m_Hooks.m_WriteDeviceManagementLog, hooks.m_WriteDeviceManagementLog);
  Take(m_Hooks.m_ReadDeviceManagementStatus, hooks.m_ReadDeviceManagementStatus);
  Take(m_Hooks.m_IsSerialLoggingActive, hooks.m_IsSerialLoggingActive);
}

void CToolRegistry::AddFrameCommands(CFrameCommands commands) {
  Take(m_Commands.m_Export, commands.m_Export);
  Take(m_Commands.m_ProductionDevice, commands.m_ProductionDevice);
  Take(m_Commands.m_RemoteScan, commands.m_RemoteScan);
  Take(m_Commands.m_ProductionTest, commands.m_ProductionTest);
}

void CToolRegistry::AddUnitsRemovingHook(std::function<void()> hook) {
  if (hook) m_RemovalHooks.push_back(std::move(hook));
}

void CToolRegistry::NotifyUnitsRemoving() const {
  for (const std::function<void()>& hook : m_RemovalHooks) hook();
}

void CToolRegistry::AddProgramEndHook(std::function<void()> hook) {
  if (hook) m_EndHooks.push_back(std::move(hook));
}

void CToolRegistry::NotifyProgramEnding() const {
  for (const std::function<void()>& hook : m_EndHooks) hook();
}

const COperationTool* CToolRegistry::Operation(int kind) const {
  if (kind < 0 || kind >= kOperationKindCount) return nullptr;
  const COperationTool& tool = m_Operations[static_cast<size_t>(kind)];
  return tool.m_Open ? &tool : nullptr;
}

const CDialogTool* CToolRegistry::Dialog(int kind) const {
  if (kind < 0 || kind >= kOperationKindCount) return nullptr;
  const CDialogTool& tool = m_Dialogs[static_cast<size_t>(kind)];
  return tool.m_Make ? &tool : nullptr;
}

const CFrameToolOps& CToolRegistry::FrameTool(EFrameTool tool) const {
  return m_FrameTools[static_cast<size_t>(tool)];
}

void CToolRegistry::Clear() {
  m_Operations = {};
  m_Dialogs = {};
  m_FrameTools = {};
  m_Hooks = {};
  m_Commands = {};
  m_RemovalHooks.clear();
  m_EndHooks.clear();
}

CToolRegistry& ToolRegistry() {
  static CToolRegistry registry;
  return registry;
}
