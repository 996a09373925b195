// The serial logging dialog's sessions: the telnet links on the process's worker pool, start,
// paced connects, the watchdog, resync, reconnect, auto inclusion of new units, and stop. The links'
// events reach the user-interface thread through the dialog's queue; the sessions live there.
#include "seriallog/SerialLogDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

#include "app/MainFrame.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "platform/EpollWorkers.h"
#include "seriallog/SerialFileThread.h"
#include "seriallog/SerialLogDlgParts.h"

using namespace serial_log_dlg;

namespace {

std::atomic<int> g_ConnectPort{0};
std::atomic<int> g_PacedConnectMs{0};
// A failure tests give the sockets' opening (the step empty: none).
struct SOpenFault {
  std::mutex lock;
  std::string step;
  int error = 0;
};
SOpenFault g_OpenFault;
// The process's worker pool, made by the first dialog and kept for the life of the process.
std::unique_ptr<platform::CEpollWorkers> g_Workers;

}  // namespace

void CSerialLogDlg::SetConnectPort(int port) { g_ConnectPort = port; }
void CSerialLogDlg::SetPacedConnectMs(int ms) { g_PacedConnectMs = ms; }
void CSerialLogDlg::SetOpenFault(const std::string& step, int error) {
  std::lock_guard<std::mutex> guard(g_OpenFault.lock);
  g_OpenFault.step = step;
  g_OpenFault.error = error;
}
size_t CSerialLogDlg::PendingFileWork() { return CSerialFileThread::Instance().Pending(); }

// ---- the relay ------------------------------------------------------------------------------------

void CSerialLogRelay::Detach() {
  std::lock_guard<std::mutex> guard(m_Lock);
  m_pDialog = nullptr;
}

void CSerialLogRelay::LogUnitText(CAP_Log* session, const std::string& text) {
  // On the dialog's own thread the dialog cannot go meanwhile (only this thread ends it), and the
  // text goes to the view at once, with no lock held over the session text file.
  if (OnUiThread()) {
    if (m_pDialog != nullptr) m_pDialog->LogUnitText(session, text);
    return;
  }
  std::lock_guard<std::mutex> guard(m_Lock);
  if (m_pDialog != nullptr) m_pDialog->LogUnitText(session, text);  // posts it
}

void CSerialLogRelay::ReportError(int errorId) { ReportError(errorId, std::string()); }

void CSerialLogRelay::ReportError(int errorId, const std::string& path) {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (m_pDialog != nullptr) m_pDialog->ReportError(errorId, path);  // posts it
}

bool CSerialLogRelay::RunFileWork(const std::function<void()>& work) { return CSerialFileThread::Instance().Post(work); }

void CSerialLogRelay::Post(std::function<void(CSerialLogDlg&)> action) {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (m_pDialog == nullptr) return;
  CSerialLogDlg* dialog = m_pDialog;
  // Dropped with the queue when the dialog goes first.
  dialog->m_UiQueue.Post([dialog, action = std::move(action)] { action(*dialog); });
}

// ---- the worker pool ------------------------------------------------------------------------------

bool CSerialLogDlg::InitComm() {
  if (!g_Workers) g_Workers = std::make_unique<platform::CEpollWorkers>(platform::CEpollWorkers::DefaultWorkerCount());
  if (!g_Workers->IsOpen() || g_Workers->WorkerCount() == 0) {
    AppendLog("\nError occurred while initializing IOCP.", kRed);
    return false;
  }
  LogAllText("Initialize Comm successful.");
  return true;
}

void CSerialLogDlg::StopComm() {
  // The pool serves every dialog the process opens; with no session left, it only waits.
  LogAllText("Stopping Comm.");
}

void CSerialLogDlg::CleanupComm() {}

// ---- sessions -------------------------------------------------------------------------------------

CSerialLogDlg::SessionPtr CSerialLogDlg::Find(uint64_t id) const {
  for (const auto& session : m_Sessions) {
    if (session->id == id) return session;
  }
  return nullptr;
}

