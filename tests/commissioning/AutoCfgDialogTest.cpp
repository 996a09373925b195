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

#include <QPointer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CommissionFakes.h"
#include "PlanFixture.h"
#include "app/ToolRegistry.h"
#include "commissioning/AutoCfgSettings.h"
#include "commissioning/AutoCfgUpdate.h"
#include "commissioning/CommissioningTool.h"
#include "imaging/ImageBuilders.h"
#include "imaging/ImageHeader.h"
#include "imaging/OverrideKey.h"
#include "imaging/Rc4.h"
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

  // A plan cut short by a line the reader cannot split leaves commissioning off and says where.
  const std::string cut = MakeFile("cut.csv",
                                   "MacAddr,UnitName,IPAddr,UsingDCHP,Mode\n000D8D123405,North,10.0.0.77,No,Repeater\n"
                                   "000D8D123406,St. Mary's,10.0.0.78,No,Repeater\n000D8D123407,East,10.0.0.79,No,Repeater\n");
  CAutoCfgSettings cutShort(Units(), options, doc.get());
  ASSERT_TRUE(cutShort.OnInitDialog());
  cutShort.findChild<QLineEdit*>("ctl1260")->setText(QString::fromStdString(cut));
  boxes.clear();
  cutShort.OnEnable();
  EXPECT_FALSE(cutShort.IsActive());
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(),
            ": Auto Commissioning, not enabled!\nCSV file failed to be parsed! Line 3 of the CSV file could not be "
            "read: it and the 1 line(s) after it were not loaded.");
  EXPECT_FALSE(doc->GetCommissioningFlags().csvBased);
  EXPECT_EQ(plan_test::ReadFile(doc->GetStoredConfigPath()), plan_test::ReadFile(plan));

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

// The engine advances the shared counters as units take their names and addresses; the dialog's
// Hide, Cancel, reopening and Disable never put them back, so the next unit gets the next ones.
TEST_F(AutoCfgDialogTest, HideAndDisableKeepTheCountersTheEngineAdvanced) {
  options.m_AutoCfgPassword = "secret";
  options.m_AutoCfgConfigFileAp = kMasterConfig;
  options.m_AutoCfgDlgOptions = kAutoCfgAutoName | kAutoCfgZeroTouch;  // static addresses
  options.m_AutoCfgBaseName = "Unit";
  CAutoCfgSettings dialog(Units(), options, doc.get());
  ASSERT_TRUE(dialog.OnInitDialog());
  Control<QLineEdit>(dialog, CAutoCfgSettings::kIdBaseIp)->setText("10.0.0.101");
  Control<QPushButton>(dialog, CAutoCfgSettings::kIdEnable)->click();
  ASSERT_TRUE(dialog.IsActive()) << (boxes.empty() ? "" : boxes.back());
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A000064u);  // the base less one

  // An engine on the same shared options, as the dialog's own: two units commissioned.
  commission_test::FakeEnv env;
  CCommissionLog log([] { return commission_test::Day(2026, 12, 14); }, nullptr, nullptr);
  log.SetFolder(scratch);
  CCommissionEngine engine(options, env, log);
  std::vector<std::string> given;
  auto commission = [&](uint8_t last) {
    CAccessPoint& unit = AddUnit(last, "unit" + std::to_string(last), kModeClient);
    unit.m_uncommissioned = 1;
    options.m_AutoCfgConfigFile = kMasterConfig;
    engine.OnStartCommission(unit);
    ASSERT_FALSE(env.requests.empty());
    given.push_back(env.requests.back().m_Name + " " + env.requests.back().m_IpAddress);
  };
  commission(20);
  commission(21);

  // Hide (OK while active), Cancel (hide with a warning), reopened, and Disable.
  dialog.OnOK();
  commission(22);
  dialog.OnCancel();
  dialog.ReloadOptions();
  commission(23);
  Control<QPushButton>(dialog, CAutoCfgSettings::kIdDisable)->click();
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 4);
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A000068u);
  // Enabled again with the same base: numbering goes on.
  Control<QPushButton>(dialog, CAutoCfgSettings::kIdEnable)->click();
  ASSERT_TRUE(dialog.IsActive());
  commission(24);
  const std::vector<std::string> expected = {"Unit1 10.0.0.101", "Unit2 10.0.0.102", "Unit3 10.0.0.103",
                                             "Unit4 10.0.0.104", "Unit5 10.0.0.105"};
  EXPECT_EQ(given, expected);
  dialog.OnDisable();
}

