// The main window: its construction and destruction, the saved state and window position, the
// screen and tool-dialog helpers and the close checks. The rest of the class: its menus, toolbars
// and status bar (MainFrameBars.cpp), the two views and the document's notifications
// (MainFrameViews.cpp), the timers and discovery rounds (MainFrameTimers.cpp) and its commands
// (MainFrameCommands.cpp).
#include "app/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>

#include <algorithm>

#include "Common/Logging/Logging.h"
#include "app/FrameTools.h"
#include "app/FrameUiHost.h"
#include "app/ToolHelpFilter.h"
#include "app/UnitScheduler.h"
#include "model/LumoraDoc.h"
#include "platform/Profile.h"
#include "platform/ShellFolders.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/AppOptions.h"
#include "ui/UiHost.h"
#include "views/OpenDialogRegistry.h"

namespace {

CMainFrame* g_pMainFrame = nullptr;
// The window's size when no position was saved.
constexpr int kDefaultWidth = 900;
constexpr int kDefaultHeight = 600;
// How often the enabled and checked states of the buttons are brought up to date while idle: at
// the settings requests' busy pace, so that the two mostly share one wake-up of the window's thread.
constexpr int kCommandUiPeriodMs = static_cast<int>(CMainFrame::kSettingsBusyMs);
constexpr const char* kStateSection = "state";
constexpr const char* kPosSection = "pos";
// Stored window edges beyond this are on no screen (the window system's own coordinate range).
constexpr int64_t kMaxSavedCoordinate = 32767;
constexpr const char* kExportFileName = "/apdata.xml";

}  // namespace

CMainFrame::CMainFrame(IAppNetwork* network, CLumoraDoc* doc, const CAppOptions* options, QWidget* parent)
    : QMainWindow(parent),
      m_pNetwork(network),
      m_pDoc(doc),
      m_pOptions(options),
      m_pScheduler(std::make_unique<CUnitScheduler>(network)),
      m_PaneStyles(kPaneCount, kPaneNormal) {
  setWindowTitle(kProgramTitle);
  resize(kDefaultWidth, kDefaultHeight);
  ReadState();
  g_pMainFrame = this;
  SetUiHost(&FrameUiHost());

  m_ScanTimer.setSingleShot(true);
  connect(&m_ScanTimer, &QTimer::timeout, this, [this] { OnTimer(kTimerScan); });
  m_pViews = new QStackedWidget(this);
  setCentralWidget(m_pViews);
  // A window without its menu or toolbars could not be worked: the program does not start.
  m_bCreated = CreateBars();
  if (!m_bCreated) return;
  RestoreWindowPosition();

  StartPollTimer(false);
  if (m_pOptions != nullptr) SetTimer(kTimerPropertyRefresh, static_cast<uint32_t>(m_pOptions->m_PropertyRefreshMs));
  SetTimer(kTimerSettings, kSettingsBusyMs);
  SetTimer(kTimerLogFlush, kLogFlushMs);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) m_VirtualScreen = screen->virtualGeometry();

  // F1 in a tool window opens its page of the help.
  qApp->installEventFilter(new CToolHelpFilter(this));

  m_CommandUiTimer.setInterval(kCommandUiPeriodMs);
  connect(&m_CommandUiTimer, &QTimer::timeout, this, [this] { UpdateCommandUI(); });
  m_CommandUiTimer.start();
  UpdateCommandUI();
}

CMainFrame::~CMainFrame() {
  // A name look-up may take seconds: it is not waited for, and its result finds nobody.
  AbandonHostRefresh();
  // A window that was never made has nothing of its own to save: the stored state stays.
  if (m_bCreated) OnDestroy();
  m_Timers.KillAll();
  if (m_bCreated) WriteState();
  m_pAttachedView = nullptr;
  if (g_pMainFrame == this) {
    g_pMainFrame = nullptr;
    SetUiHost(nullptr);
  }
}

CMainFrame* CMainFrame::Instance() { return g_pMainFrame; }

