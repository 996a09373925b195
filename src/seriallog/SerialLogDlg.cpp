// The serial logging dialog: the one open dialog, its opening, the log view, the timers and the
// closing. The controls and the unit list are in SerialLogDlgControls.cpp, the sessions with their
// connects, reconnects and stop in SerialLogDlgSessions.cpp.
#include "seriallog/SerialLogDlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextEdit>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "Common/Logging/Logging.h"
#include "app/App.h"
#include "app/RichEdit.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "platform/LocalTime.h"
#include "seriallog/SerialFileThread.h"
#include "seriallog/SerialLogDlgParts.h"
#include "ui/AppMessageBox.h"
#include "ui/ErrorReport.h"
#include "ui/ResCont.h"
#include "ui/UiHost.h"
#include "views/DlgInfo.h"

using namespace serial_log_dlg;

namespace serial_log_dlg {

std::atomic<bool> g_LoggingActive{false};

std::string SsidOf(const CAccessPoint* unit) { return unit->m_ssid; }

bool OnUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace serial_log_dlg

namespace {

constexpr int kMaxLogLinesShown = 16;

CSerialLogDlg* g_Open = nullptr;

// The document's entry 0 (this computer), under which the single tools are registered.
CAccessPoint* FirstEntry() {
  CLumoraDoc* doc = GetDocument();
  return doc != nullptr ? doc->GetAccessPoint(0) : nullptr;
}

}  // namespace

// Building a dialog changes nothing global: the dispatcher may build one and throw it away (the
// open one is asked for again). The dialog becomes the open one when its window is made.
CSerialLogDlg::CSerialLogDlg(const std::vector<CAccessPoint*>& units, QWidget* parent)
    : CBaseDlg(units, parent), m_pRelay(std::make_shared<CSerialLogRelay>(this)) {
  m_pDlgInfo = DlgInfoTable[kOpSerialLogging];
  if (CApp* app = CApp::Instance()) m_OutputDir = app->Options().m_SerialLogDir;
}

CSerialLogDlg::~CSerialLogDlg() {
  // A worker or the file thread still busy with a session finds no dialog from here on; the
  // sessions then end without waiting for either.
  m_pRelay->Detach();
  EndAllSessions();
  if (g_Open == this) g_Open = nullptr;
  if (m_bLogging) g_LoggingActive = false;
}

void CSerialLogDlg::EndAllSessions() {
  std::vector<SessionPtr> gone;
  gone.swap(m_Sessions);
  for (auto& session : gone) {
    CAccessPoint* unit = session->unit.Get();
    if (unit != nullptr && unit->GetLogSession() == session->log.get()) unit->SetLogSession(nullptr);
  }
  gone.clear();
}

std::string CSerialLogDlg::DefaultOutputDir() {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : temp.string();
}

CSerialLogDlg* CSerialLogDlg::Instance() { return g_Open; }
bool CSerialLogDlg::IsLoggingActive() { return g_LoggingActive.load(); }

void CSerialLogDlg::OnDestroy() {
  if (g_Open == this) g_Open = nullptr;
  CBaseDlg::OnDestroy();
}

void CSerialLogDlg::done(int result) {
  if (m_bLogging) {
    hide();
    return;
  }
  CBaseDlg::done(result);
}

void CSerialLogDlg::Reopen() {
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  CAccessPoint* key = FirstEntry();
  if (FindOpenDialog(key, typeid(CSerialLogDlg)) != this) RegisterOpenDialog({key}, this);
}

void CSerialLogDlg::OnUnitsRemoved() {
  if (m_bLogging) {
    LogAllText("The units are being removed - every session ends now");
    CloseSessions();
  }
  m_KnownUnits.clear();
  if (m_pList != nullptr) m_pList->setRowCount(0);
  CBaseDlg::OnUnitsRemoved();
}

void CSerialLogDlg::CloseForUnitsRemoved() {
  OnUnitsRemoved();
  if (!IsWindowGone()) OnOK();
}

std::string CSerialLogDlg::NowText(const char* format) const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  platform::LocalTimeOf(now, local);
  char text[64];
  std::strftime(text, sizeof(text), format, &local);
  return text;
}

// ---- opening --------------------------------------------------------------------------------------

