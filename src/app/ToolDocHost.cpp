// The tools' hooks of the document host, each sent to its registered tool or left at its default.
#include "app/ToolDocHost.h"

#include "app/ToolRegistry.h"

namespace {
const CDocHooks& Hooks() { return ToolRegistry().DocHooks(); }
}  // namespace

void CToolDocHost::ProdTestUnitUpdate(CAccessPoint& unit) {
  if (const auto& hook = Hooks().m_ProdTestUnitUpdate) return hook(unit);
  IDocHost::ProdTestUnitUpdate(unit);
}

void CToolDocHost::ProdTestPingResponse(CAccessPoint& unit, int64_t receiveTime, uint32_t sequence) {
  if (const auto& hook = Hooks().m_ProdTestPingResponse) return hook(unit, receiveTime, sequence);
  IDocHost::ProdTestPingResponse(unit, receiveTime, sequence);
}

void CToolDocHost::ProdTestChannelChanged(CAccessPoint& unit, uint16_t status) {
  if (const auto& hook = Hooks().m_ProdTestChannelChanged) return hook(unit, status);
  IDocHost::ProdTestChannelChanged(unit, status);
}

void CToolDocHost::PingResponse(CAccessPoint& unit, int64_t receiveTime, uint32_t session, uint32_t sequence) {
  if (const auto& hook = Hooks().m_PingResponse) return hook(unit, receiveTime, session, sequence);
  IDocHost::PingResponse(unit, receiveTime, session, sequence);
}

void CToolDocHost::SniffReply(CAccessPoint& unit, const CMsgBuf& msg) {
  if (const auto& hook = Hooks().m_SniffReply) return hook(unit, msg);
  IDocHost::SniffReply(unit, msg);
}

void CToolDocHost::RestartSettingsRetrieval() {
  if (const auto& hook = Hooks().m_RestartSettingsRetrieval) return hook();
  IDocHost::RestartSettingsRetrieval();
}

int CToolDocHost::ChkFWFileVer(std::string& error, const std::string& path, std::string& version,
                               uint32_t& platform) {
  if (const auto& hook = Hooks().m_ChkFWFileVer) return hook(error, path, version, platform);
  return IDocHost::ChkFWFileVer(error, path, version, platform);
}

int CToolDocHost::ChkConfigFile(std::string& error, const std::string& path, uint32_t& mode, uint32_t& platform) {
  if (const auto& hook = Hooks().m_ChkConfigFile) return hook(error, path, mode, platform);
  return IDocHost::ChkConfigFile(error, path, mode, platform);
}

int CToolDocHost::ChkConfigFileVer(std::string& error, const std::string& path, uint32_t& version) {
  if (const auto& hook = Hooks().m_ChkConfigFileVer) return hook(error, path, version);
  return IDocHost::ChkConfigFileVer(error, path, version);
}

std::unique_ptr<IConfigPlan> CToolDocHost::CreateConfigPlan() {
  if (const auto& hook = Hooks().m_CreateConfigPlan) return hook();
  return IDocHost::CreateConfigPlan();
}

std::unique_ptr<IMgmtPlan> CToolDocHost::CreateMgmtPlan() {
  if (const auto& hook = Hooks().m_CreateMgmtPlan) return hook();
  return IDocHost::CreateMgmtPlan();
}

std::unique_ptr<IIpAssigner> CToolDocHost::CreateIpAssigner(CAccessPoint& unit) {
  if (const auto& hook = Hooks().m_CreateIpAssigner) return hook(unit);
  return IDocHost::CreateIpAssigner(unit);
}

bool CToolDocHost::IsAutoCommissioningDialogOpen() {
  if (const auto& hook = Hooks().m_IsAutoCommissioningDialogOpen) return hook();
  return IDocHost::IsAutoCommissioningDialogOpen();
}

bool CToolDocHost::IsTemporaryIpOptionOn() {
  if (const auto& hook = Hooks().m_IsTemporaryIpOptionOn) return hook();
  return IDocHost::IsTemporaryIpOptionOn();
}

void CToolDocHost::PostCommissionFromPlan(CAccessPoint& unit) {
  if (const auto& hook = Hooks().m_PostCommissionFromPlan) return hook(unit);
  IDocHost::PostCommissionFromPlan(unit);
}

void CToolDocHost::PostCommissionFromSettings(CAccessPoint& unit) {
  if (const auto& hook = Hooks().m_PostCommissionFromSettings) return hook(unit);
  IDocHost::PostCommissionFromSettings(unit);
}

void CToolDocHost::AddCommissioningLog(const std::string& line) {
  if (const auto& hook = Hooks().m_AddCommissioningLog) return hook(line);
  IDocHost::AddCommissioningLog(line);
}

bool CToolDocHost::IsDeviceManagementDialogOpen() {
  if (const auto& hook = Hooks().m_IsDeviceManagementDialogOpen) return hook();
  return IDocHost::IsDeviceManagementDialogOpen();
}

bool CToolDocHost::IsLedNotificationOn() {
  if (const auto& hook = Hooks().m_IsLedNotificationOn) return hook();
  return IDocHost::IsLedNotificationOn();
}

void CToolDocHost::MatchCommissionRow(CAccessPoint& unit) {
  if (const auto& hook = Hooks().m_MatchCommissionRow) return hook(unit);
  IDocHost::MatchCommissionRow(unit);
}

void CToolDocHost::MatchMonitorRow(CAccessPoint& unit) {
  if (const auto& hook = Hooks().m_MatchMonitorRow) return hook(unit);
  IDocHost::MatchMonitorRow(unit);
}

void CToolDocHost::PostDeviceManagementRequest(CAccessPoint& unit) {
  if (const auto& hook = Hooks().m_PostDeviceManagementRequest) return hook(unit);
  IDocHost::PostDeviceManagementRequest(unit);
}

void CToolDocHost::WriteDeviceManagementLog(const std::string& line) {
  if (const auto& hook = Hooks().m_WriteDeviceManagementLog) return hook(line);
  IDocHost::WriteDeviceManagementLog(line);
}
