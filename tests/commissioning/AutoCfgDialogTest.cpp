// The commissioning settings and per-unit dialogs offscreen, and their registration with the
// program (only where the program's windows are built).
#ifdef WMXQV_TOOL_REGISTRY
#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PlanFixture.h"
#include "app/ToolRegistry.h"
#include "commissioning/AutoCfgSettings.h"
#include "commissioning/AutoCfgUpdate.h"
#include "commissioning/CommissioningTool.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/OperationKinds.h"

namespace {

QApplication& Gui() {
  static int argc = 1;
  static char name[] = "test_commissioning";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
  return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

const std::string kMasterConfig = std::string(WMXQV_SOURCE_DIR) + "/tests/imaging/golden/config.bin";

struct NoSearchEnv : IAssignDlgEnv {
  void ReportError(int number) override { errors.push_back(number); }
  void ReportSystemError(int number, int) override { errors.push_back(number); }
  bool Broadcast(CAccessPoint&, std::span<const uint8_t>) override { return false; }
  std::vector<CArpRow> ReadArpCache() override { return {}; }
  void CheckAddressChange() override {}
  void SendNullPacket(CIpInterface&, const CIpAddr&) override {}
  std::vector<int> errors;
};

class AutoCfgDialogTest : public plan_test::CPlanTest {
 protected:
  void SetUp() override {
    Gui();
    CPlanTest::SetUp();
    ::setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
    SetAppMessageBox([this](const std::string& text, const std::string& caption) {
      boxes.push_back(caption + ": " + text);
    });
    options.m_AutoCfgOutDir = scratch + "/out";
    options.m_AutoCfgPassword.clear();
    AddUnit(5, "north");
  }
  void TearDown() override {
    SetAppMessageBox(nullptr);
    CPlanTest::TearDown();
  }
  template <typename W>
  W* Control(QWidget& dialog, int id) {
    return dialog.findChild<W*>(QString("ctl%1").arg(id));
  }

  CAppOptions options;
  std::vector<std::string> boxes;
};

TEST_F(AutoCfgDialogTest, EnableChecksTheSettingsAndSwitchesCommissioningOnAndOff) {
  CAutoCfgSettings dialog(Units(), options, doc.get());
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_FALSE(dialog.IsActive());
  EXPECT_EQ(Control<QComboBox>(dialog, CAutoCfgSettings::kIdChannel)->count(), 33);
  EXPECT_EQ(Control<QComboBox>(dialog, CAutoCfgSettings::kIdChannel)->itemText(0).toStdString(), "N/A");
  // The channel warning comes once per run, however often the list gets the focus.
  for (int i = 0; i < 2; ++i) {
    QFocusEvent focus(QEvent::FocusIn);
    QCoreApplication::sendEvent(Control<QComboBox>(dialog, CAutoCfgSettings::kIdChannel), &focus);
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Warning: The Channel Override should only be specified", 0), 0u);
  boxes.clear();

  // Nothing set: the last failing check is the one shown.
  Control<QPushButton>(dialog, CAutoCfgSettings::kIdEnable)->click();
  EXPECT_FALSE(dialog.IsActive());
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), ": Auto Commissioning, not enabled!\nAt least 1 Config file must be specified!");
  EXPECT_FALSE(doc->GetCommissioningFlags().autoCommissioningActive);

  Control<QLineEdit>(dialog, CAutoCfgSettings::kIdPassword)->setText("secret");
  Control<QLineEdit>(dialog, CAutoCfgSettings::kIdConfigAp)->setText(QString::fromStdString(kMasterConfig));
  Control<QCheckBox>(dialog, CAutoCfgSettings::kIdZeroTouch)->click();
  // A check box clicked after typing keeps what was typed.
  Control<QCheckBox>(dialog, CAutoCfgSettings::kIdAutoName)->click();
  EXPECT_EQ(Control<QLineEdit>(dialog, CAutoCfgSettings::kIdConfigAp)->text().toStdString(), kMasterConfig);
  EXPECT_EQ(Control<QLineEdit>(dialog, CAutoCfgSettings::kIdPassword)->text().toStdString(), "secret");
  Control<QLineEdit>(dialog, CAutoCfgSettings::kIdBaseName)->setText("Unit");
  boxes.clear();
  Control<QPushButton>(dialog, CAutoCfgSettings::kIdEnable)->click();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_TRUE(dialog.IsActive());
  const CommissioningFlags flags = doc->GetCommissioningFlags();
  EXPECT_TRUE(flags.autoCommissioningActive);
  EXPECT_TRUE(flags.zeroTouch);
  EXPECT_FALSE(flags.csvBased);
  EXPECT_EQ(options.m_AutoCfgDlgOptions & (kAutoCfgEnabled | kAutoCfgZeroTouch), kAutoCfgEnabled | kAutoCfgZeroTouch);
  EXPECT_EQ(options.m_AutoCfgPassword, "secret");
  EXPECT_EQ(options.m_AutoCfgConfigFileAp, kMasterConfig);
  EXPECT_EQ(options.m_AutoCfgBaseName, "Unit");
  EXPECT_TRUE(options.m_AutoCfgDlgOptions & kAutoCfgAutoName);
  EXPECT_EQ(dialog.findChild<QPushButton*>("ctlOK")->text().toStdString(), "Hide");
  EXPECT_FALSE(Control<QLineEdit>(dialog, CAutoCfgSettings::kIdPassword)->isEnabled());
  EXPECT_TRUE(CAutoCfgSettings::IsOpen());

  // Cancel while active only hides, with a warning.
  dialog.show();
  dialog.findChild<QPushButton*>("ctlCancel")->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_NE(boxes.back().find("Auto Commissioning is currently active"), std::string::npos);

  Control<QPushButton>(dialog, CAutoCfgSettings::kIdDisable)->click();
  EXPECT_FALSE(dialog.IsActive());
  EXPECT_FALSE(doc->GetCommissioningFlags().autoCommissioningActive);
  EXPECT_EQ(options.m_AutoCfgDlgOptions & kAutoCfgEnabled, 0);
  EXPECT_EQ(dialog.findChild<QPushButton*>("ctlOK")->text().toStdString(), "Close");
  const std::string log = dialog.findChild<QPlainTextEdit*>("ctl1017")->toPlainText().toStdString();
  EXPECT_NE(log.find("Enabled Auto Commissioning"), std::string::npos);
  EXPECT_NE(log.find("Disabled Auto Commissioning"), std::string::npos);
}

TEST_F(AutoCfgDialogTest, PlanThatCannotBeReadLeavesCommissioningOff) {
  options.m_AutoCfgDlgOptions = kAutoCfgTempIp | kAutoCfgCsvBased;
  options.m_AutoCfgPassword = "secret";
  options.m_AutoCfgConfigFileAp = kMasterConfig;
  const std::string missing = scratch + "/missing.csv";
  options.m_AutoCfgCsvConfig = missing;
  CAutoCfgSettings dialog(Units(), options, doc.get());
  ASSERT_TRUE(dialog.OnInitDialog());
  // Without a stored copy the plan starts empty; the technician names it again.
  dialog.findChild<QLineEdit*>("ctl1260")->setText(QString::fromStdString(missing));
  dialog.OnEnable();
  EXPECT_FALSE(dialog.IsActive());
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), ": Auto Commissioning, not enabled!\nCSV file failed to be parsed!");
  EXPECT_FALSE(doc->GetCommissioningFlags().csvBased);

  // A readable plan is loaded, kept as the stored copy and switches the CSV branch on.
  const std::string plan = MakeFile("plan.csv", "MacAddr,UnitName,IPAddr,UsingDCHP,Mode\n000D8D123405,North,10.0.0.77,No,Repeater\n");
  options.m_AutoCfgCsvConfig = plan;
  CAutoCfgSettings second(Units(), options, doc.get());
  ASSERT_TRUE(second.OnInitDialog());
  second.findChild<QLineEdit*>("ctl1260")->setText(QString::fromStdString(plan));
  second.OnEnable();
  EXPECT_TRUE(second.IsActive());
  EXPECT_TRUE(doc->GetCommissioningFlags().csvBased);
  EXPECT_EQ(doc->GetConfigPlan().GetRowCount(), 1u);
  EXPECT_EQ(options.m_AutoCfgLastCsvConfig, plan);
  EXPECT_EQ(plan_test::ReadFile(doc->GetStoredConfigPath()), plan_test::ReadFile(plan));
  second.OnDisable();

  // A plan that cannot be kept as the stored copy is loaded all the same, and the user is told.
  std::filesystem::remove_all(scratch + "/user/Vardent");
  std::ofstream(scratch + "/user/Vardent") << "a file where the plans' folder belongs";
  CAutoCfgSettings third(Units(), options, doc.get());
  ASSERT_TRUE(third.OnInitDialog());
  third.findChild<QLineEdit*>("ctl1260")->setText(QString::fromStdString(plan));
  boxes.clear();
  third.OnEnable();
  EXPECT_TRUE(third.IsActive());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Warning: Unable to store the CSV file as ", 0), 0u) << boxes[0];
}

