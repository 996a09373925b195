// The device-management dialog: its controls, plan commands, modes, log and the messages that carry
// update requests and transfer results to it.
#include "commissioning/ConfigMgmt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Common/System/SystemInfo.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "commissioning/TempIpSettle.h"
#include "model/AccessPoint.h"
#include "model/CountryChannelTable.h"
#include "model/LumoraDoc.h"
#include "operations/TransferEngine.h"
#include "operations/TransferPool.h"
#include "operations/TransferTask.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/OperationKinds.h"
#include "views/DlgInfo.h"

namespace {

namespace fs = std::filesystem;

CConfigMgmt* g_Instance = nullptr;

constexpr const char* kDefaultLogFolder = "/tmp";  // where the log goes when its folder is gone
constexpr int kLogTrimChars = 1000;                  // removed from the front of a full log window
constexpr int kLogLimitChars = CConfigMgmt::kLogLimitChars;
// Scheduled mode keeps a date and time and nothing more: the technician must not expect an update
// to start when it comes.
constexpr const char* kScheduledTip =
    "Keeps a date and time for monitoring; a scheduled time starts no update by itself.";
constexpr int kNoTxPower = -1;
constexpr int kModeScheduled = 3;  // monitoring mode that keeps a date and time
// Indicator states of the main frame.
constexpr int kIndicatorOff = 0;
constexpr int kIndicatorDiffers = 1;
constexpr int kIndicatorInLine = 2;
constexpr int kIndicatorPlanErrors = 3;
// Control bytes of the LED notifications.
constexpr uint8_t kLedUncommissioned = 0x38;
constexpr uint8_t kLedNoRecord = 0xB8;
constexpr uint8_t kLedNormal = 0x08;

const char* const kHeaders[CConfigMgmt::kColumnCount] = {
    "Name", "Channel", "Tx Pwr Limit", "IP",        "SSID",      "MAC",             "Mode",  "Firmware",
    "Config", "UserDflt", "Notes",    "DHCP", "Operation", "Commission SSID", "Device"};
// Widths in units of a 36th of the list's width, doubled (7u/2 is 7).
constexpr int kWidthHalves[CConfigMgmt::kColumnCount] = {8, 4, 4, 7, 8, 10, 4, 10, 7, 7, 28, 4, 6, 8, 4};
constexpr int kDisplayOrder[CConfigMgmt::kColumnCount] = {0, 3, 12, 11, 5, 6, 14, 4, 1, 2, 7, 8, 9, 13, 10};

template <typename... Args>
std::string Printf(const char* format, Args... args) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

int64_t JoinHalves(int low, int high) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                              static_cast<uint32_t>(low));
}

// A list item that sorts by the list's own comparison of its cell texts.
class CMgmtItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
    return CDeviceMgmt::CompareItems(other.text(column).toStdString(), text(column).toStdString(), column);
  }
};

}  // namespace

CConfigMgmt* MgmtInstance() { return g_Instance; }

CConfigMgmt::CConfigMgmt(const std::vector<CAccessPoint*>& units, CLumoraDoc* doc, CAppOptions* options,
                         QWidget* parent)
    : CBaseDlg(units, parent),
      m_pDoc(doc != nullptr ? doc : CApp::Instance()->Document()),
      m_pOptions(options != nullptr ? options : &CApp::Instance()->Options()),
      m_Mgmt(*m_pDoc, *this) {
  m_pDlgInfo = DlgInfoTable[kOpDeviceManagement];
  setWindowTitle(kTitle);
  const CAppOptions& o = *m_pOptions;
  DeviceMgmtOptions& m = m_Mgmt.Options();
  m.password = o.m_MgmtPassword;
  m.commPassword = o.m_MgmtCommPassword;
  m.txPower = o.m_MgmtTxPower;
  m.txPowerEnabled = 0;
  m.operatingMode = o.m_MgmtOperatingMode;
  m.commOperatingMode = o.m_MgmtCommOperatingMode;
  m.maxFtp = o.m_MgmtMaxFtp;
  m.ledNotifications = o.m_MgmtLedNotifications;
  m_PlanPath = o.m_MgmtCsvConfig;
  m_OutDir = o.m_MgmtOutDir;
  m_ThreadsMax = o.m_MgmtThreadsMax;
  m_ThreadsMin = o.m_MgmtThreadsMin;
  m_ScheduledTime = JoinHalves(o.m_MgmtSchedTimeLow, o.m_MgmtSchedTimeHigh);
  BuildControls();
}

CConfigMgmt::~CConfigMgmt() {
  if (g_Instance == this) g_Instance = nullptr;
  // A unit record may be gone by now: the window's end touches no unit from here.
  m_InDestructor = true;
  WindowGone();
}

bool CConfigMgmt::RequestData() {
  CBaseDlg::RequestData();
  // Nothing is asked of the units: the dialog reads the document.
  std::fill(m_Pending.begin(), m_Pending.end(), 0);
  return true;
}

