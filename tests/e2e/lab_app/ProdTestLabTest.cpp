// The production test in the program's own window against three simulated units of a radio lab
// and a real iperf3 server: opened from the main list's command as a technician opens it, with a
// device record and a calibration in place, a run goes through the channels and both throughput
// directions and ends with its verdict, its reasons and the unit's RTF log, and the run is then
// found in the unit's device record window and its history; a new unit's first test starts from
// the device record written for it and takes its place; a record its folder cannot take goes
// home and the log says so; Clear All during a run ends it before the units go. Like the other window
// lab tests, this program runs only on the lab's PC side (prodtest_lab.sh names the simulator's
// control socket in WMXQV_LAB_CTL; without it: exit 77, skipped).
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/App.h"
#include "Common/Base/RtfText.h"
#include "model/AccessPoint.h"
#include "platform/Profile.h"
#include "prodtest/ProdDeviceDlg.h"
#include "prodtest/ProdHistory.h"
#include "prodtest/ProdRecord.h"
#include "prodtest/ProdTestAnalysis.h"
#include "prodtest/ProdTestDlg.h"
#include "ui/AppOptions.h"
#include "ui/CommandIds.h"

#include "ProdLabFixture.h"
#include "support/EnvSetting.h"

namespace {

namespace fs = std::filesystem;

// What the run showed before the window closed.
struct RunSeen {
  bool found = false;
  bool startEnabled = false;
  bool ended = false;
  ProdTestState end = ProdTestState::Idle;
  uint32_t reason = 0;
  uint32_t flags = 0;
  ProdThroughputResult throughput;
  std::string primaryFailure;
  size_t records = 0;
  std::string log;
  int pollWhileOpen = 0;
  uint32_t savedPollWhileOpen = 0;  // the profile's interval after a save of the options meanwhile
};

class ProdTestLabTest : public CProdLabFixture {
 protected:
  ProdTestLabTest() : CProdLabFixture("wmxqv-lab-prodtest") {}

  // A calibration in place: the test can start at once.
  void SeedCalibration(CAppOptions& options) override {
    ProdCalibrationBlock block;
    block.masterMac = {0x02, 0x5a, 0x00, 0x00, 0x31, 0x01};
    block.referenceMac = {0x02, 0x5a, 0x00, 0x00, 0x31, 0x03};
    block.time = 1765000000;
    block.numChannels = 2;
    block.channels[0].channel = 6;
    block.channels[1].channel = 64;
    const auto bytes = block.Encode();
    std::copy(bytes.begin(), bytes.end(), options.m_CalData.begin());
  }

