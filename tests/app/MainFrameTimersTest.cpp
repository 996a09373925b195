// The main frame's timers: poll ticks and the host-name refresh, pausing and resuming, the response
// and property windows, and the units' settings, template and signature retrievals.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "MainFrameFixture.h"
#include "support/LogCapture.h"

namespace {

using namespace main_frame_test;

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

// The log file's buffered lines reach the file every second, also while scanning is paused and no
// response window ends to flush them.
TEST_F(MainFrameTest, TheLogIsFlushedEverySecondAlsoWhileScanningIsPaused) {
  CLogCapture log;
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.PauseScanning(true);
  EXPECT_TRUE(frame.IsTimerRunning(kTimerLogFlush));
  EXPECT_EQ(frame.TimerPeriod(kTimerLogFlush), CMainFrame::kLogFlushMs);
  EXPECT_EQ(log.Flushes(), 0);
  frame.OnTimer(kTimerLogFlush);
  EXPECT_EQ(log.Flushes(), 1);
  // The timer itself, on the event loop.
  QElapsedTimer waited;
  waited.start();
  while (log.Flushes() < 2 && waited.elapsed() < 10 * static_cast<qint64>(CMainFrame::kLogFlushMs)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_GE(log.Flushes(), 2);
}

// So does the error record's count of an error's repeats, once their second is over: the count of
// a flood's last second needs no later report to reach the record.
TEST_F(MainFrameTest, TheLogFlushWritesTheErrorRecordsCountOfASecondThatIsOver) {
  // A steady clock of the test's own, well past any line the program's reporter wrote before.
  const int64_t base = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch()).count() + 100'000;
  std::atomic<int64_t> steadyMs{base};
  CErrorReporter::SHooks hooks;
  hooks.m_QueueToFrame = [](const std::string&) {};
  hooks.m_SteadyMs = [&steadyMs] { return steadyMs.load(); };
  AppErrorReporter().SetHooks(hooks);
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  ReportAppError({158});
  ReportAppError({159});  // another error: its lines in full
  steadyMs = base + 100;
  ReportAppError({159});
  ReportAppError({159});
  const std::string record = m_Scratch.Start() + "/" + CErrorReporter::RecordFileName();
  frame.OnTimer(kTimerLogFlush);  // within the second: not yet
  const std::string early = CScratch::Read(record);
  steadyMs = base + 1000;
  frame.OnTimer(kTimerLogFlush);
  const std::string written = CScratch::Read(record);
  AppErrorReporter().SetHooks({});  // the test's clock goes with it
  EXPECT_EQ(early.find("Again"), std::string::npos) << early;
  EXPECT_NE(written.find("\nMessage code: 159.\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\nAgain 2 times until "), std::string::npos) << written;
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

}  // namespace