void CConfigMgmt::BuildControls() {
  m_pList = new QTreeWidget(this);
  m_pList->setColumnCount(kColumnCount);
  QStringList headers;
  for (const char* h : kHeaders) headers << h;
  m_pList->setHeaderLabels(headers);
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pList->setSortingEnabled(false);
  QHeaderView* header = m_pList->header();
  header->setSectionsClickable(true);
  for (int visual = 0; visual < kColumnCount; ++visual) {
    header->moveSection(header->visualIndex(kDisplayOrder[visual]), visual);
  }
  m_pLog = new QPlainTextEdit(this);
  m_pLog->setReadOnly(true);
  m_pPassword = new QLineEdit(this);
  m_pPassword->setEchoMode(QLineEdit::Password);
  m_pCommPassword = new QLineEdit(this);
  m_pCommPassword->setEchoMode(QLineEdit::Password);
  m_pPlanPath = new QLineEdit(this);
  m_pOutDir = new QLineEdit(this);
  m_pOutDir->setReadOnly(true);
  m_pPlanName = new QLabel(this);
  m_pCounters = new QLabel(this);
  m_pPlanError = new QPushButton("Error: CSV File row validation, please Reload!", this);
  m_pPlanError->setStyleSheet("color: red");
  m_pPlanError->setEnabled(false);
  m_pPlanError->hide();
  m_pBrowse = new QPushButton("...", this);
  m_pLoad = new QPushButton("Load CSV", this);
  m_pClear = new QPushButton("Clear CSV", this);
  m_pSaveUnits = new QPushButton("Save Devices to CSV", this);
  m_pUpdate = new QPushButton("Update", this);
  m_pCancel = new QPushButton("Cancel Updates", this);
  m_pCancel->hide();
  m_pSetSchedule = new QPushButton("Set", this);
  m_pOutDirButton = new QPushButton("Log Folder...", this);
  m_pCloseHide = new QPushButton("Close", this);
  m_pReadBack = new QPushButton("Apply", this);
  m_pMonManual = new QRadioButton("Manual", this);
  m_pMonAuto = new QRadioButton("Next Restart", this);
  m_pMonScheduled = new QRadioButton("Scheduled", this);
  m_pMonScheduled->setToolTip(kScheduledTip);
  m_pCommManual = new QRadioButton("Manual", this);
  m_pCommAuto = new QRadioButton("Immediate", this);
  m_pMonGroup = new QButtonGroup(this);
  m_pMonGroup->addButton(m_pMonManual);
  m_pMonGroup->addButton(m_pMonAuto);
  m_pMonGroup->addButton(m_pMonScheduled);
  m_pCommGroup = new QButtonGroup(this);
  m_pCommGroup->addButton(m_pCommManual);
  m_pCommGroup->addButton(m_pCommAuto);
  const char* viewNames[4] = {"Differences", "Unmatched", "Commissioning", "CSV File"};
  const int viewIds[4] = {1269, 1270, 1274, 1272};
  auto* viewGroup = new QButtonGroup(this);
  for (int i = 0; i < 4; ++i) {
    m_pViews[i] = new QRadioButton(viewNames[i], this);
    viewGroup->addButton(m_pViews[i]);
    SetCtrlId(m_pViews[i], viewIds[i]);
    connect(m_pViews[i], &QRadioButton::clicked, this, [this, i] { SetView(i); });
  }
  m_pDate = new QDateEdit(this);
  m_pDate->setCalendarPopup(true);
  m_pDate->setDisplayFormat("dd-MM-yyyy");
  m_pTime = new QTimeEdit(this);
  m_pTime->setDisplayFormat("HH:mm:ss");
  // A typed date or time is read once it is complete (focus leaves the field), not at every digit.
  m_pDate->setKeyboardTracking(false);
  m_pTime->setKeyboardTracking(false);
  m_pTxPower = new QComboBox(this);
  m_pTxPower->addItem("None", kNoTxPower);
  m_pTxPower->addItem("No Limit", 0);
  for (int dbm = 1; dbm <= 30; ++dbm) m_pTxPower->addItem(QString::number(dbm), dbm);
  m_pLed = new QCheckBox("LED Notifications", this);
  m_pCheckAll = new QCheckBox("Check all", this);
  m_pDate->setToolTip(kScheduledTip);
  m_pTime->setToolTip(kScheduledTip);
  m_pSetSchedule->setToolTip(kScheduledTip);

  const std::pair<QWidget*, int> ids[] = {
      {m_pList, kIdList},           {m_pLog, kIdLog},          {m_pPassword, kIdPassword},
      {m_pCommPassword, kIdCommPassword}, {m_pPlanPath, kIdPlanPath}, {m_pBrowse, kIdBrowse},
      {m_pLoad, kIdLoad},           {m_pClear, kIdClear},      {m_pSaveUnits, kIdSaveUnits},
      {m_pUpdate, kIdUpdate},       {m_pCancel, kIdCancel},    {m_pMonManual, kIdMonManual},
      {m_pMonAuto, kIdMonAuto},     {m_pMonScheduled, kIdMonScheduled}, {m_pCommManual, kIdCommManual},
      {m_pCommAuto, kIdCommAuto},   {m_pDate, kIdDate},        {m_pTime, kIdTime},
      {m_pSetSchedule, kIdSetSchedule}, {m_pTxPower, kIdTxPower}, {m_pLed, kIdLed},
      {m_pOutDirButton, kIdOutDirButton}, {m_pOutDir, kIdOutDir}, {m_pPlanName, kIdPlanName},
      {m_pCounters, kIdCounters},   {m_pPlanError, kIdPlanError}, {m_pCloseHide, kIdCloseHide},
      {m_pReadBack, kIdReadBack},   {m_pCheckAll, kIdCheckAll}};
  for (const auto& [widget, id] : ids) SetCtrlId(widget, id);

  auto* grid = new QGridLayout(this);
  int row = 0;
  grid->addWidget(new QLabel("Admin Password:", this), row, 0);
  grid->addWidget(m_pPassword, row, 1);
  grid->addWidget(new QLabel("Commissioning Password:", this), row, 2);
  grid->addWidget(m_pCommPassword, row++, 3);
  grid->addWidget(new QLabel("CSV File:", this), row, 0);
  grid->addWidget(m_pPlanPath, row, 1, 1, 2);
  auto* planButtons = new QHBoxLayout();
  for (QPushButton* b : {m_pBrowse, m_pLoad, m_pClear, m_pSaveUnits}) planButtons->addWidget(b);
  grid->addLayout(planButtons, row++, 3);
  grid->addWidget(m_pPlanName, row, 0, 1, 2);
  grid->addWidget(m_pPlanError, row++, 2, 1, 2);
  auto* modes = new QHBoxLayout();
  modes->addWidget(new QLabel("Monitoring:", this));
  for (QWidget* w : std::initializer_list<QWidget*>{m_pMonManual, m_pMonAuto, m_pMonScheduled, m_pDate, m_pTime,
                                                    m_pSetSchedule}) {
    modes->addWidget(w);
  }
  modes->addSpacing(20);
  modes->addWidget(new QLabel("Commissioning:", this));
  modes->addWidget(m_pCommManual);
  modes->addWidget(m_pCommAuto);
  grid->addLayout(modes, row++, 0, 1, 4);
  auto* views = new QHBoxLayout();
  views->addWidget(new QLabel("View:", this));
  for (QRadioButton* v : m_pViews) views->addWidget(v);
  views->addStretch();
  views->addWidget(new QLabel("Tx Power Limit:", this));
  views->addWidget(m_pTxPower);
  views->addWidget(m_pLed);
  grid->addLayout(views, row++, 0, 1, 4);
  grid->addWidget(m_pCheckAll, row++, 0, 1, 4);
  grid->addWidget(m_pList, row++, 0, 1, 4);
  grid->addWidget(m_pCounters, row++, 0, 1, 4);
  grid->addWidget(m_pLog, row++, 0, 1, 4);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(new QLabel("Log Folder:", this));
  bottom->addWidget(m_pOutDir);
  bottom->addWidget(m_pOutDirButton);
  bottom->addStretch();
  for (QPushButton* b : {m_pReadBack, m_pUpdate, m_pCancel, m_pCloseHide}) bottom->addWidget(b);
  grid->addLayout(bottom, row, 0, 1, 4);
  resize(1100, 700);

  connect(m_pLoad, &QPushButton::clicked, this, [this] { LoadPlan(); });
  connect(m_pClear, &QPushButton::clicked, this, [this] { ClearPlan(); });
  connect(m_pUpdate, &QPushButton::clicked, this, [this] { OnUpdateSelected(); });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancelUpdates(); });
  connect(m_pCloseHide, &QPushButton::clicked, this, [this] { OnCloseOrHide(); });
  connect(m_pReadBack, &QPushButton::clicked, this, [this] { ReadControls(); });
  connect(m_pMonManual, &QRadioButton::clicked, this, [this] { OnMonitorMode(1); });
  connect(m_pMonAuto, &QRadioButton::clicked, this, [this] { OnMonitorMode(2); });
  connect(m_pMonScheduled, &QRadioButton::clicked, this, [this] { OnMonitorMode(3); });
  connect(m_pCommManual, &QRadioButton::clicked, this, [this] { OnCommissionMode(1); });
  connect(m_pCommAuto, &QRadioButton::clicked, this, [this] { OnCommissionMode(2); });
  connect(m_pSetSchedule, &QPushButton::clicked, this, [this] { ReadScheduleControls(); });
  connect(m_pDate, &QDateEdit::dateChanged, this, [this] { ReadScheduleControls(); });
  connect(m_pTime, &QTimeEdit::timeChanged, this, [this] { ReadScheduleControls(); });
  connect(m_pLed, &QCheckBox::clicked, this, [this](bool on) { OnLedNotifications(on); });
  connect(m_pTxPower, QOverload<int>::of(&QComboBox::activated), this,
          [this](int index) { OnTxPowerChanged(m_pTxPower->itemData(index).toInt()); });
  connect(m_pBrowse, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, "Commissioning CSV File", QString(),
                                                      "CSV Files (*.csv);;AllFiles(*.*) (*)");
    if (!path.isEmpty()) SetPlanPath(path.toStdString());
  });
  connect(m_pSaveUnits, &QPushButton::clicked, this, [this] {
    QString path = QFileDialog::getSaveFileName(this, "Save current Devices' CSV File", QString(),
                                                "CSV Files (*.csv);;AllFiles(*.*) (*)");
    if (path.isEmpty()) return;
    if (!path.contains('.')) path += ".csv";
    SaveUnitsAsPlan(path.toStdString());
  });
  connect(m_pOutDirButton, &QPushButton::clicked, this, [this] { SelectOutDir(); });
  connect(m_pCheckAll, &QCheckBox::clicked, this, [this](bool checked) { CheckAll(checked); });
  connect(m_pList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
    if (column == 0) ShowCheckAllState();
  });
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
    SortList(column, column == m_SortColumn ? !m_SortAscending : true);
  });
  connect(m_pList, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem* item, int column) {
    if (column != 0 && item != nullptr) {
      item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
  });
}