CSerialLogDlg::SessionPtr CSerialLogDlg::AddSession(CAccessPoint* unit) {
  auto session = std::make_shared<Session>();
  session->id = m_NextSessionId++;
  session->unit = CUnitRef(unit);
  session->log = std::make_shared<CDlgSessionLog>(unit, m_pRelay);
  unit->SetLogSession(session->log.get());
  m_Sessions.push_back(session);
  return session;
}

void CSerialLogDlg::SetUnitStatus(Session& session, int state) {
  session.log->SetState(state);
  UpdateUnitRow(session.unit);
  LogUnitText(session.log.get(), Format("Status -> %s", SerialLogStateName(state)));
}

void CSerialLogDlg::EndFailedSession(Session& session) {
  session.log->CloseFiles(true);
  RemoveSession(session);
}

void CSerialLogDlg::RemoveSession(Session& session) {
  auto it = std::find_if(m_Sessions.begin(), m_Sessions.end(), [&](const auto& s) { return s.get() == &session; });
  if (it == m_Sessions.end()) return;
  SessionPtr gone = std::move(*it);
  m_Sessions.erase(it);
  CAccessPoint* unit = gone->unit.Get();
  if (unit != nullptr && unit->GetLogSession() == gone->log.get()) unit->SetLogSession(nullptr);
  const CUnitRef ref = gone->unit;
  // Its link is let go without waiting; a routine still working on it holds it until it is done.
  gone.reset();
  UpdateUnitRow(ref);
}

bool CSerialLogDlg::ConnectUnit(Session& session) {
  SetUnitStatus(session, kLogConnecting);
  session.log->SetLinkPhase(kPhaseConnecting);
  if (!OpenSession(session)) {
    SetUnitStatus(session, kLogFailedStopped);
    return false;
  }
  return true;
}

bool CSerialLogDlg::OpenSession(Session& session) {
  if (!g_Workers || !g_Workers->IsOpen()) return false;
  CloseSocket(session);
  session.log->RefreshUnitInfo();
  const uint64_t id = session.id;
  const uint64_t generation = ++session.generation;
  // The callbacks hold what they use: the session's log and the relay, never the dialog itself.
  const std::shared_ptr<CAP_Log> log = session.log;
  const std::shared_ptr<CSerialLogRelay> relay = m_pRelay;
  CTcpTelnetLink::Events events;
  events.connected = [relay, id, generation](int error) {
    relay->Post([id, generation, error](CSerialLogDlg& dlg) { dlg.OnLinkConnected(id, generation, error); });
  };
  events.closed = [relay, id, generation](int error) {
    relay->Post([id, generation, error](CSerialLogDlg& dlg) { dlg.OnLinkClosed(id, generation, error); });
  };
  events.dropped = [relay, id, generation](const std::string& text) {
    relay->Post([id, generation, text](CSerialLogDlg& dlg) {
      SessionPtr s = dlg.Find(id);
      if (s != nullptr && s->generation == generation) dlg.LogUnitText(s->log.get(), text);
    });
  };
  // Receives and completed sends are the session's own work, done on the worker.
  events.received = [relay, id, generation, log](const char* data, size_t n) {
    log->OnReceive(data, n);
    if (log->GetState() == kLogStopping) {
      relay->Post([id, generation](CSerialLogDlg& dlg) {
        SessionPtr s = dlg.Find(id);
        if (s == nullptr || s->generation != generation || s->log->GetState() != kLogStopping) return;
        dlg.SetUnitStatus(*s, kLogFailedStopped);
        dlg.RemoveSession(*s);
      });
    }
  };
  events.sendComplete = [log] { log->OnSendComplete(); };
  session.link = std::make_unique<CTcpTelnetLink>(*g_Workers, std::move(events));
  const std::string address = session.log->GetUnitInfo().ip;
  const int port = g_ConnectPort.load() != 0 ? g_ConnectPort.load() : kTelnetPort;
  // Ready for text before the socket is: a unit's console speaks as soon as it is connected.
  session.log->StartLogging(m_OutputDir);
  std::string step;
  int error = 0;
  {
    std::lock_guard<std::mutex> guard(g_OpenFault.lock);
    step = g_OpenFault.step;
    error = g_OpenFault.error;
  }
  if (step.empty()) error = session.link->Open(address, port, &step);
  // The session sends through the link once it is open (its sends may come from a worker).
  session.log->SetLink(session.link.get());
  if (error != 0) {
    if (step == "socket") {
      LogUnitText(log.get(), Format("Error occurred while opening socket! code %d", error));
    } else if (step == "keepalive") {
      LogUnitText(log.get(), Format("WSAIotcl(SIO_KEEPALIVE_VALS) failed; %d\n", error));
    } else if (step == "addr") {
      LogUnitText(log.get(), Format("Error with addr (%s) code %d", address.c_str(), error));
    } else {
      LogUnitText(log.get(), Format("Error occurred while connecting [%s] code %d", address.c_str(), error));
    }
    SetUnitStatus(session, kLogFailed);
    return step == "connect";
  }
  return true;
}

