// Clear All Devices and Import with the technician's windows open and working, in a radio lab: the
// program is built with every tool as it ships, a window is opened from the list's commands and set
// to work (a ping session, device management during an update, serial logging while logging, a
// property window, the four unit tables, packet sniffing, auto-commissioning switched on, the
// production test during a run), then the units are removed through the File menu's action. The
// program keeps running, the window closes or shows its unit as gone (serial logging refuses the
// removal while it logs, and logs on), and the units come back on the next discovery. In the same
// lab: every tool asked for again while it works, the close-dialogs command with the tools at work,
// and a unit's sniffer running when the program ends. Started by tests/e2e/removal_lab.sh
// (WMXQV_LAB_CTL names the simulator's control socket; without it: exit 77, skipped).
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "app/OperationDispatcher.h"
#include "app/ToolRegistry.h"
#include "Common/Base/CrtFile.h"
#include "Common/Serialize/CreateTreeOutDoc.h"
#include "Common/Base/TreeOut.h"
#include "Common/System/OptionEntry.h"
#include "commissioning/AutoCfgSettings.h"
#include "commissioning/ConfigMgmt.h"
#include "foreignap/ForeignAPDlg.h"
#include "inspect/EventTableDlg.h"
#include "inspect/LogEventsDlg.h"
#include "inspect/NodeDlg.h"
#include "inspect/PingDlg.h"
#include "inspect/PortTableDlg.h"
#include "inspect/PropertiesOperation.h"
#include "inspect/ScanDlg.h"
#include "inspect/ScanTableDlg.h"
#include "inspect/SniffDlg.h"
#include "main/RegisterTools.h"
#include "model/AccessPoint.h"
#include "model/AuthState.h"
#include "model/AutoCfgBits.h"
#include "model/LumoraDoc.h"
#include "model/UnitOwner.h"
#include "prodtest/ProdTestDlg.h"
#include "prodtest/ProdTestOptions.h"
#include "prodtest/ProdTestRun.h"
#include "seriallog/SerialLogDlg.h"
#include "settingsview/ViewConfigDlg.h"
#include "ui/AppOptions.h"
#include "ui/CommandIds.h"
#include "ui/ErrorReporter.h"
#include "ui/OperationKinds.h"
#include "views/AuthDlg.h"
#include "views/ListCfg.h"
#include "views/OpenDialogRegistry.h"

#include "LabSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPollMs = 50;
constexpr int kBackMs = 20000;      // discovery rounds until every unit is listed again
constexpr int kWorkingMs = 30000;   // a window's work under way (an update, a commissioning, a run)
constexpr int kGoneMs = 5000;       // the removal's windows closed
constexpr int kMgmtCompareMs = 4000;  // device management has compared the units before one restarts
constexpr char kSimPassword[] = "radiolab";
constexpr size_t kNvmMode = 44;  // the mode byte of a configuration file, and its complement after it
constexpr uint8_t kModeClient = 1;
// The units every case finds (removal_lab.sh): the production bench, whose master lists the others
// in its tables, and mg1, which device management updates.
const std::vector<std::string> kLabUnits = {"m1", "WMX2Repeater", "ref1", "mg1"};

enum class EWindow {
  kPing,
  kDeviceManagement,
  kSerialLogging,
  kProperties,
  kUnitTables,
  kSniffing,
  kAutoCommissioning,
  kProductionTest,
};
enum class ERemoval { kClearAll, kImport };

struct SRemovalCase {
  const char* name;
  EWindow window;
  ERemoval removal;
};

// Every window with both removals.
const SRemovalCase kCases[] = {
    {"PingSessionClearAll", EWindow::kPing, ERemoval::kClearAll},
    {"PingSessionImport", EWindow::kPing, ERemoval::kImport},
    {"DeviceManagementUpdateClearAll", EWindow::kDeviceManagement, ERemoval::kClearAll},
    {"DeviceManagementUpdateImport", EWindow::kDeviceManagement, ERemoval::kImport},
    {"SerialLoggingClearAll", EWindow::kSerialLogging, ERemoval::kClearAll},
    {"SerialLoggingImport", EWindow::kSerialLogging, ERemoval::kImport},
    {"PropertiesClearAll", EWindow::kProperties, ERemoval::kClearAll},
    {"PropertiesImport", EWindow::kProperties, ERemoval::kImport},
    {"UnitTablesClearAll", EWindow::kUnitTables, ERemoval::kClearAll},
    {"UnitTablesImport", EWindow::kUnitTables, ERemoval::kImport},
    {"SniffingClearAll", EWindow::kSniffing, ERemoval::kClearAll},
    {"SniffingImport", EWindow::kSniffing, ERemoval::kImport},
    {"AutoCommissioningClearAll", EWindow::kAutoCommissioning, ERemoval::kClearAll},
    {"AutoCommissioningImport", EWindow::kAutoCommissioning, ERemoval::kImport},
    {"ProductionTestClearAll", EWindow::kProductionTest, ERemoval::kClearAll},
    {"ProductionTestImport", EWindow::kProductionTest, ERemoval::kImport},
};

// A number field of the simulator's one-line JSON reply; -1 when it is not there.
long long JsonNumber(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) return -1;
  return std::atoll(json.c_str() + at + key.size() + 4);
}

// The windows one case opened, watched through the removal: each must close or be hidden after it.
using Windows = std::vector<QPointer<QWidget>>;
bool AllGone(const Windows& windows) {
  return std::all_of(windows.begin(), windows.end(),
                     [](const QPointer<QWidget>& w) { return w.isNull() || !w->isVisible(); });
}

