// The main frame: poll ticks and the host-name refresh, pausing and resuming, the response windows,
// the units' settings, template and signature retrievals, the view-refresh pause, the saved window
// and filters, the commands' states, import, clear all, the close checks, the lamps and help.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <QToolBar>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "AppTestSupport.h"
#include "support/LogCapture.h"
#include "app/AppNetwork.h"
#include "app/FrameBars.h"
#include "app/FrameTools.h"
#include "app/ToolRegistry.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "app/StatusDlg.h"
#include "app/StatusTextLabel.h"
#include "app/UnitScheduler.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "model/HostIntf.h"
#include "platform/Profile.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/AppOptions.h"
#include "ui/ErrorReporter.h"
#include "ui/HelpWindow.h"
#include "ui/OperationKinds.h"
#include "ui/ResCont.h"
#include "views/AppPrinter.h"
#include "views/ListCfg.h"
#include "views/OpenDialogRegistry.h"
#include "views/TopView.h"
#include "views/UnitRefresh.h"

namespace {

CMacAddr Mac(uint8_t last) {
  const uint8_t bytes[CMacAddr::kSize] = {0, 0x11, 0x22, 0x33, 0x44, last};
  return CMacAddr(bytes);
}

class CCountingNetwork : public IAppNetwork {
 public:
  void GetLocalHostName() override {}
  bool Start() override {
    ++m_Starts;
    return true;
  }
  void Stop() override {
    ++m_Stops;
    m_bStoppedWhileClearing = m_bClearing;
  }
  bool DispatchNext() override { return false; }
  void DiscoveryRound() override { ++m_Rounds; }
  void StartScan() override {
    ++m_Scans;
    m_bScanOnUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  }
  void ScanNext() override {}
  // The look-up counts itself, notes its thread, and first runs the test's hook (which may block).
  HostResolver ScanHostResolver() override {
    return [this, hook = m_ResolveHook](const std::vector<std::string>& names) {
      if (hook) hook();
      m_bResolveOffUiThread = QThread::currentThread() != QCoreApplication::instance()->thread();
      ++m_Resolves;
      return std::vector<uint32_t>(names.size(), 0);
    };
  }
  void CatchUp() override {
    ++m_CatchUps;
    if (m_OnCatchUp) m_OnCatchUp();
  }
  void ClearReceived() override { ++m_ClearedReceived; }
  void StoreScanHosts(const std::vector<std::string>& names, const std::vector<uint32_t>&) override {
    m_StoredNames.push_back(names);
  }
  void SetClearing(bool clearing) override { m_bClearing = clearing; }
  void SweepAndReadArp() override { ++m_Sweeps; }
  void Reset() {
    m_StoredNames.clear();
    m_Rounds = 0;
    m_Scans = 0;
    m_Resolves = 0;
  }

  int m_Rounds = 0;
  int m_Scans = 0;
  int m_Starts = 0;
  int m_Stops = 0;
  int m_Sweeps = 0;
  int m_CatchUps = 0;
  int m_ClearedReceived = 0;
  std::vector<std::vector<std::string>> m_StoredNames;  // the names of each look-up stored
  std::function<void()> m_OnCatchUp;
  std::function<void()> m_ResolveHook;
  bool m_bClearing = false;
  bool m_bStoppedWhileClearing = false;
  bool m_bScanOnUiThread = false;
  std::atomic<bool> m_bResolveOffUiThread{false};
  std::atomic<int> m_Resolves{0};
};

// Hands the document's "units changed" (queued), its clear and its timers to the frame, as the
// application does.
class CFrameDocHost : public IDocHost {
 public:
  void PostUnitsChanged(CAccessPoint* unit, uint8_t kind) override {
    ++m_Posts;
    if (CMainFrame* frame = CMainFrame::Instance()) {
      QMetaObject::invokeMethod(frame, [frame, unit, kind] { frame->OnUnitsChanged(unit, kind); },
                                Qt::QueuedConnection);
    }
  }
  void UnitsCleared() override {
    if (CMainFrame* frame = CMainFrame::Instance()) frame->OnUnitsCleared();
  }
  void StartMainFrameTimer(uint32_t id, uint32_t milliseconds) override {
    if (CMainFrame* frame = CMainFrame::Instance()) frame->SetTimer(id, milliseconds);
  }
  int m_Posts = 0;
};

// A unit properties dialog: counts the refreshes its unit's notifications bring.
class CCountingProps : public QDialog, public IUnitRefresh {
 public:
  void RefreshUnit() override { ++m_Refreshes; }
  int m_Refreshes = 0;
};

// Settings states given by the test; the requests recorded instead of sent.
class CScriptedScheduler : public CUnitScheduler {
 public:
  std::map<CAccessPoint*, int> m_States;
  std::vector<std::pair<CAccessPoint*, std::string>> m_Sent;
  int m_ViewerRestarts = 0;

