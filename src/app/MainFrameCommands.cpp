// The main window's commands: archives, clearing, pausing and scanning, the view filters, the two
// views, the saved list layouts, the tool dialogs, help and the transfer status window.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QPointer>
#include <QPrinter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QWhatsThis>


#include <algorithm>
#include <cerrno>

#include "Common/Logging/Logging.h"
#include "app/App.h"
#include "app/AppNetwork.h"
#include "app/FrameTools.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "app/OperationDispatcher.h"
#include "app/StatusDlg.h"
#include "app/ToolRegistry.h"
#include "model/LumoraDoc.h"
#include "model/XmlParser.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/WholeFile.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/ErrorReport.h"
#include "ui/HelpWindow.h"
#include "ui/OperationKinds.h"
#include "ui/ResCont.h"
#include "views/AppPrinter.h"
#include "views/BaseDlg.h"
#include "views/ListCfg.h"
#include "views/OpenDialogRegistry.h"
#include "views/TableDlg.h"
#include "views/TopView.h"

namespace {

// The help context of the main window itself (its page is the contents), and the help commands
// for a topic and for the table of contents.
constexpr uint32_t kFrameHelpContext = 0x20080;
// WinHelp only compares the command with kHelpFinder, so this value has no effect of its own
// there: the context passed beside it decides the page.
constexpr uint32_t kHelpContext = 1;
constexpr uint32_t kHelpFinder = 11;
constexpr int kClearedHint = kHintFirstFill;  // the views fill again from nothing

// The commands on units: those of an operation kind and the views' own (all tables, the production
// tools, the console). They follow the selection of the view that is shown.
bool IsUnitCommand(int id) {
  if (FindOperationKind(static_cast<uint32_t>(id)) != kNoOperationKind) return true;
  return id == kCmdAllTables || id == kCmdProductionTest || id == kCmdProductionDevice || id == kCmdTelnetConsole;
}

// Holds replies off the units while they are emptied. Replies are applied on this thread and
// dropped while the document is frozen: with the document frozen, none that was handed over while
// the units were emptied is applied to them.
class CReplyFreeze {
 public:
  // The earlier state is read in the initialiser list, before the body freezes the document; read
  // any later, it would be true whatever the state had been.
  explicit CReplyFreeze(CLumoraDoc& doc) : m_Doc(doc), m_bWasFrozen(doc.IsFrozen()) {
    m_Doc.SetFrozen(true);
  }
  // Puts back the earlier state and does not simply thaw: a document that was paused before the
  // clearing is still paused after it.
  ~CReplyFreeze() { m_Doc.SetFrozen(m_bWasFrozen); }
  // A copy would restore the state a second time, perhaps while the first object still needs the
  // document frozen.
  CReplyFreeze(const CReplyFreeze&) = delete;
  CReplyFreeze& operator=(const CReplyFreeze&) = delete;

 private:
  // Only a reference is held, so the document has to outlive this object; OnClearAll keeps it in
  // an inner block for that one step.
  CLumoraDoc& m_Doc;
  bool m_bWasFrozen;
};

}  // namespace

// --- command routing ---------------------------------------------------------------------------

QAction* CMainFrame::Action(int id) const {
  // Looks the id up without adding an entry, and gives null for a command that has no action, so
  // callers test the result.
  const auto found = m_Actions.find(id);
  return found != m_Actions.end() ? found->second : nullptr;
}