class RemovalLabTest : public testing::TestWithParam<SRemovalCase> {
 protected:
  void SetUp() override {
    m_Work = Env("WMXQV_LAB_WORK");
    ::setenv("XDG_DOCUMENTS_DIR", m_Work.c_str(), 1);
    ::setenv("WMXQV_COMMON_APPDATA", (m_Work / "common").c_str(), 1);
    fs::create_directories(m_Work / "common");
    fs::create_directories(m_Work / "records");
    fs::create_directories(m_Work / "serial");
    fs::create_directories(m_Work / "results");
    // The configuration auto-commissioning sends: the golden configuration file made a client's.
    std::string config = ReadFile(std::string(WMXQV_SOURCE_DIR) + "/tests/imaging/golden/config.bin");
    ASSERT_GT(config.size(), kNvmMode + 1);
    config[kNvmMode] = static_cast<char>(kModeClient);
    config[kNvmMode + 1] = static_cast<char>(~kModeClient);
    m_ClientConfig = (m_Work / "client.cfg").string();
    std::ofstream(m_ClientConfig, std::ios::binary) << config;
    SeedProductionBench();
    ToolRegistry().Clear();
    RegisterTools(ToolRegistry());  // every tool, as the program registers them
    m_pApp = MakeLabApp("wmxqv-removal-lab");
    ASSERT_TRUE(m_pApp->InitInstance()) << Boxes();
    ASSERT_NE(m_pApp->MainFrame(), nullptr);
    SeedApplicationOptions();
    ASSERT_TRUE(WaitUntil([&] { return AllListed(); }, kStartWaitMs, kPollMs)) << Boxes();
  }
  void TearDown() override {
    if (m_pApp) {
      if (CSerialLogDlg* dlg = CSerialLogDlg::Instance(); dlg != nullptr && dlg->IsLogging()) StopLogging(*dlg);
      if (CAutoCfgSettings* settings = Settings(); settings != nullptr && settings->IsActive()) settings->OnDisable();
    }
    CloseLabApp(m_pApp);
  }

  // The production test station as a technician leaves it: short waits and two channels, the unit
  // under test's device record and a bench calibration, so that a run can start at once.
  void SeedProductionBench() {
    CProdTestOptions store;
    const auto set = [&](const char* name, unsigned short value) {
      COptionEntry entry(name);
      entry.SetValue(value);
      store.SetOrAdd(entry);
    };
    set("prodtest.numchannels", 2);
    set("prodtest.channeltime", 1500);
    set("prodtest.reconnectdelay", 500);
    set("prodtest.noisesettle", 1000);
    ASSERT_TRUE(LoadAndSaveProdTestOptions(ProdTestOptionsFolder(), store, [](const std::string&) {}));
    std::ofstream(m_Work / "records" / "02.5a.06.00.00.02_Production_Test_Record_100.csv")
        << "MAC Addres, Cpu Serial, Radio Serial, Assembly Rev, Product Num, Rework Flags, Rework Notes\n"
        << "02:5A:06:00:00:02, CPU-0602, RAD-0602, C, WMX2-QVKB-A, 0, first build\n";
  }
  void SeedApplicationOptions() {
    CAppOptions& options = m_pApp->Options();
    options.m_RecordDir = (m_Work / "records").string();
    options.m_Iperf3ServerAddr = "10.213.1.2";  // nothing listens: the run stays in its channels
    options.m_Iperf3Dir = "/usr/bin/iperf3";
    options.m_Iperf3Options = "-t2 -w250k";
    options.m_SerialLogDir = (m_Work / "serial").string();
    options.m_AutoCfgOutDir = (m_Work / "results").string();
    ProdCalibrationBlock block;
    block.masterMac = {0x02, 0x5a, 0x06, 0x00, 0x00, 0x01};
    block.referenceMac = {0x02, 0x5a, 0x06, 0x00, 0x00, 0x03};
    block.time = 1765000000;
    block.numChannels = 2;
    block.channels[0].channel = 6;
    block.channels[1].channel = 64;
    const auto bytes = block.Encode();
    std::copy(bytes.begin(), bytes.end(), options.m_CalData.begin());
  }