 protected:
  int SettingsState(CAccessPoint& unit) override { return m_States[&unit]; }
  void SendTemplateVersion(CAccessPoint& unit) override { m_Sent.emplace_back(&unit, "templatever"); }
  void SendConfigSettings(CAccessPoint& unit) override { m_Sent.emplace_back(&unit, "configsettings"); }
  void SendConfigTemplate(CAccessPoint& unit) override { m_Sent.emplace_back(&unit, "configtemplate"); }
  void PollFileSignatures(CAccessPoint& unit) override { m_Sent.emplace_back(&unit, "filesignatures"); }
  void RestartSettingsViewer(CLumoraDoc&) override { ++m_ViewerRestarts; }
};

// Stand-ins for the single tools, registered as their own code will register them.
class CFakeTool : public QDialog {
 public:
  bool m_bBusy = false;
  int m_Saves = 0;
};
class CFakeForeignAp : public CFakeTool {};
class CFakeSerialLog : public CFakeTool {};
class CFakeMgmt : public CFakeTool {};

template <class T>
CFrameToolOps ToolOps() {
  CFrameToolOps ops;
  ops.m_Find = [](CAccessPoint* unit) { return FindOpenDialog<T>(unit); };
  ops.m_IsBusy = [](QWidget* d) { return static_cast<CFakeTool*>(d)->m_bBusy; };
  ops.m_SaveOptions = [](QWidget* d) { ++static_cast<CFakeTool*>(d)->m_Saves; };
  return ops;
}

class MainFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("WMXQV_COMMON_APPDATA", m_Scratch.Elsewhere().c_str(), 1);
    platform::SetProfileRegistryKey(kCompanyName);
    platform::SetProfileAppName(kProgramTitle);
    m_Options.m_ScanTimeout = 60000;
    m_Res.Load(ProgramRcc());
    m_Res.SetResourceHandle();
    SetAppAskOkCancel([this](const std::string& text, const std::string&) {
      m_Asked.push_back(text);
      return m_bAnswerOk;
    });
    ToolRegistry().AddFrameTool(EFrameTool::kForeignAp, ToolOps<CFakeForeignAp>());
    ToolRegistry().AddFrameTool(EFrameTool::kSerialLogging, ToolOps<CFakeSerialLog>());
    ToolRegistry().AddFrameTool(EFrameTool::kDeviceManagement, ToolOps<CFakeMgmt>());
    CErrorReporter::SHooks hooks;
    hooks.m_ShowOwned = [this](QWidget*, const std::string& text) { m_Errors.push_back(text); };
    hooks.m_QueueToFrame = [this](const std::string& text) { m_Errors.push_back(text); };
    AppErrorReporter().SetHooks(hooks);
  }
  void TearDown() override {
    ToolRegistry().Clear();
    for (QWidget* dialog : OpenDialogsInOrder()) UnregisterOpenDialog(dialog);
    SetAppAskOkCancel(nullptr);
    AppErrorReporter().SetHooks({});
    AppErrorReporter().CloseErrorRecord();
    NotificationQueue.Clear();
    ::unsetenv("WMXQV_COMMON_APPDATA");
  }
  std::string StatusLog() const { return m_Scratch.Elsewhere() + "/Vardent/output_log.json"; }
  // Lets the host-refresh thread finish and its scan start reach the frame.
  void SettleHostRefresh(int resolves) {
    for (int i = 0; i < 200 && m_Net.m_Resolves < resolves; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // A radio that keeps settings and signatures, with an address; owned by the document.
  CAccessPoint* AddUnit(CLumoraDoc& doc, uint8_t last, bool usable = true) {
    auto* unit = new CAccessPoint;
    unit->SetKind(kUnitVardent);
    unit->m_software = {5, 0x70, 0, 0, 0, 0};
    CHostIntf* intf = doc.FindHostIntf(Mac(last), true);
    if (usable) intf->SetIp(CIpAddr(0x0A000000u | last));
    unit->AddInterface(intf);
    doc.AddAccessPoint(unit);
    return unit;
  }
  CAccessPoint* Self(CLumoraDoc& doc) { return doc.GetAccessPoint(0); }
  // The main list with the program's main layout, as the frame's first view.
  CMainListView* AddList(CMainFrame& frame, CLumoraDoc& doc) {
    if (!m_bLayoutLoaded) m_bLayoutLoaded = m_Layout.LoadWithUserData(m_Res, kMainListResource) != 0;
    auto* list = new CMainListView(&doc, &m_Layout, nullptr, &frame);
    frame.SetListView(list);
    return list;
  }
  static constexpr int kMainListResource = 133;
  CListCfg m_Layout;
  bool m_bLayoutLoaded = false;

  CScratch m_Scratch;
  CMessageRecorder m_Boxes;
  CResCont m_Res;
  CCountingNetwork m_Net;
  CAppOptions m_Options;
  CLumoraDoc m_Doc;
  std::vector<std::string> m_Asked;
  std::vector<std::string> m_Errors;  // application errors reported
  bool m_bAnswerOk = false;
};

// --- poll ticks and rounds ---------------------------------------------------------------------

TEST_F(MainFrameTest, EveryTenMinutesOfPollTimeARoundAlsoRefreshesTheScanHosts) {
  struct Case {
    bool shortenedFirst;
    int ticksBeforeRefresh;  // ordinary rounds before the one that refreshes
  } cases[] = {{false, 9}, {true, 10}};
  m_Options.m_ScanHosts = {{"router.site", 0x0A000001u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortenedFirst);
    m_Net.Reset();
    CMainFrame frame(&m_Net, &m_Doc, &m_Options);
    EXPECT_TRUE(frame.IsTimerRunning(kTimerPollTick));
    frame.StartPollTimer(c.shortenedFirst);
    EXPECT_EQ(frame.TimerPeriod(kTimerPollTick), c.shortenedFirst ? 2000u : 60000u);
    for (int i = 0; i < c.ticksBeforeRefresh; ++i) frame.OnTimer(kTimerPollTick);
    EXPECT_EQ(frame.TimerPeriod(kTimerPollTick), 60000u);
    SettleHostRefresh(0);
    EXPECT_EQ(m_Net.m_Resolves, 0);
    EXPECT_EQ(m_Net.m_Scans, 0);
    frame.OnTimer(kTimerPollTick);
    SettleHostRefresh(1);
    EXPECT_EQ(m_Net.m_Rounds, c.ticksBeforeRefresh + 1);
    EXPECT_EQ(m_Net.m_Resolves, 1);
    // The look-ups run aside; the unicast scan that follows them starts on the window's thread.
    EXPECT_TRUE(m_Net.m_bResolveOffUiThread);
    EXPECT_EQ(m_Net.m_Scans, 1);
    EXPECT_TRUE(m_Net.m_bScanOnUiThread);
    // What it found was stored before the scan, for the names the options held when it began.
    EXPECT_EQ(m_Net.m_StoredNames, (std::vector<std::vector<std::string>>{{"router.site"}}));
    // The poll time starts again from 0.
    for (int i = 0; i < 9; ++i) frame.OnTimer(kTimerPollTick);
    SettleHostRefresh(1);
    EXPECT_EQ(m_Net.m_Resolves, 1);
  }
}

// A host-name look-up can hang for seconds on an unreachable name server: closing the window does
// not wait for it (the single-instance lock would refuse a restart meanwhile), nor does the next
// refresh, and a look-up left behind neither stores its addresses nor starts a scan.
TEST_F(MainFrameTest, AHangingHostNameLookUpHoldsUpNeitherTheCloseNorTheNextRefresh) {
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    int left = 0;
  };
  auto gate = std::make_shared<Gate>();
  m_Net.m_ResolveHook = [gate] {
    std::unique_lock<std::mutex> hold(gate->lock);
    ++gate->waiting;
    gate->changed.notify_all();
    gate->changed.wait_for(hold, std::chrono::seconds(60), [&] { return gate->open; });
    ++gate->left;
    gate->changed.notify_all();
  };
  const auto waitFor = [&gate](int Gate::*count, int value) {
    std::unique_lock<std::mutex> hold(gate->lock);
    return gate->changed.wait_for(hold, std::chrono::seconds(30), [&] { return (*gate).*count >= value; });
  };
  m_Options.m_ScanHosts = {{"unreachable.invalid", 0x0A000001u}};
  {
    CMainFrame frame(&m_Net, &m_Doc, &m_Options);
    for (int i = 0; i < 10; ++i) frame.OnTimer(kTimerPollTick);  // ten minutes of poll time
    ASSERT_TRUE(waitFor(&Gate::waiting, 1));
    // The next refresh leaves the hanging one behind and looks up afresh.
    for (int i = 0; i < 10; ++i) frame.OnTimer(kTimerPollTick);
    ASSERT_TRUE(waitFor(&Gate::waiting, 2));
    EXPECT_EQ(m_Net.m_Scans, 0);
  }
  {
    std::lock_guard<std::mutex> hold(gate->lock);
    EXPECT_EQ(gate->left, 0) << "the window waited for a look-up";
    gate->open = true;
    gate->changed.notify_all();
  }
  ASSERT_TRUE(waitFor(&Gate::left, 2));
  SettleHostRefresh(2);
  EXPECT_EQ(m_Net.m_Scans, 0);  // their results found nobody
  EXPECT_TRUE(m_Net.m_StoredNames.empty());
  m_Net.m_ResolveHook = nullptr;
}

TEST_F(MainFrameTest, PollIntervalZeroLeavesThePollTickStoppedButNotTheOtherTimers) {
  m_Options.m_ScanTimeout = 0;
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.StartPollTimer(true);
  EXPECT_FALSE(frame.IsTimerRunning(kTimerPollTick));
  EXPECT_EQ(frame.TimerPeriod(kTimerPropertyRefresh), static_cast<uint32_t>(m_Options.m_PropertyRefreshMs));
  EXPECT_EQ(frame.TimerPeriod(kTimerSettings), CMainFrame::kSettingsBusyMs);
}

TEST_F(MainFrameTest, ResponseWindowEndsTheRoundAndWritesTheStatusLogOnlyWhenOn) {
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    std::remove(StatusLog().c_str());
    m_Options.m_LogFileMode = mode;
    CMainFrame frame(&m_Net, &m_Doc, &m_Options);
    frame.StartScanRound(1);
    EXPECT_TRUE(frame.IsRoundInProgress());
    EXPECT_TRUE(frame.IsTimerRunning(kTimerResponseWindow));
    EXPECT_EQ(frame.TimerPeriod(kTimerSettings), CMainFrame::kSettingsAfterRoundMs);
    EXPECT_EQ(m_Net.m_Scans, 1);
    frame.OnTimer(kTimerResponseWindow);
    EXPECT_FALSE(frame.IsRoundInProgress());
    EXPECT_FALSE(frame.IsTimerRunning(kTimerResponseWindow));
    EXPECT_EQ(CScratch::Exists(StatusLog()), mode != 0);
    m_Net.Reset();
  }
}

TEST_F(MainFrameTest, PauseDuringAResponseWindowCountsNoMissesAndResumeStartsARound) {
  CAccessPoint* unit = AddUnit(m_Doc, 5);
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.StartScanRound(0);
  unit->SetAwaitingAnswer();
  frame.PauseScanning(true);
  EXPECT_TRUE(m_Doc.IsFrozen());
  EXPECT_FALSE(frame.IsRoundInProgress());
  for (uint32_t id : {kTimerPollTick, kTimerResponseWindow, kTimerPropertyRefresh, kTimerPropertyWindow, kTimerSettings}) {
    EXPECT_FALSE(frame.IsTimerRunning(id)) << id;
  }
  EXPECT_EQ(unit->GetMissCount(), 0);

  m_Net.Reset();
  frame.PauseScanning(false);
  EXPECT_FALSE(m_Doc.IsFrozen());
  EXPECT_EQ(m_Net.m_Rounds, 1);
  EXPECT_TRUE(frame.IsRoundInProgress());
  EXPECT_EQ(frame.TimerPeriod(kTimerPollTick), 2000u);
  EXPECT_EQ(frame.TimerPeriod(kTimerSettings), CMainFrame::kSettingsBusyMs);
  EXPECT_TRUE(frame.IsTimerRunning(kTimerPropertyRefresh));
}

