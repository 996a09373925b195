// The bench calibration in the program's own window against three simulated units of a radio lab
// and a real iperf3 server: with no calibration stored, the production test window's Calibrate runs
// the two calibration runs (the lab swaps the antennas of the unit under test and the reference in
// between), the block of known offsets is kept by the application and its text copy written, and a
// test run then reaches its verdict and writes its record. The units' readings are set by
// prodtest_lab.sh for this case; without WMXQV_LAB_CTL the program exits 77 (skipped).
#include <QApplication>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/App.h"
#include "model/AccessPoint.h"
#include "platform/Profile.h"
#include "prodtest/ProdCalibration.h"
#include "prodtest/ProdCalibrationDlg.h"
#include "prodtest/ProdTestDlg.h"
#include "ui/AppOptions.h"
#include "ui/CommandIds.h"

#include "ProdLabFixture.h"

namespace {

namespace fs = std::filesystem;

QPushButton* CalButton(CProdCalibrationDlg* dlg, int id) { return dlg->findChild<QPushButton*>(QString::number(id)); }

// What the calibration window showed before it closed.
struct CalibrationSeen {
  bool found = false;
  bool firstRunDone = false;
  std::string swapReply;
  int status = -1;
  ProdCalibrationBlock block;
  std::string path;
  std::string log;
};

// What the test window showed before it closed.
struct BenchSeen {
  bool found = false;
  bool startBefore = true;
  CalibrationSeen calibration;
  bool calibrationValid = false;
  std::vector<uint8_t> storedAfter;  // the profile's calibration as soon as the calibration ended
  bool startAfter = false;
  bool runEnded = false;
  ProdTestState end = ProdTestState::Idle;
  std::string log;
};

class ProdCalibrationLabTest : public CProdLabFixture {
 protected:
  ProdCalibrationLabTest() : CProdLabFixture("wmxqv-lab-prodcal") {}

  // The station before its first calibration: no calibration block.
  void SeedCalibration(CAppOptions& options) override {
    std::fill(options.m_CalData.begin(), options.m_CalData.end(), 0);
  }

  // The calibration window's part: the first run, the antenna swap in the lab, the second run, and
  // closing once the procedure has ended.
  static void Calibrate(CProdTestDlg* bench, CalibrationSeen& seen) {
    CProdCalibrationDlg* dlg = nullptr;
    WaitUntil([&] { return (dlg = bench->GetCalibrationDlg()) != nullptr && dlg->isVisible(); }, kStartWaitMs,
              kProdPollMs);
    if (dlg == nullptr) return;
    seen.found = true;
    CalButton(dlg, CProdCalibrationDlg::kIdStart)->click();
    seen.firstRunDone = WaitUntil([&] { return dlg->GetState() == 4; }, kRunWaitMs, kProdPollMs);
    if (seen.firstRunDone) {
      seen.swapReply = SimControl("swap-readings WMX2Repeater ref1");
      CalButton(dlg, CProdCalibrationDlg::kIdStart)->click();
      WaitUntil([&] { return dlg->GetStatus() != CProdCalibrationDlg::kStatusNotCompleted; }, kRunWaitMs, kProdPollMs);
    }
    seen.status = dlg->GetStatus();
    seen.block = dlg->GetBlock();
    seen.path = dlg->GetFilePath();
    seen.log = dlg->findChild<QTextEdit*>(QString::number(CProdCalibrationDlg::kIdLog))->toPlainText().toStdString();
    CalButton(dlg, CProdCalibrationDlg::kIdClose)->click();
  }