  std::string Boxes() { return m_Boxes.All(); }
  CMainFrame& Frame() const { return *m_pApp->MainFrame(); }
  CMainListView& List() const { return *Frame().GetListView(); }
  CAccessPoint* Unit(const std::string& name) const { return ListedUnit(List(), name); }
  bool AllListed() const {
    return std::all_of(kLabUnits.begin(), kLabUnits.end(), [&](const std::string& name) { return Unit(name); });
  }
  // The list's rows, indented by their level, for a failure's message.
  std::string ListRows() const {
    std::string text;
    std::function<void(const CMainListRow&, int)> walk = [&](const CMainListRow& row, int depth) {
      for (const auto& child : row.m_Children) {
        text += std::string(static_cast<size_t>(depth) * 2, ' ');
        for (const std::string& cell : child->m_Cells) text += cell + "|";
        text += "\n";
        walk(*child, depth + 1);
      }
    };
    walk(List().Model()->Root(), 0);
    return text;
  }
  // Only this computer's own entry is left in the document.
  bool Emptied() const { return m_pApp->Document()->GetAccessPointCount() <= 1; }
  CAutoCfgSettings* Settings() const {
    CLumoraDoc* doc = m_pApp ? m_pApp->Document() : nullptr;
    return doc != nullptr && doc->GetAccessPointCount() > 0 ? FindOpenDialog<CAutoCfgSettings>(doc->GetAccessPoint(0))
                                                            : nullptr;
  }
  void RunOn(const std::vector<std::string>& names, uint32_t command) {
    SelectUnits(List(), names);
    List().OnDeviceCommand(command);
  }
  static void StopLogging(CSerialLogDlg& dlg) {
    dlg.OnStop();
    dlg.RunTimer(CSerialLogDlg::kTimerStop);
  }
  // The lines written so far into the serial logging's hourly files.
  size_t SerialBytes() const {
    size_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(m_Work / "serial")) {
      if (entry.is_regular_file()) bytes += static_cast<size_t>(entry.file_size());
    }
    return bytes;
  }
  // What a window's lists show, a line per row, for a failure's message.
  static std::string ListedRows(QWidget* window) {
    std::string text;
    if (window == nullptr) return text;
    for (QTreeWidget* list : window->findChildren<QTreeWidget*>()) {
      for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        for (int column = 0; column < item->columnCount(); ++column) text += item->text(column).toStdString() + "|";
        text += "\n";
      }
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
      if (button->isCheckable()) text += button->text().toStdString() + (button->isChecked() ? " [x]\n" : " [ ]\n");
    }
    return text;
  }
  std::string MgmtLog() const {
    for (const auto& entry : fs::directory_iterator(m_Work / "logs")) {
      if (entry.path().filename().string().rfind("Device_Mgmt_Log_", 0) == 0) return ReadFile(entry.path());
    }
    return "";
  }
  // The archive of the units listed now, written as the export writes it.
  void WriteArchive() {
    m_pApp->Document()->SetExportOptions(kExportDetails | kExportTables | kExportSettings);
    CCrtFile file;
    ASSERT_TRUE(file.OpenReplace(Archive()));
    {
      std::unique_ptr<ITreeOut> out = CreateTreeOutDoc(&file, 1);
      const int root = out->BeginNode("Archive", 0);
      const int system = out->BeginNode("System", 1);
      m_pApp->WriteAppInfo(*out);
      out->EndNode(system);
      m_pApp->Document()->WriteTree(*out);
      out->EndNode(root);
    }
    ASSERT_EQ(file.Close(), 0);
  }
  std::string Archive() const { return (m_Work / "lab-archive.xml").string(); }

  // The removal, from the File menu as the user starts it.
  void Remove(ERemoval removal) {
    QAction* action = Frame().Action(removal == ERemoval::kClearAll ? kCmdClearAll : kCmdImport);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    if (removal == ERemoval::kImport) {
      Frame().SetChooseImportFile([this](const std::string&, std::string& chosen) {
        chosen = Archive();
        return true;
      });
    }
    action->trigger();
  }
  // After the removal: the units are back, from the archive at once after an import, and live on the
  // next discovery (an import is left through Clear All and the end of the pause, as the user leaves it).
  void ExpectUnitsBack(ERemoval removal) {
    if (removal == ERemoval::kImport) {
      EXPECT_TRUE(m_pApp->Document()->IsImported());
      EXPECT_TRUE(WaitUntil([&] { return AllListed(); }, kGoneMs, kPollMs))
          << "the archive's units are not listed; the list:\n" << ListRows();
      Remove(ERemoval::kClearAll);
      ASSERT_TRUE(Emptied());
      QAction* resume = Frame().Action(kCmdPause);
      ASSERT_NE(resume, nullptr);
      ASSERT_TRUE(resume->isEnabled());
      resume->trigger();
      ASSERT_FALSE(m_pApp->Document()->IsFrozen());
    }
    EXPECT_TRUE(WaitUntil([&] { return AllListed(); }, kBackMs, kPollMs)) << "the units did not come back";
  }

  // Device management lives through every removal: after it, a fresh one is open, hidden, in the
  // profile's automatic monitoring with the stored plan.
  void ExpectDeviceManagementKept(const char* after) {
    SCOPED_TRACE(after);
    CConfigMgmt* mgmt = MgmtInstance();
    ASSERT_NE(mgmt, nullptr) << "device management did not come back";
    EXPECT_FALSE(mgmt->isVisible());
    EXPECT_EQ(mgmt->Mgmt().Options().operatingMode, 2);
    EXPECT_EQ(m_pApp->Document()->GetMgmtPlan().Records().size(), 1u);
    EXPECT_TRUE(m_pApp->Document()->GetCommissioningFlags().mgmtMonitorMode);
  }

  // ---- the windows, each opened and set to work; the windows to watch through the removal ----
  Windows OpenPing() {
    CAccessPoint* unit = Unit("ref1");
    RunOn({"ref1"}, kCmdPing);
    CPingDlg* dlg = FindOpenDialog<CPingDlg>(unit);
    EXPECT_NE(dlg, nullptr) << Boxes();
    if (dlg == nullptr) return {};
    dlg->GetStartButton()->click();
    const auto answered = [] { return JsonNumber(SimControl("pings ref1"), "answered") > 0; };
    EXPECT_TRUE(WaitUntil(answered, kReplyWaitMs, kPollMs)) << SimControl("pings ref1");
    return {dlg};
  }
  Windows OpenDeviceManagement() {
    QWidget* mgmt = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->windowTitle().contains("Device Management")) mgmt = top;
    }
    EXPECT_NE(mgmt, nullptr) << Boxes();
    // Device management lives hidden from the start, in automatic monitoring: the units are compared
    // with the plan before mg1 restarts; its restart starts its update, whose upload reaches vsftpd,
    // and the update then waits for the unit to restart with it.
    Pause(ScaledMs(kMgmtCompareMs));
    EXPECT_TRUE(SimOk("restart mg1"));
    const auto uploaded = [&] {
      return MgmtLog().find("(mg1) - Config Download completed for device") != std::string::npos;
    };
    EXPECT_TRUE(WaitUntil(uploaded, kWorkingMs, kPollMs)) << MgmtLog() << ListedRows(mgmt) << SimControl("status mg1");
    EXPECT_EQ(MgmtLog().find("(mg1) - Completed update(s) on Device"), std::string::npos) << MgmtLog();
    // The list's command shows it during the update.
    RunOn({"mg1"}, kCmdDeviceManagement);
    EXPECT_TRUE(mgmt != nullptr && mgmt->isVisible());
    return {mgmt};
  }
  Windows OpenSerialLogging() {
    EXPECT_TRUE(OperationDispatcher(kOpSerialLogging, {}, QPoint(10, 10)));
    CSerialLogDlg* dlg = CSerialLogDlg::Instance();
    EXPECT_NE(dlg, nullptr) << Boxes();
    if (dlg == nullptr) return {};
    dlg->OnStart();
    EXPECT_TRUE(dlg->IsLogging()) << dlg->GetLogText();
    EXPECT_TRUE(WaitUntil([&] { return SerialBytes() > 0; }, kReplyWaitMs, kPollMs)) << dlg->GetLogText();
    return {dlg};
  }
  Windows OpenProperties() {
    Windows windows;
    for (const char* name : {"m1", "WMX2Repeater"}) {
      CAccessPoint* unit = Unit(name);
      EXPECT_TRUE(OperationDispatcher(kOpProperties, {unit}, QPoint(60, 60)));
      QWidget* window = FindPropsDialog(unit);
      EXPECT_NE(window, nullptr) << name;
      if (window != nullptr) windows.emplace_back(window);
    }
    // The open windows follow their units' news while the removal comes.
    Pause(ScaledMs(2000));
    return windows;
  }
  Windows OpenUnitTables() {
    CAccessPoint* unit = Unit("m1");
    RunOn({"m1"}, kCmdAllTables);
    auto* clients = FindOpenDialog<CClientDlg>(unit);
    auto* nodes = FindOpenDialog<CNodeDlg>(unit);
    auto* scans = FindOpenDialog<CScanTableDlg>(unit);
    auto* ports = FindOpenDialog<CPortTableDlg>(unit);
    EXPECT_TRUE(clients != nullptr && nodes != nullptr && scans != nullptr && ports != nullptr) << Boxes();
    if (clients == nullptr || nodes == nullptr || scans == nullptr || ports == nullptr) return {};
    EXPECT_TRUE(WaitUntil([&] { return Rows(clients) >= 2 && Rows(ports) >= 1; }, kReplyWaitMs, kPollMs))
        << "clients " << Rows(clients) << ", ports " << Rows(ports);
    return {clients, nodes, scans, ports};
  }
  Windows OpenSniffing() {
    CAccessPoint* unit = Unit("WMX2Repeater");
    {
      CAuthDlg auth({unit});
      EXPECT_TRUE(auth.RequestData());
      RegisterOpenDialog({unit}, &auth);
      EXPECT_TRUE(auth.OnInitDialog());
      auth.show();
      EXPECT_TRUE(WaitUntil([&] { return auth.GetPasswordEdit()->isEnabled() && auth.GetMainButton()->isEnabled(); },
                            kReplyWaitMs, kPollMs))
          << auth.GetStatusLabel()->text().toStdString();
      QTest::keyClicks(auth.GetPasswordEdit(), kSimPassword);
      auth.GetMainButton()->click();
      EXPECT_TRUE(WaitUntil([&] { return unit->GetAuthState().IsAuthenticated(); }, kReplyWaitMs, kPollMs))
          << auth.GetStatusLabel()->text().toStdString();
      auth.GetMainButton()->click();
    }
    RunOn({"WMX2Repeater"}, kCmdSniffing);
    auto* sniff = FindOpenDialog<CSniffDlg>(unit);
    EXPECT_NE(sniff, nullptr) << Boxes();
    if (sniff == nullptr) return {};
    EXPECT_TRUE(WaitUntil([&] { return sniff->GetMainButton()->isEnabled(); }, kReplyWaitMs, kPollMs));
    sniff->GetMainButton()->click();
    EXPECT_TRUE(WaitUntil([&] { return sniff->GetMainButton()->text() == "Suspend"; }, kReplyWaitMs, kPollMs))
        << Boxes();
    EXPECT_TRUE(WaitUntil([&] { return sniff->GetCounter(1)->text().toInt() > 0; }, kReplyWaitMs, kPollMs))
        << sniff->GetCounter(1)->text().toStdString() << SimControl("sniffer WMX2Repeater") << SimControl("auth WMX2Repeater");
    return {sniff};
  }
  Windows OpenAutoCommissioning() {
    EXPECT_TRUE(OperationDispatcher(kOpAutoCommissioning, {}, QPoint(10, 10)));
    CAutoCfgSettings* dialog = Settings();
    EXPECT_NE(dialog, nullptr) << Boxes();
    if (dialog == nullptr) return {};
    const auto edit = [&](int id, const std::string& text) {
      dialog->findChild<QLineEdit*>(QString("ctl%1").arg(id))->setText(QString::fromStdString(text));
    };
    const auto click = [&](int id) { dialog->findChild<QAbstractButton*>(QString("ctl%1").arg(id))->click(); };
    edit(CAutoCfgSettings::kIdPassword, Env("WMXQV_LAB_FTP_PASSWORD"));
    edit(CAutoCfgSettings::kIdConfig, m_ClientConfig);
    click(CAutoCfgSettings::kIdStaticIp);
    edit(CAutoCfgSettings::kIdBaseIp, "10.213.1.101");
    click(CAutoCfgSettings::kIdZeroTouch);
    click(CAutoCfgSettings::kIdEnable);
    EXPECT_TRUE(dialog->IsActive()) << Boxes();
    // The uncommissioned unit is told to start (control 0x48) before its upload.
    const auto started = [] {
      const std::string status = SimControl("status new1");
      return status.find("\"code\": 72") != std::string::npos;
    };
    EXPECT_TRUE(WaitUntil(started, kWorkingMs, kPollMs)) << SimControl("status new1") << Boxes();
    return {dialog};
  }

  // The production test is modal: its run is started, and the removal comes while the window is open.
  void ProductionTestCase(ERemoval removal) {
    bool shown = false;
    bool running = false;
    bool gone = false;
    QTimer::singleShot(0, [&] {
      CProdTestDlg* dlg = WaitForTopLevel<CProdTestDlg>(kStartWaitMs, kPollMs);
      if (dlg == nullptr) return;
      shown = true;
      QPointer<QWidget> window(dlg);
      QPushButton* start = dlg->GetButton(CProdTestDlg::kIdStart);
      if (start->isEnabled()) {
        start->click();
        running = WaitUntil([&] { return !window.isNull() && !start->isEnabled(); }, kReplyWaitMs, kPollMs);
        Pause(ScaledMs(2000));  // into the channels
      }
      Remove(removal);
      gone = WaitUntil([&] { return AllGone({window}); }, kGoneMs, kPollMs);
      // A window that stayed is closed as the technician closes it.
      if (!window.isNull() && window->isVisible()) static_cast<CProdTestDlg*>(window.data())->GetButton(CProdTestDlg::kIdClose)->click();
    });
    RunOn({"m1", "WMX2Repeater", "ref1"}, kCmdProductionTest);
    EXPECT_TRUE(shown) << Boxes();
    EXPECT_TRUE(running) << Boxes();
    EXPECT_TRUE(gone) << "the production test window stayed open after the removal";
  }

  fs::path m_Work;
  std::string m_ClientConfig;
  CLabBoxes m_Boxes{CLabBoxes::ECaption::kLeftOut, CLabBoxes::EQuestions::kLeftAlone};
  std::unique_ptr<CApp> m_pApp;
};