// ---- initialisation and options -----------------------------------------------------------------

void CConfigMgmt::CheckLogFolder() {
  std::error_code ec;
  if (fs::is_directory(m_OutDir, ec)) return;
  if (!m_OutDir.empty() && fs::create_directories(m_OutDir, ec)) return;
  AppMessageBox("Device Mgmt directory not found! (" + m_OutDir + ")\nResetting to Default (" + kDefaultLogFolder +
                    ")",
                "Warning");
  m_OutDir = kDefaultLogFolder;
  fs::create_directories(m_OutDir, ec);
}

bool CConfigMgmt::OnInitDialog() {
  if (!CBaseDlg::OnInitDialog()) return false;
  // From here the document's announcements find this dialog (a second one made only to find the
  // open one never gets here).
  g_Instance = this;
  CheckLogFolder();
  m_PoolOpen = InitTransferPool(m_ThreadsMax, m_ThreadsMin) != 0;
  DeviceMgmtOptions& m = m_Mgmt.Options();
  std::string message;
  if (m_pDoc->LoadStoredMgmtCsv(std::string(), message) != 0) {
    WriteLog(message, true);
    if (m.operatingMode != 0 || m.commOperatingMode != 0) {
      m.operatingMode = 0;
      m.commOperatingMode = 0;
      AppMessageBox(
          "Device Management Dialog : There was a problem loading the previous CSV file, Please Load file again!",
          kTitle);
    }
  } else {
    const int failedRow = m_pDoc->ValidateMgmtRecords();
    const PlanLoadStop stop = m_pDoc->GetMgmtPlan().GetLoadStop();
    if (stop.Stopped()) {
      // A plan read only in part is a plan with errors: the rows after the stop are missing.
      m_PlanErrors = true;
      WriteLog(stop.Describe(), true);
      AppMessageBox("Device Management Dialog : The previous CSV file was not read to its end, Please Check and "
                    "Reload!\n" + stop.Describe(),
                    kTitle);
    } else if (failedRow != 0) {
      m_PlanErrors = true;
      WriteLog(Printf("CSV file row validation error (row %d)", failedRow), true);
      AppMessageBox(
          "Device Management Dialog : There was a problem validating rows in the previous CSV file, Please Check and "
          "Reload!",
          kTitle);
    } else {
      if (m.operatingMode == 0) m.operatingMode = 1;
      if (m.commOperatingMode == 0) m.commOperatingMode = 1;
    }
  }
  m_View = CDeviceMgmt::kViewDifferences;
  ShowViewRadio();
  SetColumnWidths();
  StartDlgTimer(kRefreshTimerId, kRefreshMs);
  m_Mgmt.RefreshRows(DocumentUnits(), false);
  m_Mgmt.RescanMonitorRows();
  RefreshList(false, true);
  WriteLog("Device Mgmt dialog opened!", true);
  const std::string version = CApp::Instance() != nullptr ? CApp::Instance()->GetVersionText() : std::string();
  WriteLog("ZI_Zuderiz_Version(" + version + ")", true);
  // At start-up no unit may be known yet: the periodic pass tries again without a message box.
  ShowCountryChannels(!m_Mgmt.Rows().empty());
  const size_t records = m_pDoc->GetMgmtPlan().Records().size();
  if (!m_PlanPath.empty() && records > 0) {
    WriteLog(Printf("Previous stored CSV file loaded. (%d) records loaded.", static_cast<int>(records)), true);
    WriteLog("File was from (" + m_PlanPath + ") with a last modified time - " +
                 FormatFileTimeLocal(JoinHalves(m_pOptions->m_MgmtCsvTimeLow, m_pOptions->m_MgmtCsvTimeHigh)),
             true);
  }
  // A scheduled time that has passed leaves scheduled mode: monitoring is manual again.
  if (m.operatingMode == kModeScheduled && CDeviceMgmt::FromFileTime(m_ScheduledTime) < Now()) m.operatingMode = 1;
  ShowSchedule();
  UpdateModeControls();
  m_pPlanName->setText(Q(fs::path(m_PlanPath).filename().string()));
  WriteControls();
  return true;
}

void CConfigMgmt::ReadControls() {
  DeviceMgmtOptions& m = m_Mgmt.Options();
  m.password = m_pPassword->text().toStdString();
  m.commPassword = m_pCommPassword->text().toStdString();
  const std::string path = m_pPlanPath->text().toStdString();
  if (!path.empty()) m_PlanPath = path;
}

void CConfigMgmt::WriteControls() {
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  if (m_pPassword->text().toStdString() != m.password) m_pPassword->setText(Q(m.password));
  if (m_pCommPassword->text().toStdString() != m.commPassword) m_pCommPassword->setText(Q(m.commPassword));
  m_pOutDir->setText(Q(m_OutDir));
  m_pLed->setChecked(m.ledNotifications != 0);
  const int index = m_pTxPower->findData(m.txPowerEnabled != 0 ? m.txPower : kNoTxPower);
  if (index >= 0) m_pTxPower->setCurrentIndex(index);
}