TEST_F(MainFrameTest, PropertyWindowCountsMissesOnlyOutsideADiscoveryRound) {
  CAccessPoint* unit = AddUnit(m_Doc, 5);
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.StartScanRound(0);
  unit->SetAwaitingAnswer();
  frame.SetTimer(kTimerPropertyWindow, 1200);
  frame.OnTimer(kTimerPropertyWindow);
  EXPECT_FALSE(frame.IsTimerRunning(kTimerPropertyWindow));
  EXPECT_EQ(unit->GetMissCount(), 0);
  frame.OnTimer(kTimerResponseWindow);
  EXPECT_EQ(unit->GetMissCount(), 1);
  unit->SetAwaitingAnswer();
  frame.OnTimer(kTimerPropertyWindow);
  EXPECT_EQ(unit->GetMissCount(), 2);
  // No properties dialog is open, so the refresh tick asks nothing and opens no window.
  frame.OnTimer(kTimerPropertyRefresh);
  EXPECT_FALSE(frame.IsTimerRunning(kTimerPropertyWindow));
}

// Both response windows count misses only after the replies already received are applied: a unit
// asked for its settings or pinged while its properties are open is not missed because its answer
// was still on its way to the window's thread.
TEST_F(MainFrameTest, EveryMissCountFirstAppliesTheRepliesAlreadyReceived) {
  CAccessPoint* unit = AddUnit(m_Doc, 5);
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  m_Net.m_OnCatchUp = [unit] { unit->ClearPending(); };  // its reply was waiting
  for (uint32_t id : {kTimerResponseWindow, kTimerPropertyWindow}) {
    SCOPED_TRACE(id);
    if (id == kTimerResponseWindow) frame.StartScanRound(0);
    const int catchUps = m_Net.m_CatchUps;
    unit->SetAwaitingAnswer();
    frame.OnTimer(id);
    EXPECT_EQ(m_Net.m_CatchUps, catchUps + 1);
    EXPECT_EQ(unit->GetMissCount(), 0);
  }
  m_Net.m_OnCatchUp = nullptr;
  unit->SetAwaitingAnswer();
  frame.OnTimer(kTimerPropertyWindow);
  EXPECT_EQ(unit->GetMissCount(), 1);  // no answer came: a miss
}

// --- the units' retrievals ---------------------------------------------------------------------

TEST_F(MainFrameTest, SettingsSchedulerActsOnEachState) {
  struct Case {
    int state;
    bool decodedBefore;
    const char* request;
    int wanted;       // the unit's settings-wanted flag afterwards
    bool busy;        // the tick reports a request (next tick soon)
    bool viewerRestart;
  } cases[] = {
      {0, false, nullptr, 7, false, false},
      {1, false, "configsettings", 7, true, false},
      {1, true, "templatever", 1, true, false},
      {2, false, "templatever", 1, false, false},
      {3, false, "templatever", 0, false, true},
      {4, false, "templatever", 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    CLumoraDoc doc;
    CAccessPoint* unit = AddUnit(doc, 5);
    unit->m_settingsWanted = 7;
    unit->m_settingsTime = c.decodedBefore ? 1000 : 0;
    auto scheduler = std::make_unique<CScriptedScheduler>();
    CScriptedScheduler* script = scheduler.get();
    script->m_States[unit] = c.state;
    CMainFrame frame(&m_Net, &doc, &m_Options);
    frame.SetUnitScheduler(std::move(scheduler));
    frame.OnTimer(kTimerSettings);
    if (c.request != nullptr) {
      ASSERT_EQ(script->m_Sent.size(), 1u);
      EXPECT_EQ(script->m_Sent[0].second, c.request);
    } else {
      EXPECT_TRUE(script->m_Sent.empty());
    }
    EXPECT_EQ(unit->m_settingsWanted, c.wanted);
    EXPECT_EQ(frame.TimerPeriod(kTimerSettings), c.busy ? CMainFrame::kSettingsBusyMs : CMainFrame::kSettingsIdleMs);
    EXPECT_EQ(script->m_ViewerRestarts, c.viewerRestart ? 1 : 0);
    // A round is under way while a unit is being asked for its settings.
    EXPECT_EQ(doc.IsSettingsRetrieving(), c.busy);
    // After a burst of fetches the viewer restarts once the units are all current.
    script->m_States[unit] = 0;
    const int restarts = script->m_ViewerRestarts;
    frame.OnTimer(kTimerSettings);
    EXPECT_EQ(script->m_ViewerRestarts, restarts + (c.busy ? 1 : 0));
    EXPECT_FALSE(doc.IsSettingsRetrieving());
  }
}

TEST_F(MainFrameTest, ARoundThatEndsOnAnOverdueUnitStillRestartsTheWaitingViewer) {
  CAccessPoint* unit = AddUnit(m_Doc, 5);
  auto scheduler = std::make_unique<CScriptedScheduler>();
  CScriptedScheduler* script = scheduler.get();
  script->m_States[unit] = 1;
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.SetUnitScheduler(std::move(scheduler));
  frame.OnTimer(kTimerSettings);
  ASSERT_TRUE(m_Doc.IsSettingsRetrieving());
  // The unit never answers: after its attempts it is overdue, which clears the notify mark.
  script->m_States[unit] = 2;
  frame.OnTimer(kTimerSettings);
  EXPECT_FALSE(m_Doc.IsSettingsRetrieving());
  EXPECT_EQ(script->m_ViewerRestarts, 1);
}

TEST_F(MainFrameTest, SettingsSchedulerAsksOneUnitPerTickAndSkipsUnitsWithoutSettings) {
  CAccessPoint* old = AddUnit(m_Doc, 4);
  old->m_software = {4, 0, 0, 0, 0, 0};  // too old to keep settings
  CAccessPoint* noAddress = AddUnit(m_Doc, 5, false);
  CAccessPoint* first = AddUnit(m_Doc, 6);
  CAccessPoint* second = AddUnit(m_Doc, 7);
  auto scheduler = std::make_unique<CScriptedScheduler>();
  CScriptedScheduler* script = scheduler.get();
  for (CAccessPoint* unit : {old, noAddress, first, second}) script->m_States[unit] = 1;
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.SetUnitScheduler(std::move(scheduler));
  EXPECT_TRUE(frame.RunSettingsScheduler());
  ASSERT_EQ(script->m_Sent.size(), 1u);
  EXPECT_EQ(script->m_Sent[0].first, first);
  script->m_States[first] = 0;
  EXPECT_TRUE(frame.RunSettingsScheduler());
  EXPECT_EQ(script->m_Sent.back().first, second);
}

TEST_F(MainFrameTest, TemplateStepAsksTheFirstUnitWithTheNewestTemplateUntilTheDocumentHasIt) {
  CAccessPoint* older = AddUnit(m_Doc, 4);
  older->m_templateVersion = 3;
  CAccessPoint* tried = AddUnit(m_Doc, 5);
  tried->m_templateVersion = 9;
  tried->m_templateAttempts = CUnitScheduler::kMaxTemplateAttempts;
  CAccessPoint* next = AddUnit(m_Doc, 6);
  next->m_templateVersion = 9;
  auto scheduler = std::make_unique<CScriptedScheduler>();
  CScriptedScheduler* script = scheduler.get();
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.SetUnitScheduler(std::move(scheduler));

  frame.OnTimer(kTimerTemplate);  // the document has every template reported
  EXPECT_TRUE(script->m_Sent.empty());
  EXPECT_FALSE(frame.IsTimerRunning(kTimerTemplate));

  m_Doc.SetNewestTemplateVersion(9);
  frame.OnTimer(kTimerTemplate);
  ASSERT_EQ(script->m_Sent.size(), 1u);
  EXPECT_EQ(script->m_Sent[0], std::make_pair(next, std::string("configtemplate")));
  EXPECT_EQ(frame.TimerPeriod(kTimerTemplate), CMainFrame::kTemplateRetryMs);
}

TEST_F(MainFrameTest, SignatureRetriesStopAfterFourAttemptsAndWaitForAnAddress) {
  struct Case {
    bool usable;
    int attempts;
    bool polled;
    bool waiting;
    int wantedAfter;
  } cases[] = {{true, 0, true, true, 0}, {true, 4, false, false, 0}, {false, 0, false, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attempts + (c.usable ? 0 : 100));
    CLumoraDoc doc;
    CAccessPoint* unit = AddUnit(doc, 5, c.usable);
    unit->m_signaturesWanted = 1;
    unit->m_signatureAttempts = c.attempts;
    auto scheduler = std::make_unique<CScriptedScheduler>();
    CScriptedScheduler* script = scheduler.get();
    CMainFrame frame(&m_Net, &doc, &m_Options);
    frame.SetUnitScheduler(std::move(scheduler));
    frame.OnTimer(kTimerSignatures);
    EXPECT_EQ(script->m_Sent.size(), c.polled ? 1u : 0u);
    EXPECT_EQ(frame.IsTimerRunning(kTimerSignatures), c.waiting);
    EXPECT_EQ(unit->m_signaturesWanted, c.wantedAfter);
  }
}

// --- views and the view-refresh pause ----------------------------------------------------------

TEST_F(MainFrameTest, ViewsTakeTheQueuedNotifications) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  NotificationQueue.Push({nullptr, kNotifyInfoMessage});
  NotificationQueue.Push({nullptr, kNotifyMissOrInterface});
  frame.UpdateAllViews(kHintUnitChanged);
  EXPECT_EQ(NotificationQueue.Size(), 0u);
  EXPECT_EQ(frame.NotificationsTaken(), 2u);
  EXPECT_EQ(frame.LastViewHint(), kHintUnitChanged);
}