TEST_P(RemovalLabTest, WindowLetsGoAndUnitsComeBack) {
  const SRemovalCase& c = GetParam();
  WriteArchive();
  m_Boxes.Clear();

  if (c.window == EWindow::kProductionTest) {
    ProductionTestCase(c.removal);
    ASSERT_NE(m_pApp->MainFrame(), nullptr);
    ExpectUnitsBack(c.removal);
    return;
  }

  if (c.window == EWindow::kSerialLogging) {
    // While it logs, the removal is refused and logging goes on.
    const Windows windows = OpenSerialLogging();
    CSerialLogDlg* dlg = CSerialLogDlg::Instance();
    ASSERT_NE(dlg, nullptr);
    CAccessPoint* before = Unit("m1");
    Remove(c.removal);
    EXPECT_TRUE(m_Boxes.Has(c.removal == ERemoval::kClearAll
                                ? "Logging of Units is currently active you must stop to clear application!"
                                : "Logging of Units is currently active you must stop to import!"))
        << Boxes();
    EXPECT_FALSE(m_pApp->Document()->IsImported());
    EXPECT_EQ(Unit("m1"), before);
    ASSERT_EQ(CSerialLogDlg::Instance(), dlg);
    EXPECT_TRUE(dlg->IsLogging());
    const size_t logged = SerialBytes();
    EXPECT_TRUE(WaitUntil([&] { return SerialBytes() > logged; }, kReplyWaitMs, kPollMs)) << "logging stopped";
    // Stopped, the window lets the removal go ahead.
    StopLogging(*dlg);
    ASSERT_FALSE(dlg->IsLogging());
    m_Boxes.Clear();
    Remove(c.removal);
    EXPECT_TRUE(c.removal == ERemoval::kImport || Emptied());
    EXPECT_TRUE(WaitUntil([&] { return CSerialLogDlg::Instance() == nullptr || AllGone(windows); }, kGoneMs, kPollMs));
    EXPECT_TRUE(Boxes().empty()) << Boxes();
    ExpectUnitsBack(c.removal);
    return;
  }

  Windows windows;
  switch (c.window) {
    case EWindow::kPing: windows = OpenPing(); break;
    case EWindow::kDeviceManagement: windows = OpenDeviceManagement(); break;
    case EWindow::kProperties: windows = OpenProperties(); break;
    case EWindow::kUnitTables: windows = OpenUnitTables(); break;
    case EWindow::kSniffing: windows = OpenSniffing(); break;
    case EWindow::kAutoCommissioning: windows = OpenAutoCommissioning(); break;
    default: FAIL() << c.name;
  }
  ASSERT_FALSE(windows.empty()) << c.name << ": the window did not open";
  ASSERT_FALSE(HasFailure()) << c.name << ": the window did not work before the removal";
  ASSERT_NE(MgmtInstance(), nullptr) << "device management is not open";

  Remove(c.removal);
  if (c.removal == ERemoval::kClearAll) {
    EXPECT_TRUE(Emptied());
  }
  EXPECT_TRUE(WaitUntil([&] { return AllGone(windows); }, kGoneMs, kPollMs)) << "a window stayed open";
  // What runs on for the gone units (timers, sessions, transfers, replies on their way) finds
  // nothing, for a while.
  Pause(ScaledMs(3000));
  ASSERT_NE(m_pApp->MainFrame(), nullptr);
  // Auto commissioning ends with the units it was commissioning, and says so.
  if (c.window == EWindow::kAutoCommissioning) {
    EXPECT_EQ(Boxes(), "[Auto Commissioning was switched off because the device list was cleared. Choose Auto "
                       "Commissioning to switch it on again.] ");
  } else {
    EXPECT_TRUE(Boxes().empty()) << Boxes();
  }
  ExpectDeviceManagementKept("the removal");
  ExpectUnitsBack(c.removal);
  // An import is left through Clear All: device management is still there.
  ExpectDeviceManagementKept("the units came back");
}

