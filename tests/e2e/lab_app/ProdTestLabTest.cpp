// The production test in the program's own window against three simulated units of a radio lab
// and a real iperf3 server: opened from the main list's command as a technician opens it, with a
// device record and a calibration in place, a run goes through the channels and both throughput
// directions and ends with its verdict, its reasons and the unit's RTF log. Like the other window
// lab tests, this program runs only on the lab's PC side (prodtest_lab.sh names the simulator's
// control socket in WMXQV_LAB_CTL; without it: exit 77, skipped).
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/MainFrame.h"
#include "app/MainListModel.h"
#include "app/MainListText.h"
#include "app/MainListView.h"
#include "app/ToolRegistry.h"
#include "Common/Base/RtfText.h"
#include "Common/System/OptionEntry.h"
#include "model/AccessPoint.h"
#include "prodtest/ProdTestAnalysis.h"
#include "prodtest/ProdTestDlg.h"
#include "prodtest/ProdTestOptions.h"
#include "prodtest/ProdTestTool.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/CommandIds.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSkipped = 77;
constexpr char kLabInterfaceIp[] = "10.213.1.1";
constexpr int kStartWaitMs = 15000;
constexpr int kRunWaitMs = 120000;
constexpr char kUutDotted[] = "02.5a.00.00.31.02";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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
};

class ProdTestLabTest : public testing::Test {
 protected:
  void SetUp() override {
    SetAppMessageBox([this](const std::string& text, const std::string&) {
      std::lock_guard<std::mutex> guard(m_BoxLock);
      m_Boxes.push_back(text);
    });
    SetAppAskYesNo([](const std::string&, const std::string&) { return false; });
    m_Work = Env("WMXQV_LAB_WORK");
    ::setenv("XDG_DOCUMENTS_DIR", m_Work.c_str(), 1);
    ::setenv("WMXQV_COMMON_APPDATA", (m_Work / "common").c_str(), 1);
    fs::create_directories(m_Work / "common");
    fs::create_directories(m_Work / "records");
    ToolRegistry().Clear();
    RegisterProdTestTool(ToolRegistry());
    CAppSetup setup;
    setup.m_ResourceFile = WMXQV_PROGRAM_RCC;
    setup.m_InstanceName = "wmxqv-lab-prodtest-" + std::to_string(::getpid());
    m_pApp = std::make_unique<CApp>(setup);
    ASSERT_TRUE(m_pApp->InitInstance()) << Boxes();
    ASSERT_NE(m_pApp->MainFrame(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Unit("m1") && Unit("WMX2Repeater") && Unit("ref1"); }, kStartWaitMs));
    SeedBench();
  }
  void TearDown() override {
    if (m_pApp) {
      EXPECT_EQ(m_pApp->ExitInstance(0), 0);
      m_pApp.reset();
    }
    SetAppMessageBox(nullptr);
    SetAppAskYesNo(nullptr);
    ToolRegistry().Clear();
  }

  // The station as a technician leaves it before a test: the options file with short waits and two
  // channels, the unit's device record, the iperf3 settings and the bench calibration.
  void SeedBench() {
    CProdTestOptions store;
    const auto set = [&](const char* name, unsigned short value) {
      COptionEntry entry(name);
      entry.SetValue(value);
      store.SetOrAdd(entry);
    };
    set("prodtest.numchannels", 2);  // channels 6 and 64
    set("prodtest.channeltime", 1500);
    set("prodtest.reconnectdelay", 500);
    set("prodtest.noisesettle", 1000);
    ASSERT_TRUE(LoadAndSaveProdTestOptions(ProdTestOptionsFolder(), store, [](const std::string&) {}));

    std::ofstream(m_Work / "records" / (std::string(kUutDotted) + "_Production_Test_Record_100.csv"))
        << "MAC Addres, Cpu Serial, Radio Serial, Assembly Rev, Product Num, Rework Flags, Rework Notes\n"
        << "02:5A:00:00:31:02, CPU-3102, RAD-3102, C, WMX2-QVKB-A, 0, first build\n";

    CAppOptions& options = m_pApp->Options();
    options.m_RecordDir = (m_Work / "records").string();
    options.m_Iperf3ServerAddr = Env("WMXQV_LAB_IPERF");
    options.m_Iperf3Dir = "/usr/bin/iperf3";
    options.m_Iperf3Options = "-t2 -w250k";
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

  std::string Boxes() {
    std::lock_guard<std::mutex> guard(m_BoxLock);
    std::string all;
    for (const std::string& box : m_Boxes) all += "[" + box + "] ";
    return all;
  }
  CMainListView& List() const { return *m_pApp->MainFrame()->GetListView(); }
  const CMainListRow* LabRow() const {
    for (const auto& row : List().Model()->Root().m_Children) {
      if (row->m_Cells.size() > kColIp && row->m_Cells[kColIp] == kLabInterfaceIp) return row.get();
    }
    return nullptr;
  }
  CAccessPoint* Unit(const std::string& name) const {
    const CMainListRow* lab = LabRow();
    if (lab == nullptr) return nullptr;
    for (const auto& child : lab->m_Children) {
      if (child->m_Cells.at(kColName) == name) return List().GetDeviceAt(child.get());
    }
    return nullptr;
  }

  // Selects the three units in the main list and runs its Production Test command; while the modal
  // window is open, starts one run, waits for its end and closes the window.
  RunSeen TestThroughTheList() {
    RunSeen seen;
    QTimer::singleShot(0, [&] {
      CProdTestDlg* dlg = nullptr;
      WaitUntil(
          [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
              if ((dlg = dynamic_cast<CProdTestDlg*>(top)) != nullptr && dlg->isVisible()) return true;
            }
            dlg = nullptr;
            return false;
          },
          kStartWaitMs);
      if (dlg == nullptr) return;
      seen.found = true;
      seen.startEnabled = dlg->GetButton(CProdTestDlg::kIdStart)->isEnabled();
      if (seen.startEnabled) {
        dlg->GetButton(CProdTestDlg::kIdStart)->click();
        seen.ended = WaitUntil([&] { return dlg->GetEndedRuns() == 1; }, kRunWaitMs);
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
    QItemSelectionModel* selection = List().selectionModel();
    selection->clearSelection();
    for (const auto& child : LabRow()->m_Children) {
      selection->select(List().Model()->IndexOf(child.get()), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    List().OnDeviceCommand(kCmdProductionTest);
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

  fs::path m_Work;
  std::mutex m_BoxLock;
  std::vector<std::string> m_Boxes;
  std::unique_ptr<CApp> m_pApp;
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

int main(int argc, char** argv) {
  if (Env("WMXQV_LAB_CTL").empty()) {
    std::fprintf(stderr, "not inside a radio lab (WMXQV_LAB_CTL unset): skipped\n");
    return kSkipped;
  }
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
