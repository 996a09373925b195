// The application's side of the document: calls that touch the main window run on the
// user-interface thread, posted there (never waited for) when they come from another thread.
#include "app/AppDocHost.h"

#include <QMetaObject>
#include <QThread>

#include <utility>

#include "Common/Base/HandOff.h"
#include "app/App.h"
#include "ui/AppMessageBox.h"
#include "app/MainFrame.h"
#include "app/ToolRegistry.h"
#include "ui/ResCont.h"
#include "app/UnitScheduler.h"
#include "model/AccessPoint.h"
#include "model/AutoCfgBits.h"
#include "model/LumoraDoc.h"
#include "model/UnitRef.h"
#include "network/Network.h"

namespace {

// Runs `call` with the main frame on the user-interface thread: now when already there, else
// posted; nothing when there is no frame (or it is gone before the call is taken).
template <typename Call>
void OnFrame(Call call) {
  CMainFrame* frame = CMainFrame::Instance();
  if (frame == nullptr) return;
  if (QThread::currentThread() == frame->thread()) {
    call(*frame);
    return;
  }
  QMetaObject::invokeMethod(frame, HandOff([frame, call = std::move(call)] { call(*frame); }), Qt::QueuedConnection);
}

}  // namespace

std::mutex& ScanListLock() {
  static std::mutex lock;
  return lock;
}

void CAppDocHost::PostUnitsChanged(CAccessPoint* unit, uint8_t kind) {
  // Always queued, from any thread: the frame takes it after the caller's locks are gone.
  if (CMainFrame* frame = CMainFrame::Instance()) frame->QueueUnitsChanged(unit, kind);
}

void CAppDocHost::UnitsRemoving() {
  if (CMainFrame* frame = CMainFrame::Instance()) frame->OnUnitsRemoving();
}

void CAppDocHost::UnitsCleared() {
  OnFrame([](CMainFrame& frame) { frame.OnUnitsCleared(); });
}

void CAppDocHost::StartMainFrameTimer(uint32_t id, uint32_t milliseconds) {
  OnFrame([id, milliseconds](CMainFrame& frame) { frame.SetTimer(id, milliseconds); });
}

void CAppDocHost::SetStatusText(const std::string& text) {
  OnFrame([text](CMainFrame& frame) { frame.SetStatusText(text); });
}

void CAppDocHost::ReportError(uint32_t code, const std::string& text) {
  ErrorReport report{static_cast<int>(code), text.empty() ? nullptr : text.c_str()};
  report.m_OneBoxWaiting = code == kErrNewUnitInvalid;
  m_App.ReportError(report);
}

std::string CAppDocHost::LoadString(uint32_t id) { return LoadResString(static_cast<int>(id)); }

void CAppDocHost::StopNetwork() { m_App.StopNetwork(); }

std::string CAppDocHost::GetLocalHostName() { return CNetwork::GetLocalHostName(); }

uint32_t CAppDocHost::GetVersionNumber() { return m_App.GetVersionNumber(); }

StatusLogSettings ReadStatusLogSettings(const CAppOptions& o, const std::string& buildTime) {
  StatusLogSettings s;
  s.outputMode = o.m_LogFileMode;
  s.logFileMinutes = o.m_LogFileTime;
  s.pollIntervalMs = o.m_ScanTimeout;
  s.buildTime = buildTime;
  const CDocHooks& hooks = ToolRegistry().DocHooks();
  s.serialLoggingActive = hooks.m_IsSerialLoggingActive && hooks.m_IsSerialLoggingActive();
  s.serialLoggingDir = o.m_SerialLogDir;
  // The option word keeps the active bit while commissioning is off (it resumes at the window's
  // next opening): whether it is active now is the tool's to say.
  const bool autoCfgActive = hooks.m_IsAutoCommissioningActive && hooks.m_IsAutoCommissioningActive();
  s.autoCfgOptions = autoCfgActive ? static_cast<uint16_t>(o.m_AutoCfgDlgOptions | kAutoCfgEnabled)
                                   : static_cast<uint16_t>(o.m_AutoCfgDlgOptions & ~kAutoCfgEnabled);
  s.autoCfgCsvFile = o.m_AutoCfgCsvConfig;
  s.clientConfigImage = o.m_AutoCfgConfigFile;
  s.clientFwImage = o.m_AutoCfgFwImage;
  s.apConfigImage = o.m_AutoCfgConfigFileAp;
  s.apFwImage = o.m_AutoCfgFwImageAp;
  // Device management changes its modes and its plan on its own (a stored plan that fails, a
  // schedule that passed, the technician's choice) and copies them to the options only now and
  // then: while it exists, what it holds now is what the log tells.
  if (!hooks.m_ReadDeviceManagementStatus || !hooks.m_ReadDeviceManagementStatus(s)) {
    s.mgmtOperatingMode = o.m_MgmtOperatingMode;
    s.mgmtCommissioningMode = o.m_MgmtCommOperatingMode;
    s.mgmtCsvFileInUse = o.m_MgmtCsvConfig;
    s.ledNotification = o.m_MgmtLedNotifications != 0;
  }
  return s;
}

