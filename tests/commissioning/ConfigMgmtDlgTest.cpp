// The device-management dialog offscreen: opening hidden with no units, plan loads that work and
// fail, the hidden view, the registration with the program and the document's hooks (only where
// the program and its registry are built).
#ifdef WMXQV_TOOL_REGISTRY
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>

#include "PlanFixture.h"
#include "app/ToolRegistry.h"
#include "commissioning/ConfigMgmt.h"
#include "commissioning/DeviceManagementTool.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/OperationKinds.h"

using namespace plan_test;

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_commissioning";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
               ? qobject_cast<QApplication*>(QCoreApplication::instance())
               : new QApplication(argc, argv);
  }();
  return *app;
}

constexpr const char* kHeader = "MacAddr,Operation,Mode,DevType,SSID,CommissionSSID,Channel\n";

class ConfigMgmtDlgTest : public CPlanTest {
 protected:
  void SetUp() override {
    App();
    CPlanTest::SetUp();
    ::setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
    std::filesystem::create_directories(scratch + "/logs");
    options.m_MgmtOutDir = scratch + "/logs";
    SetAppMessageBox([this](const std::string& text, const std::string&) { boxes.push_back(text); });
    SetAppAskYesNo([](const std::string&, const std::string&) { return true; });
  }
  void TearDown() override {
    if (dlg != nullptr) {
      dlg->DestroyWindow();
      delete dlg;
      dlg = nullptr;
    }
    SetAppMessageBox(nullptr);
    SetAppAskYesNo(nullptr);
    CPlanTest::TearDown();
  }
  CConfigMgmt& Open() {
    dlg = new CConfigMgmt({doc->GetAccessPoint(0)}, doc.get(), &options);
    EXPECT_TRUE(dlg->RequestData());
    EXPECT_TRUE(dlg->CreateModeless());
    return *dlg;
  }
  std::string Log() const { return dlg->GetLogWindow()->toPlainText().toStdString(); }

  CAppOptions options;
  CConfigMgmt* dlg = nullptr;
  std::vector<std::string> boxes;
};

TEST_F(ConfigMgmtDlgTest, OpensWithNoUnitsWithoutAChannelListMessage) {
  CConfigMgmt& mgmt = Open();
  EXPECT_NE(Log().find("Device Mgmt dialog opened!"), std::string::npos);
  // No unit is known at start-up: the channel list is tried again later, without a message box.
  EXPECT_TRUE(boxes.empty());
  EXPECT_NE(Log().find("Stored Mgmt CSV file doesn't exist"), std::string::npos);
  EXPECT_EQ(mgmt.GetCounters()->text().toStdString(), "Access Points : 0 , Clients/Repeaters : 0 ");
  EXPECT_TRUE(mgmt.IsIdle());
  EXPECT_EQ(mgmt.GetButton(CConfigMgmt::kIdCloseHide)->text().toStdString(), "Close");
  // The day's log file carries the lines too.
  const std::string logged = ReadFile(mgmt.GetLogPath());
  EXPECT_NE(logged.find("Device Mgmt dialog opened!"), std::string::npos);
  EXPECT_NE(mgmt.GetLogPath().find("/logs/Device_Mgmt_Log_"), std::string::npos);
}