// The one rule for what may run: UpdateCommandUI greys the actions by it and OnCommand refuses by
// it. OnCommand uses m_pTopView without a null check in the topology cases and relies on those
// being refused here while the topology is not shown. A new topology command therefore needs a
// case in this switch as well.
bool CMainFrame::IsCommandEnabled(int id) const {
  const bool frozen = m_pDoc != nullptr && m_pDoc->IsFrozen();
  const bool imported = m_pDoc != nullptr && m_pDoc->IsImported();
  switch (id) {
    case kCmdPathsAll:
    case kCmdPathsSelected:
    case kCmdZoomToFit:
    case kCmdZoomIn:
    case kCmdZoomOut:
    case kCmdPageGrid:
    case kCmdSiblingOrder:
      return IsTopologyShown();
    case kCmdPrintZoomIn:
    case kCmdPrintZoomOut:
      // The print scale can be stepped only while the drawing is not fitted to the page.
      return IsTopologyShown() && !m_pTopView->IsFitToPage();
    case kCmdFitToPage:
      return IsTopologyShown();
    case kCmdPause:
      // OnImport leaves the document frozen. With this command off, the user cannot thaw it from
      // here and let scanning run over the imported units.
      return !imported;
    case kCmdScanNow:
    case kCmdSubnetSweep:
      // Replies are dropped while the document is frozen, so a scan started then would bring
      // nothing in.
      return !frozen;
    case kCmdTopologyView:
      // SwitchView sets this flag when the graphics fail to start; from then on the view is not
      // offered again.
      return !m_bTopologyUnavailable;
    case kCmdCloseDialogs:
      return OpenDialogCount() != 0;
    default:
      break;
  }
  // Commands that have no case above and do not act on units, such as help or exit, stay enabled.
  if (!IsUnitCommand(id)) return true;
  // A unit's command follows the selection of the view that is shown.
  if (IsTopologyShown()) return m_pTopView->OnUpdateDeviceCommand(static_cast<uint32_t>(id));
  if (m_pListView != nullptr) return m_pListView->OnUpdateDeviceCommand(static_cast<uint32_t>(id));
  // With no view to ask, only an imported document restricts anything: the kinds blocked for
  // imports are off and the other unit commands stay on.
  return !(imported && IsImportBlockedKind(FindOperationKind(static_cast<uint32_t>(id))));
}

bool CMainFrame::IsCommandChecked(int id) const {
  switch (id) {
    case kCmdPathsAll:
      // Path mode 2 belongs to this command and mode 3 to the next. In mode 1, to which OnCommand
      // falls back, neither is checked.
      return IsTopologyShown() && m_pTopView->GetPathMode() == 2;
    case kCmdPathsSelected:
      return IsTopologyShown() && m_pTopView->GetPathMode() == 3;
    case kCmdPageGrid:
      return IsTopologyShown() && m_pTopView->IsShowingPages();
    case kCmdSiblingOrder:
      return IsTopologyShown() && m_pTopView->GetSiblingOrder() == 1;
    case kCmdFitToPage:
      return IsTopologyShown() && m_pTopView->IsFitToPage();
    case kCmdPause:
      // The mark follows the document and not the last click, so it also appears after an import,
      // which freezes the document without this command.
      return m_pDoc != nullptr && m_pDoc->IsFrozen();
    case kCmdListView:
      return m_CurrentView == kViewList;
    case kCmdTopologyView:
      return IsTopologyShown();
    case kCmdFilterRepeaters:
      return m_bFilterRepeaters;
    case kCmdFilterUtilities:
      return m_bFilterUtilities;
    case kCmdFilterDevices:
      return m_bFilterDevices;
    case kCmdFilterLost:
      return m_bFilterLost;
    case kCmdAutoSize:
      return m_bAutoSize;
    case kCmdViewToolbar:
      // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
      // main window is not on screen, and the mark would be lost then.
      return m_pToolbar != nullptr && !m_pToolbar->isHidden();
    case kCmdViewStatusBar:
      return !statusBar()->isHidden();
    default:
      return false;
  }
}

// Brings the actions into line with the current state. OnCommand calls it after the commands it
// runs; code that changes such a state by another route has to call it too, as SwitchView does.
void CMainFrame::UpdateCommandUI() {
  // These are the same ids as the cases of IsCommandChecked, and a new toggle belongs in both.
  // Missing here, its action is not made checkable by this loop; missing there, it is unchecked at
  // each update.
  static const int kCheckable[] = {kCmdPathsAll,        kCmdPathsSelected, kCmdPageGrid,     kCmdSiblingOrder,
                                   kCmdFitToPage,       kCmdPause,         kCmdListView,     kCmdTopologyView,
                                   kCmdFilterRepeaters, kCmdFilterUtilities, kCmdFilterDevices, kCmdFilterLost,
                                   kCmdAutoSize,        kCmdViewToolbar,   kCmdViewStatusBar};
  for (int id : kCheckable) {
    // Must come before the loop below, since Qt ignores setChecked on an action that is not
    // checkable. Repeating it on later calls changes nothing.
    if (QAction* action = Action(id)) action->setCheckable(true);
  }
  // The loop below can ask the list about its selection once for each unit command. The hold spans
  // the whole loop and is released right after it, so no return may be added in between.
  if (m_pListView != nullptr) m_pListView->HoldSelection(true);
  for (const auto& [id, action] : m_Actions) {
    action->setEnabled(IsCommandEnabled(id));
    // Qt flips a checkable action by itself when it is clicked, and this sets it back to the real
    // state. Example: choosing kCmdListView while the list is shown unchecks the action,
    // SwitchView returns at once, and this line checks it again.
    if (action->isCheckable()) action->setChecked(IsCommandChecked(id));
  }
  if (m_pListView != nullptr) m_pListView->HoldSelection(false);
}