TEST_F(MainFrameTest, ViewsAreRefreshedAtMostOncePerPauseExceptForAClear) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  const int before = frame.ViewUpdates();
  frame.RequestViewUpdate(kHintUnitChanged);
  frame.RequestViewUpdate(kHintUnitChanged);
  EXPECT_EQ(frame.ViewUpdates(), before + 1);
  EXPECT_TRUE(frame.IsViewUpdatePending());
  EXPECT_EQ(frame.TimerPeriod(kTimerViewPause), kViewRefreshPauseMs);
  frame.RequestViewUpdate(kHintCleared);
  EXPECT_EQ(frame.ViewUpdates(), before + 2);
  EXPECT_EQ(frame.LastViewHint(), kHintCleared);
  // The end of the pause refreshes once more and starts the next pause.
  frame.OnTimer(kTimerViewPause);
  EXPECT_EQ(frame.ViewUpdates(), before + 3);
  EXPECT_TRUE(frame.IsViewUpdatePending());
  EXPECT_TRUE(frame.IsTimerRunning(kTimerViewPause));
}

TEST_F(MainFrameTest, OneQueuedUnitsChangedRefreshesTheViewsAndTellsTheUnitsDialogs) {
  CFrameDocHost host;
  CLumoraDoc doc(&host);
  CAccessPoint* unit = AddUnit(doc, 5);
  CMainFrame frame(&m_Net, &doc, &m_Options);
  CCountingProps props;
  RegisterOpenDialog({unit}, &props);
  host.m_Posts = 0;
  const int before = frame.ViewUpdates();

  // A unit's change and an interface change: one post each, nothing shown before the frame takes them.
  doc.QueueNotification(unit, kNotifyInfoMessage);
  doc.QueueInterfaceChange(*unit->GetFirstInterface());
  EXPECT_EQ(host.m_Posts, 2);
  EXPECT_EQ(frame.ViewUpdates(), before);
  EXPECT_EQ(props.m_Refreshes, 0);
  QCoreApplication::processEvents();
  // One refresh (the second falls in the pause); only the unit's change reaches its dialog.
  EXPECT_EQ(frame.ViewUpdates(), before + 1);
  EXPECT_EQ(props.m_Refreshes, 1);
  EXPECT_EQ(NotificationQueue.Size(), 0u);
  // The pause ends: the held refresh comes.
  doc.QueueNotification(unit, kNotifyInfoMessage);
  QCoreApplication::processEvents();
  EXPECT_EQ(frame.ViewUpdates(), before + 1);
  EXPECT_EQ(props.m_Refreshes, 2);
  frame.OnTimer(kTimerViewPause);
  EXPECT_EQ(frame.ViewUpdates(), before + 2);
  UnregisterOpenDialog(&props);
}

TEST_F(MainFrameTest, SwitchingViewsAttachesOneViewAndSetsTheCommandStates) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  auto* list = new CMainListView(&m_Doc, &frame);
  frame.SetListView(list);
  const int topologyOnly[] = {kCmdPathsAll, kCmdZoomToFit, kCmdZoomIn, kCmdZoomOut, kCmdPageGrid, kCmdSiblingOrder};
  frame.UpdateCommandUI();
  for (int id : topologyOnly) EXPECT_FALSE(frame.Action(id)->isEnabled()) << id;
  EXPECT_TRUE(frame.Action(kCmdListView)->isChecked());
  EXPECT_TRUE(frame.GetToolbar(183)->isHidden());

  frame.Action(kCmdTopologyView)->trigger();
  ASSERT_NE(frame.GetTopView(), nullptr);
  EXPECT_EQ(frame.GetAttachedView(), frame.GetTopView());
  EXPECT_EQ(frame.GetCurrentView(), CMainFrame::kViewTopology);
  EXPECT_FALSE(frame.GetToolbar(183)->isHidden());
  for (int id : topologyOnly) EXPECT_TRUE(frame.Action(id)->isEnabled()) << id;
  EXPECT_TRUE(frame.Action(kCmdTopologyView)->isChecked());
  frame.Action(kCmdPathsAll)->trigger();
  EXPECT_EQ(frame.GetTopView()->GetPathMode(), 2);
  EXPECT_TRUE(frame.Action(kCmdPathsAll)->isChecked());
  frame.Action(kCmdPathsSelected)->trigger();
  EXPECT_EQ(frame.GetTopView()->GetPathMode(), 3);
  frame.Action(kCmdPathsSelected)->trigger();
  EXPECT_EQ(frame.GetTopView()->GetPathMode(), 1);
  frame.Action(kCmdSiblingOrder)->trigger();
  EXPECT_EQ(frame.GetTopView()->GetSiblingOrder(), 1);
  // A PDF printer of its own, so the page grid does not ask the user to choose one.
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  SetAppPrinter(std::move(printer));
  frame.Action(kCmdPageGrid)->trigger();
  EXPECT_TRUE(frame.Action(kCmdPageGrid)->isChecked());
  SetAppPrinter(nullptr);

  CTopView* top = frame.GetTopView();
  frame.Action(kCmdListView)->trigger();
  EXPECT_EQ(frame.GetAttachedView(), list);
  EXPECT_EQ(frame.GetTopView(), top);  // kept for the next switch
  EXPECT_EQ(list->property("childId").toInt(), CMainFrame::kFirstPaneId);
  EXPECT_EQ(top->property("childId").toInt(), CMainFrame::kSecondPaneId);
}

TEST_F(MainFrameTest, CommandStatesFollowFrozenAndImported) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.UpdateCommandUI();
  EXPECT_TRUE(frame.Action(kCmdScanNow)->isEnabled());
  EXPECT_FALSE(frame.Action(kCmdPause)->isChecked());
  EXPECT_FALSE(frame.Action(kCmdCloseDialogs)->isEnabled());

  frame.Action(kCmdPause)->trigger();
  EXPECT_TRUE(m_Doc.IsFrozen());
  EXPECT_TRUE(frame.Action(kCmdPause)->isChecked());
  EXPECT_FALSE(frame.Action(kCmdScanNow)->isEnabled());
  EXPECT_FALSE(frame.Action(kCmdSubnetSweep)->isEnabled());
  frame.OnCommand(kCmdSubnetSweep);
  EXPECT_EQ(m_Net.m_Sweeps, 0);

  m_Doc.SetImportFileName("/somewhere/apdata.xml");
  frame.UpdateCommandUI();
  EXPECT_FALSE(frame.Action(kCmdPause)->isEnabled());
  EXPECT_FALSE(frame.Action(32920)->isEnabled());  // device management acts on live units
  EXPECT_TRUE(frame.Action(32896)->isEnabled());   // the settings viewer reads the archive's units

  m_Doc.SetImportFileName("");
  frame.UpdateCommandUI();
  frame.Action(kCmdPause)->trigger();
  EXPECT_FALSE(m_Doc.IsFrozen());
  frame.Action(kCmdSubnetSweep)->trigger();
  EXPECT_EQ(m_Net.m_Sweeps, 1);
  m_Net.Reset();
  frame.Action(kCmdScanNow)->trigger();
  EXPECT_EQ(m_Net.m_Rounds, 1);
  EXPECT_EQ(m_Net.m_Scans, 1);
}

// --- saved state -------------------------------------------------------------------------------