TEST_F(ConfigMgmtDlgTest, LoadingAPlanStoresItAndTurnsTheModesOn) {
  CConfigMgmt& mgmt = Open();
  mgmt.SetPlanPath(MakeFile("plan.csv", std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,,,11\n"));
  mgmt.LoadPlan();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, 1);
  EXPECT_EQ(mgmt.Mgmt().Options().commOperatingMode, 1);
  EXPECT_EQ(mgmt.GetPlanName()->text().toStdString(), "plan.csv");
  EXPECT_NE(Log().find("CSV file saved to Non Volitile!"), std::string::npos);
  EXPECT_EQ(ReadFile(doc->GetStoredMgmtPath()), std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,,,11\n");
  EXPECT_EQ(options.m_MgmtCsvConfig, scratch + "/plan.csv");
  EXPECT_EQ(mgmt.GetButton(CConfigMgmt::kIdCloseHide)->text().toStdString(), "Hide");
  // A mode is on: closing hides the dialog.
  mgmt.show();
  mgmt.OnCloseOrHide();
  EXPECT_FALSE(mgmt.isVisible());
  EXPECT_FALSE(mgmt.IsWindowGone());
  mgmt.ClearPlan();
  EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, 0);
  EXPECT_NE(Log().find("CSV file Cleared, Operating mode Disabled!"), std::string::npos);
}

TEST_F(ConfigMgmtDlgTest, AFileThatCannotBeReadNeverReplacesTheStoredPlan) {
  CConfigMgmt& mgmt = Open();
  // A plan whose second record has no device type: read, stored, but with errors.
  const std::string good = std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,,,11\n000D8D123402,Monitor,AP,,,,11\n";
  mgmt.SetPlanPath(MakeFile("plan.csv", good));
  mgmt.LoadPlan();
  EXPECT_TRUE(mgmt.HasPlanErrors());
  EXPECT_EQ(mgmt.GetIndicator(), 3);
  EXPECT_EQ(ReadFile(doc->GetStoredMgmtPath()), good);
  boxes.clear();
  mgmt.SetPlanPath(MakeFile("broken.csv", "no commas here\n"));
  mgmt.LoadPlan();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.front().find("please check and reload!"), std::string::npos);
  // The load failed: the stored plan stays, the modes are off and no plan is named.
  EXPECT_EQ(ReadFile(doc->GetStoredMgmtPath()), good);
  EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, 0);
  EXPECT_EQ(mgmt.Mgmt().Options().commOperatingMode, 0);
  EXPECT_TRUE(mgmt.GetPlanName()->text().isEmpty());
  EXPECT_EQ(Log().find("CSV file saved to Non Volitile!", Log().find("Unable to Mgmt Load")), std::string::npos);
}

TEST_F(ConfigMgmtDlgTest, HidingKeepsTheViewForTheNextShow) {
  CConfigMgmt& mgmt = Open();
  mgmt.show();
  mgmt.SetView(CDeviceMgmt::kViewUnmatched);
  mgmt.hide();
  EXPECT_EQ(mgmt.GetView(), CDeviceMgmt::kViewPlan);
  mgmt.show();
  EXPECT_EQ(mgmt.GetView(), CDeviceMgmt::kViewUnmatched);
}

TEST_F(ConfigMgmtDlgTest, TheProgramFindsItAndTheDocumentReachesIt) {
  CToolRegistry registry;
  RegisterDeviceManagementTool(registry);
  ASSERT_NE(registry.Dialog(kOpDeviceManagement), nullptr);
  const CFrameToolOps& ops = registry.FrameTool(EFrameTool::kDeviceManagement);
  ASSERT_TRUE(ops.m_Find && ops.m_IsBusy && ops.m_SaveOptions);
  const CDocHooks& hooks = registry.DocHooks();
  EXPECT_FALSE(hooks.m_IsDeviceManagementDialogOpen());

  CConfigMgmt& mgmt = Open();
  EXPECT_TRUE(hooks.m_IsDeviceManagementDialogOpen());
  EXPECT_FALSE(ops.m_IsBusy(&mgmt));
  mgmt.Mgmt().Options().operatingMode = 2;
  EXPECT_TRUE(ops.m_IsBusy(&mgmt));
  mgmt.Mgmt().Options().operatingMode = 0;

  // The polling thread's calls: the match adds the unit's row at once; the request and the log
  // line arrive on the user-interface thread.
  CAccessPoint& unit = AddUnit(7, "unit7");
  hooks.m_MatchMonitorRow(unit);
  ASSERT_NE(mgmt.Mgmt().FindRow(&unit), nullptr);
  hooks.m_PostDeviceManagementRequest(unit);
  hooks.m_WriteDeviceManagementLog("Restart detected on Device (00:0D:8D:12:34:07), start update!");
  EXPECT_EQ(Log().find("Restart detected"), std::string::npos);
  QCoreApplication::processEvents();
  EXPECT_NE(Log().find("Restart detected on Device (00:0D:8D:12:34:07), start update!"), std::string::npos);
  EXPECT_NE(Log().find(" 00:0D:8D:12:34:07 (unit7) - Unable to Update device : no matching valid row in CSV!"),
            std::string::npos);

  ops.m_SaveOptions(&mgmt);
  mgmt.DestroyWindow();
  EXPECT_FALSE(hooks.m_IsDeviceManagementDialogOpen());
}

}  // namespace
#endif