void CConfigMgmt::CopyToOptions() {
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  CAppOptions& o = *m_pOptions;
  o.m_MgmtPassword = m.password;
  o.m_MgmtCommPassword = m.commPassword;
  o.m_MgmtCsvConfig = m_PlanPath;
  o.m_MgmtTxPower = m.txPower;
  o.m_MgmtTxPowerEnabled = m.txPowerEnabled;
  o.m_MgmtOperatingMode = m.operatingMode;
  o.m_MgmtCommOperatingMode = m.commOperatingMode;
  o.m_MgmtOutDir = m_OutDir;
  o.m_MgmtLedNotifications = m.ledNotifications;
}

void CConfigMgmt::SaveOptions() {
  ReadControls();
  CopyToOptions();
  m_pOptions->SaveToRegistry();
}

std::string CConfigMgmt::PcName() const {
  const std::vector<CAccessPoint*>& units = GetUnits();
  CAccessPoint* first = m_pDoc->GetAccessPointCount() > 0 ? m_pDoc->GetAccessPoint(0) : nullptr;
  if (first == nullptr && !units.empty()) first = units.front();
  return first != nullptr ? first->GetName() : std::string();
}

std::vector<CAccessPoint*> CConfigMgmt::DocumentUnits() const {
  std::vector<CAccessPoint*> units;
  const size_t count = m_pDoc->GetAccessPointCount();
  for (size_t i = 0; i < count; ++i) {
    if (CAccessPoint* unit = m_pDoc->GetAccessPoint(i)) units.push_back(unit);
  }
  return units;
}

// ---- the log ------------------------------------------------------------------------------------

void CConfigMgmt::WriteLog(const std::string& text, bool timePrefix) {
  std::string line = text;
  const std::time_t now = Now();
  if (timePrefix) {
    std::tm local{};
    ::localtime_r(&now, &local);
    char prefix[40];
    std::strftime(prefix, sizeof prefix, "%D %T: ", &local);
    line = prefix + text;
  }
  if (m_pLog != nullptr) {
    const QString shown = Q(line + "\n");
    QTextDocument* document = m_pLog->document();
    const int excess = document->characterCount() + static_cast<int>(shown.size()) - (kLogLimitChars - 100);
    if (excess > 0) {
      // The oldest lines go, whole: at least the first 1000 characters, up to the end of a line.
      QTextCursor cursor(document);
      cursor.setPosition(0);
      const int cut = std::min(std::max(excess, kLogTrimChars), document->characterCount() - 1);
      cursor.setPosition(document->findBlock(cut).position(), QTextCursor::KeepAnchor);
      cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
    }
    m_pLog->moveCursor(QTextCursor::End);
    m_pLog->insertPlainText(shown);
  }
  if (!m_LogFile.IsCurrent(now)) {
    std::string path;
    if (!m_LogFile.Open(m_OutDir, PcName(), now, path)) {
      // Told once per folder, after the call that wrote the line: a box must not open in the middle
      // of an update's step. The lines stay in the window until a file opens.
      if (!m_LogFailed) {
        m_LogFailed = true;
        QMetaObject::invokeMethod(this, [this, path] { OfferLogFolder(path); }, Qt::QueuedConnection);
      }
      return;
    }
    m_LogFailed = false;
  }
  m_LogFile.Write(line);
}

void CConfigMgmt::OfferLogFolder(const std::string& path) {
  AppMessageBox("Unable to open Log file at location " + path + "!", "Write Error");
  SelectOutDir();
}

void CConfigMgmt::SelectOutDir() {
  const std::string chosen = BrowseForFolder(this, "Select Folder", m_OutDir.c_str());
  if (chosen.empty()) return;
  m_pOptions->m_MgmtOutDir = chosen;
  m_pOptions->SaveToRegistry();
  if (chosen == m_OutDir) return;
  m_OutDir = chosen;
  m_pOutDir->setText(Q(chosen));
  // The log moves there at once; a folder that fails too is told again.
  m_LogFile.Close();
  m_LogFailed = false;
  std::string path;
  if (m_LogFile.Open(m_OutDir, PcName(), Now(), path)) return;
  m_LogFailed = true;
  QMetaObject::invokeMethod(this, [this, path] { OfferLogFolder(path); }, Qt::QueuedConnection);
}

// ---- the list ------------------------------------------------------------------------------------

void CConfigMgmt::SetColumnWidths() {
  const int unit = std::max(m_pList->viewport()->width(), 36 * 20) / 36;
  for (int c = 0; c < kColumnCount; ++c) {
    int width = kWidthHalves[c] * unit / 2;
    if ((c == 12 || c == 13) && m_View != CDeviceMgmt::kViewPlan) width = 0;
    m_pList->setColumnWidth(c, width);
    m_pList->setColumnHidden(c, width == 0);
  }
}

QTreeWidgetItem* CConfigMgmt::FindItem(const DeviceMgmtRow* row) const {
  const auto it = m_ItemOfRow.find(row);
  return it != m_ItemOfRow.end() ? it->second : nullptr;
}

void CConfigMgmt::RemoveRowItem(const DeviceMgmtRow* row) {
  const auto it = m_ItemOfRow.find(row);
  if (it == m_ItemOfRow.end()) return;
  delete it->second;
  m_ItemOfRow.erase(it);
}

void CConfigMgmt::ClearList() {
  m_ItemOfRow.clear();
  m_pList->clear();
  ShowCheckAllState();
}

void CConfigMgmt::CheckAll(bool checked) {
  {
    // One state for the box afterwards, not one per item.
    const QSignalBlocker quiet(m_pList);
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = m_pList->topLevelItem(i);
      if (item->flags() & Qt::ItemIsUserCheckable) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
  }
  m_pList->viewport()->update();
  ShowCheckAllState();
}

void CConfigMgmt::ShowCheckAllState() {
  int checkable = 0;
  int checked = 0;
  for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = m_pList->topLevelItem(i);
    if (!(item->flags() & Qt::ItemIsUserCheckable)) continue;
    ++checkable;
    if (item->checkState(0) == Qt::Checked) ++checked;
  }
  m_pCheckAll->setEnabled(checkable > 0);
  m_pCheckAll->setChecked(checkable > 0 && checked == checkable);
}

void CConfigMgmt::UpdateRowItem(QTreeWidgetItem* item, const DeviceMgmtRow& row) {
  const QSignalBlocker quiet(m_pList);
  for (int c = 0; c < kColumnCount; ++c) {
    const QString text = Q(m_Mgmt.CellText(row, c));
    if (item->text(c) != text) item->setText(c, text);
  }
}