TEST_F(AutoCfgDialogTest, OneUnitDialogClosesAtOnceForAUnitWithoutAddressAndWithoutTemporaryAddresses) {
  options.m_AutoCfgDlgOptions = kAutoCfgDhcp;  // no temporary addresses
  options.m_AutoCfgConfigFile = "client.cfg";
  units[0]->GetFirstInterface()->SetIp(CIpAddr());
  NoSearchEnv env;
  CAutoCfgUpdate dialog(*units[0], nullptr, options, env);
  EXPECT_FALSE(dialog.OnInitDialog());
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(),
            "Error: There is no IP address for this device. Please close Dialog and Assign IP before proceeding!!");
  EXPECT_FALSE(dialog.IsOkEnabled());

  // An addressed unit with automatic names shows the next name and address; a unit that cannot
  // take a channel override shows "N/A".
  options.m_AutoCfgDlgOptions = kAutoCfgAutoName;
  options.m_AutoCfgBaseName = "Unit";
  options.m_AutoCfgLastNameCnt = 4;
  options.m_AutoCfgLastIp = 0x0A000009;
  units[0]->GetFirstInterface()->SetIp(CIpAddr(0x0A000005u));
  CAutoCfgUpdate ready(*units[0], nullptr, options, env);
  EXPECT_TRUE(ready.OnInitDialog());
  EXPECT_EQ(ready.findChild<QLineEdit*>("ctl1147")->text().toStdString(), "Unit5");
  EXPECT_EQ(ready.findChild<QLineEdit*>("ctl1148")->text().toStdString(), "10.0.0.10");
  EXPECT_EQ(ready.findChild<QLineEdit*>("ctl1150")->text().toStdString(), "N/A");
  EXPECT_TRUE(ready.IsOkEnabled());
  // Nothing was handed out yet.
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 4);
}

