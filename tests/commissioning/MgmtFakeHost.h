// A device-management host that keeps what device management did: its log lines, timers, queued
// transfers and the calls to its window, and answers transfer queueing as a test asks.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "commissioning/DeviceMgmt.h"
#include "model/AccessPoint.h"

namespace mgmt_test {

struct QueuedTransfer {
  char kind;  // 'F' firmware, 'C' configuration or user defaults, 'O' overrides
  CAccessPoint* unit;
  ConfigTransferRequest request;
  std::string path;
};

class CFakeMgmtHost : public IDeviceMgmtHost {
 public:
  void WriteLog(const std::string& text, bool timePrefix) override {
    log.push_back(timePrefix ? text : "[raw]" + text);
  }
  void StartTimer(int id, int milliseconds) override { timers[id] = milliseconds; }
  void StopTimer(int id) override { timers.erase(id); }
  bool QueueFirmware(CAccessPoint& unit, const std::string& path, const std::string& password) override {
    if (refuseQueue) return false;
    ConfigTransferRequest r;
    r.m_Unit = &unit;
    r.m_Password = password;
    transfers.push_back({'F', &unit, r, path});
    return true;
  }
  bool QueueConfig(const ConfigTransferRequest& request, std::string& error) override {
    if (refuseQueue) {
      error = "no pool";
      return false;
    }
    transfers.push_back({'C', request.m_Unit, request, request.m_ConfigFile});
    return true;
  }
  bool QueueOverrides(const ConfigTransferRequest& request, std::string& error) override {
    if (refuseQueue) {
      error = "no pool";
      return false;
    }
    transfers.push_back({'O', request.m_Unit, request, std::string()});
    return true;
  }
  int AllocTempIp(CAccessPoint& unit) override {
    ++tempIpRequests;
    return tempIpStarts ? 1 : 0;
  }
  int UnitIndex(const CAccessPoint& unit) override {
    const auto it = std::find(units.begin(), units.end(), &unit);
    return it == units.end() ? -1 : static_cast<int>(it - units.begin());
  }
  CAccessPoint* UnitAt(int index) override {
    return index >= 0 && static_cast<size_t>(index) < units.size() ? units[static_cast<size_t>(index)] : nullptr;
  }
  void UpdatesEnded() override { ++ended; }
  bool TransfersPending() override { return pending; }
  void SendControlByte(CAccessPoint& unit, uint8_t control) override { controls.push_back(control); }
  bool LedNotificationsOn() override { return leds; }

  // Log lines that contain `part`, in order.
  std::vector<std::string> Lines(const std::string& part) const {
    std::vector<std::string> out;
    for (const std::string& line : log) {
      if (line.find(part) != std::string::npos) out.push_back(line);
    }
    return out;
  }
  bool Logged(const std::string& part) const { return !Lines(part).empty(); }

  std::vector<std::string> log;
  std::map<int, int> timers;
  std::vector<QueuedTransfer> transfers;
  std::vector<CAccessPoint*> units;
  int ended = 0;  // batches that ended
  std::vector<uint8_t> controls;
  bool refuseQueue = false;
  bool pending = false;  // TransfersPending's answer
  bool leds = false;
  int tempIpRequests = 0;
  bool tempIpStarts = false;  // AllocTempIp's answer
};

}  // namespace mgmt_test