  // Starts one run in the production test window, waits for its end and closes the window.
  RunSeen TestThroughTheList() {
    RunSeen seen;
    RunProductionTest([&](CProdTestDlg* dlg) {
      seen.found = true;
      // The options are saved while the window polls fast, as the remote-scan names' refresh saves them.
      seen.pollWhileOpen = m_pApp->Options().m_ScanTimeout;
      m_pApp->Options().SaveToRegistry();
      seen.savedPollWhileOpen = platform::GetProfileInt("scan", "timeout", 0);
      seen.startEnabled = dlg->GetButton(CProdTestDlg::kIdStart)->isEnabled();
      if (seen.startEnabled) {
        dlg->GetButton(CProdTestDlg::kIdStart)->click();
        seen.ended = WaitUntil([&] { return dlg->GetEndedRuns() == 1; }, kRunWaitMs, kProdPollMs);
        seen.end = dlg->GetLastEnd();
        seen.reason = dlg->GetRun()->GetReason();
        seen.flags = dlg->GetRun()->GetTestFlags();
        seen.throughput = dlg->GetRun()->GetThroughput();
        seen.primaryFailure = dlg->GetRun()->GetPrimaryFailure();
        seen.records = dlg->GetRun()->GetRecords().size();
      }
      seen.log = dlg->GetLogText();
      dlg->GetButton(CProdTestDlg::kIdClose)->click();
    });
    return seen;
  }
  // The unit's RTF history as text.
  std::string RtfLog() const {
    std::vector<SRtfRun> runs;
    EXPECT_TRUE(ReadRtf(ReadFile(m_Work / "records" / (std::string(kUutDotted) + "_Production_Test_Log.rtf")), runs));
    std::string text;
    for (const SRtfRun& run : runs) text += run.m_Text;
    return text;
  }
};

TEST_F(ProdTestLabTest, ARunThroughTheChannelsAndBothDirectionsPasses) {
  const int poll = m_pApp->Options().m_ScanTimeout;
  const RunSeen seen = TestThroughTheList();
  ASSERT_TRUE(seen.found) << Boxes();
  ASSERT_TRUE(seen.startEnabled) << seen.log;
  ASSERT_TRUE(seen.ended) << seen.log;
  EXPECT_EQ(seen.end, ProdTestState::Passed) << seen.log;
  EXPECT_EQ(seen.flags, 0u);
  EXPECT_EQ(seen.reason, 0u);
  EXPECT_EQ(seen.records, 8u);
  EXPECT_GT(seen.throughput.txRate, 70000) << seen.log;
  EXPECT_GT(seen.throughput.rxRate, 70000) << seen.log;
  EXPECT_EQ(seen.throughput.channel, 64u);
  EXPECT_EQ(seen.pollWhileOpen, 1000);
  EXPECT_EQ(seen.savedPollWhileOpen, static_cast<uint32_t>(poll));  // the user's, never the test's
  EXPECT_EQ(m_pApp->Options().m_ScanTimeout, poll);
  // The history file holds the session, read back.
  const std::string rtf = RtfLog();
  for (const char* text : {"Begin Test Log", "Loaded Calibration Data:", "Production Test : new channel 64",
                           "Throughput Server Connect Check - Succeeded!!", "Throughput Test - PASSED",
                           "*** Testing Passed", "End Test Log"}) {
    EXPECT_NE(rtf.find(text), std::string::npos) << text;
  }
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

// What the technician sees of the unit after its run: the list's device record command for the unit
// under test, its History, the run's record at the top of the list and its summary once selected.
struct HistorySeen {
  std::string mac;
  std::string folder;
  std::vector<std::string> files;
  std::string summary;
};

TEST_F(ProdTestLabTest, ARunShowsInTheUnitsDeviceRecordHistory) {
  const RunSeen seen = TestThroughTheList();
  ASSERT_TRUE(seen.ended) << seen.log;
  ASSERT_EQ(seen.end, ProdTestState::Passed) << seen.log;

  HistorySeen history;
  bool deviceShown = false;
  SelectUnits(List(), {"WMX2Repeater"});
  RunModal([&] { List().OnDeviceCommand(kCmdProductionDevice); },
           [&](QDialog& top) {
             if (auto* device = dynamic_cast<CProdDeviceDlg*>(&top)) {
               if (deviceShown) {  // back from the history
                 device->OnCancel();
                 return;
               }
               deviceShown = true;
               history.mac = device->MacEdit()->text().toStdString();
               history.folder = device->FolderEdit()->text().toStdString();
               // The history runs modally over it: clicked from the event queue, not from inside
               // this step, so the steps go on while it is open.
               QPushButton* button = device->HistoryButton();
               QTimer::singleShot(0, button, [button] { button->click(); });
             } else if (auto* shown = dynamic_cast<CProdHistory*>(&top)) {
               for (int row = 0; row < shown->FileList()->count(); ++row) {
                 history.files.push_back(shown->FileList()->item(row)->text().toStdString());
               }
               if (shown->FileList()->count() > 0) shown->FileList()->setCurrentRow(0);
               history.summary = shown->LogText();
               shown->accept();
             }
           },
           30000);
  ASSERT_TRUE(deviceShown) << Boxes();
  EXPECT_EQ(history.mac, "02:5A:00:00:31:02");
  EXPECT_EQ(history.folder, (m_Work / "records").string());
  // The run (101) replaced the device record (100) it followed: it is the unit's only record.
  ASSERT_EQ(history.files, std::vector<std::string>{std::string(kUutDotted) + "_Pass_Production_Test_Record_101.csv"});
  for (const char* text : {"Found 1 record files", "File Version 4 loaded - ", "Test Results - Pass"}) {
    EXPECT_NE(history.summary.find(text), std::string::npos) << text << "\n" << history.summary;
  }
  EXPECT_EQ(history.summary.find("Unable to load"), std::string::npos) << history.summary;
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

// A new unit from its first record on: the technician writes its device record with the list's
// device record command (run 000, the only record of the unit), then tests it through the list.
// The record is found and Start is on, the run is 001, and its record replaces the device record.
TEST_F(ProdTestLabTest, ANewUnitsFirstTestStartsFromTheDeviceRecordItWasGiven) {
  const fs::path records = m_Work / "records";
  fs::remove(records / (std::string(kUutDotted) + "_Production_Test_Record_100.csv"));
  const auto unitRecords = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(records)) {
      const std::string name = entry.path().filename().string();
      if (name.find("_Production_Test_Record_") != std::string::npos) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  bool written = false;
  SelectUnits(List(), {"WMX2Repeater"});
  RunModal([&] { List().OnDeviceCommand(kCmdProductionDevice); },
           [&](QDialog& top) {
             auto* device = dynamic_cast<CProdDeviceDlg*>(&top);
             if (device == nullptr || written) return;
             written = true;
             device->CpuSerialEdit()->setText("CPU-3102");
             device->RadioSerialEdit()->setText("RAD-3102");
             device->AssemblyRevEdit()->setText("A");
             device->ProductCombo()->setCurrentIndex(0);  // WMX2-QVKB-A, the unit's own
             device->OnOK();
           },
           30000);
  ASSERT_TRUE(written) << Boxes();
  const std::string device = std::string(kUutDotted) + "_Production_Test_Record_000.csv";
  ASSERT_EQ(unitRecords(), std::vector<std::string>{device});

  const RunSeen seen = TestThroughTheList();
  ASSERT_TRUE(seen.found) << Boxes();
  EXPECT_NE(seen.log.find("Loaded Production Test Record for Unit under Test\n     from (" + (records / device).string() + ")"),
            std::string::npos)
      << seen.log;
  EXPECT_EQ(seen.log.find("Could not find Production Test Record"), std::string::npos) << seen.log;
  ASSERT_TRUE(seen.startEnabled) << seen.log;
  ASSERT_TRUE(seen.ended) << seen.log;
  ASSERT_EQ(seen.end, ProdTestState::Passed) << seen.log;
  const std::string first = std::string(kUutDotted) + "_Pass_Production_Test_Record_001.csv";
  EXPECT_EQ(unitRecords(), std::vector<std::string>{first});
  ProdDeviceRecord read;
  std::string message;
  ASSERT_EQ(ReadProdRecord((records / first).string(), "02:5A:00:00:31:02", read, message), 0) << message;
  EXPECT_EQ(read.cpuSerial, "CPU-3102");
  EXPECT_EQ(read.radioSerial, "RAD-3102");
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

// Clear All while the window is open and a run is under way: the run and its iperf3 end, the
// window closes before the records are freed, and the units come back with the next discovery.
TEST_F(ProdTestLabTest, ClearAllDuringARunClosesTheWindowAndTheUnitsComeBack) {
  bool started = false;
  bool closedByClear = false;
  RunProductionTest([&](CProdTestDlg* dlg) {
    dlg->GetButton(CProdTestDlg::kIdStart)->click();
    started = WaitUntil([&] { return dlg->GetRun() != nullptr && dlg->GetRun()->GetChannelIndex() > 0; },
                        kRunWaitMs, kProdPollMs);
    m_pApp->MainFrame()->OnCommand(kCmdClearAll);
    closedByClear = !dlg->isVisible() && dlg->result() == QDialog::Rejected && !dlg->IsIperfRunning();
    if (dlg->isVisible()) dlg->GetButton(CProdTestDlg::kIdClose)->click();
  });
  EXPECT_TRUE(started) << Boxes();
  EXPECT_TRUE(closedByClear);
  EXPECT_EQ(CProdTestDlg::OpenInstance(), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return Unit("m1") && Unit("WMX2Repeater") && Unit("ref1"); }, kStartWaitMs,
                        kProdPollMs));
  EXPECT_NE(RtfLog().find("The units were removed from the program: the test ends."), std::string::npos);
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

// The run's record cannot be made in the record folder (a folder stands at its name): it goes to the
// home folder, and the session log says so in the record's own words, then where it went, with the
// "Write Error" box naming the reason. The record there reads back as the next run reads it, the
// device record's rework notes as they were typed.
TEST_F(ProdTestLabTest, ARecordTheFolderCannotTakeGoesHomeAndTheLogSaysSo) {
  const fs::path records = m_Work / "records";
  const fs::path home = m_Work / "home";
  const std::string name = std::string(kUutDotted) + "_Pass_Production_Test_Record_101.csv";
  fs::create_directories(home);
  fs::create_directories(records / name);
  RunSeen seen;
  {
    test_support::CEnvSetting atHome("HOME", home.string());
    seen = TestThroughTheList();
  }
  ASSERT_TRUE(seen.ended) << seen.log;
  ASSERT_EQ(seen.end, ProdTestState::Passed) << seen.log;
  size_t at = 0;
  for (const std::string& text : {"Not able to open file for writing in that directory " + records.string() + "\n\n",
                                  " The output file will be written to the " + home.string() + " folder!",
                                  "Wrote Test Results CSV (" + (home / name).string() + ")"}) {
    at = seen.log.find(text, at);
    ASSERT_NE(at, std::string::npos) << text << "\n" << seen.log;
  }
  EXPECT_NE(Boxes().find("Not able to write the test record " + (records / name).string() + ": Is a directory."),
            std::string::npos)
      << Boxes();
  ProdDeviceRecord device;
  std::string message;
  ASSERT_EQ(ReadProdRecord((home / name).string(), "02:5A:00:00:31:02", device, message), 0) << message;
  EXPECT_EQ(device.reworkNotes, "first build");
  EXPECT_EQ(device.productNum, "WMX2-QVKB-A");
}

TEST_F(ProdTestLabTest, AUnitThatHearsTheMasterTooWeaklyFails) {
  const RunSeen seen = TestThroughTheList();
  ASSERT_TRUE(seen.found) << Boxes();
  ASSERT_TRUE(seen.ended) << seen.log;
  EXPECT_EQ(seen.end, ProdTestState::Failed) << seen.log;
  EXPECT_NE(seen.flags & kReasonLowRssi, 0u) << seen.flags;
  EXPECT_EQ(seen.throughput.verdict, 0u);  // the throughput itself was fine
  EXPECT_FALSE(seen.primaryFailure.empty());
  const std::string rtf = RtfLog();
  for (const char* text : {"Test 4: Fail - RSSI UUT <- master", "*** Testing Failed !!", "Primary Failure: ",
                           seen.primaryFailure.c_str()}) {
    EXPECT_NE(rtf.find(text), std::string::npos) << text;
  }
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

TEST_F(ProdTestLabTest, WithoutTheIperfServerTheRunEndsOnTheThroughput) {
  const RunSeen seen = TestThroughTheList();
  ASSERT_TRUE(seen.found) << Boxes();
  ASSERT_TRUE(seen.ended) << seen.log;
  EXPECT_EQ(seen.end, ProdTestState::Error) << seen.log;
  EXPECT_EQ(seen.reason, kReasonThroughput);
  EXPECT_EQ(seen.records, 0u);  // ended before any channel was tested
  const std::string rtf = RtfLog();
  EXPECT_NE(rtf.find("Throughput Server Connect Check - Failed!!"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("(reason - " + GetReasonName(kReasonThroughput) + ")"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("could not be started"), std::string::npos) << rtf;
  EXPECT_TRUE(Boxes().empty()) << Boxes();
}

}  // namespace

int main(int argc, char** argv) { return RunLabTests(argc, argv, "prodtest_lab.sh"); }