void CConfigMgmt::InsertRowItem(DeviceMgmtRow& row) {
  // Filling a new item is no check-box change of the user's.
  const QSignalBlocker quiet(m_pList);
  auto* item = new CMgmtItem(m_pList);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Unchecked);
  item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&row)));
  UpdateRowItem(item, row);
  m_ItemOfRow[&row] = item;
}

void CConfigMgmt::SetCountersText(int accessPoints, int clients) {
  m_pCounters->setText(Q(Printf("Access Points : %d , Clients/Repeaters : %d ", accessPoints, clients)));
}

void CConfigMgmt::RefreshList(bool clearNotes, bool rebuild) {
  m_Mgmt.RefreshRows(DocumentUnits(), clearNotes);
  m_Mgmt.RescanCommissionRows();
  const bool changed = m_Mgmt.RescanMonitorRows();
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  if (!m_PlanErrors && m.operatingMode != 0) {
    const bool differ = m_Mgmt.MonitorRowsDiffer() || m_Mgmt.CommissionRowsDiffer();
    m_Indicator = differ ? kIndicatorDiffers : kIndicatorInLine;
    if (CMainFrame* frame = CMainFrame::Instance()) frame->SetDeviceMgmtIndicator(m_Indicator);
  }
  if (m_View == CDeviceMgmt::kViewPlan || (!changed && !rebuild)) return;
  int accessPoints = 0;
  int clients = 0;
  for (const auto& row : m_Mgmt.Rows()) {
    QTreeWidgetItem* item = FindItem(row.get());
    if (CDeviceMgmt::ShownInView(*row, m_View)) {
      if (item != nullptr) {
        UpdateRowItem(item, *row);
      } else {
        InsertRowItem(*row);
      }
      if (row->Role == EUnitRole::kRepeaterOrClient) {
        ++clients;
      } else if (row->Role == EUnitRole::kAccessPoint) {
        ++accessPoints;
      }
    } else if (item != nullptr) {
      RemoveRowItem(row.get());
    }
  }
  SetCountersText(accessPoints, clients);
  SortList(m_SortColumn, m_SortAscending);
  ShowCheckAllState();
}

void CConfigMgmt::ShowPlanRecords() {
  m_Mgmt.RescanCommissionRows();
  m_Mgmt.RescanMonitorRows();
  int accessPoints = 0;
  int others = 0;
  IMgmtPlan& plan = m_pDoc->GetMgmtPlan();
  for (const MgmtPlanRecordPtr& record : plan.Records()) {
    auto* item = new CMgmtItem(m_pList);
    for (int c = 0; c < kColumnCount; ++c) item->setText(c, Q(CDeviceMgmt::PlanCellText(*record, c)));
    if (record->mode == kMgmtModeAccessPoint) {
      ++accessPoints;
    } else {
      ++others;
    }
  }
  SetCountersText(accessPoints, others);
  ShowCheckAllState();
}

void CConfigMgmt::SortList(int column, bool ascending) {
  m_SortColumn = column;
  m_SortAscending = ascending;
  m_pList->sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  m_pList->header()->setSortIndicatorShown(true);
  m_pList->header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CConfigMgmt::EnableUpdateButton() {
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  const bool enable = (m_View == CDeviceMgmt::kViewDifferences && m.operatingMode == 1) ||
                      (m_View == CDeviceMgmt::kViewCommissioning && m.commOperatingMode == 1);
  m_pUpdate->setEnabled(enable && !m_Mgmt.IsUpdateRunning());
}

void CConfigMgmt::ShowViewRadio() {
  if (m_View >= 0 && m_View < 4 && !m_pViews[m_View]->isChecked()) m_pViews[m_View]->setChecked(true);
}

void CConfigMgmt::SetView(int view) {
  m_View = view;
  ShowViewRadio();
  ClearList();
  SetColumnWidths();
  if (view == CDeviceMgmt::kViewPlan) {
    ShowPlanRecords();
  } else {
    RefreshList(view == CDeviceMgmt::kViewCommissioning, true);
  }
  EnableUpdateButton();
}

void CConfigMgmt::hideEvent(QHideEvent* event) {
  CBaseDlg::hideEvent(event);
  if (event->spontaneous()) return;
  // Hidden, the dialog shows the plan records, which the periodic refresh leaves alone; the view
  // chosen (the plan records too) comes back when it is shown.
  m_SavedView = m_View;
  m_View = CDeviceMgmt::kViewPlan;
}

void CConfigMgmt::showEvent(QShowEvent* event) {
  CBaseDlg::showEvent(event);
  if (event->spontaneous() || !IsCreated()) return;
  if (m_View == CDeviceMgmt::kViewPlan) SetView(m_SavedView);
}

QPushButton* CConfigMgmt::GetButton(int id) const {
  for (QPushButton* b : {m_pBrowse, m_pLoad, m_pClear, m_pSaveUnits, m_pUpdate, m_pCancel, m_pSetSchedule,
                         m_pOutDirButton, m_pCloseHide, m_pReadBack, m_pPlanError}) {
    if (GetCtrlId(b) == id) return b;
  }
  return nullptr;
}

// ---- plan commands ---------------------------------------------------------------------------------

void CConfigMgmt::SetPlanPath(const std::string& path) {
  m_PlanPath = path;
  m_pPlanPath->setText(Q(path));
}

void CConfigMgmt::SendLedBytes(bool on) {
  for (const auto& row : m_Mgmt.Rows()) {
    CAccessPoint* unit = row->unit.Get();
    if (unit == nullptr) continue;
    if (on) {
      if (row->Uncommissioned != 0) {
        SendControlByte(*unit, kLedUncommissioned);
      } else if (row->NoMonitorRecord != 0) {
        SendControlByte(*unit, kLedNoRecord);
      }
    } else if (row->Uncommissioned != 0 || row->NoMonitorRecord != 0) {
      SendControlByte(*unit, kLedNormal);
    }
  }
}

void CConfigMgmt::LoadPlan() {
  ReadControls();
  m_PlanErrors = false;
  const std::string path = m_pPlanPath->text().toStdString().empty() ? m_PlanPath : m_pPlanPath->text().toStdString();
  if (path.empty()) {
    WriteLog("CSV file must be specified!", true);
    AppMessageBox("The CSV file must be specified! Please reload", kTitle);
    return;
  }
  int64_t fileTime = 0;
  GetFileWriteTime(path, fileTime);
  std::string message;
  bool failed = false;
  if (m_pDoc->LoadMgmtCsv(path, std::string(), message) != 0) {
    WriteLog(message, true);
    AppMessageBox(message + "\n please check and reload!", "Fail to load CSV file!");
    failed = true;
  }
  const int failedRow = m_pDoc->ValidateMgmtRecords();
  if (failedRow != 0) {
    m_PlanErrors = true;
    m_Indicator = kIndicatorPlanErrors;
    if (CMainFrame* frame = CMainFrame::Instance()) frame->SetDeviceMgmtIndicator(m_Indicator);
    // Records with errors stay in a plan that was read; a file that could not be read at all is
    // still a failure and never replaces the stored plan.
    WriteLog(Printf("CSV file row validation error (row %d)", failedRow), true);
    AppMessageBox("The CSV file specified has errors, please check and reload", kTitle);
  }
  const PlanLoadStop stop = m_pDoc->GetMgmtPlan().GetLoadStop();
  if (!failed && stop.Stopped()) {
    // The rows before the stop are taken into use, as a plan with faulty rows is; the user learns
    // where the file stopped and how much of it is missing.
    m_PlanErrors = true;
    m_Indicator = kIndicatorPlanErrors;
    if (CMainFrame* frame = CMainFrame::Instance()) frame->SetDeviceMgmtIndicator(m_Indicator);
    WriteLog(stop.Describe(), true);
    AppMessageBox("The CSV file specified was not read to its end, please check and reload\n" + stop.Describe(),
                  kTitle);
  }
  DeviceMgmtOptions& m = m_Mgmt.Options();
  if (!failed) {
    m_pDoc->StoreMgmtCsv(path);
    if (m.operatingMode == 0) m.operatingMode = 1;
    if (m.commOperatingMode == 0) m.commOperatingMode = 1;
    m_PlanPath = path;
    m_pOptions->m_MgmtCsvConfig = path;
    m_pOptions->m_MgmtCsvTimeLow = static_cast<int>(static_cast<uint32_t>(fileTime));
    m_pOptions->m_MgmtCsvTimeHigh = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(fileTime) >> 32));
    m_pOptions->SaveToRegistry();
    WriteLog("CSV file saved to Non Volitile!", true);
    m_pPlanName->setText(Q(fs::path(path).filename().string()));
    m_pPlanPath->clear();
    m.ledNotifications = m_pOptions->m_MgmtLedNotifications;
    WriteLog(message, true);
    WriteLog("File's Last Modified Time (" + FormatFileTimeLocal(fileTime) + ")", true);
  } else {
    m_PlanPath.clear();
    m_pPlanPath->clear();
    m_pPlanName->clear();
    m.operatingMode = 0;
    m.commOperatingMode = 0;
  }
  SetView(m_View);
  if (m.ledNotifications != 0) SendLedBytes(true);
  UpdateModeControls();
}

