// The main window of the program: its menu, the two toolbars and the status bar with the three
// activity lamps; the list and topology views; the view filters and window position kept in the
// profile; the timers 101 to 110 that pace discovery rounds, miss counting, property refreshes, the
// unicast scan, the units' settings, templates and file signatures and the view-refresh pause; the
// message boxes handed over from any thread (0x401) and the document's "units changed";
// and the window's own commands. One class in five files named after their jobs: MainFrame.cpp,
// MainFrameBars.cpp, MainFrameViews.cpp, MainFrameTimers.cpp and MainFrameCommands.cpp.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/MessageBoxPump.h"
#include "platform/TimerIds.h"
#include "ui/CommandIds.h"

class CAppOptions;
class CAccessPoint;
class CHostIntf;
class CLumoraDoc;
class CMainListView;
class CStatusDlg;
class CStatusTextLabel;
class CTopView;
class CUnitScheduler;
class IAppNetwork;
class IDocView;
class QAction;
class QLabel;
class QStackedWidget;
class QToolBar;
struct SMenuItem;

// Main-frame timers by their ids.
constexpr uint32_t kTimerPollTick = 101;
constexpr uint32_t kTimerResponseWindow = 102;
constexpr uint32_t kTimerPropertyRefresh = 103;
constexpr uint32_t kTimerPropertyWindow = 104;
constexpr uint32_t kTimerScan = 106;
constexpr uint32_t kTimerSettings = 107;
constexpr uint32_t kTimerTemplate = 108;
constexpr uint32_t kTimerSignatures = 109;
constexpr uint32_t kTimerViewPause = 110;
constexpr uint32_t kTimerLogFlush = 111;
// The views are refreshed at most once per pause (timer 110), except for a clear.
constexpr uint32_t kViewRefreshPauseMs = 3000;
// Units changed are gathered this long before the frame takes them: the replies of a large site's
// round then cost the user-interface thread a few turns instead of one each.
constexpr int kUnitChangesGatherMs = 50;

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  // The first tick after a start or a resume comes this soon.
  static constexpr int kFirstPollTickMs = 2000;
  // After this much summed poll time a round also refreshes the remote-scan host names.
  static constexpr int kHostRefreshPollMs = 600000;
  // The settings scheduler ticks this fast while units need settings, else this slowly, and this
  // soon after a round starts (the answers have come in by then).
  static constexpr uint32_t kSettingsBusyMs = 250;
  static constexpr uint32_t kSettingsIdleMs = 15000;
  static constexpr uint32_t kSettingsAfterRoundMs = 500;
  static constexpr uint32_t kTemplateRetryMs = 2000;
  static constexpr uint32_t kSignatureRetryMs = 2000;
  // The log file's buffered lines, and the error record's count of an error's repeats, reach their
  // files at least this often, also while no response window ends (polling paused or off, an
  // archive shown).
  static constexpr uint32_t kLogFlushMs = 1000;
  // A saved window smaller than this is not restored smaller.
  static constexpr int kMinSavedEdge = 20;
  // Child ids of the two views: the one shown has the first-pane id.
  static constexpr int kFirstPaneId = 0xE900;
  static constexpr int kSecondPaneId = 0xE901;
  static constexpr int kViewList = 1;
  static constexpr int kViewTopology = 2;
  static constexpr int kErrorImportFile = 147;
  static constexpr int kErrorTopologyGraphics = 155;
  static constexpr int kErrorDeleteLayout = 160;
  static constexpr int kErrorAppKeyNotOpened = 161;
  static constexpr int kErrorNoAppKey = 162;
  static constexpr int kStringDeleteLayouts = 174;

  // Status bar panes, left to right.
  enum EPane : int { kPaneMessage = 0, kPaneSerialLog, kPaneForeignAp, kPaneDeviceMgmt, kPaneCaps, kPaneNum,
                     kPaneScroll, kPaneCount };
  enum EPaneStyle : int { kPaneNormal, kPanePopOut, kPaneDisabled };

  // `network` may be null (no network side); `network`, `doc` and `options` must outlive the frame.
  CMainFrame(IAppNetwork* network, CLumoraDoc* doc, const CAppOptions* options, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // The frame while it exists, else null.
  static CMainFrame* Instance();
  // False when the window could not be made (its menu or a toolbar is missing from the resource
  // library): the program must not start with it.
  bool IsCreated() const { return m_bCreated; }

  // The main list, the frame's first view.
  void SetListView(CMainListView* view);
  CMainListView* GetListView() const { return m_pListView; }
  CTopView* GetTopView() const { return m_pTopView; }
  // 1 the list, 2 the topology.
  int GetCurrentView() const { return m_CurrentView; }
  bool IsTopologyShown() const { return m_CurrentView == kViewTopology && m_pTopView != nullptr; }
  bool IsTopologyUnavailable() const { return m_bTopologyUnavailable; }
  // The view the document's refreshes go to (only one is attached at a time).
  IDocView* GetAttachedView() const { return m_pAttachedView; }
  // Shows the window; a saved topology view is switched to first.
  void ShowInitialView();

  // One discovery round and its response window; mode 1 also starts the unicast scan, mode 2 is
  // the tick that also refreshes the remote-scan host names.
  void StartScanRound(int mode);
  // Timer 101 with the poll interval (nothing while it is 0); `first` makes the next tick come
  // after kFirstPollTickMs.
  void StartPollTimer(bool first);
  // Stops or resumes discovery, the property refresh and the settings scheduler, and freezes or
  // thaws the document.
  void PauseScanning(bool pause);

  // Main-frame timers by id (user-interface thread only). Starting a running timer restarts it.
  void SetTimer(uint32_t id, uint32_t milliseconds);
  void KillTimer(uint32_t id);
  bool IsTimerRunning(uint32_t id) const;
  // The period a running timer was last started with (0: not running).
  uint32_t TimerPeriod(uint32_t id) const;
  // What a tick of the timer does.
  void OnTimer(uint32_t id);

  bool IsPolling() const { return IsTimerRunning(kTimerPollTick); }

  // Auto-commissioning was switched on or off. The frame shows no indicator of its own: the
  // topology's menu and the settings dialog show the state.
  void SetAutoCommissionIndicator(bool active) { m_bAutoCommissionActive = active; }
  bool IsAutoCommissionIndicatorOn() const { return m_bAutoCommissionActive; }

  // Timer 106, the unicast scan's tick: one shot that the network manager re-arms.
  void SetScanTimer(int milliseconds);
  void KillScanTimer();

  // The decisions of timers 103, 107, 108 and 109 (see CUnitScheduler).
  bool RefreshPropertyDialogs();
  bool RunSettingsScheduler();
  bool RequestTemplateStep();
  bool RetryFileSignatures();
  // A newer settings template arrived: every unit decodes its settings again. Any thread.
  bool ReDecodeAllSettings();
  // Replaces the scheduler (tests watch its decisions).
  void SetUnitScheduler(std::unique_ptr<CUnitScheduler> scheduler);

  // The document's "units changed" (queued here from any thread): the views are refreshed, at
  // most once per pause, and for a unit (null: an interface change) its open tool dialogs are
  // told of `kind`.
  void OnUnitsChanged(CAccessPoint* unit, uint8_t kind);
  // From any thread: queues OnUnitsChanged for the user-interface thread. Changes are gathered
  // for a moment and taken together in one turn of the event loop, so a large site's replies do
  // not each wake the user-interface thread.
  void QueueUnitsChanged(CAccessPoint* unit, uint8_t kind);
  // The document was cleared: every tool dialog closes and the views empty now.
  // Every record is about to be freed: tools end their sessions, windows let go of their units
  // and close, before any record goes.
  void OnUnitsRemoving();
  void OnUnitsCleared();
  // The throttled refresh: at most one per pause (timer 110) unless `hint` is a clear; what comes
  // in between waits for the end of the pause.
  void RequestViewUpdate(int hint);
  bool IsViewUpdatePending() const { return m_bViewUpdatePending; }
  // One refresh now: goes to the attached view, which takes what changed from the document.
  void UpdateAllViews(int hint);
  // After a change of the view filters or an import: both views rebuild from the document.
  void RefreshViews();
  // The status text (the unit totals), shortened to fit a narrow window.
  void SetStatusText(const std::string& text);
  // The status text as it is shown now.
  std::string GetStatusText() const;
  // The system time was changed.
  void OnTimeChange();

  // View filters: this computer's own entry and interfaces are always shown; a lost unit follows
  // the lost filter, the others their kind's filter (repeaters, utilities, devices).
  bool IsDeviceShown(const CAccessPoint* unit) const;
  bool IsInterfaceShown(const CHostIntf* intf) const;
  // Lists fit their columns to their contents.
  bool GetAutoSize() const { return m_bAutoSize; }
  bool GetFilterRepeaters() const { return m_bFilterRepeaters; }
  bool GetFilterUtilities() const { return m_bFilterUtilities; }
  bool GetFilterDevices() const { return m_bFilterDevices; }
  bool GetFilterLost() const { return m_bFilterLost; }
  const std::string& GetExportFile() const { return m_ExportFile; }

  bool IsRoundInProgress() const { return m_bRoundInProgress; }
  int ScanRoundsStarted() const { return m_ScanRounds; }
  int LastViewHint() const { return m_LastViewHint; }
  int ViewUpdates() const { return m_ViewUpdates; }
  size_t NotificationsTaken() const { return m_NotificationsTaken; }

  // Any thread: shows the text in a message box on the user-interface thread, one box at a time
  // (message 0x401); a text already waiting or on screen is not queued again.
  void QueueMessage(const std::string& text) { m_MessagePump.Post(text); }
  // A text of a group folds into one of its group that waits already.
  void QueueMessage(const std::string& text, int group) { m_MessagePump.Post(text, group); }
  CMessageBoxPump& MessagePump() { return m_MessagePump; }

  // Activity lamps: the toolbar image and the status pane of serial logging, foreign-AP detection
  // and device management.
  void SetSerialLogIndicator(bool active);
  void SetForeignApIndicator(int state);
  void SetDeviceMgmtIndicator(int state);
  EPaneStyle GetPaneStyle(int pane) const { return m_PaneStyles[static_cast<size_t>(pane)]; }
  // The library icon a lamp shows now (by toolbar image 13, 15 or 16).
  int GetToolbarImageIcon(int image) const;
  // The page-layout toolbar (183), shown while the topology view is active.
  void ShowTopologyToolbar(bool show);
  QToolBar* GetToolbar(int resourceId) const;

  // Moves the rectangle onto the screen; limits its size to the screen.
  void ClampRectToScreen(QRect& rect) const;
  void ClampSizeToScreen(QRect& rect) const;
  // The screen area the window saw when it was made (empty before); tests set their own.
  const QRect& GetVirtualScreen() const { return m_VirtualScreen; }
  void SetVirtualScreen(const QRect& screen) { m_VirtualScreen = screen; }
  // Restores and brings to the front the open dialog of that exact class registered under this
  // computer's entry.
  void ActivateDialog(const std::type_info& dialogClass);

  // --- commands ---
  // The action of a command id (null when the window has none).
  QAction* Action(int id) const;
  // Runs the command as its menu item or button would.
  void OnCommand(int id);
  bool IsCommandEnabled(int id) const;
  bool IsCommandChecked(int id) const;
  // Brings every action's enabled and checked state up to date.
  void UpdateCommandUI();
  void SwitchView(int commandId);
  // Every registered dialog ends as a dialog and its window goes (the document's units are going).
  void CloseAllDialogs();
  // The close-dialogs command: every registered tool closes by its own close once the work it runs
  // is ended as its Disable or Stop ends it; device management, which lives for the whole run,
  // keeps running hidden with its settings saved.
  void OnCloseDialogs();
  // The help window at its contents (the main window's own help context).
  void OnHelp();
  // The help window: the contents for the contents command (11) or the main window's context, else
  // the page of the help context `data`. Says so when the help cannot be loaded.
  void WinHelp(uint32_t data, uint32_t command);
  void CreateStatusDialog();
  void CloseStatusDialog();
  CStatusDlg* GetStatusDialog() const { return m_pStatusDlg; }
  // A transfer's state in the status dialog (the internet session's status codes).
  void OnDownloadStatus(uint32_t status);
  static const char* DownloadStatusText(uint32_t status);

  // The file chooser of the import (returns false on cancel); tests put their own.
  using ChooseFileFn = std::function<bool(const std::string& start, std::string& chosen)>;
  void SetChooseImportFile(ChooseFileFn choose) { m_ChooseImportFile = std::move(choose); }

 protected:
  void timerEvent(QTimerEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ReadState();
  void WriteState();
  // The archive's name until the technician chooses one: in the documents folder.
  static std::string DefaultExportFile(const std::string& documents);
  bool CreateBars();
  void BuildMenu(QWidget* menuParent, const std::vector<SMenuItem>& items);
  QToolBar* CreateToolbar(int resourceId, const char* failure);
  void CreateStatusPanes();
  QAction* MakeAction(int id, const std::string& text = std::string());
  void SetToolbarImage(int image, int iconId);
  void SetPaneStyle(int pane, EPaneStyle style);
  void FitStatusPanes();
  void RestoreWindowPosition();
  // The close checks; true when the window may close (every tool asked to close did).
  bool OnClose();
  // One registered dialog closed by its own close (a modal one ends with result 0); one that only
  // hid itself, its work going on, leaves the registry.
  void CloseToolWindow(QWidget* dialog);
  void OnDestroy();
  // Looks the remote-scan host names up on a thread of its own; back here, stores what it found
  // and starts the unicast scan. Nothing waits for the look-up.
  void RefreshScanHostsAndScan();
  void StoreScanHostsAndScan(const std::vector<std::string>& names, const std::vector<uint32_t>& addresses);
  // A look-up still running is left behind: what it finds reaches nobody.
  void AbandonHostRefresh();
  // The end of a response window: every reply already received is applied, then the units still
  // awaiting one are counted missed.
  void CatchUpAndCountMisses();
  CAccessPoint* ThisComputer() const;
  QWidget* FindTool(int tool) const;
  void BringToFront(QWidget* dialog) const;
  void RefuseWith(const char* text, QWidget* dialog) const;
  CMainListView* ListForCommands() const;

  // Commands.
  void OnExport();
  void OnImport();
  void OnClearAll();
  // Device management lives for the whole run, also through Clear All and an import, which free
  // the units it holds: before they go its options are saved and its corner is kept (none when it
  // is not open); afterwards a fresh one opens hidden at that corner.
  std::optional<QPoint> KeepDeviceManagement();
  void ReopenDeviceManagement(const std::optional<QPoint>& corner);
  void OnRemoteScan();
  void OnDeleteViewConfigurations();
  void OnDeviceCommand(int id);
  void OnPrintCommand(int id);
  void ToggleFilter(bool& filter);

  IAppNetwork* m_pNetwork;
  CLumoraDoc* m_pDoc;
  const CAppOptions* m_pOptions;
  std::unique_ptr<CUnitScheduler> m_pScheduler;
  QStackedWidget* m_pViews = nullptr;
  CMainListView* m_pListView = nullptr;
  CTopView* m_pTopView = nullptr;
  IDocView* m_pAttachedView = nullptr;
  CStatusDlg* m_pStatusDlg = nullptr;
  QToolBar* m_pToolbar = nullptr;
  QToolBar* m_pTopologyToolbar = nullptr;
  std::vector<QAction*> m_ToolbarImages;  // toolbar 128's buttons in image order
  std::map<int, int> m_ToolbarImageIcons;  // image -> library icon shown
  std::map<int, QAction*> m_Actions;
  std::vector<QLabel*> m_Panes;  // panes 1 to 6
  CStatusTextLabel* m_pStatusText = nullptr;  // pane 0
  std::vector<EPaneStyle> m_PaneStyles;
  QTimer m_CommandUiTimer;
  CTimerIds m_Timers{*this};  // the main-frame timers by id
  QTimer m_ScanTimer;
  CMessageBoxPump m_MessagePump{this};
  ChooseFileFn m_ChooseImportFile;
  QRect m_VirtualScreen;
  int m_CurrentView = kViewList;
  bool m_bTopologyUnavailable = false;
  bool m_bRoundInProgress = false;
  bool m_bFilterRepeaters = true;
  bool m_bFilterUtilities = true;
  bool m_bFilterDevices = false;
  bool m_bFilterLost = true;
  bool m_bAutoSize = false;
  std::string m_ExportFile;
  bool m_bFirstPollTick = false;
  bool m_bDestroyed = false;
  bool m_bCreated = false;
  bool m_bAutoCommissionActive = false;
  int m_PollTimeMs = 0;
  int m_ScanRounds = 0;
  int m_LastViewHint = -1;
  int m_ViewUpdates = 0;
  size_t m_NotificationsTaken = 0;
  bool m_bViewUpdatePending = false;
  // A rebuild of the views asked for during their pause: the pause's end rebuilds instead of
  // only refreshing.
  bool m_bViewRebuildPending = false;
  // The host-name look-up in progress, shared with its thread, which posts its result here only
  // while it is not abandoned (under the lock, so a window that abandons it is never posted to).
  struct HostRefresh {
    std::mutex lock;
    bool abandoned = false;
  };
  std::shared_ptr<HostRefresh> m_pHostRefresh;
  // Units changed, queued where replies are applied and not yet taken (TakeUnitsChanged). The
  // unit by its handle: it may be cleared away before the change is taken.
  struct UnitChange {
    uint32_t unit;  // 0: an interface change
    uint8_t kind;
  };
  std::mutex m_UnitChangesLock;
  std::vector<UnitChange> m_UnitChanges;
  void TakeUnitsChanged();
};
