// The foreign-AP detection dialog: construction, the engine's host, controls, timers and passes,
// closing. The tree is in ForeignAPDlgTree.cpp, the whitelist and log files in ForeignAPDlgFiles.cpp.
#include "foreignap/ForeignAPDlg.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "Common/System/SystemInfo.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/OperationDispatcher.h"
#include "foreignap/APTreeCtrl.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/UnitSender.h"
#include "platform/ShellFolders.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/ErrorReport.h"
#include "ui/UiHost.h"
#include "views/DlgInfo.h"

namespace {

// Each timer tick takes kCountdownStep seconds off the count, so the period must be a whole number
// of seconds. 2000 ms gives a step of 2, but 1500 ms would be cut to 1 and the count would run
// slower than the clock.
constexpr int kCountdownStepMs = 2000;
constexpr int kCountdownStep = kCountdownStepMs / 1000;
constexpr int kPassDelayMs = 1000;  // the units' scan replies arrive well within a second
constexpr int kExtraWidth = 70;      // the dialog is this much wider than its tree's columns
constexpr int kFirstHeight = 520;
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 480;
constexpr int kTreeLeft = 10;
constexpr int kTreeTop = 10;
constexpr const char* kWhitelistFolder = "Vardent";
constexpr const char* kWhitelistFile = "WhiteList.xml";
constexpr const char* kDefaultLogFolder = "/tmp";

// The parent owns the button. Its position is left to resizeEvent, and callers that need more room
// than 80 x 25 resize it afterwards. The text is read as Latin-1.
QPushButton* MakeButton(QWidget* parent, int id, const char* text) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  CBaseDlg::SetCtrlId(button, id);
  button->resize(80, 25);
  return button;
}

}  // namespace

// Building the dialog starts no detection. It copies the options, fills in the services and
// creates the controls, while the log, the whitelist and the tree's roots wait for OnInitDialog. A
// caller can therefore replace entries through Services() in between.
CForeignAPDlg::CForeignAPDlg(const std::vector<CAccessPoint*>& units, CAppOptions* options)
    : CBaseDlg(units), m_pAppOptions(options) {
  m_pDlgInfo = DlgInfoTable[kOpForeignAp];
  if (m_pAppOptions == nullptr) {
    if (CApp* app = CApp::Instance()) m_pAppOptions = &app->Options();
  }
  // From here on the engine holds the working copy that the settings dialog edits. With no options
  // object at all, the engine's defaults stay in force.
  if (m_pAppOptions != nullptr) {
    m_Engine.Options().m_Options = m_pAppOptions->m_ForeignApDlgOptions;
    m_Engine.Options().m_ScanPeriod = m_pAppOptions->m_ForeignApScanPeriod;
    m_LogFolder = m_pAppOptions->m_ForeignApLogDir;
  }
  if (m_LogFolder.empty()) m_LogFolder = kDefaultLogFolder;
  // Told once, when the log stops taking lines: the box waits in the main window's queue, so a pass
  // is never held by it. The number is the logs' own, so no other box of the file errors hides it.
  m_Log.SetFailureNotice([](const std::string& text, int error) {
    ReportAppError(ErrorReport{kErrorLogFileFailing, text.c_str(), error, nullptr});
  });

  // The folder is made here without changing the working directory.
  const std::string folder = platform::UserAppDataFolder() + "/" + kWhitelistFolder;
  // The error_code overloads report a failure without throwing, so construction goes on even when
  // the folder cannot be made.
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) std::filesystem::create_directories(folder, ec);
  m_WhitelistPath = folder + "/" + kWhitelistFile;

  m_Services.m_Now = [] { return static_cast<int64_t>(std::time(nullptr)); };
  m_Services.m_Units = [] { return AllDocumentUnits(); };
  // A unit without an interface yields a default-constructed address.
  m_Services.m_UnitMac = [](const CAccessPoint& unit) {
    const CHostIntf* first = unit.GetFirstInterface();
    return first != nullptr ? first->GetMac() : CMacAddr();
  };
  // The network manager is looked up at each request, so the dialog keeps no pointer to it.
  // Without one the request counts as not sent and gives false.
  m_Services.m_RequestScanList = [](CAccessPoint& unit) {
    const IUiHost* host = UiHost();
    CNetwork* network = host != nullptr ? host->NetworkManager() : nullptr;
    return network != nullptr && CUnitSender(*network).SendCommand(unit, kScanListRequest);
  };
  m_Services.m_SetIndicator = [](int state) {
    if (CMainFrame* frame = CMainFrame::Instance()) frame->SetForeignApIndicator(state);
  };
  m_Services.m_ChooseFolder = [this](const std::string& initial) {
    return BrowseForFolder(this, "Select Folder", initial.c_str());
  };
  m_Engine.SetAppInfoWriter([](ITreeOut& out) {
    if (const IUiHost* host = UiHost(); host != nullptr && host->HasAppInfo()) host->WriteAppInfo(out);
  });

  setWindowTitle("Foreign AP Detection");
  CreateControls();
}