void CConfigMgmt::ClearPlan() {
  m_PlanPath.clear();
  m_pPlanPath->clear();
  m_pPlanName->clear();
  DeviceMgmtOptions& m = m_Mgmt.Options();
  m.operatingMode = 0;
  m.commOperatingMode = 0;
  if (m_pDoc->DeleteStoredMgmtCsv() == 0) {
    m_pOptions->m_MgmtCsvConfig.clear();
    m_pOptions->m_MgmtCsvTimeLow = 0;
    m_pOptions->m_MgmtCsvTimeHigh = 0;
    m_pOptions->SaveToRegistry();
    WriteLog("CSV file Cleared, Operating mode Disabled!", true);
  }
  m_pOptions->m_MgmtLedNotifications = m.ledNotifications;
  m.ledNotifications = 0;
  for (const auto& row : m_Mgmt.Rows()) {
    CAccessPoint* unit = row->unit.Get();
    if (unit != nullptr && (row->Uncommissioned != 0 || row->NoMonitorRecord != 0)) SendControlByte(*unit, kLedNormal);
  }
  m_PlanErrors = false;
  SetView(m_View);
  UpdateModeControls();
}

void CConfigMgmt::SaveUnitsAsPlan(const std::string& path) {
  const int records = m_pDoc->SaveDevicesAsMgmtCsv(path);
  if (records > 0) {
    WriteLog("Current AP settings saved to CSV file - " + path, true);
    WriteLog(Printf("   Records Saved - %d", records), true);
  }
}

// ---- modes, indicator, schedule ---------------------------------------------------------------------

void CConfigMgmt::OnMonitorMode(int mode) {
  ReadControls();
  DeviceMgmtOptions& m = m_Mgmt.Options();
  if ((mode == 2 || mode == kModeScheduled) && m.password.empty()) {
    AppMessageBox(" The Admin Password must be filled in to enable this mode", kTitle);
    mode = 1;
  }
  m.operatingMode = mode;
  if (mode == 1) m_Mgmt.ResetFailures(kMgmtMatchMonitor);
  if (mode == kModeScheduled) {
    StoreSchedule(CDeviceMgmt::AdvanceSchedule(m_ScheduledTime, Now()));
    ShowSchedule();
  }
  UpdateModeControls();
}

void CConfigMgmt::OnCommissionMode(int mode) {
  ReadControls();
  DeviceMgmtOptions& m = m_Mgmt.Options();
  if (mode == 2 && m.commPassword.empty()) {
    AppMessageBox(" The Commissioning Password must be filled in to enable this mode", kTitle);
    mode = 1;
  }
  m.commOperatingMode = mode;
  if (mode == 1) m_Mgmt.ResetFailures(kMgmtMatchCommission);
  UpdateModeControls();
}

void CConfigMgmt::CheckOnly(QButtonGroup* group, QAbstractButton* checked) {
  // An exclusive group keeps one button checked: with the mode off, none may be.
  group->setExclusive(false);
  for (QAbstractButton* button : group->buttons()) button->setChecked(button == checked);
  group->setExclusive(true);
}

void CConfigMgmt::UpdateModeControls() {
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  const int mon = m.operatingMode;
  for (QRadioButton* r : {m_pMonManual, m_pMonAuto, m_pMonScheduled}) r->setEnabled(mon != 0);
  QRadioButton* const monRadios[] = {nullptr, m_pMonManual, m_pMonAuto, m_pMonScheduled};
  CheckOnly(m_pMonGroup, mon >= 0 && mon <= kModeScheduled ? monRadios[mon] : nullptr);
  m_pReadBack->setEnabled(mon == 1);
  m_pPassword->setEnabled(mon == 0 || mon == 1);
  for (QWidget* w : std::initializer_list<QWidget*>{m_pDate, m_pTime, m_pSetSchedule}) {
    w->setEnabled(mon == kModeScheduled);
  }
  const int comm = m.commOperatingMode;
  m_pCommManual->setEnabled(comm != 0);
  m_pCommAuto->setEnabled(comm != 0);
  CheckOnly(m_pCommGroup, comm == 1 ? m_pCommManual : comm == 2 ? m_pCommAuto : nullptr);
  m_pCommPassword->setEnabled(comm != 2);
  CommissioningFlags flags = m_pDoc->GetCommissioningFlags();
  flags.mgmtMonitorMode = mon == 2;
  flags.mgmtCommissioningMode = comm == 2;
  m_pDoc->SetCommissioningFlags(flags);
  m_pCancel->hide();
  m_Mgmt.SetUpdateRunning(false);
  EnableUpdateButton();
  m_pLed->setEnabled(mon != 0 || comm != 0);
  UpdateIndicator();
}

