// The part of the application's document host that the tools serve: each hook goes to the tool
// that registered it with the tool registry, and keeps the document host's default while none did.
#pragma once

#include "model/DocHost.h"

class CToolDocHost : public IDocHost {
 public:
  void ProdTestUnitUpdate(CAccessPoint& unit) override;
  void ProdTestPingResponse(CAccessPoint& unit, int64_t receiveTime, uint32_t sequence) override;
  void ProdTestChannelChanged(CAccessPoint& unit, uint16_t status) override;
  void PingResponse(CAccessPoint& unit, int64_t receiveTime, uint32_t session, uint32_t sequence) override;
  void SniffReply(CAccessPoint& unit, const CMsgBuf& msg) override;
  void RestartSettingsRetrieval() override;

  int ChkFWFileVer(std::string& error, const std::string& path, std::string& version, uint32_t& platform) override;
  int ChkConfigFile(std::string& error, const std::string& path, uint32_t& mode, uint32_t& platform) override;
  int ChkConfigFileVer(std::string& error, const std::string& path, uint32_t& version) override;

  std::unique_ptr<IConfigPlan> CreateConfigPlan() override;
  std::unique_ptr<IMgmtPlan> CreateMgmtPlan() override;
  std::unique_ptr<IIpAssigner> CreateIpAssigner(CAccessPoint& unit) override;

  bool IsAutoCommissioningDialogOpen() override;
  bool IsTemporaryIpOptionOn() override;
  void PostCommissionFromPlan(CAccessPoint& unit) override;
  void PostCommissionFromSettings(CAccessPoint& unit) override;
  void AddCommissioningLog(const std::string& line) override;
  bool IsDeviceManagementDialogOpen() override;
  bool IsLedNotificationOn() override;
  void MatchCommissionRow(CAccessPoint& unit) override;
  void MatchMonitorRow(CAccessPoint& unit) override;
  void PostDeviceManagementRequest(CAccessPoint& unit) override;
  void WriteDeviceManagementLog(const std::string& line) override;
};