TEST_F(MainFrameTest, FiltersAndAutosizeAreSavedAndRestored) {
  {
    CMainFrame frame(&m_Net, &m_Doc, &m_Options);
    EXPECT_TRUE(frame.GetFilterRepeaters());
    EXPECT_TRUE(frame.GetFilterUtilities());
    EXPECT_FALSE(frame.GetFilterDevices());
    EXPECT_TRUE(frame.GetFilterLost());
    for (int id : {kCmdFilterRepeaters, kCmdFilterDevices, kCmdFilterLost, kCmdAutoSize}) frame.Action(id)->trigger();
    EXPECT_FALSE(frame.Action(kCmdFilterRepeaters)->isChecked());
    EXPECT_TRUE(frame.Action(kCmdAutoSize)->isChecked());
  }
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  EXPECT_FALSE(frame.GetFilterRepeaters());
  EXPECT_TRUE(frame.GetFilterUtilities());
  EXPECT_TRUE(frame.GetFilterDevices());
  EXPECT_FALSE(frame.GetFilterLost());
  EXPECT_TRUE(frame.GetAutoSize());
  EXPECT_EQ(frame.GetExportFile(), std::string(std::getenv("XDG_DOCUMENTS_DIR")) + "/apdata.xml");
}

TEST_F(MainFrameTest, WindowPositionZeroKeepsTheDefaultPlacementAndAMinimisedCloseSavesTheNormalOne) {
  QRect defaultGeometry;
  {
    CMainFrame frame(&m_Net, &m_Doc, &m_Options);
    defaultGeometry = frame.geometry();
  }
  for (const char* key : {"left", "top", "right", "bottom"}) platform::WriteProfileInt("pos", key, 0);
  platform::WriteProfileInt("pos", "right", 700);  // bottom 0: nothing to restore
  {
    CMainFrame frame(&m_Net, &m_Doc, &m_Options);
    EXPECT_EQ(frame.geometry().size(), defaultGeometry.size());
  }

  platform::WriteProfileInt("pos", "left", 40);
  platform::WriteProfileInt("pos", "top", 30);
  platform::WriteProfileInt("pos", "right", 640);
  platform::WriteProfileInt("pos", "bottom", 530);
  {
    CMainFrame frame(&m_Net, &m_Doc, &m_Options);
    EXPECT_EQ(frame.geometry(), QRect(40, 30, 600, 500));
    frame.show();
    frame.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.close());
  }
  EXPECT_EQ(platform::GetProfileInt("pos", "left", -1), 40u);
  EXPECT_EQ(platform::GetProfileInt("pos", "top", -1), 30u);
  EXPECT_EQ(platform::GetProfileInt("pos", "right", -1), 640u);
  EXPECT_EQ(platform::GetProfileInt("pos", "bottom", -1), 530u);
}

TEST_F(MainFrameTest, StoredWindowEdgesThatMakeNoWindowLeaveThePlacementToTheWindowSystem) {
  QRect defaultGeometry;
  {
    CMainFrame frame(&m_Net, &m_Doc, &m_Options);
    defaultGeometry = frame.geometry();
  }
  // left, top, right, bottom as a damaged profile holds them: no width, a difference past an int,
  // far off any screen.
  const int cases[][4] = {{640, 30, 40, 530},       {40, 530, 640, 30},
                          {INT_MIN, 0, INT_MAX, 500}, {0, INT_MIN, 600, INT_MAX},
                          {-100000, 0, -99000, 500},  {0, 0, 2000000, 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c[0] << "," << c[1] << "," << c[2] << "," << c[3]);
    platform::WriteProfileInt("pos", "left", c[0]);
    platform::WriteProfileInt("pos", "top", c[1]);
    platform::WriteProfileInt("pos", "right", c[2]);
    platform::WriteProfileInt("pos", "bottom", c[3]);
    CMainFrame frame(&m_Net, &m_Doc, &m_Options);
    EXPECT_EQ(frame.geometry().size(), defaultGeometry.size());
  }
}

TEST_F(MainFrameTest, ScreenClampsMoveOrCutARectangle) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  struct Case {
    QRect in;
    QRect moved;
    QRect cut;
  } cases[] = {
      {QRect(100, 100, 200, 100), QRect(100, 100, 200, 100), QRect(100, 100, 200, 100)},
      {QRect(-50, -20, 200, 100), QRect(0, 0, 200, 100), QRect(-50, -20, 200, 100)},
      {QRect(900, 700, 200, 100), QRect(824, 668, 200, 100), QRect(900, 700, 124, 68)},
  };
  frame.SetVirtualScreen(QRect(0, 0, 1024, 768));
  for (const Case& c : cases) {
    QRect moved = c.in;
    frame.ClampRectToScreen(moved);
    EXPECT_EQ(moved, c.moved);
    QRect cut = c.in;
    frame.ClampSizeToScreen(cut);
    EXPECT_EQ(cut, c.cut);
  }
  frame.SetVirtualScreen(QRect());
  QRect untouched(-50, -20, 200, 100);
  frame.ClampRectToScreen(untouched);
  EXPECT_EQ(untouched, QRect(-50, -20, 200, 100));
}

// --- import and clear all ----------------------------------------------------------------------

std::string Archive(const char* version) {
  return std::string("<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<Archive>\n<System>\n\t<AppVersion>") + version +
         "</AppVersion>\n</System>\n<Interfaces>\n"
         "<Interface>\n\t<MAC>00:11:22:33:44:01</MAC>\n\t<IP>10.0.0.99</IP>\n\t<description>eth0</description>\n"
         "</Interface>\n<Interface>\n\t<MAC>00:11:22:33:44:05</MAC>\n\t<IP>10.0.0.5</IP>\n"
         "\t<description></description>\n</Interface>\n</Interfaces>\n<AccessPoints>\n"
         "<AP>\n\t<type>Vardent</type>\n\t<level>ext4</level>\n\t<MAC>00:11:22:33:44:05</MAC>\n"
         "\t<name>mast</name>\n\t<netmode>Master</netmode>\n</AP>\n</AccessPoints>\n</Archive>\n";
}

TEST_F(MainFrameTest, ImportMergesOldArchivesReadsNewOnesAndStaysPaused) {
  struct Case {
    const char* version;
    bool merged;  // a merge takes an adapter with a description as this computer's
  } cases[] = {{"7.0.27.0", true}, {"3.0.27.0", true}, {"3.0.28.0", false}, {"7.1.0.0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CLumoraDoc doc;
    AddUnit(doc, 9);
    const std::string path = m_Scratch.Start() + "/archive.xml";
    CScratch::Write(path, Archive(c.version));
    CMainFrame frame(&m_Net, &doc, &m_Options);
    std::string offered;
    frame.SetChooseImportFile([&](const std::string& start, std::string& chosen) {
      offered = start;
      chosen = path;
      return true;
    });
    const int cleared = m_Net.m_ClearedReceived;
    frame.Action(kCmdImport)->trigger();
    // What was received for the units it replaced is dropped with them.
    EXPECT_EQ(m_Net.m_ClearedReceived, cleared + 1);
    EXPECT_EQ(doc.GetImportFileName(), path);
    EXPECT_EQ(frame.GetExportFile(), path);
    ASSERT_EQ(doc.GetAccessPointCount(), 2u);  // this computer and the archive's radio
    EXPECT_EQ(doc.GetAccessPoint(1)->GetName(), "mast");
    ASSERT_NE(doc.FindHostIntf(Mac(1), false), nullptr);
    EXPECT_EQ(doc.FindHostIntf(Mac(1), false)->IsLocalInterface(), c.merged);
    EXPECT_TRUE(doc.IsFrozen());
    EXPECT_FALSE(frame.IsPolling());
    EXPECT_FALSE(frame.Action(kCmdPause)->isEnabled());
  }
}

TEST_F(MainFrameTest, ImportRefusalsAndBadFiles) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  int offers = 0;
  std::string path = m_Scratch.Start() + "/missing.xml";
  frame.SetChooseImportFile([&](const std::string&, std::string& chosen) {
    ++offers;
    chosen = path;
    return true;
  });
  // Serial logging that runs refuses the import before any file is offered.
  CFakeSerialLog serialLog;
  serialLog.m_bBusy = true;
  RegisterOpenDialog({Self(m_Doc)}, &serialLog);
  frame.OnCommand(kCmdImport);
  EXPECT_EQ(offers, 0);
  ASSERT_EQ(m_Boxes.m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.m_Boxes[0].first, "Logging of Units is currently active you must stop to import!");
  serialLog.m_bBusy = false;

  frame.OnCommand(kCmdImport);  // a file that cannot be read: error 147, nothing changes
  EXPECT_EQ(offers, 1);
  ASSERT_EQ(m_Errors.size(), 1u);
  EXPECT_EQ(m_Errors[0].rfind("The chosen file could not be opened.", 0), 0u) << m_Errors[0];
  EXPECT_FALSE(m_Doc.IsImported());
  EXPECT_FALSE(m_Doc.IsFrozen());

  path = m_Scratch.Start() + "/other.xml";
  CScratch::Write(path, "<Archive><Interfaces/></Archive>");
  frame.OnCommand(kCmdImport);
  EXPECT_EQ(m_Boxes.m_Boxes.back(), std::make_pair(std::string("The import file is not valid."), std::string("Import Error")));
  EXPECT_FALSE(m_Doc.IsImported());
  EXPECT_EQ(m_Net.m_ClearedReceived, 0);  // nothing was imported: what was received still counts
}

