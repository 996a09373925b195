// The main window: its bars, views, timers, discovery rounds, the document's notifications, the
// saved state and the close checks.
#include "app/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimerEvent>
#include <QToolBar>

#include <algorithm>
#include <thread>

#include "Common/Base/HandOff.h"
#include "Common/Logging/Logging.h"
#include "Common/Base/ProgramClock.h"
#include "app/App.h"
#include "app/AppDocHost.h"
#include "app/AppNetwork.h"
#include "app/FrameBars.h"
#include "app/FrameTools.h"
#include "app/FrameUiHost.h"
#include "app/MainListView.h"
#include "app/StatusTextLabel.h"
#include "app/ToolHelpFilter.h"
#include "app/StatusDlg.h"
#include "app/ToolRegistry.h"
#include "app/UnitScheduler.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "model/HostIntf.h"
#include "model/UnitRef.h"
#include "platform/Profile.h"
#include "platform/ShellFolders.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/AppOptions.h"
#include "ui/ResCont.h"
#include "ui/UiHost.h"
#include "views/OpenDialogRegistry.h"
#include "views/TopView.h"

namespace {

CMainFrame* g_pMainFrame = nullptr;
// The window's size when no position was saved.
constexpr int kDefaultWidth = 900;
constexpr int kDefaultHeight = 600;
// How often the enabled and checked states of the buttons are brought up to date while idle.
constexpr int kCommandUiPeriodMs = 200;
constexpr const char* kStateSection = "state";
constexpr const char* kPosSection = "pos";
// Stored window edges beyond this are on no screen (the window system's own coordinate range).
constexpr int64_t kMaxSavedCoordinate = 32767;
constexpr const char* kExportFileName = "/apdata.xml";
constexpr int kMenuResource = 128;
constexpr int kToolbarResource = 128;
constexpr int kTopologyToolbarResource = 183;
// Toolbar images that show the activity lamps.
constexpr int kSerialLogImage = 13;
constexpr int kForeignApImage = 15;
constexpr int kDeviceMgmtImage = 16;
// Lamp icons of the resource library.
constexpr int kIconSerialOff = 221;
constexpr int kIconSerialOn = 222;
constexpr int kIconForeignOff = 232;
constexpr int kIconForeignAlarm = 233;
constexpr int kIconForeignOn = 234;
constexpr int kIconMgmtBusy = 256;
constexpr int kIconMgmtOff = 257;
constexpr int kIconMgmtOn = 258;
constexpr int kIconMgmtWaiting = 261;
// Room between two status panes, in pixels (the style's spacing and the panes' frames).
constexpr int kPaneSpacing = 8;
// String resources of the status panes 1 to 6.
constexpr int kPaneStrings[CMainFrame::kPaneCount - 1] = {1178, 0xE705, 0xE706, 0xE701, 0xE702, 0xE703};

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

QIcon StandardIcon(const QStyle* style, const std::string& name) {
  struct Named {
    const char* name;
    QStyle::StandardPixmap pixmap;
  };
  static const Named kIcons[] = {
      {"SP_DialogSaveButton", QStyle::SP_DialogSaveButton},
      {"SP_DialogOpenButton", QStyle::SP_DialogOpenButton},
      {"SP_TrashIcon", QStyle::SP_TrashIcon},
      {"SP_MediaPause", QStyle::SP_MediaPause},
      {"SP_BrowserReload", QStyle::SP_BrowserReload},
      {"SP_DriveNetIcon", QStyle::SP_DriveNetIcon},
      {"SP_ComputerIcon", QStyle::SP_ComputerIcon},
      {"SP_FileDialogListView", QStyle::SP_FileDialogListView},
      {"SP_FileDialogDetailedView", QStyle::SP_FileDialogDetailedView},
      {"SP_FileDialogContentsView", QStyle::SP_FileDialogContentsView},
      {"SP_FileDialogInfoView", QStyle::SP_FileDialogInfoView},
      {"SP_DialogCloseButton", QStyle::SP_DialogCloseButton},
      {"SP_FileIcon", QStyle::SP_FileIcon},
      {"SP_DesktopIcon", QStyle::SP_DesktopIcon},
      {"SP_DialogHelpButton", QStyle::SP_DialogHelpButton},
      {"SP_TitleBarMaxButton", QStyle::SP_TitleBarMaxButton},
      {"SP_ArrowUp", QStyle::SP_ArrowUp},
      {"SP_ArrowDown", QStyle::SP_ArrowDown},
      {"SP_ArrowRight", QStyle::SP_ArrowRight},
      {"SP_DirLinkIcon", QStyle::SP_DirLinkIcon},
      {"SP_DirOpenIcon", QStyle::SP_DirOpenIcon},
      {"SP_MediaPlay", QStyle::SP_MediaPlay},
      {"SP_MediaSeekForward", QStyle::SP_MediaSeekForward},
      {"SP_DialogApplyButton", QStyle::SP_DialogApplyButton},
      {"SP_DriveHDIcon", QStyle::SP_DriveHDIcon},
  };
  for (const Named& icon : kIcons) {
    if (name == icon.name) return style->standardIcon(icon.pixmap);
  }
  return QIcon();
}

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
  for (uint32_t id : {kTimerPollTick, kTimerPropertyRefresh, kTimerResponseWindow, kTimerPropertyWindow, kTimerSettings}) {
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

// --- bars --------------------------------------------------------------------------------------

QAction* CMainFrame::MakeAction(int id, const std::string& text) {
  auto found = m_Actions.find(id);
  QAction* action = found != m_Actions.end() ? found->second : nullptr;
  if (action == nullptr) {
    action = new QAction(this);
    action->setData(id);
    std::string prompt;
    std::string tip;
    SplitCommandString(LoadResString(id), prompt, tip);
    action->setStatusTip(ToQ(prompt));
    action->setToolTip(ToQ(tip));
    action->setWhatsThis(ToQ(prompt));
    action->setIconText(ToQ(tip));
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_Actions[id] = action;
  }
  if (!text.empty()) action->setText(ToQ(text));
  if (action->text().isEmpty() && !action->toolTip().isEmpty()) action->setText(action->toolTip());
  return action;
}

void CMainFrame::BuildMenu(QWidget* menuParent, const std::vector<SMenuItem>& items) {
  for (const SMenuItem& item : items) {
    if (!item.m_Items.empty()) {
      QMenu* popup = nullptr;
      if (auto* bar = qobject_cast<QMenuBar*>(menuParent)) {
        popup = bar->addMenu(ToQ(item.m_Text));
      } else if (auto* menu = qobject_cast<QMenu*>(menuParent)) {
        popup = menu->addMenu(ToQ(item.m_Text));
      }
      if (popup == nullptr) continue;
      connect(popup, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
      BuildMenu(popup, item.m_Items);
      if (popup->isEmpty()) delete popup;
      continue;
    }
    auto* menu = qobject_cast<QMenu*>(menuParent);
    if (menu == nullptr) continue;
    if (item.m_Id == 0) {
      menu->addSeparator();
      continue;
    }
    // Both views take these out of the window's menu: the list and the topology offer them elsewhere
    // (context menus, the toolbar) or not at all.
    const std::vector<uint32_t>& notOffered = CMainListView::MenuCommandsNotOffered();
    if (std::find(notOffered.begin(), notOffered.end(), static_cast<uint32_t>(item.m_Id)) != notOffered.end()) continue;
    QAction* action = MakeAction(item.m_Id, item.m_Text);
    if (!item.m_Key.empty()) action->setShortcut(QKeySequence(ToQ(item.m_Key)));
    menu->addAction(action);
  }
}

QToolBar* CMainFrame::CreateToolbar(int resourceId, const char* failure) {
  std::string json;
  std::vector<SToolButton> buttons;
  if (!LoadResText("toolbars/" + std::to_string(resourceId) + ".json", json) || !ParseToolbarResource(json, buttons)) {
    LOG_PRINTF(LogFlags(kLogError, kAreaGui), "%s", failure);
    return nullptr;
  }
  auto* bar = new QToolBar(this);
  bar->setObjectName(QString("toolbar%1").arg(resourceId));
  bar->setMovable(true);
  bar->setFloatable(true);
  bar->setIconSize(QSize(16, 16));
  for (const SToolButton& button : buttons) {
    if (button.m_Id == 0) {
      bar->addSeparator();
      continue;
    }
    QAction* image = new QAction(bar);
    QAction* command = MakeAction(button.m_Id);
    // The button shows the command's state but keeps an image of its own, which a lamp may change.
    image->setIcon(button.m_Icon != 0 ? LoadResIcon(button.m_Icon) : StandardIcon(style(), button.m_StdIcon));
    image->setToolTip(command->toolTip());
    image->setStatusTip(command->statusTip());
    image->setData(button.m_Id);
    connect(image, &QAction::triggered, command, &QAction::trigger);
    connect(command, &QAction::changed, image, [image, command] {
      image->setEnabled(command->isEnabled());
      image->setCheckable(command->isCheckable());
      image->setChecked(command->isChecked());
    });
    bar->addAction(image);
    if (resourceId == kToolbarResource) {
      if (button.m_Icon != 0) m_ToolbarImageIcons[static_cast<int>(m_ToolbarImages.size())] = button.m_Icon;
      m_ToolbarImages.push_back(image);
    }
  }
  addToolBar(Qt::TopToolBarArea, bar);
  return bar;
}

void CMainFrame::CreateStatusPanes() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QString::number(0xE801));
  m_pStatusText = new CStatusTextLabel(bar);
  bar->addWidget(m_pStatusText, 1);
  for (int pane = kPaneSerialLog; pane < kPaneCount; ++pane) {
    auto* label = new QLabel(bar);
    const std::string text = LoadResString(kPaneStrings[pane - 1]);
    label->setText(ToQ(text));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 12);
    bar->addPermanentWidget(label);
    m_Panes.push_back(label);
  }
  SetPaneStyle(kPaneSerialLog, kPaneDisabled);
  SetPaneStyle(kPaneForeignAp, kPaneDisabled);
  SetPaneStyle(kPaneDeviceMgmt, kPaneNormal);
  // The keyboard lock states cannot be read here, so their panes stay dimmed.
  for (int pane : {kPaneCaps, kPaneNum, kPaneScroll}) SetPaneStyle(pane, kPaneDisabled);
}