void CSerialLogDlg::CloseSocket(Session& session) {
  if (session.link) {
    session.log->SetLink(nullptr);
    session.link.reset();
  }
}

void CSerialLogDlg::OnLinkConnected(uint64_t id, uint64_t generation, int error) {
  const SessionPtr session = Find(id);
  if (session == nullptr || session->generation != generation) {
    LogAllText(Format("Error Bad Socket #[%llu]", static_cast<unsigned long long>(id)));
    return;
  }
  const int fd = session->link ? session->link->GetSocket() : -1;
  if (error != 0) {
    LogUnitText(session->log.get(), Format("Error on Socket(%d) FD_CONNECT! %s(%d)", fd, std::strerror(error), error));
    SetUnitStatus(*session, kLogFailed);
    return;
  }
  LogUnitText(session->log.get(), Format("Connected [%s]/%d", session->link->GetAddressText().c_str(),
                                         session->link->GetPort()));
  SetUnitStatus(*session, kLogConnectedWaiting);
  session->log->OnConnected();
}

void CSerialLogDlg::OnLinkClosed(uint64_t id, uint64_t generation, int error) {
  const SessionPtr session = Find(id);
  if (session == nullptr || session->generation != generation) {
    LogAllText(error != 0 ? Format("Error on Unknown Socket(%llu) FD_CLOSE! %s(%d)", static_cast<unsigned long long>(id),
                                   std::strerror(error), error)
                          : Format("Unknown Socket(%llu) FD_CLOSE !!", static_cast<unsigned long long>(id)));
    return;
  }
  const int fd = session->link ? session->link->GetSocket() : -1;
  LogUnitText(session->log.get(), error != 0
                                      ? Format("Error on Socket(%d) FD_CLOSE! %s(%d)", fd, std::strerror(error), error)
                                      : Format("Socket(%d) FD_CLOSE !!", fd));
  SetUnitStatus(*session, kLogFailed);
}

void CSerialLogDlg::Reconnect(Session& session) {
  const int state = session.log->GetState();
  if (state != kLogFailed && state != kLogNotLogging) return;
  LogUnitText(session.log.get(), Format("Attempt Reconnect #%d", session.log->GetRetryCount()));
  const bool backlog = session.log->WaitsForBacklog();
  SetUnitStatus(session, kLogStopping);
  CloseSocket(session);
  if (backlog) {
    LogUnitText(session.log.get(), "Dumping Accumulated Backlog");
    session.log->DumpBacklog();
  }
  session.log->SetLinkPhase(kPhaseReconnecting);
  session.log->WriteReconnectMarker();
  session.log->CloseFiles();
  SetUnitStatus(session, kLogReconnecting);
  if (!OpenSession(session)) {
    SetUnitStatus(session, kLogFailedStopped);
    EndFailedSession(session);
  }
}

void CSerialLogDlg::Resync(Session* session) {
  if (session != nullptr) {
    SetUnitStatus(*session, kLogResyncing);
    session->log->StartResync();
    UpdateUnitRow(session->unit);
    return;
  }
  const std::vector<SessionPtr> all = m_Sessions;
  for (const SessionPtr& s : all) {
    const int state = s->log->GetState();
    if (state == kLogSynced || state == kLogNoRx) Resync(s.get());
  }
}