bool CSerialLogDlg::OnInitDialog() {
  BuildControls();

  // No folder in the options (a fresh profile): the option's own default, so the opening never asks
  // about a folder it cannot name.
  if (m_OutputDir.empty()) m_OutputDir = DefaultOutputDir();
  g_Open = this;
  m_pOutputDir->setText(QString::fromStdString(m_OutputDir));
  m_pStart->setEnabled(true);
  m_pChoice->setEnabled(true);
  m_pSelectFolder->setEnabled(true);
  m_pStop->setEnabled(false);
  m_bLogging = false;

  const std::string timeText = NowText("%m.%d.%Y-%H.%M.%S");
  m_SessionLogName = "/session_" + timeText + ".rtf";
  while (!m_pSessionText) {
    std::error_code ec;
    if (!m_OutputDir.empty()) std::filesystem::create_directories(m_OutputDir, ec);
    auto file = std::make_unique<CSerialLogFile>();
    const std::string path = m_OutputDir + "/session_" + timeText + ".txt";
    if (!m_OutputDir.empty() && file->Open(path, true, false, true)) {
      // Its trouble is told in the view it mirrors, where the technician looks.
      std::shared_ptr<CSerialLogRelay> relay = m_pRelay;
      m_pSessionText = std::make_unique<CSessionTextFile>(
          std::move(file), CSerialFileThread::Instance(), path, [relay](const std::string& text) {
            relay->Post([text](CSerialLogDlg& dlg) { dlg.LogAllText(text); });
          });
      break;
    }
    if (m_OutputDir.empty()) m_OutputDir = DefaultOutputDir();  // a picked folder is never empty
    AppMessageBox(Format("Unable to write to the current output directory (%s), please choose another directory "
                         "before continuing",
                         m_OutputDir.c_str()),
                  "Error", EBoxIcon::kError);
    const std::string before = m_OutputDir;
    OnSelectFolder();
    // Cancelling the folder choice ends the loop: the dialog works without its session text file.
    if (m_OutputDir == before) break;
  }

  AppendLog(Format("Starting Logging Session - %s\n", NowText("%m/%d/%Y-%H:%M:%S").c_str()) + std::string(77, '-') +
                "\n",
            kBlue);
  std::string version;
  if (CApp* app = CApp::Instance()) version = app->GetVersionText();
  AppendLog(Format("QV Zurazuz Version ( %s )\n", version.c_str()), kBlack);
  AppendLog(" Select Units to Log and press start!!", kBlack);

  m_ChoiceTexts = {"Custom", "All"};
  m_pChoice->addItem("Custom");
  m_pChoice->addItem("All");
  for (CAccessPoint* unit : m_Units) {
    if (unit == nullptr) continue;
    m_KnownUnits.emplace_back(unit);
    if (!unit->IsMaster() && !CHost::IsRadio(unit)) continue;
    AddUnitRow(unit, true);
    const std::string ssid = SsidOf(unit);
    if (std::find(m_ChoiceTexts.begin(), m_ChoiceTexts.end(), ssid) == m_ChoiceTexts.end()) {
      m_ChoiceTexts.push_back(ssid);
      m_pChoice->addItem(QString::fromStdString(ssid));
    }
  }
  SortList(3, true);
  {
    const QSignalBlocker quiet(m_pChoice);  // the opening's own choice is not a user's
    m_pChoice->setCurrentRow(0);
  }
  m_pAutoLabel->setText("Auto Inclusion : OFF");

  InitComm();
  StartDlgTimer(kTimerAutoInclude, kAutoIncludeMs);
  // The opening's lines reach the file now, not at the first timer.
  if (m_pSessionText) m_pSessionText->Flush();
  return true;
}

// ---- the log view ---------------------------------------------------------------------------------

void CSerialLogDlg::AppendLog(const std::string& text, uint32_t colour) {
  if (m_pLog != nullptr) {
    RichEditAppendLine(m_pLog, text, colour);
    if (m_pLog->document()->blockCount() > kMaxLogLinesShown) m_pLog->ensureCursorVisible();
  }
  if (m_pSessionText) m_pSessionText->Append(text);
}

std::string CSerialLogDlg::GetLogText() const { return m_pLog != nullptr ? m_pLog->toPlainText().toStdString() : ""; }

void CSerialLogDlg::LogUnitText(CAP_Log* session, const std::string& text) {
  std::string address = "Unknown";
  if (session != nullptr) {
    const std::string ip = session->GetUnitInfo().ip;
    if (!ip.empty() && ip != "0.0.0.0") address = ip;
  }
  const std::string line = NowText("%m/%d/%Y-%H:%M:%S") + "- " + address + ": " + text;
  if (OnUiThread()) {
    AppendLog(line, kBlack);
  } else {
    // Workers never touch a window: the text goes to the user-interface thread.
    PostText(line);
  }
}