// --- saved state -----------------------------------------------------------------------------

void CMainFrame::ReadState() {
  using platform::GetProfileInt;
  m_CurrentView = static_cast<int>(GetProfileInt(kStateSection, "view", kViewList));
  m_bFilterRepeaters = GetProfileInt(kStateSection, "repeaters", 1) != 0;
  m_bFilterUtilities = GetProfileInt(kStateSection, "utilities", 1) != 0;
  m_bFilterDevices = GetProfileInt(kStateSection, "devices", 0) != 0;
  m_bFilterLost = GetProfileInt(kStateSection, "lost", 1) != 0;
  m_bAutoSize = GetProfileInt(kStateSection, "autosize", 0) != 0;
  const std::string defaultExport = DefaultExportFile(platform::DocumentsFolder());
  m_ExportFile = platform::GetProfileString(kStateSection, "exportfile", defaultExport.c_str());
}

std::string CMainFrame::DefaultExportFile(const std::string& documents) { return documents + kExportFileName; }

void CMainFrame::WriteState() {
  using platform::WriteProfileInt;
  WriteProfileInt(kStateSection, "view", m_CurrentView);
  WriteProfileInt(kStateSection, "repeaters", m_bFilterRepeaters ? 1 : 0);
  WriteProfileInt(kStateSection, "utilities", m_bFilterUtilities ? 1 : 0);
  WriteProfileInt(kStateSection, "devices", m_bFilterDevices ? 1 : 0);
  WriteProfileInt(kStateSection, "lost", m_bFilterLost ? 1 : 0);
  WriteProfileInt(kStateSection, "autosize", m_bAutoSize ? 1 : 0);
  platform::WriteProfileString(kStateSection, "exportfile", m_ExportFile.c_str());
}

void CMainFrame::RestoreWindowPosition() {
  using platform::GetProfileInt;
  const int left = static_cast<int>(GetProfileInt(kPosSection, "left", 0));
  const int right = static_cast<int>(GetProfileInt(kPosSection, "right", 0));
  const int top = static_cast<int>(GetProfileInt(kPosSection, "top", 0));
  const int bottom = static_cast<int>(GetProfileInt(kPosSection, "bottom", 0));
  // Nothing saved yet: the window system places the window.
  if (right == 0 || bottom == 0) return;
  // A damaged profile: edges that make no window on any screen (or whose difference would not fit
  // an int) leave the placement to the window system too.
  const int64_t width = static_cast<int64_t>(right) - left;
  const int64_t height = static_cast<int64_t>(bottom) - top;
  const auto onScreen = [](int64_t v) { return v >= -kMaxSavedCoordinate && v <= kMaxSavedCoordinate; };
  if (width <= 0 || height <= 0 || width > kMaxSavedCoordinate || height > kMaxSavedCoordinate || !onScreen(left) ||
      !onScreen(top)) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaGui), "The stored window position %d,%d,%d,%d is not used.\n", left, top,
               right, bottom);
    return;
  }
  setGeometry(left, top, static_cast<int>(width), static_cast<int>(height));
  raise();
}

void CMainFrame::OnDestroy() {
  if (m_bDestroyed) return;
  m_bDestroyed = true;
  for (uint32_t id : {kTimerPollTick, kTimerPropertyRefresh, kTimerResponseWindow, kTimerPropertyWindow, kTimerSettings,
                      kTimerLogFlush}) {
    KillTimer(id);
  }
  m_CommandUiTimer.stop();
  CloseStatusDialog();
  // The window's normal place, also when it is minimised or maximised at the moment.
  const QRect rect = normalGeometry().isValid() ? normalGeometry() : geometry();
  const int left = std::max(rect.left(), 0);
  const int top = std::max(rect.top(), 0);
  const int right = std::max(rect.left() + rect.width(), kMinSavedEdge);
  const int bottom = std::max(rect.top() + rect.height(), kMinSavedEdge);
  platform::WriteProfileInt(kPosSection, "left", left);
  platform::WriteProfileInt(kPosSection, "right", right);
  platform::WriteProfileInt(kPosSection, "top", top);
  platform::WriteProfileInt(kPosSection, "bottom", bottom);
}