INSTANTIATE_TEST_SUITE_P(Removals, RemovalLabTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SRemovalCase>& info) { return std::string(info.param.name); });

// ---- tools asked for again, closed by the close-dialogs command, and left running at the end -----

// The sniffer requests (modes) a simulated unit received, in order.
std::vector<int> SniffModes(const std::string& unit) {
  const std::string json = SimControl("sniffer " + unit);
  std::vector<int> modes;
  const size_t at = json.find("\"modes\": [");
  if (at == std::string::npos) return modes;
  const char* p = json.c_str() + at + 10;
  while (*p != '\0' && *p != ']') {
    char* end = nullptr;
    const long mode = std::strtol(p, &end, 10);
    if (end == p) break;
    modes.push_back(static_cast<int>(mode));
    p = end;
    while (*p == ',' || *p == ' ') ++p;
  }
  return modes;
}
bool SniffCloseSent(const std::string& unit) {
  const std::vector<int> modes = SniffModes(unit);
  return std::find(modes.begin(), modes.end(), 0) != modes.end();
}

constexpr int kForeignApLamp = 15;       // the toolbar's foreign-AP detection image
constexpr int kForeignApLampOff = 232;   // its icon while nothing detects
constexpr int kTableLayouts[] = {1, 2, 3, 4, 5};  // client, node, scan, port and event-log lists