// Members are destroyed before the base class deletes its child widgets, so a tree left to Qt
// would outlive m_Engine and the entries its rows name.
CForeignAPDlg::~CForeignAPDlg() {
  // The rows point at the engine's entries: they go first.
  delete m_pTree;
  m_pTree = nullptr;
  m_Log.Close();
}

// ---- host of the engine -----------------------------------------------------------------------------

int64_t CForeignAPDlg::Now() const { return m_Services.m_Now(); }
std::vector<CAccessPoint*> CForeignAPDlg::DocumentUnits() { return m_Services.m_Units(); }
CMacAddr CForeignAPDlg::UnitMac(const CAccessPoint& unit) { return m_Services.m_UnitMac(unit); }
bool CForeignAPDlg::RequestScanList(CAccessPoint& unit) { return m_Services.m_RequestScanList(unit); }

// This service may be left empty. The four called above are not tested, and calling an empty
// std::function throws, so a replacement must keep them set.
void CForeignAPDlg::SetIndicator(int state) {
  if (m_Services.m_SetIndicator) m_Services.m_SetIndicator(state);
}

// ---- window ----------------------------------------------------------------------------------------

void CForeignAPDlg::CreateControls() {
  m_pTree = new CAPTreeCtrl(this);
  SetCtrlId(m_pTree, kIdcTree);
  m_pTree->move(kTreeLeft, kTreeTop);
  // Sorting is done by the dialog, because the rows hang under its roots and are ordered by their
  // entries.
  m_pTree->SetSortHandler([this](int column, bool ascending) { OnSortRequest(column, ascending); });
  CCustomTreeChildCtrl* tree = m_pTree->GetTreeCtrl();
  tree->setRootIsDecorated(true);
  tree->SetFullRowSelect(true);
  // With this policy Qt emits customContextMenuRequested, with a position in the tree's
  // coordinates, and shows no menu of its own.
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree, &QWidget::customContextMenuRequested, this, &CForeignAPDlg::ShowContextMenu);

  m_pStart = MakeButton(this, kIdcStart, "Start");
  m_pStop = MakeButton(this, kIdcStop, "Stop");
  m_pScanNow = MakeButton(this, kIdcScanNow, "Scan now");
  m_pSettings = MakeButton(this, kIdcSettings, "Settings...");
  m_pColours = MakeButton(this, kIdcColours, "Colours...");
  m_pLogFolderButton = MakeButton(this, kIdcLogFolder, "Log folder...");
  m_pLogFolderButton->resize(120, 25);
  m_pOpenLog = MakeButton(this, kIdcOpenLog, "Open log");
  m_pOpenLog->resize(100, 25);
  m_pOk = MakeButton(this, 1, "Close");
  m_pCountdownLabel = new QLabel("Next scan:", this);
  SetCtrlId(m_pCountdownLabel, kIdcCountdownLabel);
  m_pCountdownLabel->resize(60, 20);
  m_pCountdown = new QLabel(this);
  SetCtrlId(m_pCountdown, kIdcCountdown);
  m_pCountdown->resize(100, 20);
  m_pLogFileText = new QLabel(this);
  SetCtrlId(m_pLogFileText, kIdcLogFile);
  m_pLogFileText->resize(600, 20);

  connect(m_pStart, &QPushButton::clicked, this, &CForeignAPDlg::OnStart);
  connect(m_pStop, &QPushButton::clicked, this, &CForeignAPDlg::OnStop);
  connect(m_pScanNow, &QPushButton::clicked, this, &CForeignAPDlg::OnScanNow);
  connect(m_pSettings, &QPushButton::clicked, this, &CForeignAPDlg::OnSettings);
  connect(m_pColours, &QPushButton::clicked, this, &CForeignAPDlg::OnColours);
  connect(m_pLogFolderButton, &QPushButton::clicked, this, &CForeignAPDlg::OnChooseLogFolder);
  connect(m_pOpenLog, &QPushButton::clicked, this, &CForeignAPDlg::OnOpenLog);
  connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
  // This comes last because a new minimum can resize the dialog, and resizeEvent moves all the
  // controls made above.
  setMinimumSize(kMinWidth, kMinHeight);
}