void CSerialLogDlg::LogAllText(const std::string& text) {
  const std::string line = NowText("%m/%d/%Y-%H:%M:%S") + "- All: " + text;
  if (OnUiThread()) {
    AppendLog(line, kBlack);
  } else {
    PostText(line);
  }
}

void CSerialLogDlg::PostText(std::string line) {
  if (m_QueuedTexts.fetch_add(1) >= kMaxQueuedTexts) {
    m_QueuedTexts.fetch_sub(1);
    m_DroppedTexts.fetch_add(1);
    return;
  }
  m_UiQueue.Post([this, line = std::move(line)] {
    m_QueuedTexts.fetch_sub(1);
    LogDroppedTexts();
    AppendLog(line, kBlack);
  });
}

void CSerialLogDlg::LogDroppedTexts() {
  if (const uint64_t dropped = m_DroppedTexts.exchange(0)) {
    LogAllText(Format("%llu log texts dropped: the window did not keep up", static_cast<unsigned long long>(dropped)));
  }
}

void CSerialLogDlg::ReportError(int errorId) { ReportError(errorId, std::string()); }

void CSerialLogDlg::ReportError(int errorId, const std::string& path) {
  m_UiQueue.Post([this, errorId, path] { ShowError(errorId, path); });
}

void CSerialLogDlg::ShowError(int errorId, const std::string& path) {
  std::string text = LoadResString(errorId);
  if (!path.empty()) text += (text.empty() ? "" : "\n") + path;
  AppendLog(Format("Error %d: ", errorId) + text, kRed);
  if (m_bErrorShown) return;
  m_bErrorShown = true;
  // The last thing done here: the dialog may be gone when the box closes.
  ReportAppError({errorId, text.empty() ? nullptr : text.c_str(), 0, this});
}

// ---- timers ---------------------------------------------------------------------------------------

void CSerialLogDlg::OnTimerEvent(int timerId) {
  switch (timerId) {
    case kTimerClock: {
      // On the monotonic clock: setting the PC's clock does not change how long logging has run.
      const int64_t elapsed =
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_StartClock).count();
      m_pElapsed->setText(QString::fromStdString(Format("%02d:%02d:%02d", static_cast<int>(elapsed / 3600),
                                                        static_cast<int>(elapsed / 60 % 60),
                                                        static_cast<int>(elapsed % 60))));
      break;
    }
    case kTimerResync:
      LogAllText("Resync all units");
      Resync(nullptr);
      break;
    case kTimerWatchdog:
      Watchdog();
      break;
    case kTimerPacedConnect:
      PacedConnect();
      break;
    case kTimerStop:
      if (CloseSessions()) KillDlgTimer(kTimerStop);
      break;
    case kTimerAutoInclude:
      AutoInclude();
      break;
    default:
      CBaseDlg::OnTimerEvent(timerId);
      break;
  }
  LogDroppedTexts();
  if (m_pSessionText) m_pSessionText->Flush();
}

// ---- closing --------------------------------------------------------------------------------------

bool CSerialLogDlg::SaveSessionLog(const std::string& path) {
  LogAllText("End Test Log and Close\n");
  if (!RichEditSaveRtf(m_pLog, path, false)) {
    const std::string text = "Unable to save Session log - " + path;
    AppendLog(text, kBlack);
    // The window goes right after this: the text is told where it stays in sight, the main window's
    // box (standard error when there is none), and the program log.
    LOG_PRINTF(LogFlags(kLogWarn, kAreaApp), "%s.\n", text.c_str());
    if (IUiHost* host = UiHost()) {
      host->QueueMessage(text);
    } else {
      std::fprintf(stderr, "%s\n", text.c_str());
      std::fflush(stderr);
    }
    return false;
  }
  return true;
}

void CSerialLogDlg::OnOK() {
  if (m_bLogging) {
    hide();
    return;
  }
  StopComm();
  CleanupComm();
  SaveSessionLog(m_OutputDir + m_SessionLogName);
  if (m_pSessionText) m_pSessionText->Close();
  m_pSessionText.reset();
  CBaseDlg::OnOK();
}

void CSerialLogDlg::OnCancel() {
  if (m_bLogging) {
    AppMessageBox("Logging is currently active - The Dialog will just be hidden and can be reopened by selecting the "
                  "'Serial Log' menu options",
                  "Warning", EBoxIcon::kWarning);
    hide();
    return;
  }
  StopComm();
  CleanupComm();
  SaveSessionLog(m_OutputDir + m_SessionLogName);
  CBaseDlg::OnCancel();
}
