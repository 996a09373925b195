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
#include <set>

#include "app/MainFrame.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "platform/EpollWorkers.h"
#include "seriallog/SerialLogDlgParts.h"

using namespace serial_log_dlg;

namespace {

std::atomic<int> g_ConnectPort{0};
std::atomic<int> g_PacedConnectMs{0};
// The process's worker pool, made by the first dialog and kept for the life of the process.
std::unique_ptr<platform::CEpollWorkers> g_Workers;

}  // namespace

void CSerialLogDlg::SetConnectPort(int port) { g_ConnectPort = port; }
void CSerialLogDlg::SetPacedConnectMs(int ms) { g_PacedConnectMs = ms; }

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

CSerialLogDlg::Session* CSerialLogDlg::Find(uint64_t id) const {
  for (const auto& session : m_Sessions) {
    if (session->id == id) return session.get();
  }
  return nullptr;
}

CSerialLogDlg::Session* CSerialLogDlg::AddSession(CAccessPoint* unit) {
  auto session = std::make_unique<Session>();
  session->id = m_NextSessionId++;
  session->unit = CUnitRef(unit);
  session->log = std::make_unique<CAP_Log>(unit, *this, SystemSerialClock());
  Session* added = session.get();
  unit->SetLogSession(added->log.get());
  m_Sessions.push_back(std::move(session));
  return added;
}

void CSerialLogDlg::SetUnitStatus(Session& session, int state) {
  session.log->SetState(state);
  UpdateUnitRow(session.unit);
  LogUnitText(session.log.get(), Format("Status -> %s", SerialLogStateName(state)));
}