TEST_F(MainFrameTest, ClearAllEmptiesTheDocumentBetweenStopAndStartOfTheNetwork) {
  CFrameDocHost host;
  CLumoraDoc doc(&host);
  AddUnit(doc, 5);
  AddUnit(doc, 6);
  CMainFrame frame(&m_Net, &doc, &m_Options);
  QDialog tool;
  RegisterOpenDialog({doc.GetAccessPoint(1)}, &tool);
  frame.UpdateCommandUI();
  EXPECT_TRUE(frame.Action(kCmdCloseDialogs)->isEnabled());
  frame.Action(kCmdClearAll)->trigger();
  EXPECT_EQ(doc.GetAccessPointCount(), 1u);
  EXPECT_EQ(m_Net.m_Stops, 1);
  EXPECT_EQ(m_Net.m_Starts, 1);
  EXPECT_TRUE(m_Net.m_bStoppedWhileClearing);
  EXPECT_FALSE(m_Net.m_bClearing);
  EXPECT_FALSE(doc.IsFrozen());  // replies flow again
  EXPECT_EQ(OpenDialogCount(), 0u);
  EXPECT_EQ(frame.LastViewHint(), kHintCleared);
}

TEST_F(MainFrameTest, ClearAllKeepsDeviceManagementAndRespectsTheOtherTools) {
  AddUnit(m_Doc, 5);
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  CFakeForeignAp foreignAp;
  RegisterOpenDialog({Self(m_Doc)}, &foreignAp);
  frame.OnCommand(kCmdClearAll);
  EXPECT_EQ(m_Doc.GetAccessPointCount(), 2u);
  ASSERT_EQ(m_Boxes.m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.m_Boxes[0].first, "Foreign AP detection is currently active you must stop to clear application!");
  UnregisterOpenDialog(&foreignAp);

  CFakeMgmt mgmt;
  RegisterOpenDialog({Self(m_Doc)}, &mgmt);
  frame.OnCommand(kCmdClearAll);
  EXPECT_EQ(m_Doc.GetAccessPointCount(), 1u);
  EXPECT_EQ(mgmt.m_Saves, 1);  // its settings were saved before the units went
}

// --- closing ---------------------------------------------------------------------------------

TEST_F(MainFrameTest, CloseIsRefusedWhileDetectionOrLoggingRunsAndAsksWhileManagementIsBusy) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.show();
  {
    CFakeForeignAp foreignAp;
    RegisterOpenDialog({Self(m_Doc)}, &foreignAp);
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(m_Boxes.m_Boxes.back().first, "Foreign AP detection is currently active you must stop to exit application!");
    UnregisterOpenDialog(&foreignAp);
  }
  {
    CFakeSerialLog serialLog;
    RegisterOpenDialog({Self(m_Doc)}, &serialLog);
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(m_Boxes.m_Boxes.back().first, "Logging of Units is currently active you must stop to exit application!");
    UnregisterOpenDialog(&serialLog);
  }
  CFakeMgmt mgmt;
  mgmt.m_bBusy = true;
  RegisterOpenDialog({Self(m_Doc)}, &mgmt);
  mgmt.show();
  m_bAnswerOk = false;
  EXPECT_FALSE(frame.close());
  ASSERT_EQ(m_Asked.size(), 1u);
  EXPECT_EQ(m_Asked[0], "Device Managment is currently active! Are you sure you would like to shutdown?");
  EXPECT_TRUE(mgmt.isVisible());
  EXPECT_TRUE(frame.IsPolling());
  m_bAnswerOk = true;
  EXPECT_TRUE(frame.close());
  EXPECT_FALSE(mgmt.isVisible());
  EXPECT_FALSE(frame.IsPolling());
}

// --- lamps, status dialog, help ------------------------------------------------------------------

TEST_F(MainFrameTest, ActivityLampsChangeTheirImageAndPane) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  EXPECT_EQ(frame.GetPaneStyle(CMainFrame::kPaneSerialLog), CMainFrame::kPaneDisabled);
  EXPECT_EQ(frame.GetPaneStyle(CMainFrame::kPaneForeignAp), CMainFrame::kPaneDisabled);
  EXPECT_EQ(frame.GetPaneStyle(CMainFrame::kPaneDeviceMgmt), CMainFrame::kPaneNormal);
  // The toolbar's images 13, 15 and 16 are the three tools' buttons, showing their lamps off.
  EXPECT_EQ(frame.GetToolbarImageIcon(13), 221);
  EXPECT_EQ(frame.GetToolbarImageIcon(15), 232);
  EXPECT_EQ(frame.GetToolbarImageIcon(16), 257);
  struct Case {
    std::function<void()> set;
    int image;
    int pane;
    int icon;
    CMainFrame::EPaneStyle style;
  } cases[] = {
      {[&] { frame.SetSerialLogIndicator(true); }, 13, CMainFrame::kPaneSerialLog, 222, CMainFrame::kPanePopOut},
      {[&] { frame.SetSerialLogIndicator(false); }, 13, CMainFrame::kPaneSerialLog, 221, CMainFrame::kPaneDisabled},
      {[&] { frame.SetForeignApIndicator(1); }, 15, CMainFrame::kPaneForeignAp, 234, CMainFrame::kPanePopOut},
      {[&] { frame.SetForeignApIndicator(2); }, 15, CMainFrame::kPaneForeignAp, 233, CMainFrame::kPanePopOut},
      {[&] { frame.SetForeignApIndicator(7); }, 15, CMainFrame::kPaneForeignAp, 232, CMainFrame::kPaneDisabled},
      {[&] { frame.SetDeviceMgmtIndicator(1); }, 16, CMainFrame::kPaneDeviceMgmt, 258, CMainFrame::kPanePopOut},
      {[&] { frame.SetDeviceMgmtIndicator(2); }, 16, CMainFrame::kPaneDeviceMgmt, 256, CMainFrame::kPanePopOut},
      {[&] { frame.SetDeviceMgmtIndicator(3); }, 16, CMainFrame::kPaneDeviceMgmt, 261, CMainFrame::kPanePopOut},
      {[&] { frame.SetDeviceMgmtIndicator(0); }, 16, CMainFrame::kPaneDeviceMgmt, 257, CMainFrame::kPaneDisabled},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(frame.GetToolbarImageIcon(c.image), c.icon);
    EXPECT_EQ(frame.GetPaneStyle(c.pane), c.style);
  }
}

TEST_F(MainFrameTest, StatusDialogShowsTransferStates) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.OnDownloadStatus(10);  // no dialog: nothing
  frame.CreateStatusDialog();
  ASSERT_NE(frame.GetStatusDialog(), nullptr);
  for (auto [code, text] : {std::pair<uint32_t, const char*>{10, "Resolving name..."}, {51, "Connection close!"},
                            {100, "Request complete!"}, {42, ""}}) {
    frame.OnDownloadStatus(code);
    EXPECT_EQ(frame.GetStatusDialog()->GetStatusText(), text);
  }
  frame.CreateStatusDialog();  // a new one replaces the old
  EXPECT_EQ(frame.GetStatusDialog()->GetStatusText(), "");
  frame.CloseStatusDialog();
  EXPECT_EQ(frame.GetStatusDialog(), nullptr);
}