void CConfigMgmt::UpdateIndicator() {
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  const bool differ = m_Mgmt.MonitorRowsDiffer() || m_Mgmt.CommissionRowsDiffer();
  bool close = false;
  if (m_PlanErrors) {
    m_Indicator = kIndicatorPlanErrors;
    m_pPlanError->show();
  } else {
    m_pPlanError->hide();
    if (m.operatingMode == 2 || m.operatingMode == 3 || m.commOperatingMode == 2) {
      m_Indicator = differ ? kIndicatorDiffers : kIndicatorInLine;
    } else if (m.operatingMode != 1 && m.commOperatingMode != 1) {
      m_Indicator = kIndicatorOff;
      close = true;
    } else {
      m_Indicator = differ ? kIndicatorDiffers : kIndicatorOff;
    }
  }
  m_pCloseHide->setText(close ? "Close" : "Hide");
  if (CMainFrame* frame = CMainFrame::Instance()) frame->SetDeviceMgmtIndicator(m_Indicator);
}

void CConfigMgmt::ShowSchedule() {
  // A time never set (0, the year 1601) shows now rather than a date the pickers cannot show.
  const std::time_t at = m_ScheduledTime > 0 ? CDeviceMgmt::FromFileTime(m_ScheduledTime) : Now();
  const QDateTime when = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(at));
  // Showing the stored time is no choice of the user's.
  const QSignalBlocker quietDate(m_pDate);
  const QSignalBlocker quietTime(m_pTime);
  m_pDate->setDate(when.date());
  m_pTime->setTime(when.time());
}

void CConfigMgmt::StoreSchedule(int64_t fileTime) {
  m_ScheduledTime = fileTime;
  m_pOptions->m_MgmtSchedTimeLow = static_cast<int>(static_cast<uint32_t>(fileTime));
  m_pOptions->m_MgmtSchedTimeHigh = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(fileTime) >> 32));
}

void CConfigMgmt::ReadScheduleControls() {
  const QDateTime chosen(m_pDate->date(), m_pTime->time());
  const int64_t fileTime = CDeviceMgmt::ToFileTime(static_cast<std::time_t>(chosen.toSecsSinceEpoch()));
  bool past = false;
  StoreSchedule(CDeviceMgmt::CheckScheduleChoice(fileTime, Now(), past));
  const std::string text = CDeviceMgmt::FormatSchedule(fileTime);
  if (past) {
    // The corrected time is in the pickers before the message shows.
    ShowSchedule();
    AppMessageBox("Error, time set to the past!! - " + text, kTitle);
  } else {
    WriteLog("Changed Scheduled Date-Time : " + text, true);
  }
}

void CConfigMgmt::OnLedNotifications(bool on) {
  m_Mgmt.Options().ledNotifications = on ? 1 : 0;
  SendLedBytes(on);
}

void CConfigMgmt::OnTxPowerChanged(int value) {
  DeviceMgmtOptions& m = m_Mgmt.Options();
  m.txPower = value;
  m.txPowerEnabled = value != kNoTxPower ? 1 : 0;
  ClearList();
  if (m_View == CDeviceMgmt::kViewPlan) {
    ShowPlanRecords();
  } else {
    RefreshList(true, true);
  }
}

bool CConfigMgmt::ShowCountryChannels(bool report) {
  std::string text;
  const auto& rows = m_Mgmt.Rows();
  if (!rows.empty()) {
    text = CCountryChannelTable::BuiltIn().FormatCountryChannels(rows.front()->CountryCode);
    if (text.empty()) text = CCountryChannelTable::BuiltIn().FormatCountryChannels(rows.back()->CountryCode);
  }
  if (text.empty()) {
    if (report) {
      const char* line = "Was not able to retrieve the Channel List for the Country! Please check your units.";
      WriteLog(line, true);
      AppMessageBox(line, kTitle);
    }
    return false;
  }
  WriteLog("\n", false);
  WriteLog("\nChannels allowed per Country Code - ", false);
  WriteLog(text, false);
  WriteLog("\n", false);
  m_ChannelsShown = true;
  return true;
}

// ---- updates ------------------------------------------------------------------------------------------

void CConfigMgmt::SetUpdateControlsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_pUpdate, m_pReadBack, m_pCloseHide, m_pLoad, m_pClear,
                                                    m_pPassword, m_pMonManual, m_pMonAuto, m_pMonScheduled}) {
    w->setEnabled(enabled);
  }
}

void CConfigMgmt::OnUpdateSelected() {
  ReadControls();
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  if (m_View == CDeviceMgmt::kViewDifferences) {
    if (m.operatingMode != 1) return;
    if (m.password.empty()) {
      AppMessageBox(" The Admin Password must be filled in to complete request", kTitle);
      return;
    }
  } else if (m_View == CDeviceMgmt::kViewCommissioning) {
    if (m.commOperatingMode != 1) return;
    if (m.commPassword.empty()) {
      AppMessageBox(" The Commissioning Password must be filled in to complete request", kTitle);
      return;
    }
  } else {
    return;
  }
  std::vector<DeviceMgmtRow*> checked;
  for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = m_pList->topLevelItem(i);
    if (item->checkState(0) != Qt::Checked) continue;
    // Items are made for rows only while those rows exist (the list empties with them).
    auto* row = reinterpret_cast<DeviceMgmtRow*>(item->data(0, Qt::UserRole).value<quintptr>());
    if (row != nullptr && row->unit.Get() != nullptr) checked.push_back(row);
  }
  m_Mgmt.QueueRows(checked);
  if (checked.empty()) {
    AppMessageBox("Please select at least 1 Unit to update!", kTitle);
  } else if (AppAskYesNo("Confirm - Update settings on selected units?", "Warning")) {
    SetUpdateControlsEnabled(false);
    m_pCancel->show();
    m_Mgmt.SetUpdateRunning(true);
    m_Mgmt.StartManualUpdates();
  }
  CopyToOptions();
  WriteControls();
}

void CConfigMgmt::OnCancelUpdates() {
  ReadControls();
  if (!AppAskYesNo("Confirm - Cancel Pending Updates?", "Warning")) return;
  m_Mgmt.CancelPending();
  m_pCancel->hide();
}

void CConfigMgmt::UpdatesEnded(bool queueEmpty) {
  if (queueEmpty) {
    SetUpdateControlsEnabled(true);
    m_pClear->setEnabled(true);
    EnableUpdateButton();
  }
  m_pCancel->hide();
}

void CConfigMgmt::RowFinished(DeviceMgmtRow& row) { RemoveRowItem(&row); }

void CConfigMgmt::NoteQueued(const CAccessPoint& unit) {
  InFlight& entry = m_InFlight[&unit];
  entry.handle = unit.GetHandle();
  ++entry.count;
}

CAccessPoint* CConfigMgmt::TakeResultUnit(const CAccessPoint* unit) {
  // The pool names the unit by its record: one it was not given since the list was cleared, or a
  // record made anew at the same address, is not the unit of the result.
  const auto it = m_InFlight.find(unit);
  if (it == m_InFlight.end()) return nullptr;
  CAccessPoint* live = CUnitRef::FromHandle(it->second.handle).Get();
  if (--it->second.count <= 0) m_InFlight.erase(it);
  return live == unit ? live : nullptr;
}

