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
#include "commissioning/CommissionLog.h"
#include "imaging/ImageBuilders.h"
#include "imaging/ImageHeader.h"
#include "imaging/OverrideKey.h"
#include "imaging/Rc4.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/OperationKinds.h"

namespace {

QApplication& Gui() { return commission_test::TestApp(); }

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

  // The engine the per-unit dialog takes its turns in, on the fake's transfers.
  std::shared_ptr<CCommissionEngine> Engine() {
    if (!engine) {
      log = std::make_unique<CCommissionLog>([] { return commission_test::Day(2026, 12, 14); }, nullptr, nullptr);
      log->SetFolder(scratch);
      engine = std::make_shared<CCommissionEngine>(options, fake, *log);
    }
    return engine;
  }

  CAppOptions options;
  std::vector<std::string> boxes;
  commission_test::FakeEnv fake;
  std::unique_ptr<CCommissionLog> log;
  std::shared_ptr<CCommissionEngine> engine;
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
  CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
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
  CAutoCfgUpdate ready(*units[0], Engine(), nullptr, options, env);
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

// The dialog's engine draws temporary host numbers from the document's counter, the one device
// management draws from too.
TEST_F(AutoCfgDialogTest, TheEngineTakesTemporaryHostsFromTheDocumentsCounter) {
  CAutoCfgSettings dialog(Units(), options, doc.get());
  doc->TempHosts().StartAtTopWhenUnset([] { return 100u; });
  EXPECT_EQ(dialog.Engine().NextTempHostIndex(*Units().front()), 100u);
  EXPECT_EQ(doc->TempHosts().Peek(), 99u);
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
    CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
    dialog.SetRebootWait(0);
    fake.transferOk = succeeds;
    fake.requests.clear();
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.findChild<QPushButton*>("ctlOK")->click();
    const std::vector<ConfigTransferRequest>& sent = fake.requests;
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
  // A name and address typed over are sent as typed; the counters still move on (the numbers
  // shown are used up, as before).
  CAutoCfgUpdate typed(*units[0], Engine(), nullptr, options, env);
  typed.SetRebootWait(0);
  fake.requests.clear();
  ASSERT_TRUE(typed.OnInitDialog());
  typed.findChild<QLineEdit*>("ctl1147")->setText("Gate");
  typed.findChild<QLineEdit*>("ctl1148")->setText("10.0.0.200");
  typed.findChild<QPushButton*>("ctlOK")->click();
  ASSERT_EQ(fake.requests.size(), 1u);
  EXPECT_EQ(fake.requests[0].m_Name, "Gate");
  EXPECT_EQ(fake.requests[0].m_IpAddress, "10.0.0.200");
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 6);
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
  fake.deferred = true;
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
    dialog.SetRebootWait(300);
    const size_t before = fake.requests.size();
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    dialog.findChild<QPushButton*>("ctlOK")->click();
    ASSERT_EQ(fake.requests.size(), before + 1);
    const TransferControlPtr control = fake.controls.back();
    EXPECT_TRUE(dialog.IsTransferring());
    EXPECT_FALSE(dialog.IsOkEnabled());
    EXPECT_TRUE(dialog.isVisible());
    dialog.OnOK();  // not started twice
    EXPECT_EQ(fake.requests.size(), before + 1);
    if (cancel) {
      dialog.findChild<QPushButton*>("ctlCancel")->click();
      EXPECT_TRUE(control->IsCancelled());
      EXPECT_TRUE(dialog.isVisible());  // until the result is in
      fake.FinishNext(false);
      EXPECT_FALSE(dialog.isVisible());
      EXPECT_EQ(dialog.result(), QDialog::Rejected);
      const std::string after = dialog.LogView()->toPlainText().toStdString();
      EXPECT_NE(after.find("Abort Commissioning on Device!!"), std::string::npos) << after;
      EXPECT_EQ(after.find("Please wait 45 seconds"), std::string::npos) << after;
      EXPECT_EQ(options.m_AutoCfgLastNameCnt, 4);
      continue;
    }
    const auto before2 = std::chrono::steady_clock::now();
    fake.FinishNext(true);
    EXPECT_LT(std::chrono::steady_clock::now() - before2, std::chrono::milliseconds(200));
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

// The per-unit dialog beside an engine transfer in flight: it shows the name and address that come
// after the one under way, OK waits for its turn (the engine starts none of its queued units
// meanwhile), and the unit gets the next name and address as its transfer starts: two units never
// get the same ones. A unit under way is refused with the tool that holds it; Cancel while the
// dialog's transfer waits withdraws it.
TEST_F(AutoCfgDialogTest, OneUnitDialogBesideAnEngineTransferGetsTheNextNameAndAddress) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgAutoName;
  options.m_AutoCfgBaseName = "Unit";
  options.m_AutoCfgLastNameCnt = 4;
  options.m_AutoCfgLastIp = 0x0A000064;
  options.m_AutoCfgConfigFile = "client.cfg";
  options.m_AutoCfgConfigFileAp = "ap.cfg";
  options.m_AutoCfgPassword = "secret";
  options.m_AutoCfgMode = 1;
  fake.deferred = true;
  CAccessPoint& a = AddUnit(20, "a", kModeClient);
  CAccessPoint& b = AddUnit(21, "b", kModeClient);
  CAccessPoint& c = AddUnit(22, "c", kModeClient);
  for (CAccessPoint* unit : {&a, &b, &c}) fake.units.push_back(unit);
  Engine()->OnStartCommission(a);
  ASSERT_EQ(fake.requests.size(), 1u);
  EXPECT_EQ(fake.requests[0].m_Name, "Unit5");
  NoSearchEnv env;
  {
    // Opened for the unit under way: OK is refused and says which tool holds it.
    CAutoCfgUpdate busy(a, Engine(), nullptr, options, env);
    ASSERT_TRUE(busy.OnInitDialog());
    busy.findChild<QPushButton*>("ctlOK")->click();
    EXPECT_FALSE(busy.IsTransferring());
    EXPECT_NE(boxes.back().find("is in a transfer of Auto Commissioning"), std::string::npos) << boxes.back();
    // Cancel while the dialog's transfer waits: withdrawn, nothing is sent.
    CAutoCfgUpdate withdrawn(b, Engine(), nullptr, options, env);
    ASSERT_TRUE(withdrawn.OnInitDialog());
    withdrawn.findChild<QPushButton*>("ctlOK")->click();
    EXPECT_TRUE(withdrawn.IsWaitingForTurn());
    withdrawn.findChild<QPushButton*>("ctlCancel")->click();
    EXPECT_EQ(withdrawn.result(), QDialog::Rejected);
    EXPECT_FALSE(Engine()->IsDialogWaiting(b));
  }
  CAutoCfgUpdate dialog(b, Engine(), nullptr, options, env);
  dialog.SetRebootWait(0);
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(dialog.findChild<QLineEdit*>("ctl1147")->text().toStdString(), "Unit6");
  EXPECT_EQ(dialog.findChild<QLineEdit*>("ctl1148")->text().toStdString(), "10.0.0.102");
  dialog.findChild<QPushButton*>("ctlOK")->click();
  EXPECT_TRUE(dialog.IsWaitingForTurn());
  EXPECT_NE(dialog.LogView()->toPlainText().toStdString().find("The transfer starts once the one under way has ended."),
            std::string::npos);
  // A unit that asks meanwhile waits until the dialog is closed.
  Engine()->OnStartCommission(c);
  EXPECT_EQ(fake.requests.size(), 1u);

