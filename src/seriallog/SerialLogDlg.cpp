// The serial logging dialog: unit list, paced connects, watchdog, resync, reconnect and stop.
#include "seriallog/SerialLogDlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

#include "Common/System/SystemInfo.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/RichEdit.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/UnitText.h"
#include "platform/EpollWorkers.h"
#include "seriallog/TcpTelnetLink.h"
#include "ui/AppMessageBox.h"
#include "ui/ErrorReport.h"
#include "ui/ResCont.h"
#include "views/DlgInfo.h"

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kRed = 0x0000FF;   // 0x00BBGGRR
constexpr uint32_t kBlue = 0xFF0000;
constexpr int kMaxLogLinesShown = 16;
constexpr int kMinSize = 700;  // the dialog is never smaller than this, either way

CSerialLogDlg* g_Open = nullptr;
std::atomic<bool> g_LoggingActive{false};
std::atomic<int> g_ConnectPort{0};
std::atomic<int> g_PacedConnectMs{0};
// The process's worker pool, made by the first dialog and kept for the life of the process.
std::unique_ptr<platform::CEpollWorkers> g_Workers;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return buffer;
}

bool OnUiThread() { return QThread::currentThread() == qApp->thread(); }

std::string SsidOf(const CAccessPoint* unit) { return unit->m_ssid; }
// The document's entry 0 (this computer), under which the single tools are registered.
CAccessPoint* FirstEntry() {
  CLumoraDoc* doc = GetDocument();
  return doc != nullptr ? doc->GetAccessPoint(0) : nullptr;
}
std::string MacOf(const CAccessPoint* unit) {
  const CHostIntf* intf = unit->GetFirstInterface();
  return intf != nullptr ? FormatMac(intf->GetMac().Bytes()) : std::string();
}


}  // namespace

struct CSerialLogDlg::Session {
  uint64_t id = 0;
  uint64_t generation = 0;  // which socket of the session a notification is for
  CUnitRef unit;
  std::unique_ptr<CAP_Log> log;
  std::unique_ptr<CTcpTelnetLink> link;  // destroyed first: the pool serves the socket no more
  ~Session() {
    link.reset();
    if (log) log->SetLink(nullptr);
  }
};

// Building a dialog changes nothing global: the dispatcher may build one and throw it away (the
// open one is asked for again). The dialog becomes the open one when its window is made.
CSerialLogDlg::CSerialLogDlg(const std::vector<CAccessPoint*>& units, QWidget* parent) : CBaseDlg(units, parent) {
  m_pDlgInfo = DlgInfoTable[kOpSerialLogging];
  if (CApp* app = CApp::Instance()) m_OutputDir = app->Options().m_SerialLogDir;
}

CSerialLogDlg::~CSerialLogDlg() {
  // Sockets leave the pool before anything they serve goes.
  EndAllSessions();
  if (g_Open == this) g_Open = nullptr;
  if (m_bLogging) g_LoggingActive = false;
}

void CSerialLogDlg::EndAllSessions() {
  std::vector<std::unique_ptr<Session>> gone;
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
void CSerialLogDlg::SetConnectPort(int port) { g_ConnectPort = port; }
void CSerialLogDlg::SetPacedConnectMs(int ms) { g_PacedConnectMs = ms; }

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
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof(text), format, &local);
  return text;
}

// ---- opening --------------------------------------------------------------------------------------