class ToolsLabTest : public RemovalLabTest {
 protected:
  CLumoraDoc& Doc() const { return *m_pApp->Document(); }
  CAccessPoint* ThisComputer() const { return Doc().GetAccessPoint(0); }
  // The four unit tables' and the event log's layouts with the second column first, as a
  // technician may have left them; their orders.
  std::vector<std::vector<int32_t>> SecondColumnFirst() {
    for (int layout : kTableLayouts) {
      std::vector<int32_t>& order = m_pApp->Layout(layout)->UserOrder();
      std::swap(order[0], order[1]);
    }
    return TableOrders();
  }
  std::vector<std::vector<int32_t>> TableOrders() const {
    std::vector<std::vector<int32_t>> orders;
    for (int layout : kTableLayouts) orders.push_back(m_pApp->Layout(layout)->UserOrder());
    return orders;
  }
  // Device management, open hidden since the start in automatic monitoring, with its commissioning
  // half made automatic too.
  CConfigMgmt* AutomaticDeviceManagement() {
    CConfigMgmt* mgmt = MgmtInstance();
    EXPECT_NE(mgmt, nullptr) << Boxes();
    if (mgmt == nullptr) return nullptr;
    mgmt->OnCommissionMode(2);
    EXPECT_EQ(mgmt->Mgmt().Options().operatingMode, 2) << Boxes();
    EXPECT_EQ(mgmt->Mgmt().Options().commOperatingMode, 2) << Boxes();
    return mgmt;
  }
  bool MgmtFlagsSet() const {
    const CommissioningFlags flags = Doc().GetCommissioningFlags();
    return flags.mgmtMonitorMode && flags.mgmtCommissioningMode;
  }
  // mg1 restarts: automatic monitoring starts its update, whose upload reaches vsftpd.
  void ExpectRestartStartsAnUpdate() {
    Pause(ScaledMs(kMgmtCompareMs));
    ASSERT_TRUE(SimOk("restart mg1"));
    const auto uploaded = [&] {
      return MgmtLog().find("(mg1) - Config Download completed for device") != std::string::npos;
    };
    EXPECT_TRUE(WaitUntil(uploaded, kWorkingMs, kPollMs)) << MgmtLog() << Boxes();
  }
  CForeignAPDlg* OpenDetection() {
    EXPECT_TRUE(OperationDispatcher(kOpForeignAp, {}, QPoint(40, 40)));
    CForeignAPDlg* dlg = FindOpenDialog<CForeignAPDlg>(ThisComputer());
    EXPECT_NE(dlg, nullptr) << Boxes();
    if (dlg != nullptr) dlg->OnStart();
    return dlg;
  }
  // The text of the commissioning logs written so far.
  std::string CommissioningLogs() const {
    std::string text;
    for (const auto& entry : fs::directory_iterator(m_Work / "results")) {
      if (entry.is_regular_file()) text += ReadFile(entry.path());
    }
    return text;
  }
  template <class T>
  static T* OpenOfClass() {
    for (QWidget* open : OpenDialogsInOrder()) {
      if (auto* dlg = dynamic_cast<T*>(open)) return dlg;
    }
    return nullptr;
  }
};

