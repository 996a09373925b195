// The main window's bars: the actions of its commands, the menu and the two toolbars built from the
// resource library, the status panes with the activity lamps, and the status text.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include <algorithm>

#include "Common/Logging/Logging.h"
#include "app/FrameBars.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "app/StatusTextLabel.h"
#include "ui/ResCont.h"

namespace {

// The menu and the main toolbar share the number 128 without clashing, because each kind is read
// from its own folder: menus/128.json and toolbars/128.json.
constexpr int kMenuResource = 128;
constexpr int kToolbarResource = 128;
constexpr int kTopologyToolbarResource = 183;
// Toolbar images that show the activity lamps.
constexpr int kSerialLogImage = 13;
// These image numbers are positions in m_ToolbarImages, which holds the buttons of toolbar 128
// without its separators. A button added to or removed from the resource ahead of them moves the
// lamps onto other buttons unless the numbers follow.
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

// Turns the icon name of a toolbar resource into the style's own picture by a plain search of the
// table. A name that is not in the table gives an empty icon and no error, so a new name in a
// resource needs a row here.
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

// --- bars --------------------------------------------------------------------------------------

QAction* CMainFrame::MakeAction(int id, const std::string& text) {
  // A command has one action however many menus and bars show it, so its enabled and checked state
  // is kept in one place. A later call for the same id returns that action and at most changes its
  // text.
  auto found = m_Actions.find(id);
  QAction* action = found != m_Actions.end() ? found->second : nullptr;
  if (action == nullptr) {
    action = new QAction(this);
    action->setData(id);
    std::string prompt;
    std::string tip;
    // The command's string resource supplies both texts: the prompt goes to the status bar and the
    // What's This help, the tip to the tool tip and the icon text.
    SplitCommandString(LoadResString(id), prompt, tip);
    action->setStatusTip(ToQ(prompt));
    action->setToolTip(ToQ(tip));
    action->setWhatsThis(ToQ(prompt));
    action->setIconText(ToQ(tip));
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_Actions[id] = action;
  }
  // The toolbars and the closing loop of CreateBars pass no text, so a caption already set by the
  // menu survives their calls.
  if (!text.empty()) action->setText(ToQ(text));
  if (action->text().isEmpty() && !action->toolTip().isEmpty()) action->setText(action->toolTip());
  return action;
}

// Walks the resource tree recursively: an item with children becomes a popup, id 0 a separator,
// the rest a command. The parent may be the menu bar or a popup.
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
      // States are brought up to date just before the popup appears, so it opens with current
      // enabled and checked marks.
      connect(popup, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
      BuildMenu(popup, item.m_Items);
      // A popup whose commands were all left out below would open with nothing to choose, so it
      // goes again. QMenu does not count separators as content, so one left with only separators
      // goes too.
      if (popup->isEmpty()) delete popup;
      continue;
    }
    // Separators and commands need a popup as parent; those placed directly on the menu bar are
    // passed over.
    auto* menu = qobject_cast<QMenu*>(menuParent);
    if (menu == nullptr) continue;
    if (item.m_Id == 0) {
      menu->addSeparator();
      continue;
    }
    // Both views take these out of the window's menu: the list and the topology offer them elsewhere
    // (context menus, the toolbar) or not at all.
    const std::vector<uint32_t>& notOffered = CMainListView::MenuCommandsNotOffered();
    // Skipping only keeps the command out of the menu. If CreateBars lists its id, it still gets
    // an action there and can be run through it.
    if (std::find(notOffered.begin(), notOffered.end(), static_cast<uint32_t>(item.m_Id)) != notOffered.end()) continue;
    QAction* action = MakeAction(item.m_Id, item.m_Text);
    if (!item.m_Key.empty()) action->setShortcut(QKeySequence(ToQ(item.m_Key)));
    menu->addAction(action);
  }
}

// Returns null, after logging `failure`, when the resource cannot be loaded or parsed; nothing has
// been created by then.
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
    // A click only triggers the command's action, which calls OnCommand. The button has no link to
    // OnCommand of its own, so the command runs once per click.
    connect(image, &QAction::triggered, command, &QAction::trigger);
    // State flows from the command to its button, whenever the command's action changes. Checkable
    // is set before checked, since a checked state has no meaning on an action that is not
    // checkable. With the button as context object, the connection ends when the button is
    // destroyed.
    connect(command, &QAction::changed, image, [image, command] {
      image->setEnabled(command->isEnabled());
      image->setCheckable(command->isCheckable());
      image->setChecked(command->isChecked());
    });
    bar->addAction(image);
    // A screen reader names the button by the command's short text, as its tool tip shows it.
    if (QWidget* widget = bar->widgetForAction(image)) widget->setAccessibleName(command->toolTip());
    if (resourceId == kToolbarResource) {
      // The index is the list's size before the push below, so the third button gets 2. Recording
      // the first icon lets GetToolbarImageIcon answer before any lamp has changed; a button with
      // a standard icon has no entry and reads as 0.
      if (button.m_Icon != 0) m_ToolbarImageIcons[static_cast<int>(m_ToolbarImages.size())] = button.m_Icon;
      m_ToolbarImages.push_back(image);
    }
  }
  addToolBar(Qt::TopToolBarArea, bar);
  return bar;
}