TEST_F(MainFrameTest, HelpOpensTheHelpWindowAndSaysSoOnlyWhenThePagesCannotBeLoaded) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.Action(kCmdHelp)->trigger();  // F1 in the main window: its own context, the contents
  ASSERT_NE(HelpWindow(), nullptr);
  EXPECT_TRUE(HelpWindow()->isVisible());
  EXPECT_EQ(HelpWindow()->CurrentPage(), "index.html");
  EXPECT_EQ(HelpWindow()->ContentsList()->count(), static_cast<int>(HelpWindow()->Pages().size()));
  frame.WinHelp(0x200C8, 1);  // the select-columns dialog's page
  EXPECT_EQ(HelpWindow()->CurrentPage(), "columns.html");
  frame.Action(kCmdHelpFinder)->trigger();
  EXPECT_EQ(HelpWindow()->CurrentPage(), "index.html");
  EXPECT_TRUE(m_Boxes.m_Boxes.empty());

  // A resource library without the help pages.
  CResCont bare;
  ASSERT_TRUE(bare.Load(TestRcc("modes")));
  bare.SetResourceHandle();
  frame.Action(kCmdHelp)->trigger();
  m_Res.SetResourceHandle();
  ASSERT_EQ(m_Boxes.m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.m_Boxes[0].first, "Error: Unable to open Help file");
  EXPECT_EQ(HelpWindow(), nullptr);
}

// The ids of a menu's actions (separators and sub-menus left out), by the menu's title without its
// accelerator mark.
std::map<std::string, std::vector<int>> MenuIds(const CMainFrame& frame) {
  std::map<std::string, std::vector<int>> menus;
  for (QAction* top : frame.menuBar()->actions()) {
    if (top->menu() == nullptr) continue;
    std::vector<int>& ids = menus[top->text().remove('&').toStdString()];
    for (QAction* item : top->menu()->actions()) {
      if (!item->isSeparator() && item->menu() == nullptr) ids.push_back(item->data().toInt());
    }
  }
  return menus;
}

std::vector<int> ToolbarIds(const CMainFrame& frame, int resource) {
  std::vector<int> ids;
  for (QAction* button : frame.GetToolbar(resource)->actions()) {
    if (!button->isSeparator()) ids.push_back(button->data().toInt());
  }
  return ids;
}

bool Has(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Runs `act` on the modal dialog of the class once it is open.
template <class Dialog>
void WhenOpen(std::function<void(Dialog&)> act) {
  QTimer::singleShot(0, [act] {
    if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) act(*dialog);
  });
}

TEST_F(MainFrameTest, PrintCommandsAreInTheMenusAndToolbarsAndGoToTheShownView) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  AddList(frame, m_Doc);
  const auto menus = MenuIds(frame);
  for (int id : {kCmdPrint, kCmdPrintPreview, kCmdPrintSetup}) EXPECT_TRUE(Has(menus.at("File"), id)) << id;
  for (int id : {kCmdPageGrid, kCmdPrintZoomIn, kCmdPrintZoomOut, kCmdFitToPage}) {
    EXPECT_TRUE(Has(menus.at("Topology"), id)) << id;
    EXPECT_TRUE(Has(ToolbarIds(frame, 183), id)) << id;
  }
  for (int id : {kCmdPrint, kCmdPrintPreview}) EXPECT_TRUE(Has(ToolbarIds(frame, 128), id)) << id;
  EXPECT_EQ(frame.Action(kCmdPrint)->shortcut(), QKeySequence(QKeySequence::Print));
  // The lamps keep their images (13, 15, 16) with the print buttons on the bar.
  const std::vector<int> buttons = ToolbarIds(frame, 128);
  ASSERT_GT(buttons.size(), 16u);
  EXPECT_EQ(buttons[13], kCmdSerialLogging);
  EXPECT_EQ(buttons[15], kCmdForeignAp);
  EXPECT_EQ(buttons[16], kCmdDeviceManagement);

  frame.UpdateCommandUI();
  for (int id : {kCmdPrint, kCmdPrintPreview, kCmdPrintSetup}) EXPECT_TRUE(frame.Action(id)->isEnabled()) << id;
  for (int id : {kCmdPrintZoomIn, kCmdPrintZoomOut, kCmdFitToPage}) EXPECT_FALSE(frame.Action(id)->isEnabled()) << id;

  QTemporaryDir dir;
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(dir.filePath("out.pdf"));
  SetAppPrinter(std::move(printer));
  // The list previews its report: this computer's row on one landscape page.
  int pages = -1;
  auto countPages = [&pages](QPrintPreviewDialog& dialog) {
    QCoreApplication::processEvents();
    if (auto* preview = dialog.findChild<QPrintPreviewWidget*>()) pages = preview->pageCount();
    dialog.reject();
  };
  WhenOpen<QPrintPreviewDialog>(countPages);
  frame.Action(kCmdPrintPreview)->trigger();
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(GetAppPrinter(false)->pageLayout().orientation(), QPageLayout::Landscape);

  frame.Action(kCmdTopologyView)->trigger();
  CTopView* top = frame.GetTopView();
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(frame.Action(kCmdPrintZoomIn)->isEnabled());
  EXPECT_TRUE(frame.Action(kCmdPrintZoomOut)->isEnabled());
  EXPECT_TRUE(frame.Action(kCmdFitToPage)->isEnabled());
  EXPECT_FALSE(frame.Action(kCmdFitToPage)->isChecked());
  frame.Action(kCmdPrintZoomIn)->trigger();
  EXPECT_EQ(top->GetPrintScale(), 114);
  frame.Action(kCmdPrintZoomOut)->trigger();
  EXPECT_EQ(top->GetPrintScale(), 100);
  frame.Action(kCmdFitToPage)->trigger();
  EXPECT_TRUE(top->IsFitToPage());
  EXPECT_TRUE(frame.Action(kCmdFitToPage)->isChecked());
  EXPECT_FALSE(frame.Action(kCmdPrintZoomIn)->isEnabled());
  EXPECT_FALSE(frame.Action(kCmdPrintZoomOut)->isEnabled());

  // The topology prints its drawing: this computer's node fitted on one page.
  pages = -1;
  WhenOpen<QPrintPreviewDialog>(countPages);
  frame.Action(kCmdPrintPreview)->trigger();
  EXPECT_EQ(pages, 1);
  WhenOpen<QPrintDialog>([](QPrintDialog& dialog) { dialog.accept(); });
  frame.Action(kCmdPrint)->trigger();
  EXPECT_GT(QFileInfo(dir.filePath("out.pdf")).size(), 0);

  frame.Action(kCmdListView)->trigger();
  for (int id : {kCmdPrintZoomIn, kCmdPrintZoomOut, kCmdFitToPage}) EXPECT_FALSE(frame.Action(id)->isEnabled()) << id;
  SetAppPrinter(nullptr);
}

TEST_F(MainFrameTest, CloseDialogsIsOnTheToolbarButInNoMenu) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  for (const auto& [title, ids] : MenuIds(frame)) {
    for (uint32_t id : CMainListView::MenuCommandsNotOffered()) EXPECT_FALSE(Has(ids, static_cast<int>(id))) << title;
  }
  EXPECT_EQ(MenuIds(frame).count("Window"), 0u);  // it held nothing else
  EXPECT_TRUE(Has(ToolbarIds(frame, 128), kCmdCloseDialogs));
}

