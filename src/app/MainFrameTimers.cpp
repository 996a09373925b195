// The main window's timers: the poll ticks and discovery rounds, the response and property windows
// that count misses, the remote-scan host names looked up on a thread of their own, the unicast
// scan, and the units' settings, template and signature retrievals.
#include <QMetaObject>
#include <QTimerEvent>

#include <thread>

#include "Common/Base/HandOff.h"
#include "Common/Base/ProgramClock.h"
#include "Common/Logging/Logging.h"
#include "app/AppDocHost.h"
#include "app/AppNetwork.h"
#include "app/MainFrame.h"
#include "app/UnitScheduler.h"
#include "model/LumoraDoc.h"
#include "ui/AppOptions.h"
#include "ui/ErrorReporter.h"

// --- timers ----------------------------------------------------------------------------------

void CMainFrame::OnTimeChange() {
  LOG_PRINTF(LogFlags(kLogInfo, kAreaSystem), "Something has modified the system time.\n");
  ResyncHighTime();
}

void CMainFrame::SetTimer(uint32_t id, uint32_t milliseconds) { m_Timers.Start(id, static_cast<int>(milliseconds)); }

void CMainFrame::KillTimer(uint32_t id) { m_Timers.Kill(id); }

bool CMainFrame::IsTimerRunning(uint32_t id) const {
  if (id == kTimerScan) return m_ScanTimer.isActive();
  return m_Timers.IsRunning(id);
}

uint32_t CMainFrame::TimerPeriod(uint32_t id) const {
  return static_cast<uint32_t>(m_Timers.Period(id));
}

void CMainFrame::timerEvent(QTimerEvent* event) {
  if (const std::optional<uint32_t> id = m_Timers.Find(event->timerId())) {
    OnTimer(*id);
    return;
  }
  QMainWindow::timerEvent(event);
}

void CMainFrame::StartPollTimer(bool first) {
  const int interval = m_pOptions != nullptr ? m_pOptions->m_ScanTimeout : 0;
  if (interval == 0) {
    // Polling is off: a tick left running by a faster period before (the production test's) stops.
    KillTimer(kTimerPollTick);
    return;
  }
  m_bFirstPollTick = first;
  SetTimer(kTimerPollTick, static_cast<uint32_t>(first ? kFirstPollTickMs : interval));
  m_PollTimeMs = 0;
}

void CMainFrame::StartScanRound(int mode) {
  ++m_ScanRounds;
  if (m_pNetwork != nullptr) m_pNetwork->DiscoveryRound();
  m_bRoundInProgress = true;
  if (m_pOptions != nullptr) SetTimer(kTimerResponseWindow, static_cast<uint32_t>(m_pOptions->m_ResponseWindowMs));
  if (mode == 1 && m_pNetwork != nullptr) m_pNetwork->StartScan();
  SetTimer(kTimerSettings, kSettingsAfterRoundMs);
}

void CMainFrame::PauseScanning(bool pause) {
  if (pause) {
    KillTimer(kTimerPollTick);
    KillTimer(kTimerResponseWindow);
    m_bRoundInProgress = false;
    KillTimer(kTimerPropertyRefresh);
    KillTimer(kTimerPropertyWindow);
    KillTimer(kTimerSettings);
  }
  if (m_pDoc != nullptr) m_pDoc->SetFrozen(pause);
  if (pause) return;
  if (m_pOptions != nullptr && m_pOptions->m_ScanTimeout != 0) StartScanRound(0);
  StartPollTimer(true);
  SetTimer(kTimerSettings, kSettingsBusyMs);
  // Open properties dialogs go on refreshing after a pause too.
  if (m_pOptions != nullptr) SetTimer(kTimerPropertyRefresh, static_cast<uint32_t>(m_pOptions->m_PropertyRefreshMs));
}

void CMainFrame::RefreshScanHostsAndScan() {
  if (m_pNetwork == nullptr) return;
  // The previous look-up has had the whole host-refresh period; one still hanging is left to end
  // alone.
  AbandonHostRefresh();
  IAppNetwork::HostResolver resolve = m_pNetwork->ScanHostResolver();
  std::vector<std::string> names;
  if (m_pOptions != nullptr) {
    std::lock_guard<std::mutex> guard(ScanListLock());
    for (const CScanHost& host : m_pOptions->m_ScanHosts) names.push_back(host.m_Name);
  }
  if (!resolve) {
    StoreScanHostsAndScan(names, std::vector<uint32_t>(names.size(), 0));
    return;
  }
  auto refresh = std::make_shared<HostRefresh>();
  m_pHostRefresh = refresh;
  // The thread has its own copies and touches nothing else until it posts, and it posts only while
  // this window still wants the result: the window takes the same lock to abandon it.
  std::thread([this, refresh, names = std::move(names), resolve = std::move(resolve)] {
    std::vector<uint32_t> addresses = resolve(names);
    std::lock_guard<std::mutex> guard(refresh->lock);
    if (refresh->abandoned) return;
    QMetaObject::invokeMethod(this, HandOff([this, refresh, names, addresses = std::move(addresses)] {
      if (refresh == m_pHostRefresh) StoreScanHostsAndScan(names, addresses);
    }), Qt::QueuedConnection);
  }).detach();
}