// The order matters. The log is open before its first lines are written, the whitelist is loaded
// before rows are made from it, and InitTree makes the roots without which RebuildTree returns at
// once.
bool CForeignAPDlg::OnInitDialog() {
  m_FirstRect = geometry();
  OpenLogFile();
  WriteLogLine(kDetectionLogHeader);
  const IUiHost* host = UiHost();
  WriteLogLine("ZI_Zuderiz_Version(" + (host != nullptr && host->HasAppInfo() ? host->VersionText() : std::string()) +
               ")");
  // A negative result does not stop the dialog from opening; the technician is told and the setup
  // goes on.
  if (m_Engine.LoadWhitelist(m_WhitelistPath) < 0) {
    AppMessageBox("The whitelist file " + m_WhitelistPath +
                      " cannot be read. It is kept as it is and will not be written over.",
                  "Error");
  }
  // The column widths add up to 1075, so the dialog opens 1145 pixels wide. The height is raised
  // to 520 if it was less.
  const int width = InitTree();
  resize(width + kExtraWidth, std::max(height(), kFirstHeight));
  SetActive(false);
  m_Engine.SelectScanningUnits();
  // Bit 0x4 opens Active together with its parent, White List APs.
  RebuildTree(0x4);
  return true;
}

// The tree takes the space above an 80-pixel strip that holds two rows of controls. At 1145 x 520
// the tree is 1117 x 430 and ends at y 440; the upper buttons start at 450 and the lower ones at
// 484.
void CForeignAPDlg::resizeEvent(QResizeEvent* event) {
  CBaseDlg::resizeEvent(event);
  const int cx = event->size().width();
  const int cy = event->size().height();
  // The tree stands for all the controls here: once it exists, the others are moved without a test
  // of their own.
  if (m_pTree == nullptr) return;
  m_pTree->setGeometry(kTreeLeft, kTreeTop, std::max(0, cx - kTreeLeft - 18), std::max(0, cy - kTreeTop - 80));
  struct SPlace {
    QWidget* control;
    int x, y;
  } places[] = {
      {m_pLogFolderButton, 15, cy - 36}, {m_pOpenLog, 145, cy - 36}, {m_pLogFileText, 256, cy - 29},
      {m_pStart, 15, cy - 70},           {m_pStop, 100, cy - 70},    {m_pScanNow, 185, cy - 70},
      {m_pCountdownLabel, 280, cy - 65}, {m_pCountdown, 345, cy - 65}, {m_pColours, cx - 130, cy - 70},
      {m_pSettings, cx - 250, cy - 70},  {m_pOk, cx - 95, cy - 36},
  };
  for (const SPlace& p : places) p.control->move(p.x, p.y);
}