// Each tool at work is asked for again as the technician asks for it: the open window comes to the
// front and nothing behind it changes (device management's automatic modes and flags, with a
// restart that still starts an update; no sniffer told to close; the tables' column order; a ping
// session, serial logging, detection and commissioning going on).
TEST_F(ToolsLabTest, EveryToolAskedForAgainChangesNothingBehindIt) {
  CConfigMgmt* mgmt = AutomaticDeviceManagement();
  ASSERT_NE(mgmt, nullptr);
  ASSERT_TRUE(MgmtFlagsSet());
  const std::vector<std::vector<int32_t>> orders = SecondColumnFirst();
  QPointer<CPingDlg> ping;
  QPointer<CSerialLogDlg> serialLog;
  QPointer<CForeignAPDlg> detection;
  QPointer<CAutoCfgSettings> commissioning;
  QPointer<CNodeDlg> nodes;
  QPointer<QWidget> properties;
  long long answered = 0;
  size_t logged = 0;
  struct STool {
    const char* what;
    std::function<Windows()> open;
    std::function<void()> again;
    std::function<void()> unchanged;
  };
  const std::vector<STool> tools = {
      {"device management, automatic",
       [&] { return Windows{mgmt}; },
       [&] { RunOn({"mg1"}, kCmdDeviceManagement); },
       [&] {
         EXPECT_EQ(MgmtInstance(), mgmt);
         EXPECT_TRUE(mgmt->isVisible());
         EXPECT_EQ(mgmt->Mgmt().Options().operatingMode, 2);
         EXPECT_TRUE(MgmtFlagsSet());
       }},
      {"a ping session",
       [&] {
         Windows opened = OpenPing();
         ping = FindOpenDialog<CPingDlg>(Unit("ref1"));
         return opened;
       },
       [&] {
         answered = JsonNumber(SimControl("pings ref1"), "answered");
         RunOn({"ref1"}, kCmdPing);
       },
       [&] {
         ASSERT_FALSE(ping.isNull());
         EXPECT_EQ(Unit("ref1")->GetPingResults(), ping->GetResults(0));
         EXPECT_TRUE(WaitUntil([&] { return JsonNumber(SimControl("pings ref1"), "answered") > answered; },
                               kReplyWaitMs, kPollMs));
       }},
      {"the four unit tables",
       [&] {
         Windows opened = OpenUnitTables();
         nodes = FindOpenDialog<CNodeDlg>(Unit("m1"));
         return opened;
       },
       [&] { RunOn({"m1"}, kCmdAllTables); },
       [&] {
         EXPECT_EQ(TableOrders(), orders);
         ASSERT_FALSE(nodes.isNull());
         EXPECT_EQ(nodes->GetList()->header()->logicalIndex(0), orders[1][0]);
       }},
      {"the event log",
       [&] {
         RunOn({"m1"}, kCmdEventLog);
         return Windows{FindOpenDialog<CEventTableDlg>(Unit("m1"))};
       },
       [&] { RunOn({"m1"}, kCmdEventLog); },
       [&] { EXPECT_EQ(TableOrders(), orders); }},
      {"packet sniffing, sniffing",
       [&] { return OpenSniffing(); },
       [&] { RunOn({"WMX2Repeater"}, kCmdSniffing); },
       [&] {
         EXPECT_FALSE(SniffCloseSent("WMX2Repeater")) << SimControl("sniffer WMX2Repeater");
         EXPECT_NE(SimControl("sniffer WMX2Repeater").find("\"state\": 1"), std::string::npos);
       }},
      {"event logging of the sniffing unit",
       [&] {
         RunOn({"WMX2Repeater"}, kCmdEventLogging);
         return Windows{FindOpenDialog<CLogEventsDlg>(Unit("WMX2Repeater"))};
       },
       [&] { RunOn({"WMX2Repeater"}, kCmdEventLogging); },
       [&] { EXPECT_FALSE(SniffCloseSent("WMX2Repeater")) << SimControl("sniffer WMX2Repeater"); }},
      {"the settings viewer",
       [&] {
         RunOn({"m1"}, kCmdSettingsViewer);
         return Windows{FindOpenDialog<CViewConfigDlg>(ThisComputer())};
       },
       [&] { RunOn({"m1"}, kCmdSettingsViewer); },
       [] {}},
      {"serial logging, logging",
       [&] {
         Windows opened = OpenSerialLogging();
         serialLog = CSerialLogDlg::Instance();
         return opened;
       },
       [&] {
         logged = SerialBytes();
         EXPECT_FALSE(OperationDispatcher(kOpSerialLogging, {}, QPoint(10, 10)));
       },
       [&] {
         EXPECT_EQ(CSerialLogDlg::Instance(), serialLog.data());
         ASSERT_FALSE(serialLog.isNull());
         EXPECT_TRUE(serialLog->IsLogging());
         EXPECT_TRUE(WaitUntil([&] { return SerialBytes() > logged; }, kReplyWaitMs, kPollMs));
       }},
      {"foreign-AP detection, detecting",
       [&] {
         detection = OpenDetection();
         return Windows{detection.data()};
       },
       [&] { EXPECT_FALSE(OperationDispatcher(kOpForeignAp, {}, QPoint(40, 40))); },
       [&] {
         ASSERT_FALSE(detection.isNull());
         EXPECT_TRUE(detection->IsActive());
         EXPECT_NE(Frame().GetToolbarImageIcon(kForeignApLamp), kForeignApLampOff);
       }},
      {"auto-commissioning, active",
       [&] {
         Windows opened = OpenAutoCommissioning();
         commissioning = Settings();
         return opened;
       },
       [&] { EXPECT_FALSE(OperationDispatcher(kOpAutoCommissioning, {}, QPoint(10, 10))); },
       [&] {
         ASSERT_FALSE(commissioning.isNull());
         EXPECT_EQ(Settings(), commissioning.data());
         EXPECT_TRUE(commissioning->IsActive());
         EXPECT_TRUE(Doc().GetCommissioningFlags().autoCommissioningActive);
         EXPECT_TRUE(Frame().IsAutoCommissionIndicatorOn());
       }},
      {"the property windows",
       [&] {
         Windows opened = OpenProperties();
         properties = FindPropsDialog(Unit("m1"));
         return opened;
       },
       [&] { OperationDispatcher(kOpProperties, {Unit("m1")}, QPoint(60, 60)); },
       [&] { EXPECT_EQ(FindPropsDialog(Unit("m1")), properties.data()); }},
  };
  // Each tool is judged on its own: a failure of one does not stop the others.
  const auto failures = [] { return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); };
  for (const STool& tool : tools) {
    SCOPED_TRACE(tool.what);
    const int before = failures();
    const Windows windows = tool.open();
    ASSERT_FALSE(windows.empty()) << Boxes();
    ASSERT_EQ(failures(), before) << "the tool did not work before it was asked for again";
    const size_t open = OpenDialogCount();
    const CommissioningFlags flags = Doc().GetCommissioningFlags();
    tool.again();
    Pause(ScaledMs(300));
    for (const QPointer<QWidget>& window : windows) {
      ASSERT_FALSE(window.isNull());
      EXPECT_TRUE(window->isVisible());
    }
    EXPECT_EQ(OpenDialogCount(), open);
    const CommissioningFlags now = Doc().GetCommissioningFlags();
    EXPECT_TRUE(now.mgmtMonitorMode == flags.mgmtMonitorMode && now.mgmtCommissioningMode == flags.mgmtCommissioningMode &&
                now.autoCommissioningActive == flags.autoCommissioningActive);
    tool.unchanged();
  }
  // All Tables on a unit without a port table: the other three open, the port table is refused, and
  // the layouts are as they were.
  constexpr long long kAllFeatures = 0x007FFFEF;
  constexpr long long kNoPortTable = kAllFeatures & ~(1LL << kOpPortTable);
  ASSERT_TRUE(SimOk("set mg1 feature_mask " + std::to_string(kNoPortTable)));
  ASSERT_TRUE(WaitUntil([&] { return Unit("mg1") != nullptr && !Unit("mg1")->CanSend(kOpPortTable); }, kBackMs, kPollMs));
  std::vector<std::string> refusals;
  CErrorReporter::SHooks hooks;
  hooks.m_ShowOwned = [&refusals](QWidget*, const std::string& text) { refusals.push_back(text); };
  hooks.m_QueueToFrame = [&refusals](const std::string& text) { refusals.push_back(text); };
  AppErrorReporter().SetHooks(hooks);
  const size_t open = OpenDialogCount();
  RunOn({"mg1"}, kCmdAllTables);
  AppErrorReporter().SetHooks({});
  EXPECT_EQ(OpenDialogCount(), open + 3);
  EXPECT_EQ(FindOpenDialog<CPortTableDlg>(Unit("mg1")), nullptr);
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_NE(refusals[0].find("does not report a port table"), std::string::npos) << refusals[0];
  EXPECT_EQ(TableOrders(), orders);
  ASSERT_TRUE(SimOk("set mg1 feature_mask " + std::to_string(kAllFeatures)));
  ASSERT_TRUE(WaitUntil([&] { return Unit("mg1")->CanSend(kOpPortTable); }, kBackMs, kPollMs));
  // Automatic monitoring still acts on what the window shows.
  ExpectRestartStartsAnUpdate();
}