void CMainFrame::OnCommand(int id) {
  // Asked again here because an action's enabled state dates from the last UpdateCommandUI and the
  // document or the selection may have changed since.
  if (!IsCommandEnabled(id)) return;
  switch (id) {
    case kCmdExport:
      OnExport();
      break;
    case kCmdImport:
      OnImport();
      break;
    case kCmdPathsAll:
      // The two path commands share one mode, so choosing one drops the other: from mode 3 this
      // goes to 2, and chosen again it goes from 2 to 1.
      m_pTopView->SetPathMode(m_pTopView->GetPathMode() == 2 ? 1 : 2);
      break;
    case kCmdPathsSelected:
      m_pTopView->SetPathMode(m_pTopView->GetPathMode() == 3 ? 1 : 3);
      break;
    case kCmdSiblingOrder:
      m_pTopView->SetSiblingOrder(m_pTopView->GetSiblingOrder() == 1 ? 0 : 1);
      break;
    case kCmdZoomToFit:
      m_pTopView->ZoomToFit();
      break;
    case kCmdZoomIn:
      m_pTopView->ZoomIn();
      break;
    case kCmdZoomOut:
      m_pTopView->ZoomOut();
      break;
    case kCmdPageGrid:
      m_pTopView->ShowPages(!m_pTopView->IsShowingPages());
      break;
    case kCmdPrintZoomIn:
      m_pTopView->OnPrintZoomIn();
      break;
    case kCmdPrintZoomOut:
      m_pTopView->OnPrintZoomOut();
      break;
    case kCmdFitToPage:
      m_pTopView->OnFitToPage();
      break;
    case kCmdPrint:
    case kCmdPrintDirect:
    case kCmdPrintPreview:
    case kCmdPrintSetup:
      OnPrintCommand(id);
      break;
    case kCmdClearAll:
      OnClearAll();
      break;
    case kCmdPause:
      // A running document is paused. A frozen one gets false, which makes PauseScanning thaw it,
      // start a round if polling is on and set the timers again.
      PauseScanning(m_pDoc != nullptr && !m_pDoc->IsFrozen());
      break;
    case kCmdScanNow:
      // Mode 1 makes StartScanRound start the unicast scan in addition to the discovery round; the
      // poll ticks use 0 and 2, which do not.
      StartScanRound(1);
      break;
    case kCmdRemoteScan:
      OnRemoteScan();
      break;
    case kCmdDeleteViewConfigs:
      OnDeleteViewConfigurations();
      break;
    case kCmdListView:
    case kCmdTopologyView:
      SwitchView(id);
      break;
    case kCmdCloseDialogs:
      OnCloseDialogs();
      break;
    case kCmdFilterRepeaters:
      ToggleFilter(m_bFilterRepeaters);
      break;
    case kCmdFilterUtilities:
      ToggleFilter(m_bFilterUtilities);
      break;
    case kCmdFilterDevices:
      ToggleFilter(m_bFilterDevices);
      break;
    case kCmdFilterLost:
      ToggleFilter(m_bFilterLost);
      break;
    case kCmdAutoSize:
      m_bAutoSize = !m_bAutoSize;
      // The list fits its columns at once; so do the table windows opened from now on.
      if (m_bAutoSize && m_pListView != nullptr && m_pListView->IsActive()) m_pListView->FitColumnsToContents();
      break;
    case kCmdHelp:
    case kCmdHelp2:
    case kCmdHelpIndex:
    case kCmdDefaultHelp:
      OnHelp();
      break;
    case kCmdHelpFinder:
      WinHelp(0, kHelpFinder);
      break;
    case kCmdContextHelp:
      QWhatsThis::enterWhatsThisMode();
      break;
    case kCmdSubnetSweep:
      if (m_pNetwork != nullptr) m_pNetwork->SweepAndReadArp();
      break;
    case kCmdSelectColumns:
      if (CMainListView* list = ListForCommands()) list->SelectColumns();
      break;
    case kCmdAbout:
      if (CApp* app = CApp::Instance()) app->OnAppAbout();
      break;
    case kCmdExit:
      // close asks the window through its close event, which may still refuse, so the lines after
      // the switch run in either case.
      close();
      break;
    case kCmdViewToolbar:
      if (m_pToolbar != nullptr) m_pToolbar->setVisible(m_pToolbar->isHidden());
      break;
    case kCmdViewStatusBar:
      statusBar()->setVisible(statusBar()->isHidden());
      break;
    default:
      // Ids without a case of their own end up here. OnDeviceCommand drops those that are not unit
      // commands.
      OnDeviceCommand(id);
      break;
  }
  UpdateCommandUI();
}

