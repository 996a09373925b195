// The commissioning settings and per-unit dialogs offscreen, and their registration with the
// program (only where the program's windows are built).
#ifdef WMXQV_TOOL_REGISTRY
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QPointer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AutoCfgDialogFixture.h"
#include "CommissionFakes.h"
#include "PlanFixture.h"
#include "Common/System/SystemInfo.h"
#include "app/AppDocHost.h"
#include "app/ToolRegistry.h"
#include "commissioning/AutoCfgSettings.h"
#include "commissioning/AutoCfgUpdate.h"
#include "commissioning/CommissioningTool.h"
#include "commissioning/CommissionLog.h"
#include "imaging/ImageBuilders.h"
#include "imaging/ImageHeader.h"
#include "imaging/ImagingTestSupport.h"
#include "imaging/OverrideKey.h"
#include "imaging/Rc4.h"
#include "model/HostIntf.h"
#include "network/IpInterface.h"
#include "network/MySocket.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "operations/TransferTask.h"
#include "platform/Profile.h"
#include "support/StoringFtpServer.h"
#include "ui/AppNames.h"
#include "ui/OperationKinds.h"
#include "views/OpenDialogRegistry.h"

namespace {

using namespace autocfg_test;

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
  EXPECT_EQ(icons.back(), EBoxIcon::kWarning);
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
  // A base address that is no address fails the Enable with its warning box.
  const bool dhcp = Control<QRadioButton>(dialog, CAutoCfgSettings::kIdDhcp)->isChecked();
  Control<QRadioButton>(dialog, CAutoCfgSettings::kIdStaticIp)->click();
  Control<QLineEdit>(dialog, CAutoCfgSettings::kIdBaseIp)->setText("10.213.9.300");
  boxes.clear();
  icons.clear();
  Control<QPushButton>(dialog, CAutoCfgSettings::kIdEnable)->click();
  EXPECT_FALSE(dialog.IsActive());
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), "Warning: Invalid IP address Please adjust!");
  EXPECT_EQ(icons.front(), EBoxIcon::kWarning);
  Control<QLineEdit>(dialog, CAutoCfgSettings::kIdBaseIp)->setText("");
  if (dhcp) Control<QRadioButton>(dialog, CAutoCfgSettings::kIdDhcp)->click();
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
  EXPECT_EQ(icons.back(), EBoxIcon::kWarning);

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

