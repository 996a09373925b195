// The one way from the model up to the layers above it: the main window (units changed, timers,
// status bar, dialogs), the application (options, errors, string texts, its event log), the tools
// that take a unit's replies, the image tool's file checks and the commissioning and
// device-management tools. The document and its units call it; the units reach it through the
// document that owns them (IUnitOwner::GetDocHost).
// The application registers one implementation; every call has a harmless default, so a test
// overrides only what it looks at. The document calls it on the model's thread, the user-interface
// thread, where replies are applied; an implementation may open no modal box and wait for nothing
// (a message box is posted, to be shown after the caller returns).
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "model/ConfigPlan.h"
#include "model/IpAssignerIntf.h"
#include "model/MgmtPlan.h"
#include "model/UnitOwner.h"
#include "network/MsgBuf.h"

class CAccessPoint;
class IEventSource;

// What the JSON status log reports besides the units, read from the options and the tools.
struct StatusLogSettings {
  int outputMode = 0;          // 0 off, 1 all devices, 2 access points, 3 clients
  int logFileMinutes = 10;     // minutes between two writes
  int pollIntervalMs = 60000;  // 0 when polling is stopped
  std::string buildTime;
  bool serialLoggingActive = false;
  std::string serialLoggingDir;
  uint16_t autoCfgOptions = 0;  // the auto-commissioning option word
  std::string autoCfgCsvFile;
  std::string clientConfigImage;
  std::string clientFwImage;
  std::string apConfigImage;
  std::string apFwImage;
  int mgmtOperatingMode = 0;       // 1 manual, 2 next restart, 3 scheduled
  int mgmtCommissioningMode = 0;   // 1 manual, 2 immediate
  std::string mgmtCsvFileInUse;
  bool ledNotification = false;
};

class IDocHost {
 public:
  virtual ~IDocHost() = default;

  // --- main window ---
  // Units changed: one queued message to the main window, never waited for. The
  // window refreshes its views (at most once per pause) and they take what changed from the
  // document's notification queue; for a `unit` (null: an interface change) the unit's open tool
  // dialogs are told of `kind` too.
  virtual void PostUnitsChanged(CAccessPoint* unit, uint8_t kind) {}
  // Every record is about to be freed (Clear All, an import), before any is: every open tool ends
  // its sessions and lets go of the units it holds, so that nothing touches a freed record.
  virtual void UnitsRemoving() {}
  // The document was cleared: every tool dialog closes and the views empty at once.
  virtual void UnitsCleared() {}
  virtual void StartMainFrameTimer(uint32_t id, uint32_t milliseconds) {}
  virtual void SetStatusText(const std::string& text) {}
  // Developer output that is not logged; standard error by default.
  virtual void DebugOutput(const std::string& text);

  // --- application ---
  // Application error `code` for the user, with an optional text.
  virtual void ReportError(uint32_t code, const std::string& text) {}
  // A text of the resource library (empty when there is none).
  virtual std::string LoadString(uint32_t id) { return std::string(); }
  virtual void StopNetwork() {}
  virtual std::string GetLocalHostName() { return std::string(); }
  virtual uint32_t GetVersionNumber() { return 0; }
  // Seconds since 1970.
  virtual int64_t CurrentTime() { return static_cast<int64_t>(std::time(nullptr)); }
  virtual StatusLogSettings GetStatusLogSettings() { return StatusLogSettings(); }
  virtual RemoteScanList GetRemoteScanList() { return RemoteScanList(); }
  // A message box with its caption, shown on the user-interface thread after the caller returns.
  virtual void ShowMessageBox(const std::string& text, const std::string& caption) {}

  // --- tools that take a unit's replies (each has nothing to do while its tool is not open) ---
  // The production-test dialog attached to the unit (CAccessPoint::m_prodTest): the answer to a
  // full address request, the echo of a production-test ping and the status of a change-channel
  // reply. Receive times are the program clock's absolute time (100-ns units since 1601).
  virtual void ProdTestUnitUpdate(CAccessPoint& unit) {}
  virtual void ProdTestPingResponse(CAccessPoint& unit, int64_t receiveTime, uint32_t sequence) {}
  virtual void ProdTestChannelChanged(CAccessPoint& unit, uint16_t status) {}
  // The unit's ping session (CHost::GetPingResults): one echo, with the session number and the
  // sequence number it carries back.
  virtual void PingResponse(CAccessPoint& unit, int64_t receiveTime, uint32_t session, uint32_t sequence) {}
  // The sniffing tool's control buffer of the unit: one 128-byte authenticated-control reply.
  virtual void SniffReply(CAccessPoint& unit, const CMsgBuf& msg) {}
  // An open settings viewer starts its retrieval again: a unit's settings arrived.
  virtual void RestartSettingsRetrieval() {}
  // The kept settings of every unit decoded anew: the document's template changed.
  virtual void ReDecodeAllSettings() {}
  // The program's own event log in memory, which this computer's event table reads (null: empty).
  virtual IEventSource* GetEventSource() { return nullptr; }

  // --- the image tool's file checks (0 when the file checks out, else an error text) ---
  virtual int ChkFWFileVer(std::string& error, const std::string& path, std::string& version, uint32_t& platform) {
    error = "no firmware check available";
    return 1;
  }
  virtual int ChkConfigFile(std::string& error, const std::string& path, uint32_t& mode, uint32_t& platform) {
    error = "no configuration check available";
    return 1;
  }
  virtual int ChkConfigFileVer(std::string& error, const std::string& path, uint32_t& version) {
    error = "no configuration check available";
    return 1;
  }

  // --- plan tables (null: a plan that cannot be read) ---
  virtual std::unique_ptr<IConfigPlan> CreateConfigPlan() { return nullptr; }
  virtual std::unique_ptr<IMgmtPlan> CreateMgmtPlan() { return nullptr; }

  // --- temporary addresses: an IP-assignment engine for the unit (null: none can be made) ---
  virtual std::unique_ptr<IIpAssigner> CreateIpAssigner(CAccessPoint& unit) { return nullptr; }

  // --- auto-commissioning and device management ---
  virtual bool IsAutoCommissioningDialogOpen() { return false; }
  virtual bool IsTemporaryIpOptionOn() { return false; }
  virtual void PostCommissionFromPlan(CAccessPoint& unit) {}      // message 0x406
  virtual void PostCommissionFromSettings(CAccessPoint& unit) {}  // message 0x404
  virtual void AddCommissioningLog(const std::string& line) {}
  virtual bool IsDeviceManagementDialogOpen() { return false; }
  virtual bool IsLedNotificationOn() { return false; }
  virtual void MatchCommissionRow(CAccessPoint& unit) {}
  virtual void MatchMonitorRow(CAccessPoint& unit) {}
  virtual void PostDeviceManagementRequest(CAccessPoint& unit) {}  // message 0x407
  virtual void WriteDeviceManagementLog(const std::string& line) {}
};