// Printing goes to the view that is shown: the topology prints its drawing, the list its report.
void CMainFrame::OnPrintCommand(int id) {
  // OnCommand passes only the four print commands, so the default of this switch stands for the
  // print setup. Further down, where the setup has already been handled, the default stands for
  // the preview.
  if (IsTopologyShown()) {
    switch (id) {
      case kCmdPrint:
        m_pTopView->OnFilePrint();
        break;
      case kCmdPrintDirect:
        m_pTopView->OnFilePrintDirect();
        break;
      case kCmdPrintPreview:
        m_pTopView->OnFilePrintPreview();
        break;
      default:
        m_pTopView->OnFilePrintSetup();
        break;
    }
    return;
  }
  // The setup needs no view, so it is dealt with before the list is looked for and works without
  // one.
  if (id == kCmdPrintSetup) {
    RunPrintSetup(this);
    return;
  }
  CMainListView* list = m_CurrentView == kViewList ? m_pListView : nullptr;
  if (list == nullptr) return;
  switch (id) {
    case kCmdPrint:
      list->OnFilePrint();
      break;
    case kCmdPrintDirect:
      list->OnFilePrintDirect();
      break;
    default:
      list->OnFilePrintPreview();
      break;
  }
}

// Takes the flag itself by reference, so the four filters share one path and none can change
// without the views being refreshed.
void CMainFrame::ToggleFilter(bool& filter) {
  filter = !filter;
  RefreshViews();
}

CMainListView* CMainFrame::ListForCommands() const { return m_pListView; }

// The per-unit commands of the menu and the toolbar act on the units selected in the view that is
// shown.
void CMainFrame::OnDeviceCommand(int id) {
  // OnCommand sends every id it has no case for, so this check keeps unrelated ids away from the
  // views.
  if (!IsUnitCommand(id)) return;
  const int kind = FindOperationKind(static_cast<uint32_t>(id));
  if (IsTopologyShown()) {
    m_pTopView->OnDeviceCommand(static_cast<uint32_t>(id));
  } else if (m_pListView != nullptr) {
    m_pListView->OnDeviceCommand(static_cast<uint32_t>(id));
  } else if (kind != kNoOperationKind) {
    // Without a view there is no selection, so the tool is started with an empty second argument
    // at the mouse position. The views' own commands, which have no operation kind, do nothing
    // then.
    OperationDispatcher(kind, {}, QCursor::pos());
  }
}

// --- archives ------------------------------------------------------------------------------------

void CMainFrame::OnExport() {
  // The export itself is a function held by the tool registry. While none is set, the user gets a
  // notice and nothing else happens.
  const CFrameCommands& commands = ToolRegistry().FrameCommands();
  if (!commands.m_Export) {
    NoticeToolNotBuilt("export");
    return;
  }
  std::string name = m_ExportFile;
  // The default archive lies in the documents folder, which a fresh account may not have yet: it
  // is made now, or the home folder takes its place.
  if (name == DefaultExportFile(platform::DocumentsFolder())) {
    name = DefaultExportFile(platform::ReadyDocumentsFolder());
  }
  // The export works with a local copy of the name. The member takes it over only on success, so a
  // cancelled or failed export leaves the remembered file as it was.
  if (commands.m_Export(this, name)) m_ExportFile = name;
}