bool CMainFrame::CreateBars() {
  std::string json;
  std::vector<SMenuItem> menu;
  if (!LoadResText("menus/" + std::to_string(kMenuResource) + ".json", json) || !ParseMenuResource(json, menu)) {
    LOG_PRINTF(LogFlags(kLogError, kAreaGui), "Failed to create menu\n");
    return false;
  }
  BuildMenu(menuBar(), menu);
  m_pToolbar = CreateToolbar(kToolbarResource, "Failed to create toolbar\n");
  if (m_pToolbar == nullptr) return false;
  m_pTopologyToolbar = CreateToolbar(kTopologyToolbarResource, "Failed to create printer toolbar\n");
  if (m_pTopologyToolbar == nullptr) return false;
  m_pTopologyToolbar->hide();
  CreateStatusPanes();
  setDockNestingEnabled(true);
  // Every command the window handles has an action, whether or not a menu or bar shows it.
  for (int id : {kCmdExport, kCmdImport, kCmdPathsAll, kCmdClearAll, kCmdPause, kCmdPathsSelected, kCmdScanNow,
                 kCmdRemoteScan, kCmdDeleteViewConfigs, kCmdListView, kCmdTopologyView, kCmdZoomToFit, kCmdZoomIn,
                 kCmdZoomOut, kCmdPageGrid, kCmdCloseDialogs, kCmdFilterRepeaters, kCmdFilterUtilities,
                 kCmdFilterDevices, kCmdAutoSize, kCmdHelp, kCmdHelp2, kCmdSubnetSweep, kCmdFilterLost,
                 kCmdSelectColumns, kCmdSiblingOrder, kCmdAbout, kCmdExit, kCmdHelpIndex, kCmdHelpFinder,
                 kCmdContextHelp, kCmdDefaultHelp, kCmdViewToolbar, kCmdViewStatusBar, kCmdPrintZoomIn,
                 kCmdPrintZoomOut, kCmdFitToPage, kCmdPrintSetup, kCmdPrint, kCmdPrintDirect, kCmdPrintPreview}) {
    MakeAction(id);
  }
  return true;
}

