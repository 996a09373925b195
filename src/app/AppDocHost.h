// What the document asks of the application and the main window: "units changed", the clear and
// main-frame timers handed to the user-interface thread, errors, texts of the resource library,
// the program's identity and the settings the JSON status log reports. The hooks that tools serve
// go to the registered tools (CToolDocHost).
#pragma once

#include <mutex>
#include <string>

#include "app/ToolDocHost.h"

class CApp;
class CAppOptions;

// What the JSON status log reports besides the units: the options, and what the tools hold now
// where a tool keeps a value of its own (serial logging's run, device management's modes and plan).
StatusLogSettings ReadStatusLogSettings(const CAppOptions& options, const std::string& buildTime);

// Guards the application options' remote-scan lists, which the remote-scan dialog edits and the
// scan and the host-name refresh read.
std::mutex& ScanListLock();

class CAppDocHost : public CToolDocHost {
 public:
  // `app` must outlive the host.
  explicit CAppDocHost(CApp& app) : m_App(app) {}

  void PostUnitsChanged(CAccessPoint* unit, uint8_t kind) override;
  void UnitsRemoving() override;
  void UnitsCleared() override;
  void StartMainFrameTimer(uint32_t id, uint32_t milliseconds) override;
  void SetStatusText(const std::string& text) override;

  void ReportError(uint32_t code, const std::string& text) override;
  std::string LoadString(uint32_t id) override;
  void StopNetwork() override;
  std::string GetLocalHostName() override;
  uint32_t GetVersionNumber() override;
  StatusLogSettings GetStatusLogSettings() override;
  RemoteScanList GetRemoteScanList() override;
  void ShowMessageBox(const std::string& text, const std::string& caption) override;
  void ReDecodeAllSettings() override;
  // Always queued: the open settings viewer rebuilds its rows once the reply that brought the
  // settings is applied.
  void RestartSettingsRetrieval() override;
  IEventSource* GetEventSource() override;

  // The commissioning trigger runs where the info message is applied: its requests and its log
  // line are posted (the Windows messages 0x404 and 0x406), and a request whose unit has left the
  // document by then is dropped.
  void PostCommissionFromPlan(CAccessPoint& unit) override;
  void PostCommissionFromSettings(CAccessPoint& unit) override;
  void AddCommissioningLog(const std::string& line) override;

 private:
  CApp& m_App;
};