// The order matters: busy tools are refused first, then the file is chosen, read and checked in
// full, and only after that are the current units touched. Every return before ImportArchive
// leaves them as they were.
void CMainFrame::OnImport() {
  QWidget* serialLog = FindTool(static_cast<int>(EFrameTool::kSerialLogging));
  if (IsFrameToolBusy(EFrameTool::kSerialLogging, serialLog)) {
    RefuseWith("Logging of Units is currently active you must stop to import!", serialLog);
    return;
  }
  QWidget* foreignAp = FindTool(static_cast<int>(EFrameTool::kForeignAp));
  if (IsFrameToolBusy(EFrameTool::kForeignAp, foreignAp)) {
    RefuseWith("Foreign AP detection is currently active you must stop to import!", foreignAp);
    return;
  }

  std::string chosen;
  // A chooser that has been set replaces the file dialog. It fills in the name, and false means
  // that nothing was chosen.
  if (m_ChooseImportFile) {
    if (!m_ChooseImportFile(m_ExportFile, chosen)) return;
  } else {
    const QString name = QFileDialog::getOpenFileName(this, QString(), QString::fromStdString(m_ExportFile),
                                                      "XML Files (*.xml)");
    if (name.isEmpty()) return;
    chosen = name.toStdString();
  }
  // Remembered before the file is read, so a file that is refused below is still the name proposed
  // by the next import or export.
  m_ExportFile = chosen;

  std::string text;
  if (!platform::ReadWholeFile(chosen, text)) {
    // errno is taken straight after the failed read; another call in between could overwrite it.
    ReportAppError({kErrorImportFile, nullptr, errno, this});
    return;
  }
  // The parser gets a writable copy with a closing zero that its length leaves out: a file of 5
  // bytes gives a buffer of 6 and a length of 5. The buffer is declared before the parser and so
  // outlives it.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  CXmlParser parser(buffer.data(), text.size());
  if (!parser.IsValid()) {
    AppMessageBox("The import file is not valid.", "Import Error");
    return;
  }
  // A file cut short would clear the units for those before the cut, the last one read in part.
  if (parser.IsCutShort()) {
    AppMessageBox(kCutShortImportText, "Import Error");
    return;
  }
  // A file of another kind is refused before the units are cleared: it would import none.
  if (const std::string problem = DeviceArchiveProblem(parser); !problem.empty()) {
    AppMessageBox("The import file is not an exported device archive: " + problem, "Import Error");
    return;
  }
  if (m_pDoc == nullptr) return;
  // Device management goes with the units it holds and comes back, as with Clear All.
  const std::optional<QPoint> mgmtCorner = KeepDeviceManagement();
  // Clearing and reading happen in this one call on the window's thread, where replies are applied,
  // and the document is frozen after it: no reply reaches a unit that is being replaced. The
  // replies received for the units it replaces go with them.
  if (m_pNetwork != nullptr) m_pNetwork->ClearReceived();
  m_pDoc->ImportArchive(parser, parser.GetAppVersion(), chosen);
  // Besides freezing the document, this stops the poll, response, property and settings timers, so
  // no round begins and no misses are counted against the imported units.
  PauseScanning(true);
  RefreshViews();
  RequestViewUpdate(kHintUnitChanged);
  ReopenDeviceManagement(mgmtCorner);
}

// --- clearing, scanning ----------------------------------------------------------------------------