QToolBar* CMainFrame::GetToolbar(int resourceId) const {
  return resourceId == kToolbarResource ? m_pToolbar : resourceId == kTopologyToolbarResource ? m_pTopologyToolbar
                                                                                             : nullptr;
}

void CMainFrame::ShowTopologyToolbar(bool show) {
  if (m_pTopologyToolbar != nullptr) m_pTopologyToolbar->setVisible(show);
}

void CMainFrame::SetToolbarImage(int image, int iconId) {
  m_ToolbarImageIcons[image] = iconId;
  if (image >= 0 && static_cast<size_t>(image) < m_ToolbarImages.size()) {
    m_ToolbarImages[static_cast<size_t>(image)]->setIcon(LoadResIcon(iconId));
  }
}

int CMainFrame::GetToolbarImageIcon(int image) const {
  const auto found = m_ToolbarImageIcons.find(image);
  return found != m_ToolbarImageIcons.end() ? found->second : 0;
}

void CMainFrame::SetPaneStyle(int pane, EPaneStyle style) {
  m_PaneStyles[static_cast<size_t>(pane)] = style;
  if (pane < 1 || static_cast<size_t>(pane) > m_Panes.size()) return;
  QLabel* label = m_Panes[static_cast<size_t>(pane - 1)];
  label->setEnabled(style != kPaneDisabled);
  label->setFrameStyle(QFrame::Panel | (style == kPanePopOut ? QFrame::Raised : QFrame::Sunken));
}