// The document acts on exactly the mode switched on: zero touch of an earlier settings-based run
// does not stay on when plan-based commissioning is enabled (an unplanned unit would be commissioned
// from the settings), and Disable clears every flag. A request the device model posted for the other
// mode (before the switch) is not taken.
TEST_F(AutoCfgDialogTest, TheDocumentActsOnlyOnTheModeSwitchedOn) {
  options.m_AutoCfgPassword = "secret";
  options.m_AutoCfgConfigFileAp = kMasterConfig;
  options.m_AutoCfgDlgOptions = kAutoCfgDhcp;
  const std::string plan = MakeFile("plan.csv", "MacAddr,UnitName,Mode\n000D8D1234AA,Elsewhere,Repeater\n");
  CAutoCfgSettings dialog(Units(), options, doc.get());
  ASSERT_TRUE(dialog.OnInitDialog());
  auto flags = [this] {
    const CommissioningFlags f = doc->GetCommissioningFlags();
    return std::string(f.autoCommissioningActive ? "active" : "off") + (f.csvBased ? " csv" : "") +
           (f.zeroTouch ? " zero-touch" : "") + (f.includeFactoryDefault ? " factory" : "");
  };
  Control<QCheckBox>(dialog, CAutoCfgSettings::kIdZeroTouch)->click();
  Control<QCheckBox>(dialog, CAutoCfgSettings::kIdIncludeFactory)->click();
  const struct Step {
    const char* what;
    std::function<void()> act;
    const char* flags;
    bool takesSettings, takesPlan;
  } steps[] = {
      {"settings-based enabled", [&] { Control<QPushButton>(dialog, CAutoCfgSettings::kIdEnable)->click(); },
       "active zero-touch factory", true, false},
      {"disabled", [&] { Control<QPushButton>(dialog, CAutoCfgSettings::kIdDisable)->click(); }, "off", false, false},
      {"plan-based enabled",
       [&] {
         Control<QRadioButton>(dialog, CAutoCfgSettings::kIdCsvBased)->click();
         Control<QLineEdit>(dialog, CAutoCfgSettings::kIdPlan)->setText(QString::fromStdString(plan));
         Control<QPushButton>(dialog, CAutoCfgSettings::kIdEnable)->click();
       },
       "active csv", false, true},
      {"disabled again", [&] { Control<QPushButton>(dialog, CAutoCfgSettings::kIdDisable)->click(); }, "off", false,
       false},
      {"settings-based again",
       [&] {
         Control<QRadioButton>(dialog, CAutoCfgSettings::kIdSettingsBased)->click();
         Control<QPushButton>(dialog, CAutoCfgSettings::kIdEnable)->click();
       },
       "active zero-touch factory", true, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    boxes.clear();
    step.act();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(flags(), step.flags);
    EXPECT_EQ(dialog.TakesRequest(false), step.takesSettings);
    EXPECT_EQ(dialog.TakesRequest(true), step.takesPlan);
  }
  // The window opened again on a program left plan-based and active: the plan's branch alone.
  dialog.OnDisable();
  Control<QRadioButton>(dialog, CAutoCfgSettings::kIdCsvBased)->click();
  Control<QPushButton>(dialog, CAutoCfgSettings::kIdEnable)->click();
  ASSERT_TRUE(dialog.IsActive());
  dialog.OnOK();
  ASSERT_NE(options.m_AutoCfgDlgOptions & kAutoCfgZeroTouch, 0);  // the word keeps the check box
  doc->SetCommissioningFlags(CommissioningFlags());
  CAutoCfgSettings reopened(Units(), options, doc.get());
  ASSERT_TRUE(reopened.OnInitDialog());
  EXPECT_EQ(flags(), "active csv");
  reopened.OnDisable();
}

// The status log's "AutoCfgEnabled" is whether commissioning is on now, read from the tool: the
// option word keeps the active bit for the next opening, so a program started with it, and a
// dialog that Clear All switched off, say "false".
TEST_F(AutoCfgDialogTest, TheStatusLogSaysWhetherCommissioningIsOnNow) {
  ToolRegistry().Clear();
  RegisterCommissioningTool(ToolRegistry());
  host.statusLog = [this] {
    StatusLogSettings s = ReadStatusLogSettings(options, "build");
    s.outputMode = 1;
    s.logFileMinutes = 0;
    return s;
  };
  const auto logged = [this] {
    doc->WriteStatusLog();
    const std::string text = plan_test::ReadFile(scratch + "/common/Vardent/output_log.json");
    boost::system::error_code ec;
    const boost::json::value log = boost::json::parse(text, ec);
    if (ec || !log.is_object()) return std::string("no status log: ") + text;
    return std::string(log.as_object().at("AutoConfig").as_object().at("AutoCfgEnabled").as_string());
  };
  options.m_AutoCfgPassword = "secret";
  options.m_AutoCfgConfigFileAp = kMasterConfig;
  options.m_AutoCfgDlgOptions = kAutoCfgDhcp | kAutoCfgZeroTouch | kAutoCfgEnabled;  // left on by the last run
  EXPECT_EQ(logged(), "false");  // nothing runs before the window is opened
  QPointer<CAutoCfgSettings> dialog = new CAutoCfgSettings(Units(), options, doc.get());
  RegisterOpenDialog({doc->GetAccessPoint(0)}, dialog.data());
  ASSERT_TRUE(dialog->CreateModeless());
  ASSERT_TRUE(dialog->IsActive());
  EXPECT_EQ(logged(), "true");
  dialog->OnDisable();
  EXPECT_EQ(logged(), "false");
  Control<QPushButton>(*dialog, CAutoCfgSettings::kIdEnable)->click();
  EXPECT_EQ(logged(), "true");
  // Clear All: switched off and gone; the word still says active for the next opening.
  dialog->OnUnitsRemoved();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(dialog.isNull());
  EXPECT_NE(options.m_AutoCfgDlgOptions & kAutoCfgEnabled, 0);
  EXPECT_EQ(logged(), "false");
  ToolRegistry().Clear();
}

// The stored plan is loaded again as the window opens. Plan-based commissioning left active resumes
// only on the whole plan: a stored plan that is gone, cannot be read or was cut short switches it
// off, logged and told. A row that matches no unit is named in the log, and the plan resumes.
TEST_F(AutoCfgDialogTest, AStoredPlanThatFailsSwitchesPlanBasedCommissioningOff) {
  options.m_AutoCfgPassword = "secret";
  options.m_AutoCfgConfigFileAp = kMasterConfig;
  const std::string whole =
      MakeFile("whole.csv", "MacAddr,UnitName,IPAddr,UsingDCHP,Mode\n000D8D123405,North,10.0.0.77,No,Repeater\n");
  const std::string cut = MakeFile("cut.csv",
                                   "MacAddr,UnitName,IPAddr,UsingDCHP,Mode\n000D8D123405,North,10.0.0.77,No,Repeater\n"
                                   "000D8D123406,St. Mary's,10.0.0.78,No,Repeater\n");
  const std::string unmatched = MakeFile(
      "unmatched.csv",
      "MacAddr,UnitName,IPAddr,UsingDCHP,Mode\n000D8D123405,North,10.0.0.77,No,Repeater\n"
      "000D8D12345G,South,10.0.0.78,No,Repeater\n");
  ASSERT_EQ(doc->StoreConfigCsv(whole), 0);
  const std::string stored = doc->GetStoredConfigPath();
  const struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* told;  // the reason in the box, "" when commissioning resumes
    bool planKept;
    const char* logged = "Previously stored CSV file loaded. (1) records loaded.";  // when it resumes
  } cases[] = {
      {"whole", [&] { std::filesystem::copy_file(whole, stored); }, "", true},
      {"cut short", [&] { std::filesystem::copy_file(cut, stored); },
       "The stored CSV file was not read to its end. Line 3 of the CSV file could not be read: it and the 0 line(s) "
       "after it were not loaded.",
       true},
      {"a row naming no unit", [&] { std::filesystem::copy_file(unmatched, stored); }, "", true,
       "Row 2: MacAddr \"000D8D12345G\" is not a MAC address (12 hexadecimal digits, or six pairs of them joined by "
       "':'); the row matches no unit"},
      // A folder in its place cannot be opened as a file (as an unreadable file cannot).
      {"cannot be opened", [&] { std::filesystem::create_directories(stored); },
       "Stored CSV file not able to load (", true},
      {"gone", [] {}, "Stored CSV file doesn't exist", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(stored);
    c.arrange();
    options.m_AutoCfgDlgOptions = kAutoCfgDhcp | kAutoCfgCsvBased | kAutoCfgEnabled;
    options.m_AutoCfgCsvConfig = whole;
    doc->SetCommissioningFlags(CommissioningFlags());
    boxes.clear();
    CAutoCfgSettings dialog(Units(), options, doc.get());
    ASSERT_TRUE(dialog.OnInitDialog());
    const std::string log = Control<QPlainTextEdit>(dialog, CAutoCfgSettings::kIdLog)->toPlainText().toStdString();
    EXPECT_EQ(Control<QLineEdit>(dialog, CAutoCfgSettings::kIdPlan)->text().toStdString(), c.planKept ? whole : "");
    if (*c.told == '\0') {
      EXPECT_TRUE(dialog.IsActive());
      EXPECT_TRUE(doc->GetCommissioningFlags().csvBased);
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
      dialog.OnDisable();
      continue;
    }
    EXPECT_FALSE(dialog.IsActive());
    EXPECT_FALSE(doc->GetCommissioningFlags().autoCommissioningActive);
    EXPECT_FALSE(doc->GetCommissioningFlags().csvBased);
    EXPECT_EQ(options.m_AutoCfgDlgOptions & kAutoCfgEnabled, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Warning: Auto Commissioning : There was a problem loading the previously stored CSV "
                             "file, CSV based Auto Commissioning was switched off. Please Enable it again!\n",
                             0),
              0u)
        << boxes[0];
    EXPECT_NE(boxes[0].find(c.told), std::string::npos) << boxes[0];
    EXPECT_NE(log.find(c.told), std::string::npos) << log;
    EXPECT_NE(log.find("CSV based Auto Commissioning switched off."), std::string::npos) << log;
    EXPECT_EQ(log.find("records loaded."), std::string::npos) << log;
  }
}