void CMainFrame::OnClearAll() {
  // Stricter than the import: here the foreign AP window refuses the command just by being open,
  // while OnImport refuses only when it is busy.
  if (QWidget* foreignAp = FindTool(static_cast<int>(EFrameTool::kForeignAp))) {
    RefuseWith("Foreign AP detection is currently active you must stop to clear application!", foreignAp);
    return;
  }
  if (QWidget* serialLog = FindTool(static_cast<int>(EFrameTool::kSerialLogging))) {
    if (IsFrameToolBusy(EFrameTool::kSerialLogging, serialLog)) {
      RefuseWith("Logging of Units is currently active you must stop to clear application!", serialLog);
      return;
    }
    const CFrameToolOps& ops = FrameToolOps(EFrameTool::kSerialLogging);
    // An idle logging window is closed through its own m_Ok operation if it has one, and by a
    // plain close otherwise.
    if (ops.m_Ok) {
      ops.m_Ok(serialLog);
    } else {
      serialLog->close();
    }
  }
  // Has to come before OnUnitsRemoving, when the window is still there to give its options and its
  // place.
  const std::optional<QPoint> mgmtCorner = KeepDeviceManagement();

  if (m_pDoc == nullptr) return;
  // The windows let go of their units while the network still runs, so a tool that must tell its
  // unit something on closing (the sniffer's stop) can still reach it.
  OnUnitsRemoving();
  // Set before the network stops and taken back before it starts again, so the flag covers the
  // whole stop and clearing.
  if (m_pNetwork != nullptr) m_pNetwork->SetClearing(true);
  {
    // The block ends the freeze before the network is started below; otherwise the first new
    // replies could be dropped. A document that was paused beforehand stays frozen.
    CReplyFreeze freeze(*m_pDoc);
    if (m_pNetwork != nullptr) m_pNetwork->Stop();
    m_pDoc->ClearAll();
  }
  if (m_pNetwork != nullptr) {
    m_pNetwork->SetClearing(false);
    m_pNetwork->Start();
  }
  RequestViewUpdate(kClearedHint);
  ReopenDeviceManagement(mgmtCorner);
}

// Saves the options of the device management window and returns the top left corner of its frame,
// or nothing if the window does not exist. ReopenDeviceManagement takes that empty result as the
// sign to do nothing. OnCloseDialogs calls this for the saving alone.
std::optional<QPoint> CMainFrame::KeepDeviceManagement() {
  QWidget* mgmt = FindTool(static_cast<int>(EFrameTool::kDeviceManagement));
  if (mgmt == nullptr) return std::nullopt;
  const CFrameToolOps& ops = FrameToolOps(EFrameTool::kDeviceManagement);
  if (ops.m_SaveOptions) ops.m_SaveOptions(mgmt);
  return mgmt->frameGeometry().topLeft();
}

void CMainFrame::ReopenDeviceManagement(const std::optional<QPoint>& corner) {
  if (!corner) return;
  OperationDispatcher(kOpDeviceManagement, {}, *corner);
  // The window is created again so that its tool is there, but it stays out of sight, even if it
  // was showing before. The lookup may find nothing if it did not open.
  if (QWidget* mgmt = FindTool(static_cast<int>(EFrameTool::kDeviceManagement))) mgmt->hide();
}

void CMainFrame::OnRemoteScan() {
  // Stopped first so that no poll tick starts a discovery round while the remote scan call is
  // running.
  KillTimer(kTimerPollTick);
  const CFrameCommands& commands = ToolRegistry().FrameCommands();
  if (commands.m_RemoteScan) {
    commands.m_RemoteScan(this);
  } else {
    NoticeToolNotBuilt("remote scan");
  }
  // A paused document keeps its polling off. Otherwise polling begins anew with the short first
  // tick, and StartPollTimer itself does nothing more than stop the timer if the scan timeout is
  // 0.
  if (m_pDoc == nullptr || !m_pDoc->IsFrozen()) StartPollTimer(true);
}

// --- views ---------------------------------------------------------------------------------------