StatusLogSettings CAppDocHost::GetStatusLogSettings() { return ReadStatusLogSettings(m_App.Options(), m_App.BuildTime()); }

RemoteScanList CAppDocHost::GetRemoteScanList() {
  const CAppOptions& o = m_App.Options();
  RemoteScanList list;
  std::lock_guard<std::mutex> guard(ScanListLock());
  for (size_t i = 0; i + 1 < o.m_ScanRanges.size(); i += 2) list.ranges.push_back({o.m_ScanRanges[i], o.m_ScanRanges[i + 1]});
  for (const CScanHost& host : o.m_ScanHosts) list.hosts.push_back(host.m_Address);
  list.fast = o.m_IsFastScan != 0;
  return list;
}

void CAppDocHost::ShowMessageBox(const std::string& text, const std::string& caption) {
  // Always posted: a box's event loop must not run inside the application of a reply.
  QMetaObject::invokeMethod(&m_App, HandOff([text, caption] { AppMessageBox(text, caption); }), Qt::QueuedConnection);
}

void CAppDocHost::ReDecodeAllSettings() {
  // Runs where the template changed, on the model's thread.
  if (CLumoraDoc* doc = m_App.Document()) CUnitScheduler().ReDecodeAllSettings(*doc);
}

IEventSource* CAppDocHost::GetEventSource() { return m_App.EventSource(); }

namespace {

// The unit's commissioning request goes to the tool only while the document still holds the unit.
void ForwardCommissionRequest(CUnitRef target, bool fromPlan) {
  CAccessPoint* unit = target.Get();
  CLumoraDoc* doc = GetDocument();
  if (unit == nullptr || doc == nullptr || !doc->ContainsAccessPoint(unit)) return;
  const CDocHooks& hooks = ToolRegistry().DocHooks();
  const auto& hook = fromPlan ? hooks.m_PostCommissionFromPlan : hooks.m_PostCommissionFromSettings;
  if (hook) hook(*unit);
}

}  // namespace

void CAppDocHost::PostCommissionFromPlan(CAccessPoint& unit) {
  const CUnitRef target(&unit);
  QMetaObject::invokeMethod(&m_App, HandOff([target] { ForwardCommissionRequest(target, true); }), Qt::QueuedConnection);
}

void CAppDocHost::PostCommissionFromSettings(CAccessPoint& unit) {
  const CUnitRef target(&unit);
  QMetaObject::invokeMethod(&m_App, HandOff([target] { ForwardCommissionRequest(target, false); }),
                            Qt::QueuedConnection);
}

void CAppDocHost::AddCommissioningLog(const std::string& line) {
  QMetaObject::invokeMethod(
      &m_App,
      HandOff([line] {
        if (const auto& hook = ToolRegistry().DocHooks().m_AddCommissioningLog) hook(line);
      }),
      Qt::QueuedConnection);
}

void CAppDocHost::RestartSettingsRetrieval() {
  CMainFrame* frame = CMainFrame::Instance();
  if (frame == nullptr) return;
  CApp* app = &m_App;
  // On the window's thread, with no viewer open, there is nobody to tell: a large site's settings
  // replies (several a second) then queue nothing.
  if (QThread::currentThread() == frame->thread()) {
    CLumoraDoc* doc = app->Document();
    if (doc == nullptr || OpenSettingsViewer(*doc) == nullptr) return;
  }
  QMetaObject::invokeMethod(
      frame,
      HandOff([app] {
        if (CLumoraDoc* doc = app->Document()) RestartOpenSettingsViewer(*doc);
      }),
      Qt::QueuedConnection);
}
