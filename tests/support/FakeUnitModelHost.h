// A stand-in for the document behind the unit model and for the layers above it: it keeps the unit
// list and the host-interface map, answers the switches as a test sets them, and records every
// call the model makes. Units built with it as their owner (`&host`) reach it, and so do the
// records it makes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/AccessPoint.h"
#include "model/DocHost.h"
#include "model/SettingTemplate.h"
#include "model/UnitOwner.h"
#include "model/HostIntf.h"

class CFakeUnitModelHost : public IUnitOwner, public IDocHost {
 public:
  CFakeUnitModelHost() = default;
  ~CFakeUnitModelHost() override { units.clear(); }

  // The record of a MAC, made when missing (as the document does before a unit takes a message).
  CHostIntf* Intf(const CMacAddr& mac) { return FindHostIntf(mac, true); }
  CHostIntf* Intf(std::initializer_list<uint8_t> mac) {
    const std::vector<uint8_t> bytes(mac);
    return Intf(CMacAddr(bytes.data()));
  }

  // ---- the document ----
  IDocHost& GetDocHost() const override { return const_cast<CFakeUnitModelHost&>(*this); }
  size_t GetUnitCount() const override { return units.size(); }
  CAccessPoint* GetUnit(size_t index) const override { return index < units.size() ? units[index] : nullptr; }
  CHostIntf* FindHostIntf(const CMacAddr& mac, bool create) override {
    auto it = interfaces.find(mac);
    if (it != interfaces.end()) return it->second.get();
    if (!create) return nullptr;
    CHostIntf* intf = interfaces.emplace(mac, std::make_unique<CHostIntf>(mac)).first->second.get();
    intf->SetOwner(this);
    return intf;
  }
  void ForEachHostIntf(const std::function<void(CHostIntf&)>& visit) override {
    for (auto& [mac, intf] : interfaces) visit(*intf);
  }
  void OnIpConflict(CHostIntf& intf) override { conflicts.push_back(&intf); }
  RemoteScanList GetRemoteScanList() override { return remoteScan; }
  const CSettingTemplate& GetTemplate() const override { return settingTemplate; }
  uint32_t GetNewestTemplateVersion() const override { return newestTemplate; }
  void SetNewestTemplateVersion(uint32_t version) override { newestTemplate = version; }
  bool TakeTemplateReply(std::span<const uint8_t>) override { return false; }
  CNetwork* GetNetwork() const override { return nullptr; }
  CAccessPoint* OnOwnReply(const MsgBufPtr&) override { return nullptr; }
  CommissioningFlags GetCommissioningFlags() const override { return flags; }
  bool HasCommissioningPlanRow(const CMacAddr&) override { return planHasRow; }

  // ---- the layers above ----
  void ShowMessageBox(const std::string& text, const std::string& caption) override {
    messageBoxes.push_back(caption + ": " + text);
  }
  void StartMainFrameTimer(uint32_t id, uint32_t ms) override { timers.push_back({id, ms}); }
  bool IsAutoCommissioningDialogOpen() override { return autoDialogOpen; }
  bool IsTemporaryIpOptionOn() override { return temporaryIp; }
  void PostCommissionFromPlan(CAccessPoint& unit) override { posts.push_back({0x406, &unit}); }
  void PostCommissionFromSettings(CAccessPoint& unit) override { posts.push_back({0x404, &unit}); }
  void AddCommissioningLog(const std::string& line) override { commissioningLog.push_back(line); }
  bool IsDeviceManagementDialogOpen() override { return mgmtDialogOpen; }
  bool IsLedNotificationOn() override { return ledNotification; }
  void MatchCommissionRow(CAccessPoint& unit) override {
    if (commissionRowMatches) unit.m_deviceMgmtMatch |= kMgmtMatchCommission;
  }
  void MatchMonitorRow(CAccessPoint& unit) override {
    if (monitorRowMatches) unit.m_deviceMgmtMatch |= kMgmtMatchMonitor;
  }
  void PostDeviceManagementRequest(CAccessPoint& unit) override { posts.push_back({0x407, &unit}); }
  void WriteDeviceManagementLog(const std::string& line) override { mgmtLog.push_back(line); }

  struct Timer {
    uint32_t id;
    uint32_t ms;
  };
  struct Post {
    uint32_t message;
    CAccessPoint* unit;
  };

  std::vector<CAccessPoint*> units;  // not owned
  std::map<CMacAddr, std::unique_ptr<CHostIntf>> interfaces;
  std::vector<CHostIntf*> conflicts;
  RemoteScanList remoteScan;
  CSettingTemplate settingTemplate;
  uint32_t newestTemplate = 0;
  std::vector<std::string> messageBoxes;  // "caption: text"
  std::vector<Timer> timers;
  CommissioningFlags flags;
  bool autoDialogOpen = false;
  bool temporaryIp = false;
  bool planHasRow = false;
  bool mgmtDialogOpen = false;
  bool ledNotification = false;
  bool commissionRowMatches = false;
  bool monitorRowMatches = false;
  std::vector<Post> posts;
  std::vector<std::string> commissioningLog;
  std::vector<std::string> mgmtLog;
};