void CMainFrame::SwitchView(int commandId) {
  // Any id other than kCmdTopologyView means the list.
  const int wanted = commandId == kCmdTopologyView ? kViewTopology : kViewList;
  if (wanted == m_CurrentView) return;
  // Fetched before a new view is added, because the first widget added to an empty stack becomes
  // its current one.
  QWidget* oldWidget = m_pViews->currentWidget();
  bool created = false;
  if (wanted == kViewTopology) {
    if (m_bTopologyUnavailable) return;
    // The topology is built the first time it is wanted and then kept. Later switches only stop
    // and restart its refresh.
    if (m_pTopView == nullptr) {
      auto* view = new CTopView(m_pDoc);
      bool started = false;
      QApplication::setOverrideCursor(Qt::WaitCursor);
      // An exception counts as a failed start, so the wait cursor is restored and the view is
      // deleted on that path too.
      try {
        started = view->StartGraphics();
      } catch (...) {
        started = false;
      }
      QApplication::restoreOverrideCursor();
      if (!started) {
        // The stack takes ownership only in addWidget, so up to that point the view is deleted by
        // hand. m_CurrentView has not been changed yet, and the old view simply stays.
        delete view;
        m_bTopologyUnavailable = true;
        ReportAppError({kErrorTopologyGraphics, nullptr, 0, this});
        UpdateCommandUI();
        return;
      }
      view->setProperty("childId", kSecondPaneId);
      m_pViews->addWidget(view);
      m_pTopView = view;
      created = true;
    }
    // The view being left is quieted before m_CurrentView changes; the other branch does the same
    // with StopRefresh.
    if (m_pListView != nullptr) m_pListView->Deactivate();
    m_CurrentView = kViewTopology;
  } else {
    if (m_pTopView != nullptr) m_pTopView->StopRefresh();
    m_CurrentView = kViewList;
  }

  IDocView* newView = wanted == kViewTopology ? static_cast<IDocView*>(m_pTopView) : m_pListView;
  QWidget* newWidget = newView != nullptr ? newView->Widget() : nullptr;
  if (newWidget != nullptr) {
    // The two widgets swap their ids, so the one shown carries kFirstPaneId. Example: a new
    // topology arrives with kSecondPaneId, receives the first id here, and the list is given the
    // second.
    const QVariant newId = newWidget->property("childId");
    newWidget->setProperty("childId", kFirstPaneId);
    if (oldWidget != nullptr) oldWidget->setProperty("childId", newId);
    m_pViews->setCurrentWidget(newWidget);
  }
  m_pAttachedView = newView;

  if (wanted == kViewTopology) {
    // A new view needs its first fill. One that was shown before only resumes the refresh that
    // StopRefresh ended when it was left.
    if (created) {
      m_pTopView->OnInitialUpdate();
    } else {
      m_pTopView->StartRefresh();
    }
  } else if (m_pListView != nullptr) {
    m_pListView->Activate();
  }
  ShowTopologyToolbar(wanted == kViewTopology);
  if (newWidget != nullptr) newWidget->setFocus();
  UpdateCommandUI();
}

void CMainFrame::OnDeleteViewConfigurations() {
  if (!AppAskOkCancel(LoadResString(kStringDeleteLayouts), kProgramTitle)) return;
  const std::string appKey = CListCfg::AppRegistryKeyPath();
  if (appKey.empty()) {
    ReportAppError({kErrorNoAppKey, nullptr, 0, this});
  } else {
    platform::CRegistryKey key;
    if (!key.Open(platform::ERegHive::kCurrentUser, appKey, platform::ERegAccess::kAll)) {
      ReportAppError({kErrorAppKeyNotOpened, nullptr, key.LastError(), this});
    } else {
      bool allDeleted = true;
      if (CApp* app = CApp::Instance()) {
        for (int n = 0; n < CApp::kLayoutCount; ++n) {
          if (CListCfg* layout = app->Layout(n)) {
            // A result of 0 means that this layout was not deleted. The loop still goes on, so one
            // failure does not keep the others, and a single error is reported at the end.
            if (layout->DeleteUserData(&key) == 0) allDeleted = false;
          }
        }
      }
      if (allDeleted) {
        LOG_PRINTF(LogFlags(kLogInfo, kAreaGui), "Deleted all the view configurations.\n");
      } else {
        ReportAppError({kErrorDeleteLayout, nullptr, 0, this});
      }
      key.Close();
    }
  }
  // Done whether or not the deletion worked: the list and the open table windows below are brought
  // up to date after a reported error as well.
  if (CMainListView* list = ListForCommands()) list->ResetColumns();
  for (QWidget* dialog : OpenDialogsInOrder()) {
    if (auto* table = dynamic_cast<CTableDlg*>(dialog)) table->ApplyColumns();
  }
}

// --- tool dialogs ----------------------------------------------------------------------------------

void CMainFrame::CloseAllDialogs() {
  // Each dialog leaves the registry as its window goes, so the walk is over a copy.
  for (QWidget* dialog : OpenDialogsInOrder()) {
    if (auto* modal = qobject_cast<QDialog*>(dialog)) modal->done(0);
    dialog->close();
    UnregisterOpenDialog(dialog);
  }
}