void CForeignAPDlg::changeEvent(QEvent* event) {
  CBaseDlg::changeEvent(event);
  // Coming back to the window replaces whatever state a pop-up decision left on the indicator with
  // plain on or off.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) SetIndicator(m_bActive ? 1 : 0);
}

void CForeignAPDlg::RefreshControls() {
  m_pCountdown->setText(QString::fromStdString(m_CountdownText));
  m_pLogFileText->setText(QString::fromStdString("LogFile : " + m_Log.GetPath()));
}

// Sets the flag and the controls but touches no timer and no indicator; OnStart and OnStop add
// those. The text shows a full period, "120 secs" with the default.
void CForeignAPDlg::SetActive(bool on) {
  m_bActive = on;
  m_pStart->setEnabled(!on);
  m_pStop->setEnabled(on);
  m_pScanNow->setEnabled(on);
  m_pOk->setText(on ? "Hide" : "Close");
  m_CountdownText = on ? std::to_string(m_Engine.Options().m_ScanPeriod) + " secs" : "Disabled";
  RefreshControls();
}

// ---- detection --------------------------------------------------------------------------------------

void CForeignAPDlg::StartScan() {
  // Units are selected anew for each cycle, so one added to or removed from the document since the
  // last cycle is taken into account.
  m_Engine.SelectScanningUnits();
  m_Engine.RequestScans();
  // The replies are waited for by timer, not by blocking: OnTimerEvent runs the pass when it
  // fires.
  StartDlgTimer(kTimerPass, kPassDelayMs);
}

// The first cycle starts at once, and the countdown then measures the time to the second.
void CForeignAPDlg::OnStart() {
  SetActive(true);
  StartScan();
  m_Countdown = m_Engine.Options().m_ScanPeriod;
  StartDlgTimer(kTimerCountdown, kCountdownStepMs);
  SetIndicator(1);
}

void CForeignAPDlg::OnStop() {
  SetActive(false);
  // Only the countdown ends: a cycle whose requests went out, or a scan asked for a moment ago,
  // still ends with its pass, so the access points its units heard are logged and shown.
  KillDlgTimer(kTimerCountdown);
  SetIndicator(0);
}

void CForeignAPDlg::EndPendingCycle() {
  // Both timers must go. A scan still waiting on kTimerScanNow would call StartScan, which starts
  // the pass timer again.
  KillDlgTimer(kTimerPass);
  KillDlgTimer(kTimerScanNow);
}

void CForeignAPDlg::OnScanNow() {
  if (!m_bActive) return;
  // The next regular cycle moves to a full period after this one, so the two do not follow closely
  // on each other.
  m_Countdown = m_Engine.Options().m_ScanPeriod;
  // The button stays off until RunPass enables it again, which keeps repeated clicks from piling
  // up requests.
  m_pScanNow->setEnabled(false);
  StartDlgTimer(kTimerScanNow, 1);
}

void CForeignAPDlg::OnTimerEvent(int timerId) {
  switch (timerId) {
    case kTimerCountdown:
      // A period of 120 takes 60 ticks. An odd one overshoots: 31 goes down to 1 and then to -1,
      // so the cycle lasts 32 seconds, which is why the test is for zero or less. The restart
      // comes before the text is made, so the label shows the full period and not 0.
      m_Countdown -= kCountdownStep;
      if (m_Countdown <= 0) {
        StartScan();
        m_Countdown = m_Engine.Options().m_ScanPeriod;
      }
      m_CountdownText = std::to_string(m_Countdown) + " secs";
      break;
    case kTimerPass:
      // The timer repeats and the pass may open a message box, so it is stopped first; otherwise
      // it could fire again while the box waits.
      KillDlgTimer(kTimerPass);
      RunPass();
      break;
    case kTimerScanNow:
      KillDlgTimer(kTimerScanNow);
      StartScan();
      break;
    default:
      CBaseDlg::OnTimerEvent(timerId);
      return;
  }
  RefreshControls();
}