void CSerialLogDlg::Watchdog() {
  // Each session is held while its action runs, whatever the action leads to.
  const std::vector<SessionPtr> all = m_Sessions;
  for (const SessionPtr& session : all) {
    if (Find(session->id) == nullptr) continue;  // ended by an action before it
    switch (session->log->CheckTimeouts(kNoRxPollLimit)) {
      case kWatchReconnect:
        Reconnect(*session);
        break;
      case kWatchResync:
        Resync(session.get());
        break;
      case kWatchSendChar:
        session->log->SendChar();
        break;
      case kWatchEscape:
        session->log->SendStartupEscape();
        break;
      default:
        break;
    }
    UpdateUnitRow(session->unit);
  }
}

// ---- start, paced connects, stop ------------------------------------------------------------------

void CSerialLogDlg::OnStart() {
  if (m_OutputDir.empty()) {
    // Without a folder the hourly files would land in the working directory's root.
    AppendLog("Please set output Directory !!", kRed);
    return;
  }
  LogAllText("Started Logging");
  EndAllSessions();
  m_bErrorShown = false;
  for (int row = 0; row < m_pList->rowCount(); ++row) {
    QTableWidgetItem* item = m_pList->item(row, 0);
    if (item == nullptr || item->checkState() != Qt::Checked) continue;
    CAccessPoint* unit = UnitOfRow(row);
    if (unit == nullptr || unit->GetLogSession() != nullptr) continue;
    const SessionPtr session = AddSession(unit);
    LogUnitText(session->log.get(), "Selected!");
    session->log->SetState(kLogInitializing);
  }
  LogAllText(m_bAutoInclusion ? "Auto Inclusion On (SSID=" + m_ChoiceTexts[static_cast<size_t>(m_AutoChoice)] + ")"
                              : std::string("Auto Inclusion Off"));
  if (m_Sessions.empty()) {
    AppendLog("no AP's selected !!", kRed);
    return;
  }
  m_pStart->setEnabled(false);
  m_pChoice->setEnabled(false);
  m_pSelectFolder->setEnabled(false);
  m_bLogging = true;
  g_LoggingActive = true;
  StopPacing();
  m_pHeaderCheck->hide();
  ConnectFirst(0);

  m_pStop->setEnabled(true);
  m_pOk->setText("Hide");
  UpdateMainFrameState();
  m_StartClock = std::chrono::steady_clock::now();
  const std::time_t startTime = std::time(nullptr);
  char started[64] = "";
  ctime_r(&startTime, started);
  m_pStartTime->setText(QString::fromUtf8(started).trimmed());
  m_pElapsed->setText("00:00:00");
  StartDlgTimer(kTimerClock, kClockMs);
  StartDlgTimer(kTimerWatchdog, kWatchdogMs);
  StartDlgTimer(kTimerResync, kResyncMs);
}

bool CSerialLogDlg::ConnectAt(size_t index, bool first) {
  const SessionPtr session = m_Sessions[index];
  LogUnitText(session->log.get(), Format(first ? "Connecting to %s (%d of %d)" : "Next Connecting to %s (%d of %d)",
                                         session->log->GetUnitInfo().name.c_str(), static_cast<int>(index) + 1,
                                         static_cast<int>(m_Sessions.size())));
  if (ConnectUnit(*session)) return true;
  EndFailedSession(*session);
  return false;
}

void CSerialLogDlg::ConnectFirst(size_t index) {
  if (index >= m_Sessions.size()) return;
  // After a failed connect the session that followed it waits for the next tick as any other: the
  // units' consoles are never connected closer together than the pace.
  if (ConnectAt(index, true)) ++index;
  if (index >= m_Sessions.size()) return;
  LogAllText(Format("Connect to one every %d secs", kPacedConnectMs / 1000));
  m_NextPacedConnect = static_cast<unsigned>(index);
  StartDlgTimer(kTimerPacedConnect, g_PacedConnectMs.load() > 0 ? g_PacedConnectMs.load() : kPacedConnectMs);
}

void CSerialLogDlg::PacedConnect() {
  const bool due = IsDlgTimerRunning(kTimerPacedConnect) && m_NextPacedConnect < m_Sessions.size();
  if (due && ConnectAt(m_NextPacedConnect, false)) ++m_NextPacedConnect;
  if (!due || m_NextPacedConnect >= m_Sessions.size()) StopPacing();
}