void CSerialLogDlg::RemoveSession(Session& session) {
  auto it = std::find_if(m_Sessions.begin(), m_Sessions.end(), [&](const auto& s) { return s.get() == &session; });
  if (it == m_Sessions.end()) return;
  std::unique_ptr<Session> gone = std::move(*it);
  m_Sessions.erase(it);
  CAccessPoint* unit = gone->unit.Get();
  if (unit != nullptr && unit->GetLogSession() == gone->log.get()) unit->SetLogSession(nullptr);
  const CUnitRef ref = gone->unit;
  gone.reset();  // its socket leaves the pool first, then the session goes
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
  CAP_Log* log = session.log.get();
  CTcpTelnetLink::Events events;
  events.connected = [this, id, generation](int error) {
    m_UiQueue.Post([this, id, generation, error] { OnLinkConnected(id, generation, error); });
  };
  events.closed = [this, id, generation](int error) {
    m_UiQueue.Post([this, id, generation, error] { OnLinkClosed(id, generation, error); });
  };
  events.dropped = [this, id, generation](const std::string& text) {
    m_UiQueue.Post([this, id, generation, text] {
      Session* s = Find(id);
      if (s != nullptr && s->generation == generation) LogUnitText(s->log.get(), text);
    });
  };
  // Receives and completed sends are the session's own work, done on the worker.
  events.received = [this, id, generation, log](const char* data, size_t n) {
    log->OnReceive(data, n);
    if (log->GetState() == kLogStopping) {
      m_UiQueue.Post([this, id, generation] {
        Session* s = Find(id);
        if (s == nullptr || s->generation != generation || s->log->GetState() != kLogStopping) return;
        SetUnitStatus(*s, kLogFailedStopped);
        RemoveSession(*s);
      });
    }
  };
  events.sendComplete = [log] { log->OnSendComplete(); };
  session.link = std::make_unique<CTcpTelnetLink>(*g_Workers, std::move(events));
  session.log->SetLink(session.link.get());
  const std::string address = session.log->GetUnitInfo().ip;
  const int port = g_ConnectPort.load() != 0 ? g_ConnectPort.load() : kTelnetPort;
  // Ready for text before the socket is: a unit's console speaks as soon as it is connected.
  session.log->StartLogging(m_OutputDir);
  std::string step;
  const int error = session.link->Open(address, port, &step);
  if (error != 0) {
    if (step == "socket") {
      LogUnitText(log, Format("Error occurred while opening socket! code %d", error));
    } else if (step == "keepalive") {
      LogUnitText(log, Format("WSAIotcl(SIO_KEEPALIVE_VALS) failed; %d\n", error));
    } else if (step == "addr") {
      LogUnitText(log, Format("Error with addr (%s) code %d", address.c_str(), error));
    } else {
      LogUnitText(log, Format("Error occurred while connecting [%s] code %d", address.c_str(), error));
    }
    SetUnitStatus(session, kLogFailed);
    return false;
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
  Session* session = Find(id);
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
  Session* session = Find(id);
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
  const int before = session.log->GetPrevState();
  SetUnitStatus(session, kLogStopping);
  CloseSocket(session);
  if (before == kLogCheckingStart || before == kLogWaitingBacklog) {
    LogUnitText(session.log.get(), "Dumping Accumulated Backlog");
    session.log->DumpBacklog();
  }
  session.log->SetLinkPhase(kPhaseReconnecting);
  session.log->WriteReconnectMarker();
  session.log->CloseFiles();
  SetUnitStatus(session, kLogReconnecting);
  if (!OpenSession(session)) {
    SetUnitStatus(session, kLogFailedStopped);
    RemoveSession(session);
  }
}

void CSerialLogDlg::Resync(Session* session) {
  if (session != nullptr) {
    SetUnitStatus(*session, kLogResyncing);
    session->log->StartResync();
    UpdateUnitRow(session->unit);
    return;
  }
  std::vector<Session*> all;
  for (auto& s : m_Sessions) all.push_back(s.get());
  for (Session* s : all) {
    const int state = s->log->GetState();
    if (state == kLogSynced || state == kLogNoRx) Resync(s);
  }
}

void CSerialLogDlg::Watchdog() {
  std::vector<uint64_t> ids;
  for (auto& s : m_Sessions) ids.push_back(s->id);
  for (uint64_t id : ids) {
    Session* session = Find(id);
    if (session == nullptr) continue;
    const CUnitRef unit = session->unit;
    switch (session->log->CheckTimeouts(kNoRxPollLimit)) {
      case kWatchReconnect:
        Reconnect(*session);
        break;
      case kWatchResync:
        Resync(session);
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
    UpdateUnitRow(unit);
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
    Session* session = AddSession(unit);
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
  m_NextPacedConnect = 0;
  m_pHeaderCheck->hide();
  ConnectAt(0, true);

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

// Connects the session at `index` (the first of a batch at once); the rest follow on timer 30.
void CSerialLogDlg::ConnectAt(size_t index, bool first) {
  while (index < m_Sessions.size()) {
    Session& session = *m_Sessions[index];
    LogUnitText(session.log.get(), Format(first ? "Connecting to %s (%d of %d)" : "Next Connecting to %s (%d of %d)",
                                          session.log->GetUnitInfo().name.c_str(), static_cast<int>(index) + 1,
                                          static_cast<int>(m_Sessions.size())));
    if (ConnectUnit(session)) {
      ++index;
      break;
    }
    RemoveSession(session);  // the index now denotes the session that followed it
    if (!first) break;
    first = false;
  }
  if (index < m_Sessions.size()) {
    if (m_NextPacedConnect == 0) {
      LogAllText(Format("Connect to one every %d secs", kPacedConnectMs / 1000));
      StartDlgTimer(kTimerPacedConnect, g_PacedConnectMs.load() > 0 ? g_PacedConnectMs.load() : kPacedConnectMs);
    }
    m_NextPacedConnect = static_cast<unsigned>(index);
  } else {
    m_NextPacedConnect = 0;
    KillDlgTimer(kTimerPacedConnect);
  }
}

void CSerialLogDlg::PacedConnect() {
  if (m_NextPacedConnect >= m_Sessions.size()) {
    KillDlgTimer(kTimerPacedConnect);
    m_NextPacedConnect = 0;
    return;
  }
  ConnectAt(m_NextPacedConnect, false);
}

void CSerialLogDlg::OnStop() {
  m_pStart->setEnabled(false);
  m_pStop->setEnabled(false);
  LogAllText("Stopping all loggging - Deferred processing");
  m_bStopping = true;
  StartDlgTimer(kTimerStop, kStopTickMs);
}

bool CSerialLogDlg::CloseSessions() {
  if (!m_bLogging) return true;
  while (!m_Sessions.empty()) {
    Session& session = *m_Sessions.front();
    const int state = session.log->GetState();
    SetUnitStatus(session, kLogStopping);
    CloseSocket(session);
    if (state == kLogCheckingStart || state == kLogWaitingBacklog) {
      LogUnitText(session.log.get(), "Closing connection - Dumping Accumulated Backlog");
      session.log->DumpBacklog();
    }
    session.log->CloseFiles(true);
    SetUnitStatus(session, kLogNotLogging);
    LogUnitText(session.log.get(), "Closing connection - " + session.log->GetUnitInfo().name);
    RemoveSession(session);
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
  KillDlgTimer(kTimerPacedConnect);
  m_NextPacedConnect = 0;
  m_bStopping = false;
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
      Session* session = AddSession(unit);
      LogUnitText(session->log.get(), "Auto Include AP for logging");
      session->log->SetState(kLogInitializing);
    }
  }
  if (m_NextPacedConnect == 0 && m_Sessions.size() > firstNew) ConnectAt(firstNew, true);
  SortList(3, true);
  UpdateMainFrameState();
}
