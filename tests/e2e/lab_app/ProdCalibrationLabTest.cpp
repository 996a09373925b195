// The bench calibration in the program's own window against three simulated units of a radio lab
// and a real iperf3 server: with no calibration stored, the production test window's Calibrate runs
// the two calibration runs (the lab swaps the antennas of the unit under test and the reference in
// between), the block of known offsets is kept by the application and its text copy written, and a
// test run then reaches its verdict and writes its record. The units' readings are set by
// prodtest_lab.sh for this case; without WMXQV_LAB_CTL the program exits 77 (skipped).
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTextEdit>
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
#include "Common/System/OptionEntry.h"
#include "model/AccessPoint.h"
#include "prodtest/ProdCalibration.h"
#include "prodtest/ProdCalibrationDlg.h"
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

// One command to the simulator over its control socket; its one-line JSON reply.
std::string SimControl(const std::string& command) {
  const std::string path = Env("WMXQV_LAB_CTL");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return "";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string line = command + "\n";
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
      char buffer[4096];
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        reply.append(buffer, static_cast<size_t>(n));
        if (reply.back() == '\n') break;
      }
    }
  }
  ::close(fd);
  return reply;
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
  bool startAfter = false;
  bool runEnded = false;
  ProdTestState end = ProdTestState::Idle;
  std::string log;
};

class ProdCalibrationLabTest : public testing::Test {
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
    setup.m_InstanceName = "wmxqv-lab-prodcal-" + std::to_string(::getpid());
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

  // The station before its first calibration: the options file with short waits and two channels,
  // the unit's device record and the iperf3 settings; no calibration block.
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
    std::fill(options.m_CalData.begin(), options.m_CalData.end(), 0);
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

  // The calibration window's part: the first run, the antenna swap in the lab, the second run, and
  // closing once the procedure has ended.
  static void Calibrate(CProdTestDlg* bench, CalibrationSeen& seen) {
    CProdCalibrationDlg* dlg = nullptr;
    WaitUntil([&] { return (dlg = bench->GetCalibrationDlg()) != nullptr && dlg->isVisible(); }, kStartWaitMs);
    if (dlg == nullptr) return;
    seen.found = true;
    CalButton(dlg, CProdCalibrationDlg::kIdStart)->click();
    seen.firstRunDone = WaitUntil([&] { return dlg->GetState() == 4; }, kRunWaitMs);
    if (seen.firstRunDone) {
      seen.swapReply = SimControl("swap-readings WMX2Repeater ref1");
      CalButton(dlg, CProdCalibrationDlg::kIdStart)->click();
      WaitUntil([&] { return dlg->GetStatus() != CProdCalibrationDlg::kStatusNotCompleted; }, kRunWaitMs);
    }
    seen.status = dlg->GetStatus();
    seen.block = dlg->GetBlock();
    seen.path = dlg->GetFilePath();
    seen.log = dlg->findChild<QTextEdit*>(QString::number(CProdCalibrationDlg::kIdLog))->toPlainText().toStdString();
    CalButton(dlg, CProdCalibrationDlg::kIdClose)->click();
  }

  // Selects the three units and runs the list's Production Test command; in the window, calibrates,
  // then starts one test run, waits for its end and closes the window.
  BenchSeen CalibrateAndTest() {
    BenchSeen seen;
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
      seen.startBefore = dlg->GetButton(CProdTestDlg::kIdStart)->isEnabled();
      QTimer::singleShot(0, [&] { Calibrate(dlg, seen.calibration); });
      dlg->GetButton(CProdTestDlg::kIdCalibrate)->click();  // returns once the calibration window is closed
      seen.calibrationValid = dlg->IsCalibrationOk();
      seen.startAfter = dlg->GetButton(CProdTestDlg::kIdStart)->isEnabled();
      if (seen.startAfter) {
        const int ended = dlg->GetEndedRuns();
        dlg->GetButton(CProdTestDlg::kIdStart)->click();
        seen.runEnded = WaitUntil([&] { return dlg->GetEndedRuns() > ended; }, kRunWaitMs);
        seen.end = dlg->GetLastEnd();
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

  fs::path m_Work;
  std::mutex m_BoxLock;
  std::vector<std::string> m_Boxes;
  std::unique_ptr<CApp> m_pApp;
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

  // The application keeps the block; the text copy is in the record folder.
  const auto stored = expected.Encode();
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), m_pApp->Options().m_CalData.begin()));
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

int main(int argc, char** argv) {
  if (Env("WMXQV_LAB_CTL").empty()) {
    std::fprintf(stderr, "not inside a radio lab (WMXQV_LAB_CTL unset): skipped\n");
    return kSkipped;
  }
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
