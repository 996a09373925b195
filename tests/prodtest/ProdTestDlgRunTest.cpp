// The production test window during a run, offscreen: iperf3 killed by Stop and by closing, the
// controls and commands a run refuses, and the window ended before its units are freed.
#ifdef WMXQV_PRODTEST_WINDOWS

#include <gtest/gtest.h>

#include "ProdTestDlgFixture.h"

namespace {

using namespace prod_test_fixture;

TEST_F(ProdTestDlgTest, StopAndCloseKillARunningIperf) {
  options.m_Iperf3Dir = SlowIperf(dir).string();
  SeedRecord(dir / "records", std::string(kUutDotted) + "_Production_Test_Record_100.csv");
  SeedCalibration(kMasterMac);
  for (bool close : {false, true}) {
    CProdTestDlg& dlg = Open();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(dlg.GetButton(CProdTestDlg::kIdStart)->isEnabled());
    dlg.OnStartTest();
    EXPECT_EQ(dlg.GetTestRun(), 101);
    EXPECT_TRUE(dlg.GetButton(CProdTestDlg::kIdStop)->isEnabled());
    EXPECT_FALSE(dlg.GetButton(CProdTestDlg::kIdSettings)->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return dlg.IsIperfRunning(); }, 2000));
    Pause(50);  // the window keeps working while iperf3 runs
    EXPECT_EQ(dlg.GetRun()->GetState(), ProdTestState::StartTest);
    const auto before = std::chrono::steady_clock::now();
    if (close) {
      dlg.OnClose();
      dialog.reset();  // the window goes with the child still reporting its end
      Pause(50);
    } else {
      dlg.OnStopTest();
      EXPECT_FALSE(dlg.IsIperfRunning());
      Pause(50);
      EXPECT_EQ(dlg.GetRun()->GetState(), ProdTestState::Idle);
      EXPECT_FALSE(Logged("Throughput Server Connect Check"));
      EXPECT_TRUE(dlg.GetButton(CProdTestDlg::kIdStart)->isEnabled());
      dlg.OnOK();
      dialog.reset();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ProdTestDlgTest, ARunDisablesTheCommandsThatWouldChangeItAndItsEndGivesThemBack) {
  options.m_Iperf3Dir = SlowIperf(dir).string();
  SeedRecord(dir / "records", std::string(kUutDotted) + "_Production_Test_Record_100.csv");
  SeedCalibration(kMasterMac);
  CProdTestDlg& dlg = Open();
  ASSERT_TRUE(opened);
  const struct {
    int id;
    const char* name;
    bool duringRun;
  } controls[] = {
      {CProdTestDlg::kIdStart, "Start", false},          {CProdTestDlg::kIdSetChannel, "Set Channel", false},
      {CProdTestDlg::kIdSettings, "Settings", false},    {CProdTestDlg::kIdAddNote, "Add Note", false},
      {CProdTestDlg::kIdCalibrate, "Calibrate", false},  {CProdTestDlg::kIdStop, "Stop", true},
      {CProdTestDlg::kIdHistory, "History", true},       {CProdTestDlg::kIdRecordFile, "Record File", false},
      {CProdTestDlg::kIdSaveLogNow, "Save Log", true},   {CProdTestDlg::kIdChooseLog, "Log File", true},
      {CProdTestDlg::kIdClose, "Close", true},
  };
  dlg.OnStartTest();
  ASSERT_TRUE(WaitUntil([&] { return dlg.IsIperfRunning(); }, 2000));
  for (const auto& c : controls) EXPECT_EQ(dlg.GetButton(c.id)->isEnabled(), c.duringRun) << c.name;
  // Nor does the calibration open when asked directly: it would replace the run.
  bool calibrationShown = false;
  QTimer::singleShot(0, [&] {
    if (CProdCalibrationDlg* calibration = dlg.GetCalibrationDlg()) {
      calibrationShown = true;
      calibration->OnClose();
    }
  });
  dlg.OnCalibrate();
  Pause(10);
  EXPECT_FALSE(calibrationShown);
  EXPECT_TRUE(dlg.IsIperfRunning());
  EXPECT_EQ(dlg.GetRun()->GetState(), ProdTestState::StartTest);
  // Nor do Start and Record File when asked directly: the run goes on as it was, with its record,
  // and Start stays off.
  const CProdTestRun* running = dlg.GetRun();
  fs::create_directories(dir / "other");
  SeedRecord(dir / "other", std::string(kUutDotted) + "_Production_Test_Record_200.csv");
  pick = (dir / "other" / (std::string(kUutDotted) + "_Production_Test_Record_200.csv")).string();
  dlg.OnChooseRecordFile();
  dlg.OnStartTest();
  EXPECT_EQ(dlg.GetRun(), running);
  EXPECT_EQ(dlg.GetTestRun(), 101);
  EXPECT_EQ(options.m_RecordDir, (dir / "records").string());
  EXPECT_EQ(dlg.GetRecordPath(), (dir / "records" / (std::string(kUutDotted) + "_Production_Test_Record_100.csv")).string());
  EXPECT_FALSE(dlg.GetButton(CProdTestDlg::kIdStart)->isEnabled());
  EXPECT_EQ(dlg.GetRun()->GetState(), ProdTestState::StartTest);
  EXPECT_TRUE(boxes.empty());
  dlg.OnStopTest();
  for (const auto& c : controls) EXPECT_EQ(dlg.GetButton(c.id)->isEnabled(), c.id != CProdTestDlg::kIdStop) << c.name;
  dlg.OnOK();
}

TEST_F(ProdTestDlgTest, RemovingTheUnitsEndsTheRunAndClosesTheWindowBeforeTheyGo) {
  ToolRegistry().Clear();
  RegisterProdTestTool(ToolRegistry());
  options.m_Iperf3Dir = SlowIperf(dir).string();
  options.m_ScanTimeout = 45000;
  SeedRecord(dir / "records", std::string(kUutDotted) + "_Production_Test_Record_100.csv");
  SeedCalibration(kMasterMac);
  CProdTestDlg& dlg = Open();
  ASSERT_TRUE(opened);
  EXPECT_EQ(CProdTestDlg::OpenInstance(), &dlg);
  dlg.OnStartTest();
  ASSERT_TRUE(WaitUntil([&] { return dlg.IsIperfRunning(); }, 2000));
  // Clear All or an import: the document tells the tools before it frees the records.
  ToolRegistry().NotifyUnitsRemoving();
  EXPECT_FALSE(dlg.IsIperfRunning());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(CProdTestDlg::OpenInstance(), nullptr);
  EXPECT_EQ(options.m_ScanTimeout, 45000);
  for (CAccessPoint* unit : Three()) EXPECT_EQ(unit->m_prodTest, nullptr);
  EXPECT_TRUE(Logged("The units were removed from the program: the test ends."));
  EXPECT_NE(ReadAll(dlg.GetLogPath()).find("End Test Log"), std::string::npos);
  // The records go; nothing of the window touches them afterwards.
  host.units.clear();
  units.clear();
  master = uut = reference = nullptr;
  EXPECT_EQ(dlg.GetUut(), nullptr);
  dlg.RefreshUnitList();
  dlg.OnTimer(kQueryTimer);
  Pause(20);
  dialog.reset();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  ToolRegistry().Clear();
}

// The frame's queue of message boxes, as a test sees it.
class CQueuedBoxes : public CViewsUiHost {
 public:
  void QueueMessage(const std::string& text) override { queued.push_back(text); }
  std::vector<std::string> queued;
};

// A session log that cannot be saved as the units go is reported as every failed save is: a red
// line and the box, which waits for the frame's own event loop instead of running one while the
// document clears.
TEST_F(ProdTestDlgTest, ALogThatCannotBeSavedAsTheUnitsGoIsReported) {
  ToolRegistry().Clear();
  RegisterProdTestTool(ToolRegistry());
  SeedRecord(dir / "records", std::string(kUutDotted) + "_Production_Test_Record_100.csv");
  SeedCalibration(kMasterMac);
  CProdTestDlg& dlg = Open();
  ASSERT_TRUE(opened);
  fs::remove(dlg.GetLogPath());
  fs::create_directories(dlg.GetLogPath());  // a folder where the log file goes
  boxes.clear();
  CQueuedBoxes frame;
  ToolRegistry().NotifyUnitsRemoving();
  EXPECT_EQ(CProdTestDlg::OpenInstance(), nullptr);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  ASSERT_EQ(frame.queued.size(), 1u);
  EXPECT_EQ(frame.queued[0], "Not able create/save log file to " + dlg.GetLogPath() + ". \nCheck Current Directory!");
  EXPECT_TRUE(Logged("Check Current Directory or update folder in 'Settings' dialog."));
  ToolRegistry().Clear();
}

}  // namespace

#endif  // WMXQV_PRODTEST_WINDOWS
