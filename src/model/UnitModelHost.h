// The calls the unit model makes into its owner (the document, the main frame, the commissioning and
// device-management tools). The model stays free of those classes: the owner registers one
// implementation at start-up, and every call is a no-op answer while none is registered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "network/ScanList.h"  // RemoteScanList

class CAccessPoint;
class CHostIntf;
class CSettingTemplate;

// The switches of auto-commissioning and device management that steer what an info message
// triggers; all off unless those tools set them.
struct CommissioningFlags {
  bool autoCommissioningActive = false;
  bool oneUnitDialogOpen = false;
  bool csvBased = false;
  bool zeroTouch = false;
  bool includeFactoryDefault = false;
  bool mgmtMonitorMode = false;
  bool mgmtCommissioningMode = false;
};

class IUnitModelHost {
 public:
  virtual ~IUnitModelHost() = default;

  // The unit list (entry 0 is this computer).
  virtual size_t GetUnitCount() = 0;
  virtual CAccessPoint* GetUnit(size_t index) = 0;

  // The host-interface map: the record of a MAC, made and registered when missing and `create`.
  virtual CHostIntf* FindHostIntf(const CMacAddr& mac, bool create) = 0;
  // Visits every record of the host-interface map.
  virtual void ForEachHostIntf(const std::function<void(CHostIntf&)>& visit) = 0;
  // An interface took a new non-zero address: other interfaces behind the same adapter that use it
  // lose it.
  virtual void OnIpConflict(CHostIntf& intf) = 0;

  // The remote-scan list; the discovery scan and the units' remote-scan flag both read it.
  virtual RemoteScanList GetRemoteScanList() = 0;

  // The document's settings template, which decodes the units' settings blobs (null: none).
  virtual const CSettingTemplate* GetSettingTemplate() = 0;
  // A message box for the user; shown on the user-interface thread, never waited for.
  virtual void ShowMessageBox(const std::string& text, const std::string& caption) = 0;

  // Starts (or restarts) one of the main window's timers.
  virtual void StartMainFrameTimer(uint32_t id, uint32_t milliseconds) = 0;

  // Auto-commissioning.
  virtual CommissioningFlags GetCommissioningFlags() = 0;
  virtual bool IsAutoCommissioningDialogOpen() = 0;
  virtual bool IsTemporaryIpOptionOn() = 0;
  virtual bool HasCommissioningPlanRow(const CMacAddr& mac) = 0;
  virtual void PostCommissionFromPlan(CAccessPoint& unit) = 0;      // message 0x406
  virtual void PostCommissionFromSettings(CAccessPoint& unit) = 0;  // message 0x404
  virtual void AddCommissioningLog(const std::string& line) = 0;

  // Device management.
  virtual bool IsDeviceManagementDialogOpen() = 0;
  virtual bool IsLedNotificationOn() = 0;
  virtual void MatchCommissionRow(CAccessPoint& unit) = 0;  // sets 0x200 of DeviceMgmtMatch on a match
  virtual void MatchMonitorRow(CAccessPoint& unit) = 0;     // sets 0x100 of DeviceMgmtMatch on a match
  virtual void PostDeviceManagementRequest(CAccessPoint& unit) = 0;  // message 0x407
  virtual void WriteDeviceManagementLog(const std::string& line) = 0;
  // Sends the one-byte control request to a unit.
  virtual void SendControlByte(CAccessPoint& unit, uint8_t control) = 0;
};

// The registered owner, or null. Registration is done once before the polling thread starts.
IUnitModelHost* GetUnitModelHost();
void SetUnitModelHost(IUnitModelHost* host);