// The close-dialogs command with the tools at work: each closes as its own close, or its Disable or
// Stop, would end it; device management stays, hidden, in its automatic modes.
TEST_F(ToolsLabTest, CloseDialogsEndsWhatItClosesAsTheToolsOwnCloseWould) {
  CConfigMgmt* mgmt = AutomaticDeviceManagement();
  ASSERT_NE(mgmt, nullptr);
  RunOn({"mg1"}, kCmdDeviceManagement);
  ASSERT_TRUE(mgmt->isVisible());
  const Windows tables = OpenUnitTables();
  const Windows sniffing = OpenSniffing();
  QPointer<CForeignAPDlg> detection = OpenDetection();
  const Windows commissioning = OpenAutoCommissioning();
  ASSERT_TRUE(!tables.empty() && !sniffing.empty() && !detection.isNull() && !commissioning.empty());
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(Doc().GetCommissioningFlags().autoCommissioningActive);
  ASSERT_TRUE(Doc().GetCommissioningFlags().zeroTouch);
  ASSERT_NE(Frame().GetToolbarImageIcon(kForeignApLamp), kForeignApLampOff);
  m_Boxes.Clear();

  QAction* closeDialogs = Frame().Action(kCmdCloseDialogs);
  ASSERT_NE(closeDialogs, nullptr);
  ASSERT_TRUE(closeDialogs->isEnabled());
  closeDialogs->trigger();
  Pause(ScaledMs(500));

  // Every tool window went, but device management.
  for (const Windows* windows : {&tables, &sniffing, &commissioning}) EXPECT_TRUE(AllGone(*windows));
  EXPECT_TRUE(detection.isNull() || !detection->isVisible());
  EXPECT_EQ(OpenDialogsInOrder(), std::vector<QWidget*>{mgmt});
  // Auto-commissioning is switched off as Disable does, with its line and a notice: the flags, the
  // lamp and the option bit cleared, the uncommissioned unit free for the next run.
  const CommissioningFlags flags = Doc().GetCommissioningFlags();
  EXPECT_FALSE(flags.autoCommissioningActive);
  EXPECT_FALSE(flags.csvBased);
  EXPECT_FALSE(flags.zeroTouch);
  EXPECT_FALSE(flags.includeFactoryDefault);
  EXPECT_FALSE(Frame().IsAutoCommissionIndicatorOn());
  EXPECT_EQ(m_pApp->Options().m_AutoCfgDlgOptions & kAutoCfgEnabled, 0);
  EXPECT_NE(CommissioningLogs().find("Disabled Auto Commissioning"), std::string::npos) << CommissioningLogs();
  EXPECT_TRUE(WaitUntil([&] { return m_Boxes.Has("Auto Commissioning was switched off because its window was closed"); },
                        kReplyWaitMs, kPollMs))
      << Boxes();
  ASSERT_NE(Unit("new1"), nullptr);
  EXPECT_EQ(Unit("new1")->m_commissionRequested, 0);
  // Detection stopped, its lamp out; the sniffer told to close.
  EXPECT_EQ(Frame().GetToolbarImageIcon(kForeignApLamp), kForeignApLampOff);
  EXPECT_TRUE(WaitUntil([] { return SniffCloseSent("WMX2Repeater"); }, kReplyWaitMs, kPollMs))
      << SimControl("sniffer WMX2Repeater");
  // Device management is as it was, hidden, its settings saved; its automatic monitoring still acts.
  EXPECT_EQ(MgmtInstance(), mgmt);
  EXPECT_FALSE(mgmt->isVisible());
  EXPECT_TRUE(MgmtFlagsSet());
  EXPECT_EQ(m_pApp->Options().m_MgmtOperatingMode, 2);
  EXPECT_EQ(m_pApp->Options().m_MgmtCommOperatingMode, 2);
  ExpectRestartStartsAnUpdate();
}

// A unit sniffs when the program ends: its sniffer is told to close while the network still runs.
TEST_F(ToolsLabTest, ARunningSnifferIsToldToCloseWhenTheProgramEnds) {
  const Windows sniffing = OpenSniffing();
  ASSERT_FALSE(sniffing.empty());
  ASSERT_FALSE(HasFailure());
  ASSERT_FALSE(SniffCloseSent("WMX2Repeater"));
  CloseLabApp(m_pApp);
  EXPECT_TRUE(WaitUntil([] { return SniffCloseSent("WMX2Repeater"); }, kReplyWaitMs, kPollMs))
      << SimControl("sniffer WMX2Repeater");
  EXPECT_NE(SimControl("sniffer WMX2Repeater").find("\"state\": 0"), std::string::npos);
}

}  // namespace

int main(int argc, char* argv[]) { return RunLabTests(argc, argv, "removal_lab.sh"); }