void CMainFrame::SetSerialLogIndicator(bool active) {
  SetToolbarImage(kSerialLogImage, active ? kIconSerialOn : kIconSerialOff);
  SetPaneStyle(kPaneSerialLog, active ? kPanePopOut : kPaneDisabled);
  update();
}

void CMainFrame::SetForeignApIndicator(int state) {
  const bool on = state == 1 || state == 2;
  SetToolbarImage(kForeignApImage, state == 1 ? kIconForeignOn : state == 2 ? kIconForeignAlarm : kIconForeignOff);
  SetPaneStyle(kPaneForeignAp, on ? kPanePopOut : kPaneDisabled);
  update();
}

void CMainFrame::SetDeviceMgmtIndicator(int state) {
  int icon = kIconMgmtOff;
  if (state == 1) icon = kIconMgmtOn;
  if (state == 2) icon = kIconMgmtBusy;
  if (state == 3) icon = kIconMgmtWaiting;
  SetToolbarImage(kDeviceMgmtImage, icon);
  SetPaneStyle(kPaneDeviceMgmt, icon != kIconMgmtOff ? kPanePopOut : kPaneDisabled);
  update();
}

// --- views -------------------------------------------------------------------------------------

void CMainFrame::SetListView(CMainListView* view) {
  m_pListView = view;
  if (view == nullptr) return;
  view->setProperty("childId", kFirstPaneId);
  m_pViews->addWidget(view);
  m_pViews->setCurrentWidget(view);
  m_pAttachedView = view;
}

void CMainFrame::ShowInitialView() {
  if (m_CurrentView == kViewTopology) {
    m_CurrentView = kViewList;
    SwitchView(kCmdTopologyView);
  } else {
    m_CurrentView = kViewList;
  }
  show();
  update();
}

void CMainFrame::UpdateAllViews(int hint) {
  m_LastViewHint = hint;
  ++m_ViewUpdates;
  if (m_pAttachedView != nullptr && m_pDoc != nullptr) m_pAttachedView->OnUpdate(nullptr, hint, nullptr);
  // The attached view takes its notifications; what no view takes would only pile up.
  DeviceNotification taken;
  while (NotificationQueue.PopFront(taken)) ++m_NotificationsTaken;
}

void CMainFrame::RefreshViews() {
  if (m_pTopView != nullptr) m_pTopView->BuildNodes();
  if (m_pListView != nullptr) m_pListView->RebuildList();
}

void CMainFrame::SetStatusText(const std::string& text) {
  // Measuring the text shapes it: only a new text is measured again.
  if (m_pStatusText == nullptr || !m_pStatusText->SetStatusText(text)) return;
  FitStatusPanes();
}

std::string CMainFrame::GetStatusText() const {
  return m_pStatusText != nullptr ? m_pStatusText->text().toStdString() : std::string();
}

void CMainFrame::FitStatusPanes() {
  if (m_pStatusText == nullptr || m_Panes.size() < kPaneCount - 1) return;
  // The keyboard lock panes say nothing here (the states cannot be read): in a window too narrow for
  // the whole status text and every pane they make room first.
  int panes = 0;
  for (const QLabel* pane : m_Panes) panes += pane->minimumWidth() + kPaneSpacing;
  const bool room = statusBar()->width() >= m_pStatusText->FullWidth() + panes;
  for (int pane : {kPaneCaps, kPaneNum, kPaneScroll}) m_Panes[static_cast<size_t>(pane - 1)]->setVisible(room);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FitStatusPanes();
}