bool CConfigMgmt::QueueFirmware(CAccessPoint& unit, const std::string& path, const std::string& password) {
  std::string refusal;
  const UnitClaimPtr claim = ClaimUnitTransfer(unit, kTitle, refusal);
  if (!claim) {
    WriteLog(refusal, true);
    return false;
  }
  if (QueueFirmwareUpdate(&unit, path, password, QPointer<QObject>(this), claim) == 0) return false;
  NoteQueued(unit);
  return true;
}

bool CConfigMgmt::QueueConfig(const ConfigTransferRequest& request, std::string& error) {
  ConfigTransferRequest owned = request;
  owned.m_Owner = this;
  if (owned.m_Unit != nullptr && !(owned.m_Claim = ClaimUnitTransfer(*owned.m_Unit, kTitle, error))) return false;
  if (owned.m_Unit == nullptr || QueueConfigTransfer(owned, 1) == 0) {
    error = "the transfer pool is not running";
    return false;
  }
  NoteQueued(*owned.m_Unit);
  return true;
}

bool CConfigMgmt::QueueOverrides(const ConfigTransferRequest& request, std::string& error) {
  ConfigTransferRequest owned = request;
  owned.m_Owner = this;
  if (owned.m_Unit != nullptr && !(owned.m_Claim = ClaimUnitTransfer(*owned.m_Unit, kTitle, error))) return false;
  if (owned.m_Unit == nullptr || QueueOverrideTransfer(owned) == 0) {
    error = "the transfer pool is not running";
    return false;
  }
  NoteQueued(*owned.m_Unit);
  return true;
}

int CConfigMgmt::AllocTempIp(CAccessPoint& unit) {
  // The engine and its host number are taken now (what cannot start fails now); the request goes out
  // once the unit has settled after its restart, on a timer, while this window and the unit live.
  int host = 0;
  std::shared_ptr<IIpAssigner> assigner = m_pDoc->PrepareTempIp(unit, host);
  if (!assigner) return 0;
  // A unit gone meanwhile is not asked for; the engine that names it goes unused.
  AssignTempIpAfterSettle(
      [this](uint32_t ms, std::function<void()> run) { QTimer::singleShot(static_cast<int>(ms), this, std::move(run)); },
      [assigner, ref = CUnitRef(&unit)] { return ref.Get() != nullptr ? assigner.get() : nullptr; }, host);
  return 1;
}

int CConfigMgmt::UnitIndex(const CAccessPoint& unit) { return m_pDoc->IndexOfAccessPoint(&unit); }

CAccessPoint* CConfigMgmt::UnitAt(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_pDoc->GetAccessPointCount()) return nullptr;
  return m_pDoc->GetAccessPoint(static_cast<size_t>(index));
}

void CConfigMgmt::SendControlByte(CAccessPoint& unit, uint8_t control) { unit.SendControlByte(control); }

// ---- messages, timers, closing ------------------------------------------------------------------------

bool CConfigMgmt::event(QEvent* e) {
  switch (static_cast<int>(e->type())) {
    case kMgmtUpdateRequestEvent: {
      CAccessPoint* unit = static_cast<CMgmtUpdateRequestEvent*>(e)->Unit();
      if (unit != nullptr && m_Mgmt.FindRow(unit) != nullptr) m_Mgmt.RequestUnitUpdate(*unit);
      return true;
    }
    case kTransferDoneEvent:
    case kTransferFailedEvent: {
      auto* result = static_cast<CTransferResultEvent*>(e);
      CAccessPoint* unit = TakeResultUnit(result->Unit());
      if (unit == nullptr) return true;  // its unit left the list meanwhile
      if (e->type() == kTransferDoneEvent) {
        m_Mgmt.OnTransferDone(unit, result->Kind());
      } else {
        m_Mgmt.OnTransferFailed(unit, result->Kind());
      }
      return true;
    }
    case kTransferStatusEvent:
      WriteLog(static_cast<CTransferStatusEvent*>(e)->Text(), false);
      return true;
    default:
      return CBaseDlg::event(e);
  }
}

void CConfigMgmt::OnTimerEvent(int timerId) {
  if (m_Mgmt.OnWaitTimer(timerId)) return;
  if (timerId != kRefreshTimerId) {
    CBaseDlg::OnTimerEvent(timerId);
    return;
  }
  ReadControls();
  RefreshList(false, false);
  if (!m_ChannelsShown) ShowCountryChannels(false);
  const CommissioningFlags flags = m_pDoc->GetCommissioningFlags();
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  if (flags.mgmtMonitorMode) {
    UpdateIndicator();
    if (m.operatingMode == 2) m_Mgmt.CopyMonitorFlags();
  }
  if (flags.mgmtCommissioningMode) {
    UpdateIndicator();
    if (m.commOperatingMode == 2) m_Mgmt.CopyCommissionFlags();
  }
  WriteControls();
}

void CConfigMgmt::OnCloseOrHide() {
  SaveOptions();
  const DeviceMgmtOptions& m = m_Mgmt.Options();
  if (m.operatingMode != 0 || m.commOperatingMode != 0) {
    hide();
    return;
  }
  // Closing never waits for a transfer: with some queued or running, the technician chooses to
  // cancel them (the window then closes) or to keep the window open until they end.
  if (PendingTransfers(this) != 0) {
    if (!AppAskYesNo("Transfers to units are still queued or running. Cancel them and close Device Management?",
                     "Warning")) {
      return;
    }
    CancelTransfers(this);
  }
  KillDlgTimer(kRefreshTimerId);
  DestroyWindow();
}

void CConfigMgmt::CloseForShutdown() {
  SaveOptions();
  if (PendingTransfers(this) != 0) CancelTransfers(this);
  KillDlgTimer(kRefreshTimerId);
  DestroyWindow();
}

void CConfigMgmt::OnUnitsRemoved() {
  m_Mgmt.UnitsRemoved();
  m_InFlight.clear();
  ClearList();
  SetCountersText(0, 0);
  CBaseDlg::OnUnitsRemoved();
  // The window goes now, without the questions of its close: the main window opens a fresh one.
  SaveOptions();
  DestroyWindow();
}

void CConfigMgmt::OnDestroy() {
  CommissioningFlags flags = m_pDoc->GetCommissioningFlags();
  flags.mgmtMonitorMode = false;
  flags.mgmtCommissioningMode = false;
  m_pDoc->SetCommissioningFlags(flags);
  // The document no longer finds the dialog once its window is gone.
  if (g_Instance == this) g_Instance = nullptr;
  // Updates still running end here, their units' flags cleared; from the destructor no unit is
  // touched (the records may be gone).
  if (!m_InDestructor) m_Mgmt.EndAllUpdates();
  if (m_PoolOpen) CloseTransferPool();
  m_PoolOpen = false;
  m_LogFile.Close();
  CBaseDlg::OnDestroy();
}