// Enable checks only that a firmware file is named and exists: a folder or a file that is no firmware
// image enables, and the unit whose turn comes is refused with the reason (and gets nothing).
TEST_F(AutoCfgDialogTest, AFirmwareFileThatIsNoImageIsRefusedAtTheUnitsTurnNotAtEnable) {
  options.m_AutoCfgPassword = "secret";
  options.m_AutoCfgConfigFileAp = kMasterConfig;
  options.m_AutoCfgDlgOptions = kAutoCfgDhcp | kAutoCfgFirmwareAps;
  units[0]->m_mode = kModeMaster;  // takes the access points' files
  units[0]->m_uncommissioned = 1;
  for (const std::string& firmware : {scratch, kMasterConfig}) {
    SCOPED_TRACE(firmware);
    options.m_AutoCfgFwImageAp = firmware;
    CAutoCfgSettings dialog(Units(), options, doc.get());
    ASSERT_TRUE(dialog.OnInitDialog());
    boxes.clear();
    Control<QPushButton>(dialog, CAutoCfgSettings::kIdEnable)->click();
    ASSERT_TRUE(dialog.IsActive()) << (boxes.empty() ? "" : boxes.front());
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    dialog.OnStartCommission(*units[0]);
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Commissioning cannot proceed. F/W file specified has a bad header"});
    EXPECT_EQ(dialog.Engine().TransfersInFlight(), 0u);
    dialog.OnDisable();
  }
}