bool CSerialLogDlg::OnInitDialog() {
  setWindowTitle(kTitle);
  setMinimumSize(kMinSize, kMinSize);
  auto* top = new QVBoxLayout(this);
  auto* dirRow = new QHBoxLayout;
  m_pOutputDir = new QLineEdit(this);
  m_pOutputDir->setReadOnly(true);
  SetCtrlId(m_pOutputDir, kIdOutputDir);
  m_pSelectFolder = new QPushButton("Output Folder...", this);
  SetCtrlId(m_pSelectFolder, kIdSelectFolder);
  dirRow->addWidget(new QLabel("Output Directory:", this));
  dirRow->addWidget(m_pOutputDir, 1);
  dirRow->addWidget(m_pSelectFolder);
  top->addLayout(dirRow);

  auto* autoRow = new QHBoxLayout;
  m_pChoice = new QListWidget(this);
  m_pChoice->setMaximumHeight(70);
  SetCtrlId(m_pChoice, kIdChoiceList);
  m_pAutoInclusion = new QCheckBox("Auto Inclusion", this);
  m_pAutoInclusion->setEnabled(false);  // follows the choice
  SetCtrlId(m_pAutoInclusion, kIdAutoInclusion);
  m_pAutoLabel = new QLabel("Auto Inclusion : OFF", this);
  SetCtrlId(m_pAutoLabel, kIdAutoLabel);
  m_pStartTime = new QLineEdit(this);
  m_pStartTime->setReadOnly(true);
  SetCtrlId(m_pStartTime, kIdStartTime);
  m_pElapsed = new QLineEdit(this);
  m_pElapsed->setReadOnly(true);
  SetCtrlId(m_pElapsed, kIdElapsed);
  autoRow->addWidget(m_pChoice, 1);
  auto* autoCol = new QVBoxLayout;
  autoCol->addWidget(m_pAutoInclusion);
  autoCol->addWidget(m_pAutoLabel);
  autoRow->addLayout(autoCol);
  auto* timeCol = new QVBoxLayout;
  timeCol->addWidget(m_pStartTime);
  timeCol->addWidget(m_pElapsed);
  autoRow->addLayout(timeCol, 1);
  top->addLayout(autoRow);

  m_pHeaderCheck = new QCheckBox("All", this);
  top->addWidget(m_pHeaderCheck);
  m_pList = new QTableWidget(0, 5, this);
  SetCtrlId(m_pList, kIdUnitList);
  m_pList->setHorizontalHeaderLabels({"Name", "MAC", "IP", "SSID", "Status"});
  const int widths[] = {160, 130, 80, 200, 320};
  for (int c = 0; c < 5; ++c) m_pList->setColumnWidth(c, widths[c]);
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pList->verticalHeader()->hide();
  top->addWidget(m_pList, 1);

  m_pLog = new QTextEdit(this);
  m_pLog->setReadOnly(true);
  // A run of days writes hundreds of thousands of lines; the view keeps the newest.
  m_pLog->document()->setMaximumBlockCount(kMaxLogViewLines);
  QFont font("Arial");
  font.setPixelSize(14);
  font.setWeight(QFont::Black);
  m_pLog->setFont(font);
  SetCtrlId(m_pLog, kIdLogView);
  top->addWidget(m_pLog, 1);

  auto* buttons = new QHBoxLayout;
  m_pStart = new QPushButton("Start", this);
  SetCtrlId(m_pStart, kIdStart);
  m_pStop = new QPushButton("Stop", this);
  SetCtrlId(m_pStop, kIdStop);
  m_pOk = new QPushButton("Close", this);
  SetCtrlId(m_pOk, 1);
  buttons->addWidget(m_pStart);
  buttons->addWidget(m_pStop);
  buttons->addStretch(1);
  buttons->addWidget(m_pOk);
  top->addLayout(buttons);

  connect(m_pStart, &QPushButton::clicked, this, [this] { OnStart(); });
  connect(m_pStop, &QPushButton::clicked, this, [this] { OnStop(); });
  connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_pSelectFolder, &QPushButton::clicked, this, [this] { OnSelectFolder(); });
  connect(m_pChoice, &QListWidget::currentRowChanged, this, [this](int row) { OnAutoSsidChange(row); });
  connect(m_pList, &QTableWidget::cellChanged, this, [this](int row, int column) { OnItemChanged(row, column); });
  connect(m_pList, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (column == 0 || row < 0) return;
    // Selecting a row toggles its check box, under the same rules as a click on the box.
    QTableWidgetItem* item = m_pList->item(row, 0);
    if (item != nullptr) item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });
  connect(m_pHeaderCheck, &QCheckBox::clicked, this, [this](bool checked) { OnHeaderCheck(checked); });
  connect(m_pList->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    SortList(column, column == m_SortColumn ? !m_SortAscending : true);
  });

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
    if (!m_OutputDir.empty() && file->Open(m_OutputDir + "/session_" + timeText + ".txt", true, false, true)) {
      m_pSessionText = std::move(file);
      break;
    }
    if (m_OutputDir.empty()) m_OutputDir = DefaultOutputDir();  // a picked folder is never empty
    AppMessageBox(Format("Unable to write to the current output directory (%s), please choose another directory "
                         "before continuing",
                         m_OutputDir.c_str()),
                  "Error");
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
  return true;
}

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

// ---- the log view ---------------------------------------------------------------------------------