TEST_F(MainFrameTest, UnitButtonsActOnAndFollowTheShownViewAndAnImportBlocksTheSameKindsInBoth) {
  CLogCapture log;
  CAccessPoint* unit = AddUnit(m_Doc, 5);
  unit->SetFeatureMask((1u << kOpProperties) | (1u << kOpEventLog));
  // Seen on an adapter of this computer, so the list has a row for it.
  const uint8_t adapterMac[CMacAddr::kSize] = {0x02, 0, 0, 0, 0, 1};
  m_Doc.AddHostIntf(std::make_unique<CHostIntf>(CMacAddr(adapterMac)));
  CHostIntf* adapter = m_Doc.FindHostIntf(CMacAddr(adapterMac), false);
  adapter->SetLocalFlag(true);
  Self(m_Doc)->AddInterface(adapter);
  unit->GetFirstInterface()->AddSighting(adapter);
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  CMainListView* list = AddList(frame, m_Doc);
  frame.RefreshViews();
  const CMainListRow* unitRow = nullptr;
  for (const CMainListRow* row : list->Model()->RowsInOrder()) {
    if (list->GetDeviceAt(row) == unit) unitRow = row;
  }
  ASSERT_NE(unitRow, nullptr);
  list->selectionModel()->select(list->Model()->IndexOf(unitRow),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  frame.UpdateCommandUI();
  // The list's rule for one selected unit: what the unit supports.
  EXPECT_TRUE(frame.Action(kCmdProperties)->isEnabled());
  EXPECT_TRUE(frame.Action(kCmdEventLog)->isEnabled());
  EXPECT_FALSE(frame.Action(kCmdSerialLogging)->isEnabled());
  frame.Action(kCmdProperties)->trigger();
  EXPECT_TRUE(LogContains(log, "Operation 3 (properties) for 1 unit(s)"));

  // Imported: the twelve kinds are disabled, and in both views the same ones.
  m_Doc.SetImportFileName("/somewhere/apdata.xml");
  const std::vector<int> unitButtons = {kCmdProperties, kCmdEventLog, kCmdSerialLogging, kCmdSettingsViewer,
                                        kCmdForeignAp, kCmdDeviceManagement};
  std::map<int, bool> inList;
  frame.UpdateCommandUI();
  for (int id : unitButtons) inList[id] = frame.Action(id)->isEnabled();
  frame.Action(kCmdTopologyView)->trigger();
  ASSERT_NE(frame.GetTopView(), nullptr);
  for (int id : unitButtons) {
    const bool blocked = IsImportBlockedKind(FindOperationKind(static_cast<uint32_t>(id)));
    if (blocked) {
      EXPECT_FALSE(inList[id]) << id;
      EXPECT_FALSE(frame.Action(id)->isEnabled()) << id;
    }
  }
  EXPECT_TRUE(inList[kCmdProperties]);
  // Nothing selected in the topology: a command on a unit is not offered, a tool of all units is.
  EXPECT_FALSE(frame.Action(kCmdProperties)->isEnabled());

  // The topology's selection, not the list's: nothing is selected there, so properties is disabled
  // and device management opens for no unit.
  m_Doc.SetImportFileName("");
  frame.UpdateCommandUI();
  log.Clear();
  frame.Action(kCmdProperties)->trigger();
  EXPECT_FALSE(LogContains(log, "Operation 3"));
  frame.Action(kCmdDeviceManagement)->trigger();
  EXPECT_TRUE(LogContains(log, "Operation 22 (device management) for 0 unit(s)"));
}

TEST_F(MainFrameTest, TheTopologyShowsALostUtilityWhileTheUtilitiesFilterIsOn) {
  CAccessPoint* utility = AddUnit(m_Doc, 6);
  utility->SetKind(kUnitUtility);
  utility->SetMissCount(kMaxMissedReplies + 1);
  CAccessPoint* radio = AddUnit(m_Doc, 7);
  radio->SetMissCount(kMaxMissedReplies + 1);
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.SetListView(new CMainListView(&m_Doc, &frame));
  frame.OnCommand(kCmdFilterLost);  // lost units off
  ASSERT_FALSE(frame.GetFilterLost());
  ASSERT_TRUE(frame.GetFilterUtilities());
  frame.Action(kCmdTopologyView)->trigger();
  CTopView* top = frame.GetTopView();
  ASSERT_NE(top, nullptr);
  EXPECT_NE(top->FindNode(utility), nullptr);
  EXPECT_EQ(top->FindNode(radio), nullptr);
  frame.OnCommand(kCmdFilterUtilities);
  EXPECT_EQ(top->FindNode(utility), nullptr);
  EXPECT_NE(top->FindNode(Self(m_Doc)), nullptr);  // this computer always
}

TEST_F(MainFrameTest, AWindowWithoutItsMenuOrAToolbarIsNotMadeAndSavesNothing) {
  struct Case {
    const char* rcc;
    const char* logged;
  } cases[] = {{"nomode", "Failed to create menu\n"}, {"nobars", "Failed to create printer toolbar\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rcc);
    CLogCapture log;
    CResCont res;
    ASSERT_TRUE(res.Load(TestRcc(c.rcc)));
    res.SetResourceHandle();
    {
      CMainFrame frame(&m_Net, &m_Doc, &m_Options);
      EXPECT_FALSE(frame.IsCreated());
      EXPECT_FALSE(frame.IsTimerRunning(kTimerPollTick));
    }
    EXPECT_TRUE(log.LoggedError(c.logged));
    EXPECT_FALSE(CScratch::Exists(m_Scratch.Profile()));
    m_Res.SetResourceHandle();
  }
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  EXPECT_TRUE(frame.IsCreated());
}

TEST(FrameBarsTest, MenusAndToolbarsAreReadOnlyWhenWellFormed) {
  std::vector<SMenuItem> menu;
  ASSERT_TRUE(ParseMenuResource(
      R"([{"text": "&File", "items": [{"id": 1, "text": "A", "key": "F2"}, {"separator": true}]}])", menu));
  ASSERT_EQ(menu.size(), 1u);
  ASSERT_EQ(menu[0].m_Items.size(), 2u);
  EXPECT_EQ(menu[0].m_Items[0].m_Key, "F2");
  EXPECT_EQ(menu[0].m_Items[1].m_Id, 0);
  for (const char* bad : {"", "{}", R"([{"id": 0, "text": "no id"}])", R"([{"text": "x", "items": 3}])", "[1]"}) {
    EXPECT_FALSE(ParseMenuResource(bad, menu)) << bad;
  }
  std::vector<SToolButton> buttons;
  ASSERT_TRUE(ParseToolbarResource(R"([{"id": 5, "icon": 221}, {"separator": true}, {"id": 6, "icon": "SP_X"}])",
                                   buttons));
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].m_Icon, 221);
  EXPECT_EQ(buttons[1].m_Id, 0);
  EXPECT_EQ(buttons[2].m_StdIcon, "SP_X");
  EXPECT_FALSE(ParseToolbarResource(R"([{"icon": 1}])", buttons));
  std::string prompt, tip;
  SplitCommandString("Long prompt\nTip", prompt, tip);
  EXPECT_EQ(prompt, "Long prompt");
  EXPECT_EQ(tip, "Tip");
}

}  // namespace

namespace {

// The totals in the status bar: whole in a wide window; in a narrow one without their heading, then
// short ("AP: 1, Rep/Cl: 2"), the keyboard-lock panes making room first, and whole in the tool tip.
TEST_F(MainFrameTest, ANarrowWindowStillShowsTheUnitCountsInTheStatusBar) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  const std::string totals = "Totals - Access Points : 1 , Repeaters/Clients : 2";
  frame.resize(1400, 500);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  frame.SetStatusText(totals);
  QCoreApplication::processEvents();
  EXPECT_EQ(frame.GetStatusText(), totals);
  // Without the keyboard-lock panes the whole text still fits.
  frame.resize(600, 500);
  QCoreApplication::processEvents();
  EXPECT_EQ(frame.GetStatusText(), totals);
  for (int width : {500, 450}) {
    frame.resize(width, 500);
    QCoreApplication::processEvents();
    const std::string shown = frame.GetStatusText();
    SCOPED_TRACE(width);
    EXPECT_NE(shown.find("AP: 1"), std::string::npos) << shown;
    EXPECT_NE(shown.find(": 2"), std::string::npos) << shown;
  }
  // The forms, longest first.
  EXPECT_EQ(CStatusTextLabel::Forms(QString::fromStdString(totals)),
            (std::vector<QString>{QString::fromStdString(totals), "Access Points: 1, Repeaters/Clients: 2",
                                  "AP: 1, Rep/Cl: 2"}));
  EXPECT_EQ(CStatusTextLabel::Forms("Something else").size(), 1u);
  frame.close();
}

// Print with no printer set up: the program says so and offers a PDF file; the list and the
// topology both print into the file the user chose.
TEST_F(MainFrameTest, PrintWithoutAPrinterSaysSoAndOffersAPdfFile) {
  if (HasPrinter()) GTEST_SKIP() << "this computer has a printer";
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  AddList(frame, m_Doc);
  QTemporaryDir dir;
  std::vector<std::string> asked;
  bool answer = false;
  SetAppAskYesNo([&](const std::string& question, const std::string&) {
    asked.push_back(question);
    return answer;
  });
  std::string chosen;
  SetChoosePdfFile([&](QWidget*, const std::string& suggested) {
    EXPECT_NE(suggested.find(".pdf"), std::string::npos) << suggested;
    return chosen;
  });
  frame.UpdateCommandUI();
  frame.Action(kCmdPrint)->trigger();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("No printer is set up on this computer, so the list cannot be printed."),
            std::string::npos)
      << asked[0];

  answer = true;
  chosen = dir.filePath("list.pdf").toStdString();
  frame.Action(kCmdPrint)->trigger();
  EXPECT_GT(QFileInfo(QString::fromStdString(chosen)).size(), 0);

  frame.Action(kCmdTopologyView)->trigger();
  ASSERT_NE(frame.GetTopView(), nullptr);
  chosen = dir.filePath("topology.pdf").toStdString();
  frame.Action(kCmdPrint)->trigger();
  EXPECT_NE(asked.back().find("the topology"), std::string::npos) << asked.back();
  EXPECT_GT(QFileInfo(QString::fromStdString(chosen)).size(), 0);
  SetAppAskYesNo(nullptr);
  SetChoosePdfFile(nullptr);
}

}  // namespace