void CSerialLogDlg::StopPacing() {
  KillDlgTimer(kTimerPacedConnect);
  m_NextPacedConnect = 0;
}

void CSerialLogDlg::OnStop() {
  m_pStart->setEnabled(false);
  m_pStop->setEnabled(false);
  LogAllText("Stopping all loggging - Deferred processing");
  StartDlgTimer(kTimerStop, kStopTickMs);
}

bool CSerialLogDlg::CloseSessions() {
  if (!m_bLogging) return true;
  // Nothing here opens an event loop (an error box is shown from the dialog's queue), so no tick
  // comes back in while a session is being closed.
  while (!m_Sessions.empty()) {
    const SessionPtr session = m_Sessions.front();
    // Also a session whose link closed in its backlog, and which the watchdog has not yet taken
    // up: its examined lines wait in the ring as they would for a reconnect.
    const bool backlog = session->log->WaitsForBacklog();
    SetUnitStatus(*session, kLogStopping);
    CloseSocket(*session);
    if (backlog) {
      LogUnitText(session->log.get(), "Closing connection - Dumping Accumulated Backlog");
      session->log->DumpBacklog();
    }
    // Closed by the file thread once what was written before has reached them.
    session->log->CloseFiles(true);
    SetUnitStatus(*session, kLogNotLogging);
    LogUnitText(session->log.get(), "Closing connection - " + session->log->GetUnitInfo().name);
    RemoveSession(*session);
  }
  FinishStop();
  return true;
}

void CSerialLogDlg::FinishStop() {
  m_pStart->setEnabled(true);
  m_pOk->setText("Close");
  m_bLogging = false;
  g_LoggingActive = false;
  UpdateMainFrameState();
  m_pHeaderCheck->setVisible(!m_bAutoInclusion);
  m_pChoice->setEnabled(true);
  m_pSelectFolder->setEnabled(true);
  KillDlgTimer(kTimerClock);
  KillDlgTimer(kTimerResync);
  StopPacing();
  LogAllText("Logging Stopped");
}

void CSerialLogDlg::UpdateMainFrameState() {
  const bool on = !m_Sessions.empty() && m_bLogging;
  if (CMainFrame* frame = CMainFrame::Instance()) frame->SetSerialLogIndicator(on);
}

// ---- auto inclusion ------------------------------------------------------------------------------

void CSerialLogDlg::AutoInclude() {
  CLumoraDoc* doc = GetDocument();
  if (doc == nullptr) return;
  std::vector<CAccessPoint*> current;
  for (size_t i = 0; i < doc->GetAccessPointCount(); ++i) {
    if (CAccessPoint* unit = doc->GetAccessPoint(i)) current.push_back(unit);
  }
  if (current.size() <= m_KnownUnits.size()) {
    UpdateMainFrameState();
    return;
  }
  const size_t firstNew = m_Sessions.size();
  std::set<uint32_t> known;
  for (const CUnitRef& ref : m_KnownUnits) known.insert(ref.Handle());
  for (CAccessPoint* unit : current) {
    if (!known.insert(unit->GetHandle()).second) continue;
    m_KnownUnits.emplace_back(unit);
    if (!AddUnitRow(unit, false)) continue;
    const std::string ssid = SsidOf(unit);
    std::string text = Format("New AP detected! (%s:%s:%s)", unit->GetName().c_str(), unit->GetIp().ToString().c_str(),
                              ssid.c_str());
    const bool include =
        m_bAutoInclusion && (m_AutoChoice == 1 || ssid == m_ChoiceTexts[static_cast<size_t>(m_AutoChoice)]);
    if (include) {
      SetRowCheck(RowOf(CUnitRef(unit)), true);
      text += " - Added to Selection";
    }
    LogAllText(text);
    if (include && m_bLogging && unit->GetLogSession() == nullptr) {
      const SessionPtr session = AddSession(unit);
      LogUnitText(session->log.get(), "Auto Include AP for logging");
      session->log->SetState(kLogInitializing);
    }
  }
  // While paced connects remain, the new sessions wait their turn behind them.
  if (!IsDlgTimerRunning(kTimerPacedConnect) && m_Sessions.size() > firstNew) ConnectFirst(firstNew);
  SortList(3, true);
  UpdateMainFrameState();
}