void CMainFrame::OnTimeChange() {
  LOG_PRINTF(LogFlags(kLogInfo, kAreaSystem), "Something has modified the system time.\n");
  ResyncHighTime();
}

// --- timers ----------------------------------------------------------------------------------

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
  if (interval == 0) return;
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
      RequestViewUpdate(kHintUnitChanged);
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

// --- the document's notifications --------------------------------------------------------------

void CMainFrame::OnUnitsChanged(CAccessPoint* unit, uint8_t kind) {
  if (m_pDoc == nullptr) return;
  RequestViewUpdate(kHintUnitChanged);
  if (unit == nullptr) return;
  // The unit may have been cleared away while the message waited: then the dialogs of every unit
  // still queued are told.
  ::DispatchApNotification(m_pDoc->ContainsAccessPoint(unit) ? unit : nullptr, kind);
}

void CMainFrame::QueueUnitsChanged(CAccessPoint* unit, uint8_t kind) {
  // While the views' pause runs, its end refreshes them with every change; with no tool dialog to
  // tell either, gathering the change would only wake this thread twice for nothing (a large site
  // answers the settings requests one unit at a time, several times a second).
  if (QThread::currentThread() == thread() && m_bViewUpdatePending && IsTimerRunning(kTimerViewPause) &&
      ::OpenDialogCount() == 0) {
    return;
  }
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(m_UnitChangesLock);
    first = m_UnitChanges.empty();
    m_UnitChanges.push_back({unit != nullptr ? unit->GetHandle() : 0u, kind});
  }
  if (!first) return;
  QMetaObject::invokeMethod(this, [this] {
    QTimer::singleShot(kUnitChangesGatherMs, this, [this] { TakeUnitsChanged(); });
  }, Qt::QueuedConnection);
}

void CMainFrame::TakeUnitsChanged() {
  std::vector<UnitChange> changes;
  {
    std::lock_guard<std::mutex> guard(m_UnitChangesLock);
    changes.swap(m_UnitChanges);
  }
  if (m_pDoc == nullptr || changes.empty()) return;
  RequestViewUpdate(kHintUnitChanged);
  for (const UnitChange& change : changes) {
    // With no tool dialog open nobody is told, and the unit list need not be walked to find out
    // whether the unit is still listed.
    if (change.unit == 0 || ::OpenDialogCount() == 0) continue;
    ::DispatchApNotification(CUnitRef::FromHandle(change.unit).Get(), change.kind);
  }
  // The emptied vector goes back for the next batch: a large site queues thousands of changes
  // between two takes, and growing a fresh vector each time copies them over and over.
  changes.clear();
  std::lock_guard<std::mutex> guard(m_UnitChangesLock);
  if (m_UnitChanges.empty() && m_UnitChanges.capacity() < changes.capacity()) m_UnitChanges.swap(changes);
}

void CMainFrame::OnUnitsRemoving() {
  ToolRegistry().NotifyUnitsRemoving();
  ::TellUnitsRemoved();
  CloseAllDialogs();
}

void CMainFrame::OnUnitsCleared() {
  CloseAllDialogs();
  RequestViewUpdate(kHintCleared);
}

void CMainFrame::RequestViewUpdate(int hint) {
  if (m_bViewUpdatePending && hint != kHintCleared) return;
  UpdateAllViews(hint);
  m_bViewUpdatePending = true;
  SetTimer(kTimerViewPause, kViewRefreshPauseMs);
}

// --- view filters ----------------------------------------------------------------------------

bool CMainFrame::IsDeviceShown(const CAccessPoint* unit) const {
  if (unit == nullptr) return false;
  if (m_pDoc != nullptr && m_pDoc->GetAccessPointCount() > 0 && m_pDoc->GetAccessPoint(0) == unit) return true;
  if (unit->IsLost()) return m_bFilterLost;
  switch (unit->GetKind()) {
    case kUnitBasic:
    case kUnitVardent:
    case kUnitTrain:
      return m_bFilterRepeaters;
    case kUnitUtility:
      return m_bFilterUtilities;
    default:
      return m_bFilterDevices;
  }
}

bool CMainFrame::IsInterfaceShown(const CHostIntf* intf) const {
  if (intf == nullptr) return false;
  if (intf->IsLocalInterface()) return true;
  if (const auto* unit = dynamic_cast<const CAccessPoint*>(intf->GetHost())) return IsDeviceShown(unit);
  return m_bFilterDevices;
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
      mgmt->close();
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