void CMainFrame::OnCloseDialogs() {
  QWidget* mgmt = FindTool(static_cast<int>(EFrameTool::kDeviceManagement));
  for (QWidget* dialog : OpenDialogsInOrder()) {
    if (dialog == mgmt) continue;
    // One closed before may have taken another with it.
    const std::vector<QWidget*> open = OpenDialogsInOrder();
    // Only the pointer's value is compared, so a dialog that has already been destroyed is skipped
    // without being touched.
    if (std::find(open.begin(), open.end(), dialog) == open.end()) continue;
    CloseToolWindow(dialog);
  }
  // Its automatic work, its running updates and its lamp stay; the window only hides.
  if (mgmt != nullptr) {
    // Called for the saving of the options; the corner it returns is not needed, as the window is
    // only hidden and keeps its place.
    KeepDeviceManagement();
    mgmt->hide();
  }
}

void CMainFrame::CloseToolWindow(QWidget* dialog) {
  // These two tools have work of their own to end, and that is done while the window still exists,
  // before any of the closing below.
  for (const EFrameTool tool : {EFrameTool::kAutoCommissioning, EFrameTool::kForeignAp}) {
    const CFrameToolOps& ops = FrameToolOps(tool);
    if (ops.m_EndWork && FindTool(static_cast<int>(tool)) == dialog) ops.m_EndWork(dialog);
  }
  // Closing may destroy the window. QPointer turns null when that happens, which is how the steps
  // below know whether the raw pointer may still be used.
  QPointer<QWidget> alive(dialog);
  if (auto* tool = qobject_cast<CBaseDlg*>(dialog)) {
    // A modal tool is ended through EndDialog, and any other through its OK handler, unless its
    // window has already gone.
    if (tool->IsModalTool()) {
      tool->EndDialog(0);
    } else if (!tool->IsWindowGone()) {
      tool->OnOK();  // its Close button
    }
  } else {
    if (auto* box = qobject_cast<QDialog*>(dialog)) box->done(0);
    if (!alive.isNull()) dialog->close();
  }
  // A window that was only closed and not destroyed would otherwise remain listed as open.
  if (!alive.isNull()) UnregisterOpenDialog(dialog);
}

void CMainFrame::CreateStatusDialog() {
  // There is at most one status window, so an earlier one is closed and deleted before the member
  // is overwritten.
  CloseStatusDialog();
  m_pStatusDlg = new CStatusDlg(this);
}

void CMainFrame::CloseStatusDialog() {
  if (m_pStatusDlg == nullptr) return;
  m_pStatusDlg->OnCancel();
  delete m_pStatusDlg;
  // Cleared because OnDownloadStatus and the next close decide by this pointer whether there is a
  // window.
  m_pStatusDlg = nullptr;
}

const char* CMainFrame::DownloadStatusText(uint32_t status) {
  switch (status) {
    case 10: return "Resolving name...";
    case 11: return "Resolved name!";
    case 20: return "Connecting to server...";
    case 21: return "Connected to server!";
    case 30: return "Sending request...";
    case 31: return "Request sent!";
    case 40: return "Downloading File...";
    case 41: return "Response received!";
    case 50: return "Closing connection...";
    case 51: return "Connection close!";
    case 60: return "Opening Connection...";
    case 70: return "Closing handle...";
    case 100: return "Request complete!";
    // An unlisted code gives an empty text and not null, so OnDownloadStatus can pass the result
    // straight on; status 80, for instance, blanks the line.
    default: return "";
  }
}

void CMainFrame::OnDownloadStatus(uint32_t status) {
  // Progress that arrives without a status window is dropped.
  if (m_pStatusDlg != nullptr) m_pStatusDlg->SetStatusText(DownloadStatusText(status));
}

// --- help ------------------------------------------------------------------------------------------

void CMainFrame::OnHelp() { WinHelp(kFrameHelpContext, kHelpContext); }

void CMainFrame::WinHelp(uint32_t data, uint32_t command) {
  // The contents appear for kHelpFinder with any context and for the main window's own context
  // with any command. So OnHelp and kCmdHelpFinder both lead there, and any other context opens
  // its own topic.
  const bool shown = command == kHelpFinder || data == kFrameHelpContext ? ShowHelpContents(this)
                                                                         : ShowHelpContext(this, data);
  if (!shown) AppMessageBox("Error: Unable to open Help file", kProgramTitle);
}