TEST_F(AutoCfgDialogTest, ChannelOnlyImageTakesTheChannelShownInTheDialog) {
  // A unit on loopback: the upload that follows goes nowhere else.
  units[0]->GetFirstInterface()->SetIp(CIpAddr(0x7F000005u));
  units[0]->m_msgVersion = 3;
  units[0]->m_msgOptVersion = 3;
  options.m_AutoCfgDlgOptions = kAutoCfgDhcp;
  options.m_AutoCfgConfigFile = "client.cfg";
  options.m_AutoCfgDsChannel = 0;
  NoSearchEnv env;
  CAutoCfgUpdate dialog(*units[0], nullptr, options, env);
  ASSERT_TRUE(dialog.OnInitDialog());
  QLineEdit* channel = dialog.findChild<QLineEdit*>("ctl1150");
  EXPECT_TRUE(channel->isEnabled());
  channel->setText("36");
  dialog.findChild<QPushButton*>("ctl1221")->click();
  const std::string log = dialog.LogView()->toPlainText().toStdString();
  EXPECT_NE(log.find("Starting to update channel config.\nSettings -\n   channel - 36\n   Channel Override - 0x24\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Completed Configuration Update Attempt on Device"), std::string::npos) << log;
}

TEST(CommissioningRegistrationTest, TheDialogsTheFrameToolAndTheTriggersAreRegistered) {
  CToolRegistry registry;
  RegisterCommissioningTool(registry);
  EXPECT_NE(registry.Dialog(kOpAutoCommissioning), nullptr);
  EXPECT_TRUE(registry.Dialog(kOpAutoCommissioning)->m_OnReuse);
  const COperationTool* progress = registry.Operation(kOpCommissioningProgress);
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->m_Scope, EToolScope::kPerUnit);
  // Without an open settings dialog the one-unit tool does not open.
  EXPECT_FALSE(progress->m_Open({nullptr}, QPoint()));
  EXPECT_TRUE(registry.FrameTool(EFrameTool::kAutoCommissioning).m_Find);
  const CDocHooks& hooks = registry.DocHooks();
  EXPECT_TRUE(hooks.m_PostCommissionFromPlan && hooks.m_PostCommissionFromSettings && hooks.m_AddCommissioningLog);
  ASSERT_TRUE(hooks.m_IsAutoCommissioningDialogOpen);
  EXPECT_FALSE(hooks.m_IsAutoCommissioningDialogOpen());
}

}  // namespace
#endif