// Settings-based commissioning with automatic names "Unit<n>" and static addresses, switched on in
// the settings dialog with a base address, beside an engine on the same shared options as the
// dialog's own (on the fake's transfers): the units it commissions use the counters up.
class AutoCfgCountersTest : public AutoCfgDialogTest {
 protected:
  void SetUp() override {
    AutoCfgDialogTest::SetUp();
    options.m_AutoCfgPassword = "secret";
    options.m_AutoCfgConfigFileAp = kMasterConfig;
    options.m_AutoCfgDlgOptions = kAutoCfgAutoName | kAutoCfgZeroTouch;  // static addresses
    options.m_AutoCfgBaseName = "Unit";
    dialog = std::make_unique<CAutoCfgSettings>(Units(), options, doc.get());
    ASSERT_TRUE(dialog->OnInitDialog());
    base = Control<QLineEdit>(*dialog, CAutoCfgSettings::kIdBaseIp);
    base->setText("10.0.0.101");
    Click(CAutoCfgSettings::kIdEnable);
    ASSERT_TRUE(dialog->IsActive()) << (boxes.empty() ? "" : boxes.back());
  }
  void TearDown() override {
    dialog.reset();
    AutoCfgDialogTest::TearDown();
  }
  void Click(int id) { Control<QAbstractButton>(*dialog, id)->click(); }
  std::string Base() const { return base->text().toStdString(); }
  // A new unit of the per-unit dialog, its turn at once: the request it was sent, with the name and
  // address the counters gave it (empty when it was refused).
  ConfigTransferRequest DialogUnit(uint8_t last) {
    CAccessPoint& unit = AddUnit(last, "unit" + std::to_string(last), kModeClient);
    std::string why;
    const bool queued = Engine()->QueueDialogTransfer(
        unit,
        [&](CAccessPoint& u, const CounterTake& take) {
          ConfigTransferRequest request;
          request.m_Unit = &u;
          request.m_Name = take.name;
          request.m_IpAddress = take.address;
          Engine()->StartDialogTransfer(u, request, take, nullptr);
        },
        {}, why);
    EXPECT_TRUE(queued) << why;
    return queued && !fake.requests.empty() ? fake.requests.back() : ConfigTransferRequest();
  }

  std::unique_ptr<CAutoCfgSettings> dialog;
  QLineEdit* base = nullptr;
};