// Clear All (or an import) while commissioning is active: commissioning ends, the document no
// longer says it is active, the user is told, and the dialog goes instead of staying hidden.
TEST_F(AutoCfgDialogTest, UnitsRemovedWhileActiveEndCommissioningAndTheDialog) {
  options.m_AutoCfgPassword = "secret";
  options.m_AutoCfgConfigFileAp = kMasterConfig;
  options.m_AutoCfgDlgOptions = kAutoCfgDhcp | kAutoCfgZeroTouch;
  QPointer<CAutoCfgSettings> dialog = new CAutoCfgSettings(Units(), options, doc.get());
  ASSERT_TRUE(dialog->CreateModeless());
  Control<QPushButton>(*dialog, CAutoCfgSettings::kIdEnable)->click();
  ASSERT_TRUE(dialog->IsActive());
  dialog->StartDlgTimer(kTimerTempIpSettings + 1, 200);
  boxes.clear();

  dialog->OnUnitsRemoved();
  EXPECT_FALSE(dialog->IsActive());
  EXPECT_FALSE(dialog->IsDlgTimerRunning(kTimerTempIpSettings + 1));
  const CommissioningFlags flags = doc->GetCommissioningFlags();
  EXPECT_FALSE(flags.autoCommissioningActive);
  EXPECT_FALSE(flags.zeroTouch);
  EXPECT_TRUE(dialog->IsWindowGone());
  EXPECT_TRUE(boxes.empty());  // no "only hidden" warning, no question
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_NE(host.messageBoxes[0].find("was switched off because the device list was cleared"), std::string::npos);
  // The option word keeps the active bit: opening the dialog again switches commissioning on again.
  EXPECT_NE(options.m_AutoCfgDlgOptions & kAutoCfgEnabled, 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog.isNull());
}

// Operation 21's OK: the transfer goes with the values shown; only a transfer that succeeded uses
// the name and address up.
TEST_F(AutoCfgDialogTest, OneUnitOkSendsWhatItShowsAndCountsOnlyWhatWasTaken) {
  options.m_AutoCfgDlgOptions = kAutoCfgAutoName | kAutoCfgUserDefaults;
  options.m_AutoCfgBaseName = "Unit";
  options.m_AutoCfgLastNameCnt = 4;
  options.m_AutoCfgLastIp = 0x0A000009;
  options.m_AutoCfgConfigFile = "client.cfg";
  options.m_AutoCfgPassword = "secret";
  options.m_AutoCfgMode = 1;
  NoSearchEnv env;
  for (const bool succeeds : {false, true}) {
    SCOPED_TRACE(succeeds);
    CAutoCfgUpdate dialog(*units[0], nullptr, options, env);
    dialog.SetRebootWait(0);
    std::vector<ConfigTransferRequest> sent;
    dialog.SetTransfer([&](const ConfigTransferRequest& request, const TransferControlPtr&,
                           const CommissionTransferDone& done) {
      sent.push_back(request);
      done(succeeds ? 1 : 0, succeeds ? "ok" : "failed");
    });
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.findChild<QPushButton*>("ctlOK")->click();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].m_Unit, units[0].get());
    EXPECT_EQ(sent[0].m_Name, "Unit5");
    EXPECT_EQ(sent[0].m_IpAddress, "10.0.0.10");
    EXPECT_EQ(sent[0].m_ConfigFile, "client.cfg");
    EXPECT_EQ(sent[0].m_Password, "secret");
    EXPECT_EQ(sent[0].m_OverrideFlags, 2);
    EXPECT_EQ(sent[0].m_Role, kTransferRoleUnit);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_NE(dialog.LogView()->toPlainText().toStdString().find("Please wait 45 seconds for Unit to reboot!!"),
              std::string::npos);
  }
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 5);
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A00000Au);
  EXPECT_EQ(options.m_AutoCfgIpAddress, "10.0.0.11");
}