void CForeignAPDlg::OnUnitsRemoved() {
  // The engine drops its unit pointers before the base class does its part. m_Countdown is not
  // reset, so the time to the next cycle is kept.
  m_Engine.ForgetUnits();
  CBaseDlg::OnUnitsRemoved();
  // The countdown goes on: the next cycle selects the scanning units of the document as it is then.
  if (m_bActive) StartDlgTimer(kTimerCountdown, kCountdownStepMs);
}

int CForeignAPDlg::RunPass() {
  QPointer<CForeignAPDlg> self(this);
  // The result is a set of bits with two uses: it picks the pop-up, and it goes to RebuildTree as
  // the roots to expand.
  const int result = m_Engine.RunDetection();
  if (result != 0) ShowDetectedPopup((result & kPassForeign) != 0, (result & kPassUnits) != 0);
  if (self.isNull() || IsWindowGone()) return result;
  // Whitelist rows are placed under Active or Not Scanned by their link, so the links must be
  // current before the rows are made.
  m_Engine.LinkWhitelist();
  RebuildTree(result);
  // A pass can still arrive after Stop, and the button must then remain disabled.
  m_pScanNow->setEnabled(m_bActive);
  return result;
}

// The indicator follows the decision even when no box is shown. The decision is also told whether
// a box is already open, because the countdown goes on behind it and further passes can get here.
void CForeignAPDlg::ShowDetectedPopup(bool foreign, bool units) {
  const SPopupDecision decision = DecidePopup(m_Engine.Options().m_Options, foreign, units, m_bPopupOpen);
  SetIndicator(decision.m_Indicator);
  if (!decision.m_ShowBox) return;
  QPointer<CForeignAPDlg> self(this);
  m_bPopupOpen = true;
  AppMessageBox("New AP(s) have been detected\nPlease Resolve on the Foreign AP Dialog", kPopupCaption,
                EBoxIcon::kWarning);
  // The dialog may have been destroyed while the box was open, so not even the flag can be reset
  // then.
  if (self.isNull()) return;
  m_bPopupOpen = false;
  if (IsWindowGone()) return;
  // The window may be hidden, since closing it during detection only hides it.
  show();
  raise();
  activateWindow();
  // Detection may have been stopped while the box was open: the lamp then stays off.
  SetIndicator(m_bActive ? 1 : 0);
}

// ---- closing ----------------------------------------------------------------------------------------

void CForeignAPDlg::WriteBackOptions() {
  // Without an options object the settings last only as long as the dialog.
  if (m_pAppOptions == nullptr) return;
  m_pAppOptions->m_ForeignApDlgOptions = m_Engine.Options().m_Options;
  m_pAppOptions->m_ForeignApScanPeriod = m_Engine.Options().m_ScanPeriod;
  m_pAppOptions->m_ForeignApLogDir = m_LogFolder;
}

void CForeignAPDlg::OnOK() {
  // The window closes: a cycle asked for before Stop ends with it, before any box of the saving.
  if (!m_bActive) EndPendingCycle();
  // Saving comes before the choice between hiding and closing, so Hide stores the whitelist and
  // the options too.
  SaveWhitelist();
  WriteBackOptions();
  if (m_bActive) {
    hide();
    return;
  }
  CBaseDlg::OnOK();
}

void CForeignAPDlg::OnCancel() {
  // Cancelling during detection only hides the window. Unlike OnOK it writes back nothing here;
  // that happens at a later OnOK or at a cancel after Stop.
  if (m_bActive) {
    AppMessageBox("Foreign AP Detection is currently active - The Dialog will just be hidden and can be reopened by "
                  "selecting the 'Foreign AP' menu options",
                  "Warning", EBoxIcon::kWarning);
    hide();
    return;
  }
  // The timers end before the save, which may show an error box during which they could still
  // fire.
  EndPendingCycle();
  SaveWhitelist();
  WriteBackOptions();
  CBaseDlg::OnCancel();
}