// The engine advances the shared counters as units take their names and addresses; the dialog's
// Hide, Cancel, reopening and Disable never put them back, so the next unit gets the next ones.
TEST_F(AutoCfgCountersTest, HideAndDisableKeepTheCountersTheEngineAdvanced) {
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A000064u);  // the base less one
  std::vector<std::string> given;
  auto commission = [&](uint8_t last) {
    CAccessPoint& unit = AddUnit(last, "unit" + std::to_string(last), kModeClient);
    unit.m_uncommissioned = 1;
    options.m_AutoCfgConfigFile = kMasterConfig;
    Engine()->OnStartCommission(unit);
    ASSERT_FALSE(fake.requests.empty());
    given.push_back(fake.requests.back().m_Name + " " + fake.requests.back().m_IpAddress);
  };
  commission(20);
  commission(21);

  // Hide (OK while active), Cancel (hide with a warning), reopened, and Disable.
  dialog->OnOK();
  commission(22);
  dialog->OnCancel();
  dialog->ReloadOptions();
  commission(23);
  Click(CAutoCfgSettings::kIdDisable);
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 4);
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A000068u);
  // Enabled again with the same base: numbering goes on.
  Click(CAutoCfgSettings::kIdEnable);
  ASSERT_TRUE(dialog->IsActive());
  commission(24);
  const std::vector<std::string> expected = {"Unit1 10.0.0.101", "Unit2 10.0.0.102", "Unit3 10.0.0.103",
                                             "Unit4 10.0.0.104", "Unit5 10.0.0.105"};
  EXPECT_EQ(given, expected);
  dialog->OnDisable();
}

// A unit of the per-unit dialog moves the shared base address on as it takes its address. The
// settings window's base address follows it while the technician leaves it as shown: Enable then
// sees no new base and hands that address out to no second unit. A base the technician types still
// starts the numbering there.
TEST_F(AutoCfgCountersTest, TheBaseAddressFollowsThePerUnitDialogsUnits) {
  Click(CAutoCfgSettings::kIdDisable);
  std::vector<std::string> given;
  auto dialogUnit = [&](uint8_t last) { given.push_back(DialogUnit(last).m_IpAddress); };
  dialogUnit(20);  // it takes 10.0.0.101
  EXPECT_EQ(options.m_AutoCfgIpAddress, "10.0.0.102");

  // Enabled again as shown: numbering goes on after that unit.
  Click(CAutoCfgSettings::kIdEnable);
  ASSERT_TRUE(dialog->IsActive());
  EXPECT_EQ(Base(), "10.0.0.102");
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A000065u);
  dialog->OnOK();  // hidden: the base stays where the unit left it
  EXPECT_EQ(options.m_AutoCfgIpAddress, "10.0.0.102");
  dialogUnit(21);
  // A base the technician types wins over the one the units moved on meanwhile, also once another
  // control has read the window's values.
  Click(CAutoCfgSettings::kIdDisable);
  EXPECT_EQ(Base(), "10.0.0.103");
  base->setText("10.0.0.150");
  for (int i = 0; i < 2; ++i) Click(CAutoCfgSettings::kIdUd);
  dialogUnit(22);
  Click(CAutoCfgSettings::kIdEnable);
  ASSERT_TRUE(dialog->IsActive());
  EXPECT_EQ(Base(), "10.0.0.150");
  dialogUnit(23);
  EXPECT_EQ(given, (std::vector<std::string>{"10.0.0.101", "10.0.0.102", "10.0.0.103", "10.0.0.150"}));
  dialog->OnDisable();
}