// OK's transfer runs behind the window: the dialog stays up and answers until its result is in;
// Cancel then cancels it and the dialog ends without counting anything; the wait for the unit's
// restart is a timer, not a pause of the window.
TEST_F(AutoCfgDialogTest, OneUnitOkTransfersBehindTheWindowAndCancelEndsIt) {
  options.m_AutoCfgDlgOptions = kAutoCfgAutoName;
  options.m_AutoCfgBaseName = "Unit";
  options.m_AutoCfgLastNameCnt = 4;
  options.m_AutoCfgLastIp = 0x0A000009;
  options.m_AutoCfgConfigFile = "client.cfg";
  options.m_AutoCfgMode = 1;
  NoSearchEnv env;
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    CAutoCfgUpdate dialog(*units[0], nullptr, options, env);
    dialog.SetRebootWait(300);
    TransferControlPtr control;
    CommissionTransferDone finish;
    int started = 0;
    dialog.SetTransfer([&](const ConfigTransferRequest&, const TransferControlPtr& c, const CommissionTransferDone& d) {
      ++started;
      control = c;
      finish = d;
    });
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    dialog.findChild<QPushButton*>("ctlOK")->click();
    ASSERT_TRUE(control);
    EXPECT_TRUE(dialog.IsTransferring());
    EXPECT_FALSE(dialog.IsOkEnabled());
    EXPECT_TRUE(dialog.isVisible());
    dialog.OnOK();  // not started twice
    EXPECT_EQ(started, 1);
    if (cancel) {
      dialog.findChild<QPushButton*>("ctlCancel")->click();
      EXPECT_TRUE(control->IsCancelled());
      EXPECT_TRUE(dialog.isVisible());  // until the result is in
      finish(0, kTransferCancelledText);
      EXPECT_FALSE(dialog.isVisible());
      EXPECT_EQ(dialog.result(), QDialog::Rejected);
      const std::string after = dialog.LogView()->toPlainText().toStdString();
      EXPECT_NE(after.find("Abort Commissioning on Device!!"), std::string::npos) << after;
      EXPECT_EQ(after.find("Please wait 45 seconds"), std::string::npos) << after;
      EXPECT_EQ(options.m_AutoCfgLastNameCnt, 4);
      continue;
    }
    const auto before = std::chrono::steady_clock::now();
    finish(1, "ok");
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
    EXPECT_EQ(options.m_AutoCfgLastNameCnt, 5);
    EXPECT_TRUE(dialog.isVisible());  // the restart wait runs on a timer
    const std::string after = dialog.LogView()->toPlainText().toStdString();
    EXPECT_NE(after.find("Please wait 45 seconds for Unit to reboot!!"), std::string::npos) << after;
    dialog.findChild<QPushButton*>("ctlCancel")->click();  // the wait ends by itself
    for (int i = 0; i < 100 && dialog.isVisible(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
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
  // The image built for the unit is the one the upload takes: its override names channel 36.
  std::string image;
  dialog.SetUpload([&image](CAccessPoint&, const std::string& path, const std::string&, const TransferControlPtr&,
                            const CommissionTransferDone& done) {
    image = plan_test::ReadFile(path);
    done(1, "Transfer Succeeded!");
  });
  dialog.findChild<QPushButton*>("ctl1221")->click();
  const std::string log = dialog.LogView()->toPlainText().toStdString();
  ASSERT_GT(image.size(), kImageHeaderSize);
  std::vector<uint8_t> bytes(image.begin(), image.end());
  std::vector<uint8_t> body(bytes.begin() + kImageHeaderSize, bytes.end());
  const auto key = OverrideCipherKey(bytes.data(), ReadOverrideKey());
  Rc4Crypt(body.data(), static_cast<uint16_t>(body.size()), key.data(), static_cast<uint16_t>(key.size()));
  const std::string plain(body.begin(), body.end());
  EXPECT_EQ(plain.rfind("DS_CHANNEL 36", 0), 0u) << plain;
  EXPECT_EQ(plain.find("AP_NAME"), std::string::npos) << plain;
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
  ASSERT_TRUE(hooks.m_IsAutoCommissioningDialogOpen && hooks.m_IsTemporaryIpOptionOn);
  EXPECT_FALSE(hooks.m_IsAutoCommissioningDialogOpen());
  EXPECT_FALSE(hooks.m_IsTemporaryIpOptionOn());
}

}  // namespace
#endif