void CSerialLogDlg::AppendLog(const std::string& text, uint32_t colour) {
  if (m_pLog != nullptr) {
    RichEditAppendLine(m_pLog, text, colour);
    if (m_pLog->document()->blockCount() > kMaxLogLinesShown) m_pLog->ensureCursorVisible();
  }
  if (m_pSessionText) m_pSessionText->WriteString((text + "\n").c_str());
}

std::string CSerialLogDlg::GetLogText() const { return m_pLog != nullptr ? m_pLog->toPlainText().toStdString() : ""; }

void CSerialLogDlg::LogUnitText(CAP_Log* session, const std::string& text) {
  std::string address = "Unknown";
  if (session != nullptr && !session->GetUnitInfo().ip.empty() && session->GetUnitInfo().ip != "0.0.0.0") {
    address = session->GetUnitInfo().ip;
  }
  const std::string line = NowText("%m/%d/%Y-%H:%M:%S") + "- " + address + ": " + text;
  if (OnUiThread()) {
    AppendLog(line, kBlack);
  } else {
    // Workers never touch a window: the text goes to the user-interface thread.
    m_UiQueue.Post([this, line] { AppendLog(line, kBlack); });
  }
}

void CSerialLogDlg::LogAllText(const std::string& text) {
  const std::string line = NowText("%m/%d/%Y-%H:%M:%S") + "- All: " + text;
  if (OnUiThread()) {
    AppendLog(line, kBlack);
  } else {
    m_UiQueue.Post([this, line] { AppendLog(line, kBlack); });
  }
}

void CSerialLogDlg::ReportError(int errorId) { ReportError(errorId, std::string()); }

void CSerialLogDlg::ReportError(int errorId, const std::string& path) {
  if (!OnUiThread()) {
    m_UiQueue.Post([this, errorId, path] { ReportError(errorId, path); });
    return;
  }
  std::string text = LoadResString(errorId);
  if (!path.empty()) text += (text.empty() ? "" : "\n") + path;
  if (m_bErrorShown) {
    AppendLog(Format("Error %d: ", errorId) + text, kRed);
    return;
  }
  m_bErrorShown = true;
  AppendLog(Format("Error %d: ", errorId) + text, kRed);
  ReportAppError({errorId, text.empty() ? nullptr : text.c_str(), 0, this});
}

// ---- the unit list --------------------------------------------------------------------------------

int CSerialLogDlg::RowOf(const CUnitRef& unit) const {
  if (m_pList == nullptr || !unit.IsSet()) return -1;
  for (int row = 0; row < m_pList->rowCount(); ++row) {
    QTableWidgetItem* item = m_pList->item(row, 0);
    if (item != nullptr && item->data(Qt::UserRole).toUInt() == unit.Handle()) return row;
  }
  return -1;
}

CAccessPoint* CSerialLogDlg::UnitOfRow(int row) const {
  QTableWidgetItem* item = m_pList != nullptr ? m_pList->item(row, 0) : nullptr;
  return item != nullptr ? CUnitRef::FromHandle(item->data(Qt::UserRole).toUInt()).Get() : nullptr;
}

std::string CSerialLogDlg::GetUnitStatusText(CAccessPoint* unit) const {
  CAP_Log* session = unit != nullptr ? unit->GetLogSession() : nullptr;
  return session != nullptr ? session->GetStateName() : SerialLogStateName(kLogNotLogging);
}

bool CSerialLogDlg::AddUnitRow(CAccessPoint* unit, bool checked) {
  if (unit == nullptr || (!unit->IsMaster() && !CHost::IsRadio(unit))) return false;
  m_bOwnCheckChange = true;
  const int row = m_pList->rowCount();
  m_pList->insertRow(row);
  auto* name = new QTableWidgetItem(QString::fromStdString(unit->GetName()));
  name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
  name->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  name->setData(Qt::UserRole, QVariant::fromValue(CUnitRef(unit).Handle()));
  m_pList->setItem(row, 0, name);
  m_pList->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(MacOf(unit))));
  m_pList->setItem(row, 2, new QTableWidgetItem(QString::fromStdString(unit->GetIp().ToString())));
  m_pList->setItem(row, 3, new QTableWidgetItem(QString::fromStdString(SsidOf(unit))));
  m_pList->setItem(row, 4, new QTableWidgetItem(QString::fromStdString(GetUnitStatusText(unit))));
  m_bOwnCheckChange = false;
  return true;
}