void CMainFrame::CreateStatusPanes() {
  QStatusBar* bar = statusBar();
  // The name is the number in decimal, "59393".
  bar->setObjectName(QString::number(0xE801));
  m_pStatusText = new CStatusTextLabel(bar);
  bar->addWidget(m_pStatusText, 1);
  // Pane 0 is the stretching status text and is not in m_Panes, so pane n has its string and its
  // label at index n - 1.
  for (int pane = kPaneSerialLog; pane < kPaneCount; ++pane) {
    auto* label = new QLabel(bar);
    const std::string text = LoadResString(kPaneStrings[pane - 1]);
    label->setText(ToQ(text));
    label->setAlignment(Qt::AlignCenter);
    // FitStatusPanes adds up these minimum widths, so a pane's text should not be changed without
    // setting its width again.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 12);
    bar->addPermanentWidget(label);
    m_Panes.push_back(label);
  }
  // The styles are set after the loop because SetPaneStyle can only dress a label that is already
  // in m_Panes. Device management starts in the normal style, but its lamp later switches only
  // between raised and dimmed.
  SetPaneStyle(kPaneSerialLog, kPaneDisabled);
  SetPaneStyle(kPaneForeignAp, kPaneDisabled);
  SetPaneStyle(kPaneDeviceMgmt, kPaneNormal);
  // The keyboard lock states cannot be read here, so their panes stay dimmed.
  for (int pane : {kPaneCaps, kPaneNum, kPaneScroll}) SetPaneStyle(pane, kPaneDisabled);
}

// The menu comes before the toolbars so that the shared actions take their captions from it. The
// first resource that fails ends the build with false, leaving the later bars null and the status
// panes unmade.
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
  // ShowTopologyToolbar brings it back when the topology view is shown.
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
    // Ids that a menu or toolbar has already used keep their action, caption and shortcut; only
    // the others get a new one.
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

// The icon number is recorded even when the toolbar has no such button, so GetToolbarImageIcon
// still tells the lamp's state then.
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

// `pane` must be from 0 to kPaneCount - 1 and m_PaneStyles must already have its full size, since
// the style is stored before the range check. That check only finds out whether a label exists:
// pane 0 and panes not yet made keep just the stored style.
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

// State 1 is on, 2 is alarm and any other value is off. State 2, for example, shows icon 233 and a
// raised pane, while 0 shows icon 232 and a dimmed one.
void CMainFrame::SetForeignApIndicator(int state) {
  const bool on = state == 1 || state == 2;
  SetToolbarImage(kForeignApImage, state == 1 ? kIconForeignOn : state == 2 ? kIconForeignAlarm : kIconForeignOff);
  SetPaneStyle(kPaneForeignAp, on ? kPanePopOut : kPaneDisabled);
  update();
}

// States 1, 2 and 3 show icons 258, 256 and 261 with a raised pane. Any other state keeps the off
// icon 257, and the pane is dimmed.
void CMainFrame::SetDeviceMgmtIndicator(int state) {
  int icon = kIconMgmtOff;
  if (state == 1) icon = kIconMgmtOn;
  if (state == 2) icon = kIconMgmtBusy;
  if (state == 3) icon = kIconMgmtWaiting;
  SetToolbarImage(kDeviceMgmtImage, icon);
  SetPaneStyle(kPaneDeviceMgmt, icon != kIconMgmtOff ? kPanePopOut : kPaneDisabled);
  update();
}

// --- status text -------------------------------------------------------------------------------

void CMainFrame::SetStatusText(const std::string& text) {
  // Measuring the text shapes it: only a new text is measured again.
  if (m_pStatusText == nullptr || !m_pStatusText->SetStatusText(text)) return;
  // A new text has a new full width, which may decide whether the lock panes still fit.
  FitStatusPanes();
}

std::string CMainFrame::GetStatusText() const {
  return m_pStatusText != nullptr ? m_pStatusText->text().toStdString() : std::string();
}

// Does nothing until the status text and all six panes exist, as a resize or a text may come
// earlier.
void CMainFrame::FitStatusPanes() {
  if (m_pStatusText == nullptr || m_Panes.size() < kPaneCount - 1) return;
  // The keyboard lock panes say nothing here (the states cannot be read): in a window too narrow for
  // the whole status text and every pane they make room first.
  int panes = 0;
  // Hidden panes are counted too. If they were not, hiding the lock panes would itself make room
  // and the next call would show them again.
  for (const QLabel* pane : m_Panes) panes += pane->minimumWidth() + kPaneSpacing;
  // The whole text's width is compared, not that of the shortened text on screen. With six panes
  // of 50 pixels the panes take 6 * 58 = 348, so a text of 400 needs a bar of 748; at 747 the
  // three lock panes are hidden.
  const bool room = statusBar()->width() >= m_pStatusText->FullWidth() + panes;
  for (int pane : {kPaneCaps, kPaneNum, kPaneScroll}) m_Panes[static_cast<size_t>(pane - 1)]->setVisible(room);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FitStatusPanes();
}