void CMainFrame::AbandonHostRefresh() {
  if (!m_pHostRefresh) return;
  {
    std::lock_guard<std::mutex> guard(m_pHostRefresh->lock);
    m_pHostRefresh->abandoned = true;
  }
  m_pHostRefresh.reset();
}

void CMainFrame::StoreScanHostsAndScan(const std::vector<std::string>& names, const std::vector<uint32_t>& addresses) {
  m_pHostRefresh.reset();
  if (m_pNetwork == nullptr) return;
  m_pNetwork->StoreScanHosts(names, addresses);
  m_pNetwork->StartScan();
}

void CMainFrame::CatchUpAndCountMisses() {
  // A unit that answered in time is not missed because its reply still waits to be read.
  if (m_pNetwork != nullptr) m_pNetwork->CatchUp();
  m_pDoc->CountMisses();
}

void CMainFrame::OnTimer(uint32_t id) {
  if (m_pDoc == nullptr || m_pOptions == nullptr) return;
  switch (id) {
    case kTimerPollTick: {
      const int interval = m_pOptions->m_ScanTimeout;
      if (m_bFirstPollTick) {
        m_bFirstPollTick = false;
        SetTimer(kTimerPollTick, static_cast<uint32_t>(interval));
        m_PollTimeMs += kFirstPollTickMs;
      } else {
        m_PollTimeMs += interval;
      }
      if (m_PollTimeMs < kHostRefreshPollMs) {
        StartScanRound(0);
      } else {
        m_PollTimeMs = 0;
        StartScanRound(2);
        RefreshScanHostsAndScan();
      }
      break;
    }
    case kTimerResponseWindow:
      KillTimer(kTimerResponseWindow);
      m_bRoundInProgress = false;
      CatchUpAndCountMisses();
      RequestViewUpdate(kHintUnitChanged);
      if (m_pOptions->m_LogFileMode != 0) m_pDoc->WriteStatusLog();
      // The window's log lines reach the log file now, not when its buffer happens to fill.
      if (CLogging* log = CLogging::Instance()) log->FlushAll();
      break;
    case kTimerPropertyRefresh:
      if (!m_bRoundInProgress && RefreshPropertyDialogs()) {
        SetTimer(kTimerPropertyWindow, static_cast<uint32_t>(m_pOptions->m_PropertyResponseMs));
      }
      break;
    case kTimerPropertyWindow:
      KillTimer(kTimerPropertyWindow);
      if (!m_bRoundInProgress) CatchUpAndCountMisses();
      RequestViewUpdate(kHintUnitChanged);
      break;
    case kTimerScan:
      if (m_pNetwork != nullptr) m_pNetwork->ScanNext();
      break;
    case kTimerSettings:
      SetTimer(kTimerSettings, RunSettingsScheduler() ? kSettingsBusyMs : kSettingsIdleMs);
      break;
    case kTimerTemplate:
      KillTimer(kTimerTemplate);
      if (!RequestTemplateStep()) SetTimer(kTimerTemplate, kTemplateRetryMs);
      break;
    case kTimerSignatures:
      KillTimer(kTimerSignatures);
      if (RetryFileSignatures()) SetTimer(kTimerSignatures, kSignatureRetryMs);
      break;
    case kTimerViewPause:
      KillTimer(kTimerViewPause);
      m_bViewUpdatePending = false;
      RequestViewUpdate(m_bViewRebuildPending ? kHintFirstFill : kHintUnitChanged);
      break;
    case kTimerLogFlush:
      if (CLogging* log = CLogging::Instance()) log->FlushAll();
      // The count of an error's repeats whose second is over, when no later report wrote it.
      AppErrorReporter().FlushFoldedRepeats();
      break;
    default:
      break;
  }
}

void CMainFrame::SetScanTimer(int milliseconds) { m_ScanTimer.start(milliseconds); }

void CMainFrame::KillScanTimer() { m_ScanTimer.stop(); }

// --- the units' retrievals ---------------------------------------------------------------------

void CMainFrame::SetUnitScheduler(std::unique_ptr<CUnitScheduler> scheduler) {
  m_pScheduler = scheduler ? std::move(scheduler) : std::make_unique<CUnitScheduler>(m_pNetwork);
}

bool CMainFrame::RefreshPropertyDialogs() { return m_pDoc != nullptr && m_pScheduler->RefreshPropertyDialogs(*m_pDoc); }
bool CMainFrame::RunSettingsScheduler() { return m_pDoc != nullptr && m_pScheduler->RunSettingsScheduler(*m_pDoc); }
bool CMainFrame::RequestTemplateStep() { return m_pDoc == nullptr || m_pScheduler->RequestTemplateStep(*m_pDoc); }
bool CMainFrame::RetryFileSignatures() { return m_pDoc != nullptr && m_pScheduler->RetryFileSignatures(*m_pDoc); }
bool CMainFrame::ReDecodeAllSettings() { return m_pDoc == nullptr || m_pScheduler->ReDecodeAllSettings(*m_pDoc); }