void CSerialLogDlg::UpdateUnitRow(const CUnitRef& ref) {
  const int row = RowOf(ref);
  if (row < 0) return;
  CAccessPoint* unit = ref.Get();
  if (unit == nullptr) return;  // gone: its row keeps what it last showed
  CLumoraDoc* doc = GetDocument();
  if (doc != nullptr && !doc->ContainsAccessPoint(unit)) return;
  m_bOwnCheckChange = true;
  if (unit->GetInterfaceCount() > 0) {
    m_pList->item(row, 1)->setText(QString::fromStdString(MacOf(unit)));
    m_pList->item(row, 2)->setText(QString::fromStdString(unit->GetIp().ToString()));
  }
  m_pList->item(row, 3)->setText(QString::fromStdString(SsidOf(unit)));
  m_pList->item(row, 4)->setText(QString::fromStdString(GetUnitStatusText(unit)));
  m_bOwnCheckChange = false;
}

void CSerialLogDlg::SetRowCheck(int row, bool checked) {
  QTableWidgetItem* item = m_pList->item(row, 0);
  if (item == nullptr) return;
  m_bOwnCheckChange = true;
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  m_bOwnCheckChange = false;
}

void CSerialLogDlg::OnItemChanged(int row, int column) {
  if (column != 0 || m_bOwnCheckChange) return;
  QTableWidgetItem* item = m_pList->item(row, 0);
  if (item == nullptr) return;
  const bool checked = item->checkState() == Qt::Checked;
  if (m_bLogging || m_bAutoInclusion) {
    SetRowCheck(row, !checked);  // refused
    return;
  }
  bool all = true;
  for (int r = 0; r < m_pList->rowCount(); ++r) {
    if (m_pList->item(r, 0)->checkState() != Qt::Checked) all = false;
  }
  m_pHeaderCheck->setChecked(all);
}

void CSerialLogDlg::OnHeaderCheck(bool checked) {
  for (int row = 0; row < m_pList->rowCount(); ++row) SetRowCheck(row, checked);
}

void CSerialLogDlg::SortList(int column, bool ascending) {
  m_SortColumn = column;
  m_SortAscending = ascending;
  m_bOwnCheckChange = true;
  m_pList->sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  m_pList->horizontalHeader()->setSortIndicatorShown(true);
  m_pList->horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  m_bOwnCheckChange = false;
}

void CSerialLogDlg::OnAutoSsidChange(int row) {
  if (row < 0 || static_cast<size_t>(row) >= m_ChoiceTexts.size()) return;
  m_AutoChoice = row;
  const std::string& text = m_ChoiceTexts[static_cast<size_t>(row)];
  LogAllText("Auto SSID selected - " + text);
  m_bAutoInclusion = row != 0;
  m_pAutoInclusion->setChecked(m_bAutoInclusion);
  m_pAutoLabel->setText(m_bAutoInclusion ? "Auto Inclusion : ON" : "Auto Inclusion : OFF");
  if (m_bAutoInclusion) {
    for (int r = 0; r < m_pList->rowCount(); ++r) {
      SetRowCheck(r, row == 1 || m_pList->item(r, 3)->text().toStdString() == text);
    }
  }
  m_pHeaderCheck->setVisible(!m_bAutoInclusion);
}

void CSerialLogDlg::SetOutputDir(const std::string& dir) {
  m_OutputDir = dir;
  if (m_pOutputDir != nullptr) m_pOutputDir->setText(QString::fromStdString(dir));
}

void CSerialLogDlg::OnSelectFolder() {
  const std::string chosen = BrowseForFolder(this, "Select Folder", m_OutputDir.c_str());
  CApp* app = CApp::Instance();
  if (!chosen.empty()) {
    SetOutputDir(chosen);
    if (app != nullptr) app->Options().m_SerialLogDir = chosen;
  }
  if (app != nullptr) app->Options().SaveToRegistry();
}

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
  if (m_pSessionText) m_pSessionText->Flush();
}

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

// ---- closing --------------------------------------------------------------------------------------

bool CSerialLogDlg::SaveSessionLog(const std::string& path) {
  LogAllText("End Test Log and Close\n");
  if (!RichEditSaveRtf(m_pLog, path, false)) {
    AppendLog("Unable to save Session log - " + path, kBlack);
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
                  "Warning");
    hide();
    return;
  }
  StopComm();
  CleanupComm();
  SaveSessionLog(m_OutputDir + m_SessionLogName);
  CBaseDlg::OnCancel();
}