// --- screen and dialogs ------------------------------------------------------------------------

void CMainFrame::ClampRectToScreen(QRect& rect) const {
  const QRect& screen = m_VirtualScreen;
  if (screen.width() <= 0) return;
  const int screenRight = screen.left() + screen.width();
  const int screenBottom = screen.top() + screen.height();
  const int right = rect.left() + rect.width();
  const int bottom = rect.top() + rect.height();
  if (rect.left() < 0) {
    rect.moveLeft(0);
  } else if (right > screenRight) {
    rect.moveLeft(rect.left() - (right - screenRight));
  }
  if (rect.top() < 0) {
    rect.moveTop(0);
  } else if (bottom > screenBottom) {
    rect.moveTop(rect.top() - (bottom - screenBottom));
  }
}

void CMainFrame::ClampSizeToScreen(QRect& rect) const {
  const QRect& screen = m_VirtualScreen;
  if (screen.width() <= 0) return;
  const int screenRight = screen.left() + screen.width();
  const int screenBottom = screen.top() + screen.height();
  if (rect.left() + rect.width() > screenRight) rect.setWidth(screenRight - rect.left());
  if (rect.top() + rect.height() > screenBottom) rect.setHeight(screenBottom - rect.top());
}

CAccessPoint* CMainFrame::ThisComputer() const {
  return m_pDoc != nullptr && m_pDoc->GetAccessPointCount() > 0 ? m_pDoc->GetAccessPoint(0) : nullptr;
}

QWidget* CMainFrame::FindTool(int tool) const { return FindFrameTool(static_cast<EFrameTool>(tool), ThisComputer()); }

void CMainFrame::BringToFront(QWidget* dialog) const {
  if (dialog == nullptr) return;
  dialog->showNormal();
  dialog->raise();
  dialog->activateWindow();
}

void CMainFrame::RefuseWith(const char* text, QWidget* dialog) const {
  AppMessageBox(text, kProgramTitle);
  BringToFront(dialog);
}

void CMainFrame::ActivateDialog(const std::type_info& dialogClass) { BringToFront(FindOpenDialog(ThisComputer(), dialogClass)); }

// --- closing -----------------------------------------------------------------------------------

bool CMainFrame::OnClose() {
  if (QWidget* autoCfg = FindTool(static_cast<int>(EFrameTool::kAutoCommissioning))) autoCfg->close();
  if (QWidget* foreignAp = FindTool(static_cast<int>(EFrameTool::kForeignAp))) {
    RefuseWith("Foreign AP detection is currently active you must stop to exit application!", foreignAp);
    return false;
  }
  if (QWidget* serialLog = FindTool(static_cast<int>(EFrameTool::kSerialLogging))) {
    RefuseWith("Logging of Units is currently active you must stop to exit application!", serialLog);
    return false;
  }
  if (QWidget* mgmt = FindTool(static_cast<int>(EFrameTool::kDeviceManagement))) {
    if (!IsFrameToolBusy(EFrameTool::kDeviceManagement, mgmt)) {
      // Closed as by its own button (hidden while a mode is on); a close it refuses keeps it, and
      // the program with it.
      if (!mgmt->close()) {
        BringToFront(mgmt);
        return false;
      }
    } else if (AppAskOkCancel("Device Managment is currently active! Are you sure you would like to shutdown?",
                              kProgramTitle)) {
      // Asked once: the window's own close question would ask again, and its No would be ignored.
      const CFrameToolOps& ops = FrameToolOps(EFrameTool::kDeviceManagement);
      if (ops.m_CloseForShutdown) {
        ops.m_CloseForShutdown(mgmt);
      } else {
        mgmt->close();
      }
    } else {
      BringToFront(mgmt);
      return false;
    }
  }
  return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!OnClose()) {
    event->ignore();
    return;
  }
  OnDestroy();
  event->accept();
}
