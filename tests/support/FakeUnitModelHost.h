// A stand-in for the document behind the unit model: it keeps the unit list and the host-interface
// map, answers the switches as a test sets them, and records every call the model makes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/AccessPoint.h"
#include "model/UnitModelHost.h"
#include "model/HostIntf.h"

class CFakeUnitModelHost : public IUnitModelHost {
 public:
  CFakeUnitModelHost() { SetUnitModelHost(this); }
  ~CFakeUnitModelHost() override {
    units.clear();
    SetUnitModelHost(nullptr);
  }

  // The record of a MAC, made when missing (as the document does before a unit takes a message).
  CHostIntf* Intf(const CMacAddr& mac) { return FindHostIntf(mac, true); }
  CHostIntf* Intf(std::initializer_list<uint8_t> mac) {
    const std::vector<uint8_t> bytes(mac);
    return Intf(CMacAddr(bytes.data()));
  }

  size_t GetUnitCount() override { return units.size(); }
  CAccessPoint* GetUnit(size_t index) override { return index < units.size() ? units[index] : nullptr; }
  CHostIntf* FindHostIntf(const CMacAddr& mac, bool create) override {
    auto it = interfaces.find(mac);
    if (it != interfaces.end()) return it->second.get();
    if (!create) return nullptr;
    return interfaces.emplace(mac, std::make_unique<CHostIntf>(mac)).first->second.get();
  }
  void ForEachHostIntf(const std::function<void(CHostIntf&)>& visit) override {
    for (auto& [mac, intf] : interfaces) visit(*intf);
  }
  void OnIpConflict(CHostIntf& intf) override { conflicts.push_back(&intf); }
  RemoteScanList GetRemoteScanList() override { return remoteScan; }
  const CSettingTemplate* GetSettingTemplate() override { return settingTemplate; }
  void ShowMessageBox(const std::string& text, const std::string& caption) override {
    messageBoxes.push_back(caption + ": " + text);
  }
  void StartMainFrameTimer(uint32_t id, uint32_t ms) override { timers.push_back({id, ms}); }
  CommissioningFlags GetCommissioningFlags() override { return flags; }
  bool IsAutoCommissioningDialogOpen() override { return autoDialogOpen; }
  bool IsTemporaryIpOptionOn() override { return temporaryIp; }
  bool HasCommissioningPlanRow(const CMacAddr& mac) override { return planHasRow; }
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
  void SendControlByte(CAccessPoint& unit, uint8_t control) override { controlBytes.push_back(control); }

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
  const CSettingTemplate* settingTemplate = nullptr;  // not owned
  std::vector<std::string> messageBoxes;              // "caption: text"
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
  std::vector<uint8_t> controlBytes;
};