  // In the production test window: calibrates, then starts one test run, waits for its end and
  // closes the window.
  BenchSeen CalibrateAndTest() {
    BenchSeen seen;
    RunProductionTest([&](CProdTestDlg* dlg) {
      seen.found = true;
      seen.startBefore = dlg->GetButton(CProdTestDlg::kIdStart)->isEnabled();
      QTimer::singleShot(0, [&] { Calibrate(dlg, seen.calibration); });
      dlg->GetButton(CProdTestDlg::kIdCalibrate)->click();  // returns once the calibration window is closed
      seen.calibrationValid = dlg->IsCalibrationOk();
      platform::GetProfileBinary("prodtest", "cal_data", seen.storedAfter);
      seen.startAfter = dlg->GetButton(CProdTestDlg::kIdStart)->isEnabled();
      if (seen.startAfter) {
        const int ended = dlg->GetEndedRuns();
        dlg->GetButton(CProdTestDlg::kIdStart)->click();
        seen.runEnded = WaitUntil([&] { return dlg->GetEndedRuns() > ended; }, kRunWaitMs, kProdPollMs);
        seen.end = dlg->GetLastEnd();
      }
      seen.log = dlg->GetLogText();
      dlg->GetButton(CProdTestDlg::kIdClose)->click();
    });
    return seen;
  }
};

TEST_F(ProdCalibrationLabTest, TwoRunsAroundAnAntennaSwapCalibrateTheBenchAndATestRunFollows) {
  const BenchSeen seen = CalibrateAndTest();
  ASSERT_TRUE(seen.found) << Boxes();
  EXPECT_FALSE(seen.startBefore);  // no calibration yet
  const CalibrationSeen& cal = seen.calibration;
  ASSERT_TRUE(cal.found) << seen.log;
  ASSERT_TRUE(cal.firstRunDone) << cal.log;
  EXPECT_NE(cal.swapReply.find("\"result\": 2"), std::string::npos) << cal.swapReply;
  ASSERT_EQ(cal.status, CProdCalibrationDlg::kStatusCompleted) << cal.log;

  // The offsets the lab's readings were made for (see prodtest_lab.sh).
  ProdCalibrationBlock expected;
  expected.masterMac = {0x02, 0x5a, 0x00, 0x00, 0x31, 0x01};
  expected.referenceMac = {0x02, 0x5a, 0x00, 0x00, 0x31, 0x03};
  expected.uutMac = {0x02, 0x5a, 0x00, 0x00, 0x31, 0x02};
  expected.time = cal.block.time;
  expected.numChannels = 2;
  expected.channels[0] = {6, {4, 0, 0}, {0, 3, 0}};
  expected.channels[1] = {64, {4, 0, -6}, {0, 3, 0}};
  EXPECT_EQ(cal.block.Encode(), expected.Encode()) << cal.log;

  // The application keeps the block, and its profile holds it at once (not only from the program's
  // end); the text copy is in the record folder.
  const auto stored = expected.Encode();
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), m_pApp->Options().m_CalData.begin()));
  EXPECT_EQ(seen.storedAfter, std::vector<uint8_t>(stored.begin(), stored.end()));
  EXPECT_NE(seen.log.find("Calibration Data saved to registry"), std::string::npos) << seen.log;
  ASSERT_FALSE(cal.path.empty()) << cal.log;
  EXPECT_EQ(fs::path(cal.path).parent_path(), m_Work / "records");
  const std::string copy = ReadFile(cal.path);
  EXPECT_EQ(copy, CalibrationFileText(expected));
  EXPECT_NE(copy.find("Calibration Channel 64\n  from master values   a:4 b:0 c:-6\n  from repeater values a:0 b:3 c:0\n"),
            std::string::npos)
      << copy;
  EXPECT_NE(seen.log.find("Calibration Data loaded, may now begin testing"), std::string::npos) << seen.log;

  // The calibration lets the test run; it reaches a verdict and leaves its record (run 101).
  EXPECT_TRUE(seen.calibrationValid);
  ASSERT_TRUE(seen.startAfter) << seen.log;
  ASSERT_TRUE(seen.runEnded) << seen.log;
  ASSERT_TRUE(seen.end == ProdTestState::Passed || seen.end == ProdTestState::Failed) << seen.log;
  const char* verdict = seen.end == ProdTestState::Passed ? "_Pass" : "_Fail";
  const fs::path record = m_Work / "records" / (std::string(kUutDotted) + verdict + "_Production_Test_Record_101.csv");
  EXPECT_TRUE(fs::exists(record)) << seen.log;
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

}  // namespace

int main(int argc, char** argv) { return RunLabTests(argc, argv, "prodtest_lab.sh"); }