// A base address typed (confirmed in its field, or only read by Enable) while units of the per-unit
// dialog use names up: Enable starts the addresses at the new base and leaves the name counter
// where the units left it, so no name is handed out twice.
TEST_F(AutoCfgCountersTest, ANewBaseAddressLeavesTheNameCounterWhereTheUnitsLeftIt) {
  struct Case {
    bool confirmed;
    const char* typed;
    uint8_t first;
  } cases[] = {{false, "10.0.0.150", 30}, {true, "10.0.0.160", 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Click(CAutoCfgSettings::kIdDisable);
    base->setText(c.typed);
    if (c.confirmed) emit base->editingFinished();
    const int before = options.m_AutoCfgLastNameCnt;
    const ConfigTransferRequest taken = DialogUnit(c.first);
    EXPECT_EQ(options.m_AutoCfgLastNameCnt, before + 1);
    Click(CAutoCfgSettings::kIdEnable);
    ASSERT_TRUE(dialog->IsActive());
    EXPECT_EQ(options.m_AutoCfgLastNameCnt, before + 1);
    const ConfigTransferRequest next = DialogUnit(c.first + 1);
    EXPECT_NE(next.m_Name, taken.m_Name);
    EXPECT_EQ(next.m_IpAddress, c.typed);
  }
  dialog->OnDisable();
}

// The dialog's engine draws temporary host numbers from the document's counter, the one device
// management draws from too, for a unit seen through an open adapter (a /24 on loopback).
TEST_F(AutoCfgDialogTest, TheEngineTakesTemporaryHostsFromTheDocumentsCounter) {
  CAdapterInfo info;
  info.address = CIpAddr(0x7F000001u);
  info.mask = CIpAddr(0xFFFFFF00u);
  const std::shared_ptr<CIpInterface> adapter = CIpInterface::Create(info, 0, std::make_shared<CSocketHooks>());
  ASSERT_TRUE(adapter->IsOpen());
  CAccessPoint& unit = *Units().front();
  unit.GetFirstInterface()->SetLocalInterface(adapter.get());
  CAutoCfgSettings dialog(Units(), options, doc.get());
  doc->TempHosts().StartAtTopWhenUnset([] { return 100u; });
  EXPECT_EQ(dialog.Engine().NextTempHostIndex(unit), 100u);
  EXPECT_EQ(doc->TempHosts().Peek(), 99u);
  unit.GetFirstInterface()->SetLocalInterface(nullptr);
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

// Clear All just after a unit's transfer ended, before its result reached the window: the settings
// dialog and its engine go, but the result still counts, and the counters are in the profile at once
// (a program killed now does not hand the same name and address out again at its next start). The
// unit's FTP server is on loopback; its 226 is held until the test lets the transfer end.
TEST_F(AutoCfgDialogTest, ATransferThatEndsJustBeforeClearAllAdvancesAndStoresTheCounters) {
  support::CStoringFtpServer server("127.83.0.3");
  if (!server.Ok()) GTEST_SKIP() << "port 21 needs root";
  platform::SetProfileRegistryKey(kCompanyName);
  platform::SetProfileAppName(kProgramTitle);
  units[0]->GetFirstInterface()->SetIp(CIpAddr(0x7F530003u));
  units[0]->m_configSignature = 0x5A5A5A5A;
  options.m_AutoCfgPassword = "pw";
  options.m_AutoCfgConfigFile = kMasterConfig;
  options.m_AutoCfgConfigFileAp = kMasterConfig;
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgAutoName;
  options.m_AutoCfgBaseName = "Unit";
  options.m_AutoCfgLastNameCnt = 4;
  options.m_AutoCfgLastIp = 0x0A000064;
  server.HoldConfirmations();
  QPointer<CAutoCfgSettings> dialog = new CAutoCfgSettings(Units(), options, doc.get());
  ASSERT_TRUE(dialog->CreateModeless());
  dialog->OnStartCommission(*units[0]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.Received() == 0 && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_EQ(server.Received(), 1) << dialog->Log().FileName();
  // The unit confirms; the transfer's thread ends with its result handed over, and before the
  // window's thread takes it the list is cleared.
  server.Release();
  while (RunningTransferTasks() != 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(RunningTransferTasks(), 0u);
  dialog->OnUnitsRemoved();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(dialog.isNull());
  while (options.m_AutoCfgLastNameCnt == 4 && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 5);
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A000065u);
  EXPECT_EQ(platform::GetProfileInt("AutoCfg", "last_name_cnt", 0), 5u);
  EXPECT_EQ(platform::GetProfileInt("AutoCfg", "last_ip", 0), 0x0A000065u);
  platform::SetProfileRegistryKey("");
}

// The log folder chosen again under another spelling of the folder it is (a trailing slash, a link)
// keeps the day's file as it is: its lines are not appended to it a second time. A folder that is
// another takes the day's lines so far.
TEST_F(AutoCfgDialogTest, TheDaysLogIsNeverAppendedToItself) {
  const std::string out = options.m_AutoCfgOutDir;
  std::filesystem::create_directories(out);
  std::filesystem::create_directories(scratch + "/other");
  std::filesystem::create_directory_symlink(out, scratch + "/link");
  CAutoCfgSettings dialog(Units(), options, doc.get());
  ASSERT_TRUE(dialog.OnInitDialog());
  dialog.AddLog("the day so far");
  const std::string name = dialog.Log().FileName();
  ASSERT_NE(plan_test::ReadFile(out + "/" + name).find("the day so far"), std::string::npos);
  const auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  const struct Case {
    const char* what;
    std::string chosen;
    std::string file;  // the day's file in the folder chosen
  } cases[] = {
      {"a trailing slash", out + "/", out + "/" + name},
      {"a link to it", scratch + "/link", out + "/" + name},
      {"another folder", scratch + "/other", scratch + "/other/" + name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetBrowseForFolderHook([&](void*, const std::string&, const std::string&) { return c.chosen; });
    Control<QPushButton>(dialog, CAutoCfgSettings::kIdChooseOutDir)->click();
    SetBrowseForFolderHook(nullptr);
    EXPECT_EQ(dialog.OutDir(), c.chosen);
    dialog.AddLog(std::string("after ") + c.what);
    const std::string file = plan_test::ReadFile(c.file);
    EXPECT_EQ(count(file, "the day so far"), 1u) << file;
    EXPECT_EQ(count(file, std::string("after ") + c.what), 1u) << file;
  }
  EXPECT_EQ(count(plan_test::ReadFile(out + "/" + name), "the day so far"), 1u);
}

// A log folder chosen where the day's file cannot be made is told and the folder picker offered
// again, until a folder takes the log or the picker is cancelled, which keeps the folder last chosen.
// The lines written before stay in the file they were written to.
TEST_F(AutoCfgDialogTest, ALogFolderThatCannotTakeTheLogOffersThePickerAgain) {
  const std::string blocked = MakeFile("blocked", "a file where a folder should be");
  std::filesystem::create_directories(scratch + "/good");
  const struct Case {
    const char* what;
    std::vector<std::string> offered;  // the picker's answers in turn; "" is Cancel
    size_t told;
    std::string outDir;
  } cases[] = {
      {"cancelled", {blocked, ""}, 1, blocked},
      {"a good folder at last", {blocked + "/a", blocked + "/b", scratch + "/good"}, 2, scratch + "/good"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    options.m_AutoCfgOutDir = scratch + "/out";
    CAutoCfgSettings dialog(Units(), options, doc.get());
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.AddLog("the day so far");
    size_t picked = 0;
    SetBrowseForFolderHook([&](void*, const std::string& title, const std::string&) {
      EXPECT_EQ(title, "Select Folder");
      return picked < c.offered.size() ? c.offered[picked++] : std::string();
    });
    boxes.clear();
    Control<QPushButton>(dialog, CAutoCfgSettings::kIdChooseOutDir)->click();
    SetBrowseForFolderHook(nullptr);
    EXPECT_EQ(picked, c.offered.size());
    ASSERT_EQ(boxes.size(), c.told);
    for (const std::string& box : boxes) {
      EXPECT_EQ(box.rfind("Write Error: Unable to open Log file at location " + blocked + "/", 0), 0u) << box;
    }
    EXPECT_EQ(dialog.OutDir(), c.outDir);
    EXPECT_EQ(options.m_AutoCfgOutDir, c.outDir);
    EXPECT_NE(plan_test::ReadFile(scratch + "/out/" + dialog.Log().FileName()).find("the day so far"),
              std::string::npos);
    if (c.outDir == scratch + "/good") {
      dialog.AddLog("after the move");
      const std::string file = plan_test::ReadFile(c.outDir + "/" + dialog.Log().FileName());
      EXPECT_NE(file.find("after the move"), std::string::npos) << file;
    }
  }
}

// A log folder that is gone and cannot be made is reset to the default, with a warning.
TEST_F(AutoCfgDialogTest, AMissingLogFolderThatCannotBeMadeIsResetWithAWarning) {
  options.m_AutoCfgOutDir = MakeFile("blocked", "a file where a folder should be") + "/out";
  CAutoCfgSettings dialog(Units(), options, doc.get());
  icons.clear();
  ASSERT_TRUE(dialog.OnInitDialog());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Warning: Auto Commissioning directory not found! (" + scratch +
                          "/blocked/out)\nResetting to Default (/tmp)");
  EXPECT_EQ(icons.back(), EBoxIcon::kWarning);
  EXPECT_EQ(dialog.OutDir(), "/tmp");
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

// Answers the next open-file dialog with `path` once it is open.
void ChooseInFileDialog(const std::string& path) {
  QTimer::singleShot(0, [path] {
    auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(picker, nullptr);
    picker->selectFile(QString::fromStdString(path));
    static_cast<QDialog*>(picker)->accept();  // QFileDialog makes its accept protected
  });
}

// Beside each configuration file the window shows the file's mode: a stored file's as the program
// names modes (mode 6 "Master"), a file taken with the browse button as the plan file names them
// (mode 6 "AccessPoint"), nothing for a refused file. The text stays as it was taken whenever the
// window shows its values again (reopened through the menu).
TEST_F(AutoCfgDialogTest, EachConfigurationFileShowsTheModeTextItWasTakenWith) {
  const auto configFile = [this](const std::string& name, uint8_t mode) {
    NvmSpec spec;
    spec.mode = mode;
    spec.modeComplement = static_cast<uint8_t>(~mode);
    WriteBytes(scratch + "/" + name, MakeConfigFile(spec));
    return scratch + "/" + name;
  };
  options.m_AutoCfgConfigFileAp = configFile("stored-ap.img", 6);
  options.m_AutoCfgConfigFile = configFile("stored-client.img", 7);
  CAutoCfgSettings dialog(Units(), options, doc.get());
  ASSERT_TRUE(dialog.OnInitDialog());
  const auto modeText = [&](int id) { return Control<QLabel>(dialog, id)->text().toStdString(); };
  EXPECT_EQ(modeText(CAutoCfgSettings::kIdConfigApMode), "Master");
  EXPECT_EQ(modeText(CAutoCfgSettings::kIdConfigMode), "Repeater");

  struct Case {
    const char* name;
    bool accessPoint;  // its browse button: the access point's (1010), else the repeaters' and clients' (1007)
    uint8_t mode;      // in the file's header; 2 is no mode a file check accepts, so the file has none
    bool accepted;
    const char* text;
  } cases[] = {
      {"ap-master.img", true, 6, true, "AccessPoint"},
      {"ap-client.img", true, 1, false, ""},
      {"ap-master-again.img", true, 6, true, "AccessPoint"},
      {"ap-none.img", true, 2, true, ""},
      {"client.img", false, 1, true, "Client"},
      {"client-master.img", false, 6, false, ""},
      {"repeater.img", false, 7, true, "Repeater"},
      {"client-none.img", false, 2, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = configFile(c.name, c.mode);
    const int button = c.accessPoint ? CAutoCfgSettings::kIdChooseConfigAp : CAutoCfgSettings::kIdChooseConfig;
    const int edit = c.accessPoint ? CAutoCfgSettings::kIdConfigAp : CAutoCfgSettings::kIdConfig;
    const int label = c.accessPoint ? CAutoCfgSettings::kIdConfigApMode : CAutoCfgSettings::kIdConfigMode;
    boxes.clear();
    ChooseInFileDialog(path);
    Control<QPushButton>(dialog, button)->click();
    EXPECT_EQ(boxes.empty(), c.accepted);
    EXPECT_EQ(Control<QLineEdit>(dialog, edit)->text().toStdString(), c.accepted ? path : "");
    EXPECT_EQ(modeText(label), c.text);
    dialog.ReloadOptions();
    EXPECT_EQ(modeText(label), c.text);
  }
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