  // The engine's transfer fails: its name and address are free again, and the dialog's unit gets them.
  fake.FinishNext(false);
  ASSERT_EQ(fake.requests.size(), 2u);
  EXPECT_EQ(fake.requests[1].m_Unit, &b);
  EXPECT_EQ(fake.requests[1].m_Name, "Unit5");
  EXPECT_EQ(fake.requests[1].m_IpAddress, "10.0.0.101");
  EXPECT_EQ(dialog.findChild<QLineEdit*>("ctl1147")->text().toStdString(), "Unit5");
  EXPECT_NE(dialog.LogView()->toPlainText().toStdString().find(
                "The counters moved while this unit waited for its turn: it gets Unit5 (10.0.0.101)."),
            std::string::npos)
      << dialog.LogView()->toPlainText().toStdString();
  EXPECT_EQ(fake.requests.size(), 2u);  // c still waits
  fake.FinishNext(true);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 5);
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A000065u);
}

// The log window keeps its last 20,000 lines: older lines go, whole, as new ones come (the day's file
// keeps them all).
TEST_F(AutoCfgDialogTest, TheLogWindowIsCapped) {
  CAutoCfgSettings dialog(Units(), options, doc.get());
  ASSERT_TRUE(dialog.OnInitDialog());
  const std::string filler(100, 'x');
  const int lines = CAutoCfgSettings::kLogViewLines + 5000;
  for (int i = 0; i < lines; ++i) dialog.AddLog("line " + std::to_string(i) + " " + filler, false);
  auto* view = Control<QPlainTextEdit>(dialog, CAutoCfgSettings::kIdLog);
  ASSERT_NE(view, nullptr);
  EXPECT_LE(view->document()->blockCount(), CAutoCfgSettings::kLogViewLines);
  const std::string log = view->toPlainText().toStdString();
  EXPECT_EQ(log.find("Commissioning Settings dialog opened."), std::string::npos);
  EXPECT_NE(log.find("line " + std::to_string(lines - 1) + " " + filler), std::string::npos);
  EXPECT_EQ(log.rfind("line ", 0), 0u) << log.substr(0, 80);  // the first line left is whole
  // The day's file keeps every line.
  const std::string file = plan_test::ReadFile(options.m_AutoCfgOutDir + "/" + dialog.Log().FileName());
  EXPECT_NE(file.find("Commissioning Settings dialog opened."), std::string::npos);
  EXPECT_NE(file.find("line 0 " + filler), std::string::npos);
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
  CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, env);
  ASSERT_TRUE(dialog.OnInitDialog());
  QLineEdit* channel = dialog.findChild<QLineEdit*>("ctl1150");
  EXPECT_TRUE(channel->isEnabled());
  channel->setText("36");
  // The image built for the unit is the one the upload takes: its override names channel 36.
  std::string image;
  fake.onUpload = [&image](const std::string& path) { image = plan_test::ReadFile(path); };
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
