// Auto-commissioning and device management of simulated units in a radio lab, with the program's
// own windows and network side: uncommissioned units announce themselves, the settings dialog
// (opened as the program opens operation 20) commissions them, also after a temporary address or
// firmware first, the one-unit dialog (operation 21) does so by hand, Clear All ends commissioning
// cleanly, and device management updates the checked units by hand. Real vsftpd servers in the
// units' namespace take the images, and the simulator applies each upload and restarts the unit.
// Started by tests/e2e/commissioning_lab.sh, which names the simulator's control socket in
// WMXQV_LAB_CTL (without it: exit 77, skipped), the lab's FTP password in WMXQV_LAB_FTP_PASSWORD
// and the scratch folder in WMXQV_LAB_WORK.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/MainFrame.h"
#include "app/OperationDispatcher.h"
#include "app/ToolRegistry.h"
#include "commissioning/AutoCfgSettings.h"
#include "commissioning/AutoCfgUpdate.h"
#include "commissioning/CommissioningTool.h"
#include "commissioning/ConfigMgmt.h"
#include "commissioning/DeviceManagementTool.h"
#include "imaging/ImagingTool.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "operations/OperationsTool.h"
#include "operations/TransferEngine.h"
#include "operations/TransferPool.h"
#include "operations/UnitClaims.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/CommandIds.h"
#include "ui/OperationKinds.h"
#include "views/OpenDialogRegistry.h"

#include "LabSupport.h"

namespace {

constexpr int kDiscoverMs = 20000;     // discovery and the first response windows
constexpr int kCommissionMs = 60000;   // two transfers and two restarts, under load too
constexpr int kFirmwareFirstMs = 120000;  // firmware, its 15 s wait, the next info message, the configuration
constexpr int kPollMs = 100;           // transfers and restarts take seconds: looked at every 100 ms
constexpr int kControlStart = 0x48;
constexpr int kControlRefused = 0x18;
constexpr size_t kNvmMode = 44;        // the mode byte of a configuration file, and its complement after it
constexpr uint8_t kModeClient = 1;

// The simulated units as the simulator describes them, by MAC.
std::map<std::string, boost::json::object> SimUnits() {
  std::map<std::string, boost::json::object> units;
  boost::system::error_code ec;
  const boost::json::value reply = boost::json::parse(SimControl("status"), ec);
  if (ec || !reply.is_object()) return units;
  const boost::json::value* result = reply.as_object().if_contains("result");
  if (result == nullptr || !result->is_array()) return units;
  for (const boost::json::value& unit : result->as_array()) {
    const boost::json::object& o = unit.as_object();
    units[std::string(o.at("fields").as_object().at("mac").as_string())] = o;
  }
  return units;
}

std::string Text(const boost::json::object& o, const char* key) {
  const boost::json::value* v = o.if_contains(key);
  return v != nullptr && v->is_string() ? std::string(v->as_string()) : std::string();
}

class CommissioningLabTest : public testing::Test {
 protected:
  void SetUp() override {
    m_Work = Env("WMXQV_LAB_WORK");
    ToolRegistry().Clear();
    RegisterImagingTool(ToolRegistry());
    RegisterOperationsTool(ToolRegistry());
    RegisterCommissioningTool(ToolRegistry());
    // Device management opens hidden at start-up once it is registered: only for its own case.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (test.find("DeviceManagement") != std::string::npos) RegisterDeviceManagementTool(ToolRegistry());
    m_pApp = MakeLabApp("wmxqv-commissioning-lab");
    ASSERT_TRUE(m_pApp->InitInstance()) << Boxes();
    // The configuration for repeaters and clients: the golden configuration file made a client's.
    std::string config = ReadFile(std::string(WMXQV_SOURCE_DIR) + "/tests/imaging/golden/config.bin");
    ASSERT_GT(config.size(), kNvmMode + 1);
    config[kNvmMode] = static_cast<char>(kModeClient);
    config[kNvmMode + 1] = static_cast<char>(~kModeClient);
    m_ClientConfig = m_Work + "/client.cfg";
    std::ofstream(m_ClientConfig, std::ios::binary) << config;
    m_OutDir = m_Work + "/results";
    std::filesystem::create_directories(m_OutDir);
    m_pApp->Options().m_AutoCfgOutDir = m_OutDir;
  }
  void TearDown() override {
    // Commissioning is switched off first, so closing the program needs no answer.
    if (CAutoCfgSettings* dialog = m_pApp ? Settings() : nullptr; dialog != nullptr && dialog->IsActive()) {
      dialog->OnDisable();
    }
    CloseLabApp(m_pApp);
  }

  std::string Boxes() { return m_Boxes.All(); }
  // The units of the document (besides this computer) that are uncommissioned.
  size_t UncommissionedUnits() const {
    CLumoraDoc* doc = m_pApp->Document();
    size_t count = 0;
    for (size_t i = 1; i < doc->GetAccessPointCount(); ++i) {
      if (doc->GetAccessPoint(i)->IsUncommissioned()) ++count;
    }
    return count;
  }
  // The document's unit with this name, and its address ("" when there is none).
  std::string AddressOf(const std::string& name) const {
    CLumoraDoc* doc = m_pApp->Document();
    for (size_t i = 1; i < doc->GetAccessPointCount(); ++i) {
      CAccessPoint* unit = doc->GetAccessPoint(i);
      if (unit->GetName() == name) return unit->GetIp().ToString();
    }
    return "";
  }
  CAutoCfgSettings* Settings() const {
    CLumoraDoc* doc = m_pApp->Document();
    return doc != nullptr ? FindOpenDialog<CAutoCfgSettings>(doc->GetAccessPoint(0)) : nullptr;
  }
  // The document's unit with this name (null when there is none).
  CAccessPoint* UnitNamed(const std::string& name) const {
    CLumoraDoc* doc = m_pApp->Document();
    for (size_t i = 1; i < doc->GetAccessPointCount(); ++i) {
      if (doc->GetAccessPoint(i)->GetName() == name) return doc->GetAccessPoint(i);
    }
    return nullptr;
  }
  // Every settings dialog in existence, shown, hidden or registered or not.
  static int SettingsDialogs() {
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets()) count += qobject_cast<CAutoCfgSettings*>(widget) != nullptr;
    return count;
  }
  static std::string LogOf(QWidget& dialog) {
    auto* log = dialog.findChild<QPlainTextEdit*>("ctl1017");
    return log != nullptr ? log->toPlainText().toStdString() : std::string();
  }
  // A discovery round now (the main window's Scan Now): the units' next info messages come.
  static void ScanNow() { CMainFrame::Instance()->OnCommand(kCmdScanNow); }
  // The address a set-IP request gave the simulated unit of this MAC ("" when none came).
  static std::string SetIpOf(const std::string& mac) {
    const auto units = SimUnits();
    const auto unit = units.find(mac);
    if (unit == units.end()) return "";
    for (const boost::json::value& c : unit->second.at("controls").as_array()) {
      if (const boost::json::value* ip = c.as_object().if_contains("setip")) return std::string(ip->as_string());
    }
    return "";
  }
  // Operation 20 as the list opens it, and its settings typed in.
  CAutoCfgSettings& OpenSettings() {
    OperationDispatcher(kOpAutoCommissioning, {}, QPoint(10, 10));
    CAutoCfgSettings* dialog = Settings();
    EXPECT_NE(dialog, nullptr) << Boxes();
    Edit(*dialog, CAutoCfgSettings::kIdPassword)->setText(QString::fromStdString(Env("WMXQV_LAB_FTP_PASSWORD")));
    Edit(*dialog, CAutoCfgSettings::kIdConfig)->setText(QString::fromStdString(m_ClientConfig));
    return *dialog;
  }
  // Static addresses from `baseIp`, names from `baseName` when one is given, zero touch, then Enable.
  static void EnableZeroTouch(CAutoCfgSettings& dialog, const char* baseIp, const char* baseName = nullptr) {
    Click<QRadioButton>(dialog, CAutoCfgSettings::kIdStaticIp);
    Edit(dialog, CAutoCfgSettings::kIdBaseIp)->setText(baseIp);
    if (baseName != nullptr) {
      Click<QCheckBox>(dialog, CAutoCfgSettings::kIdAutoName);
      Edit(dialog, CAutoCfgSettings::kIdBaseName)->setText(baseName);
    }
    Click<QCheckBox>(dialog, CAutoCfgSettings::kIdZeroTouch);
    Click<QPushButton>(dialog, CAutoCfgSettings::kIdEnable);
  }
  static QLineEdit* Edit(QWidget& dialog, int id) { return dialog.findChild<QLineEdit*>(QString("ctl%1").arg(id)); }
  template <typename W>
  static void Click(QWidget& dialog, int id) {
    dialog.findChild<W*>(QString("ctl%1").arg(id))->click();
  }

  std::string m_Work;
  std::string m_ClientConfig;
  std::string m_OutDir;
  CLabBoxes m_Boxes{CLabBoxes::ECaption::kInFront, CLabBoxes::EQuestions::kLeftAlone};
  std::unique_ptr<CApp> m_pApp;
};

// The control bytes a unit received, with their times.
std::vector<std::pair<int, double>> Controls(const boost::json::object& unit) {
  std::vector<std::pair<int, double>> out;
  for (const boost::json::value& c : unit.at("controls").as_array()) {
    const boost::json::object& o = c.as_object();
    out.emplace_back(static_cast<int>(o.at("code").to_number<int64_t>()), o.at("time").to_number<double>());
  }
  return out;
}

TEST_F(CommissioningLabTest, ZeroTouchNamesAndAddressesTwoUnitsInTurn) {
  // zt1 and zt2 take uploads; nak refuses the FTP login, so its transfer fails and uses up nothing.
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 3; }, kDiscoverMs, kPollMs)) << Boxes();
  CAutoCfgSettings& dialog = OpenSettings();
  // A base address outside the subnets of the PC's adapters is an address like any other: Enable
  // asks nothing (without zero touch nothing is commissioned meanwhile).
  std::vector<std::string> asked;
  SetAppAskYesNo([&](const std::string& text, const std::string&) {
    asked.push_back(text);
    return false;
  });
  Click<QRadioButton>(dialog, CAutoCfgSettings::kIdStaticIp);
  Edit(dialog, CAutoCfgSettings::kIdBaseIp)->setText("10.213.9.101");
  Click<QPushButton>(dialog, CAutoCfgSettings::kIdEnable);
  SetAppAskYesNo(nullptr);
  EXPECT_TRUE(asked.empty()) << asked.front();
  ASSERT_TRUE(dialog.IsActive()) << Boxes();
  Click<QPushButton>(dialog, CAutoCfgSettings::kIdDisable);
  ASSERT_FALSE(dialog.IsActive());
  EnableZeroTouch(dialog, "10.213.1.101", "Unit");
  ASSERT_TRUE(dialog.IsActive()) << Boxes();

  const bool done =
      WaitUntil([&] { return AddressOf("Unit1") != "" && AddressOf("Unit2") != ""; }, kCommissionMs, kPollMs);
  ASSERT_TRUE(done) << Boxes();
  EXPECT_EQ(AddressOf("Unit1"), "10.213.1.101");
  EXPECT_EQ(AddressOf("Unit2"), "10.213.1.102");
  EXPECT_EQ(m_pApp->Options().m_AutoCfgLastNameCnt, 2);
  EXPECT_EQ(UncommissionedUnits(), 1u);  // the unit that refused the login

  // Each unit was told to start (0x48) before its FTP session, and took exactly one upload.
  for (const auto& [mac, unit] : SimUnits()) {
    const std::vector<std::pair<int, double>> controls = Controls(unit);
    ASSERT_FALSE(controls.empty()) << mac;
    EXPECT_EQ(controls.front().first, kControlStart) << mac;
    const boost::json::array& uploads = unit.at("uploads").as_array();
    if (Text(unit.at("fields").as_object(), "name") == "nak") {
      EXPECT_TRUE(uploads.empty());
      continue;
    }
    ASSERT_EQ(uploads.size(), 1u) << mac;
    EXPECT_LT(controls.front().second, uploads[0].as_object().at("time").to_number<double>()) << mac;
  }
}

// The row's channel is one the unit may not take (it reports no country the program knows): it is
// left out, the log says so, and the unit keeps the channel it runs on.
TEST_F(CommissioningLabTest, UnitFromThePlanComesBackWithItsPlannedNameAndAddress) {
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 1; }, kDiscoverMs, kPollMs)) << Boxes();
  const std::string plan = m_Work + "/Config.csv";
  std::ofstream(plan) << "MacAddr,UnitName,IPAddr,UsingDCHP,Mode,ConfigFile,Channel\n"
                      << "02:5a:05:00:00:21,North,10.213.1.120,No,Repeater," << m_ClientConfig << ",149\n";
  CAutoCfgSettings& dialog = OpenSettings();
  Click<QRadioButton>(dialog, CAutoCfgSettings::kIdCsvBased);
  Edit(dialog, CAutoCfgSettings::kIdPlan)->setText(QString::fromStdString(plan));
  Click<QPushButton>(dialog, CAutoCfgSettings::kIdEnable);
  ASSERT_TRUE(dialog.IsActive()) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return AddressOf("North") == "10.213.1.120"; }, kCommissionMs, kPollMs)) << Boxes();
  EXPECT_EQ(UncommissionedUnits(), 0u);
  // The plan the program keeps is the one chosen.
  EXPECT_EQ(ReadFile(m_pApp->Document()->GetStoredConfigPath()), ReadFile(plan));
  const std::string log = LogOf(dialog);
  EXPECT_NE(log.find("02:5A:05:00:00:21 (pl1) -    invalid channel number in CSV (149) - ignoring"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("Channel Override"), std::string::npos) << log;
  const auto units = SimUnits();
  ASSERT_EQ(units.count("02:5a:05:00:00:21"), 1u);
  const boost::json::object& fields = units.at("02:5a:05:00:00:21").at("fields").as_object();
  EXPECT_EQ(fields.at("channel").to_number<int64_t>(), 36);
}

TEST_F(CommissioningLabTest, MasterWithoutAccessPointConfigurationIsRefusedWithItsResultFile) {
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 1; }, kDiscoverMs, kPollMs)) << Boxes();
  CAutoCfgSettings& dialog = OpenSettings();
  Click<QCheckBox>(dialog, CAutoCfgSettings::kIdZeroTouch);
  Click<QPushButton>(dialog, CAutoCfgSettings::kIdEnable);
  ASSERT_TRUE(dialog.IsActive()) << Boxes();
  const std::string result = m_OutDir + "/Prod_Commission_Results_02.5a.05.00.00.31.txt";
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(result); }, kCommissionMs, kPollMs)) << Boxes();
  EXPECT_NE(ReadFile(result).find(" - Commissioning cannot proceed. No Access Point Config has been specified! "
                                  "Please update the settings.\n"),
            std::string::npos)
      << ReadFile(result);
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const auto& [mac, unit] : SimUnits()) {
          for (const auto& [code, time] : Controls(unit)) {
            if (code == kControlRefused) return true;
          }
        }
        return false;
      },
      10000, kPollMs));
  for (const auto& [mac, unit] : SimUnits()) {
    for (const auto& [code, time] : Controls(unit)) EXPECT_NE(code, kControlStart) << mac;
    EXPECT_TRUE(unit.at("uploads").as_array().empty());
  }
  EXPECT_NE(Boxes().find("No Access Point Config has been specified"), std::string::npos) << Boxes();
  // The day's log says the same.
  bool logged = false;
  for (const auto& entry : std::filesystem::directory_iterator(m_OutDir)) {
    if (entry.path().filename().string().rfind("Commissioning_Log_", 0) == 0) {
      logged = ReadFile(entry.path()).find("No Access Point Config") != std::string::npos;
    }
  }
  EXPECT_TRUE(logged);
}

// A unit without an address, zero touch with temporary addresses: the unit takes the address from
// the top of the subnet, announces nothing unasked, and is seen there because the program asks it
// (polls come only every 30 s in this lab); then it is commissioned with its name and address.
TEST_F(CommissioningLabTest, TemporaryAddressIsAskedForAndTheUnitCommissioned) {
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 1; }, kDiscoverMs, kPollMs)) << Boxes();
  EXPECT_EQ(AddressOf("tz1"), "0.0.0.0");
  CAutoCfgSettings& dialog = OpenSettings();
  EXPECT_TRUE(dialog.findChild<QCheckBox*>("ctl1014")->isChecked());  // temporary addresses, by default
  EnableZeroTouch(dialog, "10.213.1.101", "Unit");
  ASSERT_TRUE(dialog.IsActive()) << Boxes();
  ScanNow();
  ASSERT_TRUE(WaitUntil([&] { return AddressOf("Unit1") == "10.213.1.101"; }, kCommissionMs, kPollMs))
      << Boxes() << LogOf(dialog);
  EXPECT_EQ(SetIpOf("02:5a:05:00:00:41"), "10.213.1.254");
  EXPECT_NE(LogOf(dialog).find("Proceed to Commission Unit (10.213.1.254) - 02:5A:05:00:00:41"), std::string::npos)
      << LogOf(dialog);
  EXPECT_EQ(UncommissionedUnits(), 0u);
}

// Operation 21 on a unit without an address: the dialog finds a free address, gives it to the unit,
// asks the unit there, enables OK once the unit shows it, and OK commissions the unit; the name and
// address it showed are used up only then.
TEST_F(CommissioningLabTest, OneUnitDialogFindsAnAddressAndCommissionsOnOk) {
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 1; }, kDiscoverMs, kPollMs)) << Boxes();
  CAutoCfgSettings& dialog = OpenSettings();
  Click<QRadioButton>(dialog, CAutoCfgSettings::kIdStaticIp);
  Edit(dialog, CAutoCfgSettings::kIdBaseIp)->setText("10.213.1.121");
  Click<QCheckBox>(dialog, CAutoCfgSettings::kIdAutoName);
  Edit(dialog, CAutoCfgSettings::kIdBaseName)->setText("Hand");
  Click<QPushButton>(dialog, CAutoCfgSettings::kIdEnable);  // settings-based, no zero touch: by hand only
  ASSERT_TRUE(dialog.IsActive()) << Boxes();
  CAccessPoint* unit = UnitNamed("od1");
  ASSERT_NE(unit, nullptr);
  std::string shownLog;
  bool clicked = false;
  RunModal([&] { OperationDispatcher(kOpCommissioningProgress, {unit}, QPoint(20, 20)); },
           [&](QDialog& open) {
             auto* one = dynamic_cast<CAutoCfgUpdate*>(&open);
             if (one == nullptr || clicked || !one->IsOkEnabled()) return;
             shownLog = one->LogView()->toPlainText().toStdString();
             one->SetRebootWait(0);
             clicked = true;
             one->findChild<QPushButton*>("ctlOK")->click();
           },
           kCommissionMs);
  ASSERT_TRUE(clicked) << Boxes() << LogOf(dialog);
  EXPECT_NE(shownLog.find("The Device has been set with a Temporary IP address for commissioning - 10.213.1."),
            std::string::npos)
      << shownLog;
  ASSERT_TRUE(WaitUntil([&] { return AddressOf("Hand1") == "10.213.1.121"; }, kCommissionMs, kPollMs))
      << Boxes() << LogOf(dialog);
  EXPECT_EQ(m_pApp->Options().m_AutoCfgLastNameCnt, 1);
  EXPECT_EQ(m_pApp->Options().m_AutoCfgIpAddress, "10.213.1.122");
  dialog.OnDisable();
}

// UD on a unit whose software cannot take user defaults: the firmware goes first, the unit restarts
// still uncommissioned with the new software, and after the wait the configuration follows.
TEST_F(CommissioningLabTest, FirmwareFirstThenTheConfiguration) {
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 1; }, kDiscoverMs, kPollMs)) << Boxes();
  const std::string firmware = std::string(WMXQV_SOURCE_DIR) + "/tests/imaging/golden/firmware.img";
  CAutoCfgSettings& dialog = OpenSettings();
  Click<QCheckBox>(dialog, CAutoCfgSettings::kIdSendFirmware);
  Edit(dialog, CAutoCfgSettings::kIdFirmware)->setText(QString::fromStdString(firmware));
  Click<QCheckBox>(dialog, CAutoCfgSettings::kIdUd);
  Click<QCheckBox>(dialog, CAutoCfgSettings::kIdZeroTouch);
  Click<QPushButton>(dialog, CAutoCfgSettings::kIdEnable);
  ASSERT_TRUE(dialog.IsActive()) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 0; }, kFirmwareFirstMs, kPollMs))
      << Boxes() << LogOf(dialog);
  const std::string log = LogOf(dialog);
  const size_t first = log.find("Must update F/W first before setting Config. Current version is not supported - 5.0.1");
  const size_t then = log.find("F/W File specified is already running on this unit - 5.79.1!");
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_NE(then, std::string::npos) << log;
  EXPECT_LT(first, then);
  // Two uploads: the firmware alone, then the configuration.
  const auto units = SimUnits();
  ASSERT_EQ(units.size(), 1u);
  const boost::json::array& uploads = units.begin()->second.at("uploads").as_array();
  ASSERT_EQ(uploads.size(), 2u);
  const boost::json::object& firmwareValues = uploads[0].as_object().at("values").as_object();
  EXPECT_EQ(Text(firmwareValues, "image_ver"), "5.79.1");
  EXPECT_EQ(firmwareValues.if_contains("config_signature"), nullptr);
  EXPECT_NE(uploads[1].as_object().at("values").as_object().if_contains("config_signature"), nullptr);
}

// Settings-based zero touch enabled, then Disable, plan-based chosen and enabled: only the plan's
// units are commissioned. The planned unit comes back with its planned name and address; the
// unplanned one announces itself uncommissioned all along and is sent nothing (no start byte, no
// upload), as zero touch was the other mode's. Neither unit answers while zero touch is on.
TEST_F(CommissioningLabTest, ModeSwitchLeavesAnUnplannedUnitAlone) {
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 2; }, kDiscoverMs, kPollMs)) << Boxes();
  ASSERT_TRUE(SimOk("stop mp1"));
  ASSERT_TRUE(SimOk("stop mu1"));
  const std::string plan = m_Work + "/Config.csv";
  std::ofstream(plan) << "MacAddr,UnitName,IPAddr,UsingDCHP,Mode,ConfigFile\n"
                      << "02:5a:05:00:00:b1,Planned,10.213.1.120,No,Repeater," << m_ClientConfig << "\n";
  CAutoCfgSettings& dialog = OpenSettings();
  EnableZeroTouch(dialog, "10.213.1.101", "Unit");
  ASSERT_TRUE(dialog.IsActive()) << Boxes();
  Click<QPushButton>(dialog, CAutoCfgSettings::kIdDisable);
  Click<QRadioButton>(dialog, CAutoCfgSettings::kIdCsvBased);
  Edit(dialog, CAutoCfgSettings::kIdPlan)->setText(QString::fromStdString(plan));
  Click<QPushButton>(dialog, CAutoCfgSettings::kIdEnable);
  ASSERT_TRUE(dialog.IsActive()) << Boxes();
  ASSERT_TRUE(SimOk("start mp1"));
  ASSERT_TRUE(SimOk("start mu1"));
  ScanNow();
  ASSERT_TRUE(WaitUntil([&] { return AddressOf("Planned") == "10.213.1.120"; }, kCommissionMs, kPollMs))
      << Boxes() << LogOf(dialog);
  // A few more rounds of the unplanned unit's info messages.
  ScanNow();
  Pause(ScaledMs(4000));
  const auto units = SimUnits();
  const auto mu1 = units.find("02:5a:05:00:00:b2");
  ASSERT_NE(mu1, units.end());
  EXPECT_TRUE(Controls(mu1->second).empty());
  EXPECT_TRUE(mu1->second.at("uploads").as_array().empty());
  EXPECT_EQ(LogOf(dialog).find("02:5A:05:00:00:B2"), std::string::npos) << LogOf(dialog);
  EXPECT_NE(UnitNamed("mu1"), nullptr);
  EXPECT_EQ(UncommissionedUnits(), 1u);
  EXPECT_EQ(m_pApp->Options().m_AutoCfgLastNameCnt, 0);  // no name of the settings was used
}

// Clear All while commissioning is active and a temporary address is being given: commissioning
// ends (no dialog left hidden, the document no longer active, the user told), the units come back,
// and opening Auto Commissioning again switches it on again with one dialog and commissions them.
TEST_F(CommissioningLabTest, ClearAllWhileCommissioningIsActive) {
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 1; }, kDiscoverMs, kPollMs)) << Boxes();
  CAutoCfgSettings& dialog = OpenSettings();
  EnableZeroTouch(dialog, "10.213.1.131");
  ASSERT_TRUE(dialog.IsActive()) << Boxes();
  ScanNow();
  // The temporary address is on its way (the unit took the request) when the list is cleared.
  ASSERT_TRUE(WaitUntil([&] { return !SetIpOf("02:5a:05:00:00:61").empty(); }, kDiscoverMs, kPollMs)) << Boxes();
  CMainFrame::Instance()->OnCommand(kCmdClearAll);
  Pause(500);
  EXPECT_EQ(Settings(), nullptr);
  EXPECT_EQ(SettingsDialogs(), 0);
  EXPECT_FALSE(m_pApp->Document()->GetCommissioningFlags().autoCommissioningActive);
  EXPECT_TRUE(m_Boxes.Has("Auto Commissioning was switched off because the device list was cleared")) << Boxes();
  ScanNow();
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 1; }, kDiscoverMs, kPollMs)) << Boxes();

  // Opened again: the option word still says active, so commissioning resumes, with one dialog.
  CAutoCfgSettings& again = OpenSettings();
  EXPECT_TRUE(again.IsActive()) << Boxes();
  EXPECT_EQ(SettingsDialogs(), 1);
  ScanNow();
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 0; }, kCommissionMs, kPollMs))
      << Boxes() << LogOf(again);
  EXPECT_EQ(AddressOf("ca1"), "10.213.1.131");
}

// The unit's FTP port drops every packet (a unit behind a firewall): its commissioning transfer never
// connects. The program's window goes on meanwhile (a 100 ms timer of its thread is never late by
// 250 ms or more while the transfer is stuck), and Disable cancels the transfer within a second:
// logged as cancelled, nothing used up, nothing stored on the unit.
TEST_F(CommissioningLabTest, CommissioningUploadToAUnitThatDropsItsFtpPortHoldsNoWindow) {
  using Clock = std::chrono::steady_clock;
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 1; }, kDiscoverMs, kPollMs)) << Boxes();
  CAutoCfgSettings& dialog = OpenSettings();
  EnableZeroTouch(dialog, "10.213.1.141");
  ASSERT_TRUE(dialog.IsActive()) << Boxes();
  const int before = m_pApp->Options().m_AutoCfgLastIp;
  ScanNow();
  ASSERT_TRUE(WaitUntil([&] { return dialog.Engine().TransfersInFlight() == 1; }, kDiscoverMs, 20))
      << Boxes() << LogOf(dialog);

  // A timer of the program's own thread: the longest gap between two of its ticks while the
  // transfer is stuck.
  QTimer timer;
  Clock::time_point last;
  Clock::duration longest{};
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    if (last != Clock::time_point()) longest = std::max(longest, now - last);
    last = now;
  });
  timer.start(100);
  Pause(2500);
  timer.stop();
  EXPECT_LT(longest, std::chrono::milliseconds(ScaledMs(250)));  // as it stands in the release build
  EXPECT_EQ(dialog.Engine().TransfersInFlight(), 1u) << LogOf(dialog);
  EXPECT_EQ(LogOf(dialog).find("cancelled"), std::string::npos) << LogOf(dialog);
  // Disable cancels it: the result is in within a second.
  const auto disabledAt = Clock::now();
  Click<QPushButton>(dialog, CAutoCfgSettings::kIdDisable);
  ASSERT_TRUE(WaitUntil([&] { return dialog.Engine().TransfersInFlight() == 0; }, 5000, 20)) << LogOf(dialog);
  EXPECT_LT(Clock::now() - disabledAt, std::chrono::milliseconds(ScaledMs(1000)));
  Pause(300);  // the status lines handed over before the result
  const std::string log = LogOf(dialog);
  EXPECT_NE(log.find(kTransferCancelledText), std::string::npos) << log;
  EXPECT_EQ(log.find("Transfer Succeeded"), std::string::npos) << log;
  EXPECT_EQ(m_pApp->Options().m_AutoCfgLastIp, before);  // the address given was not used up
  EXPECT_TRUE(std::filesystem::is_empty(m_Work + "/ftp/10.213.1.10"));
  EXPECT_EQ(UncommissionedUnits(), 1u);
}

// The per-unit dialog beside a transfer that is stuck (the unit's FTP port drops every packet):
// auto-commissioning's transfer to dr1 is under way with Unit1 / .101, q1 asks meanwhile and waits
// behind it (logged, shown in the settings dialog), and the technician opens operation 21 for q1.
// The dialog shows the next name and address, its OK waits for its turn (the engine starts nothing
// else meanwhile), and once the port is let through dr1 is commissioned and q1 gets the next name
// and address: two units, two names, two addresses, the counters advanced twice, and one transfer
// reached q1 (the engine's own step for it gave way to the dialog's).
TEST_F(CommissioningLabTest, OneUnitDialogBesideAStuckTransferTakesTheNextNameAndAddress) {
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 2; }, kDiscoverMs, kPollMs)) << Boxes();
  // q1 asks nothing until dr1's transfer is under way.
  ASSERT_TRUE(SimOk("stop q1"));
  CAutoCfgSettings& dialog = OpenSettings();
  EnableZeroTouch(dialog, "10.213.1.101", "Unit");
  ASSERT_TRUE(dialog.IsActive()) << Boxes();
  ScanNow();
  CAccessPoint* dr1 = UnitNamed("dr1");
  ASSERT_NE(dr1, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return dialog.Engine().IsTransferring(*dr1); }, kDiscoverMs, 20)) << LogOf(dialog);
  ASSERT_TRUE(SimOk("start q1"));
  ScanNow();
  CAccessPoint* q1 = UnitNamed("q1");
  ASSERT_NE(q1, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return dialog.Engine().IsWaiting(*q1); }, kDiscoverMs, kPollMs)) << LogOf(dialog);
  EXPECT_NE(LogOf(dialog).find("q1 (02:5A:05:00:00:96) waits for its turn behind dr1 (02:5A:05:00:00:95)."),
            std::string::npos)
      << LogOf(dialog);
  EXPECT_EQ(dialog.UnderWayText(), "Under way: dr1 (02:5A:05:00:00:95); 1 unit waits");

  std::string shownName, shownAddress, waitedLog;
  bool clicked = false;
  bool letThrough = false;
  RunModal([&] { OperationDispatcher(kOpCommissioningProgress, {q1}, QPoint(20, 20)); },
           [&](QDialog& open) {
             auto* one = dynamic_cast<CAutoCfgUpdate*>(&open);
             if (one == nullptr) return;
             if (!clicked) {
               if (!one->IsOkEnabled()) return;
               shownName = Edit(*one, CAutoCfgUpdate::kIdName)->text().toStdString();
               shownAddress = Edit(*one, CAutoCfgUpdate::kIdAddress)->text().toStdString();
               one->SetRebootWait(0);
               clicked = true;
               one->findChild<QPushButton*>("ctlOK")->click();
               return;
             }
             if (!letThrough && one->IsWaitingForTurn()) {
               // The dialog waits for its turn: dr1's FTP port is let through now.
               waitedLog = one->LogView()->toPlainText().toStdString();
               std::ofstream(m_Work + "/undrop") << "go\n";
               letThrough = true;
             }
           },
           kCommissionMs);
  ASSERT_TRUE(clicked) << Boxes() << LogOf(dialog);
  ASSERT_TRUE(letThrough) << Boxes() << LogOf(dialog);
  EXPECT_EQ(shownName, "Unit2");
  EXPECT_EQ(shownAddress, "10.213.1.102");
  EXPECT_NE(waitedLog.find("The transfer starts once the one under way has ended: it waits behind dr1 "
                           "(02:5A:05:00:00:95)."),
            std::string::npos)
      << waitedLog;
  EXPECT_NE(LogOf(dialog).find("q1 (02:5A:05:00:00:96): the commissioning queued for it gives way to the "
                               "Commissioning Progress dialog."),
            std::string::npos)
      << LogOf(dialog);
  ASSERT_TRUE(WaitUntil([&] { return AddressOf("Unit1") == "10.213.1.101" && AddressOf("Unit2") == "10.213.1.102"; },
                        kCommissionMs, kPollMs))
      << Boxes() << LogOf(dialog);
  EXPECT_EQ(m_pApp->Options().m_AutoCfgLastNameCnt, 2);
  EXPECT_EQ(static_cast<uint32_t>(m_pApp->Options().m_AutoCfgLastIp), 0x0AD50166u);  // 10.213.1.102
  // Nothing more reaches either unit once the dialog is closed and the engine goes on.
  Pause(3000);
  for (const auto& [mac, unit] : SimUnits()) {
    EXPECT_EQ(unit.at("uploads").as_array().size(), 1u) << mac;
  }
  EXPECT_EQ(UncommissionedUnits(), 0u);
}

// The program is killed (kill -9) right after a unit was commissioned with the first name and
// address, and started again: the next unit gets the next name and address, not the same ones. The
// script runs this case twice, as the first run ("first": commission kr1, say so in the file
// "commissioned", wait to be killed) and as the run after the restart ("restart": kr2 starts to
// answer and is commissioned).
TEST_F(CommissioningLabTest, KilledAfterACommissioningTheNextUnitGetsTheNextName) {
  const std::string run = Env("WMXQV_LAB_RUN");
  if (run == "first") {
    ASSERT_TRUE(SimOk("stop kr2"));
    ASSERT_TRUE(WaitUntil([&] { return UnitNamed("kr1") != nullptr; }, kDiscoverMs, kPollMs)) << Boxes();
    CAutoCfgSettings& dialog = OpenSettings();
    EnableZeroTouch(dialog, "10.213.1.101", "Unit");
    ASSERT_TRUE(dialog.IsActive()) << Boxes();
    ASSERT_TRUE(WaitUntil([&] { return m_pApp->Options().m_AutoCfgLastNameCnt == 1; }, kCommissionMs, kPollMs))
        << Boxes() << LogOf(dialog);
    std::ofstream(m_Work + "/commissioned") << "Unit1\n";
    // Killed here; a first run that is never killed fails.
    Pause(ScaledMs(60000));
    FAIL() << "the first run was not killed";
  }
  ASSERT_EQ(run, "restart");
  ASSERT_TRUE(SimOk("start kr2"));
  ASSERT_TRUE(WaitUntil([&] { return UnitNamed("kr2") != nullptr; }, kDiscoverMs, kPollMs)) << Boxes();
  EXPECT_EQ(m_pApp->Options().m_AutoCfgLastNameCnt, 1);  // as the profile kept it
  // Auto Commissioning opened again: still active from the first run, it commissions kr2.
  CAutoCfgSettings& dialog = OpenSettings();
  ASSERT_TRUE(dialog.IsActive()) << Boxes();
  ScanNow();
  ASSERT_TRUE(WaitUntil([&] { return AddressOf("Unit2") == "10.213.1.102"; }, kCommissionMs, kPollMs))
      << Boxes() << LogOf(dialog);
  EXPECT_EQ(AddressOf("Unit1"), "10.213.1.101");
  EXPECT_EQ(m_pApp->Options().m_AutoCfgLastNameCnt, 2);
  for (const auto& [mac, unit] : SimUnits()) {
    EXPECT_EQ(unit.at("uploads").as_array().size(), 1u) << mac;
  }
}

// A plan with a spreadsheet's empty row and a MAC of 14 characters beside the rows of four units:
// Enable takes it, each row that matches no unit is named once in the log, and the planned unit
// comes back with its planned name and address. The unit whose row names a text file as its
// configuration and the one whose static address is 255.255.255.255 are sent nothing and stay
// uncommissioned, each with its line, once. The script runs this case twice: the first run is killed
// once it is done (it says so in the file "commissioned"); in the run after the restart the stored
// plan is taken up again as the window opens, and pr4, answering only now, is commissioned from it.
TEST_F(CommissioningLabTest, RowsMatchingNoUnitOrRefusedLeaveOnlyTheirUnitsAlsoAfterARestart) {
  const std::string run = Env("WMXQV_LAB_RUN");
  const auto once = [](const std::string& log, const std::string& line) {
    const size_t at = log.find(line);
    return at != std::string::npos && log.find(line, at + 1) == std::string::npos;
  };
  const std::string unmatched[] = {
      "Row 1: MacAddr is empty; the row matches no unit",
      "Row 2: MacAddr \"0D:8D:12:34:05\" is not a MAC address (12 hexadecimal digits, or six pairs of them joined "
      "by ':'); the row matches no unit",
  };
  const std::string refused[] = {
      "Row 4 (02:5A:05:00:00:C2): ConfigFile \"" + m_Work + "/notes.txt\" is no configuration image: ",
      "Row 5 (02:5A:05:00:00:C3): The IPAddr 255.255.255.255 is the broadcast address of every network: a unit "
      "cannot use it; the unit is not commissioned",
  };
  CAutoCfgSettings* dialog = nullptr;
  std::string planned;
  if (run == "first") {
    ASSERT_TRUE(SimOk("stop pr4"));
    ASSERT_TRUE(WaitUntil([&] { return UnitNamed("pr1") && UnitNamed("pr2") && UnitNamed("pr3"); }, kDiscoverMs,
                          kPollMs))
        << Boxes();
    std::ofstream(m_Work + "/notes.txt") << "Configuration to follow.\n";
    const std::string plan = m_Work + "/Config.csv";
    std::ofstream(plan) << "MacAddr,UnitName,IPAddr,UsingDCHP,Mode,ConfigFile\n"
                        << ",,,,,\n"
                        << "0D:8D:12:34:05,Fourteen,10.213.1.119,No,Repeater," << m_ClientConfig << "\n"
                        << "02:5a:05:00:00:c1,Planned,10.213.1.121,No,Repeater," << m_ClientConfig << "\n"
                        << "02:5a:05:00:00:c2,Notes,10.213.1.122,No,Repeater," << m_Work << "/notes.txt\n"
                        << "02:5a:05:00:00:c3,Everyone,255.255.255.255,No,Repeater," << m_ClientConfig << "\n"
                        << "02:5a:05:00:00:c4,Later,10.213.1.124,No,Repeater," << m_ClientConfig << "\n";
    dialog = &OpenSettings();
    Click<QRadioButton>(*dialog, CAutoCfgSettings::kIdCsvBased);
    Edit(*dialog, CAutoCfgSettings::kIdPlan)->setText(QString::fromStdString(plan));
    Click<QPushButton>(*dialog, CAutoCfgSettings::kIdEnable);
    planned = "Planned";
  } else {
    ASSERT_EQ(run, "restart");
    ASSERT_TRUE(SimOk("start pr4"));
    ASSERT_TRUE(WaitUntil([&] { return UnitNamed("pr4") != nullptr; }, kDiscoverMs, kPollMs)) << Boxes();
    dialog = &OpenSettings();  // the stored plan, taken up again
    planned = "Later";
  }
  ASSERT_TRUE(dialog->IsActive()) << Boxes() << LogOf(*dialog);
  EXPECT_FALSE(m_Boxes.Has("not enabled")) << Boxes();
  EXPECT_FALSE(m_Boxes.Has("problem loading the previously stored CSV file")) << Boxes();
  ScanNow();
  ASSERT_TRUE(WaitUntil([&] { return AddressOf(planned) != ""; }, kCommissionMs, kPollMs))
      << Boxes() << LogOf(*dialog);
  EXPECT_EQ(AddressOf(planned), run == "first" ? "10.213.1.121" : "10.213.1.124");
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string log = LogOf(*dialog);
        return log.find(refused[0]) != std::string::npos && log.find(refused[1]) != std::string::npos;
      },
      kCommissionMs, kPollMs))
      << LogOf(*dialog);
  // A few more rounds: the refused units are not asked for again.
  ScanNow();
  Pause(ScaledMs(4000));
  const std::string log = LogOf(*dialog);
  for (const std::string& line : unmatched) EXPECT_TRUE(once(log, line)) << line << "\n" << log;
  for (const std::string& line : refused) EXPECT_TRUE(once(log, line)) << line << "\n" << log;
  for (const char* name : {"pr2", "pr3"}) {
    ASSERT_NE(UnitNamed(name), nullptr) << name;
    EXPECT_TRUE(UnitNamed(name)->IsUncommissioned()) << name;
  }
  for (const char* mac : {"02:5a:05:00:00:c2", "02:5a:05:00:00:c3"}) {
    const auto units = SimUnits();
    const auto unit = units.find(mac);
    ASSERT_NE(unit, units.end());
    EXPECT_TRUE(unit->second.at("uploads").as_array().empty()) << mac;
  }
  if (run == "first") {
    std::ofstream(m_Work + "/commissioned") << planned << "\n";
    // Killed here; a first run that is never killed fails.
    Pause(ScaledMs(60000));
    FAIL() << "the first run was not killed";
  }
}

// Device management in manual monitoring: every unit that differs from the plan is checked at
// once and updated; the unit without an address fails with its reason and the update goes on, and
// the controls come back when the queue is done.
TEST_F(CommissioningLabTest, DeviceManagementManualUpdateOfCheckedUnits) {
  SetAppAskYesNo([](const std::string&, const std::string&) { return true; });
  ASSERT_TRUE(WaitUntil([&] { return UnitNamed("dm1") != nullptr && UnitNamed("dm3") != nullptr; }, kDiscoverMs,
                        kPollMs))
      << Boxes();
  OperationDispatcher(kOpDeviceManagement, {}, QPoint(10, 10));
  CConfigMgmt* mgmt = MgmtInstance();
  ASSERT_NE(mgmt, nullptr) << Boxes();
  mgmt->show();
  EXPECT_EQ(mgmt->Mgmt().Options().operatingMode, 1) << Boxes();
  ASSERT_TRUE(WaitUntil(
      [&] {
        mgmt->SetView(CDeviceMgmt::kViewDifferences);
        return mgmt->GetList()->topLevelItemCount() == 2;
      },
      kDiscoverMs, 500))
      << mgmt->GetLogWindow()->toPlainText().toStdString();
  mgmt->GetCheckAll()->click();
  mgmt->GetButton(CConfigMgmt::kIdUpdate)->click();
  const auto logged = [&](const std::string& text) {
    return mgmt->GetLogWindow()->toPlainText().toStdString().find(text) != std::string::npos;
  };
  EXPECT_TRUE(logged(" 02:5A:05:00:00:83 (dm3) - AutoConfig cannot proceed. This unit does not have an IP address you "
                     "must assign one first!"));
  EXPECT_TRUE(logged(" 02:5A:05:00:00:83 (dm3) - Unable to perform update(s) on Device"));
  ASSERT_TRUE(WaitUntil([&] { return logged(" 02:5A:05:00:00:81 (dm1) - Completed update(s) on Device"); },
                        kCommissionMs, kPollMs))
      << mgmt->GetLogWindow()->toPlainText().toStdString();
  EXPECT_TRUE(WaitUntil([&] { return mgmt->IsIdle() && mgmt->GetButton(CConfigMgmt::kIdCloseHide)->isEnabled(); },
                        5000, kPollMs));
  const auto units = SimUnits();
  const auto dm1 = units.find("02:5a:05:00:00:81");
  ASSERT_NE(dm1, units.end());
  EXPECT_EQ(dm1->second.at("uploads").as_array().size(), 1u);
  SetAppAskYesNo(nullptr);
}

// Clear All while device management updates a unit (its engine waits out the 15 s after the
// transfer): the update ends, the window closes without asking and the main window opens a fresh
// one, hidden; the units come back with their rows, and nothing touches a freed unit.
TEST_F(CommissioningLabTest, DeviceManagementUpdateEndsCleanlyOnClearAll) {
  SetAppAskYesNo([](const std::string&, const std::string&) { return true; });
  ASSERT_TRUE(WaitUntil([&] { return UnitNamed("dm1") != nullptr; }, kDiscoverMs, kPollMs)) << Boxes();
  OperationDispatcher(kOpDeviceManagement, {}, QPoint(10, 10));
  QPointer<CConfigMgmt> first = MgmtInstance();
  ASSERT_FALSE(first.isNull()) << Boxes();
  first->show();
  const auto logged = [&](const std::string& text) {
    return !first.isNull() && first->GetLogWindow()->toPlainText().toStdString().find(text) != std::string::npos;
  };
  ASSERT_TRUE(WaitUntil(
      [&] {
        first->SetView(CDeviceMgmt::kViewDifferences);
        return first->GetList()->topLevelItemCount() == 2;
      },
      kDiscoverMs, 500));
  first->GetCheckAll()->click();
  first->GetButton(CConfigMgmt::kIdUpdate)->click();
  ASSERT_TRUE(WaitUntil([&] { return logged(" 02:5A:05:00:00:81 (dm1) - Config Download completed for device"); },
                        kCommissionMs, kPollMs));
  const DeviceMgmtRow* running = first->Mgmt().FindRow(UnitNamed("dm1"));
  ASSERT_TRUE(running != nullptr && running->Engine != nullptr);

  CMainFrame::Instance()->OnCommand(kCmdClearAll);
  Pause(500);
  EXPECT_TRUE(first.isNull());  // ended and gone, not left hidden
  CConfigMgmt* fresh = MgmtInstance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(fresh->isVisible());
  EXPECT_TRUE(fresh->IsIdle());
  EXPECT_FALSE(m_Boxes.Has("Device Managment is currently active")) << Boxes();
  // The units come back and device management sees them again.
  ScanNow();
  ASSERT_TRUE(WaitUntil([&] { return UnitNamed("dm1") != nullptr; }, kDiscoverMs, kPollMs)) << Boxes();
  EXPECT_TRUE(WaitUntil(
      [&] {
        fresh->SetView(CDeviceMgmt::kViewDifferences);
        return fresh->GetList()->topLevelItemCount() >= 1;
      },
      kDiscoverMs, 500));
  SetAppAskYesNo(nullptr);
}

// Device management closed while its transfer runs (dm1's FTP port drops every packet until the
// test lets it through): with the plan cleared (both modes off) the close asks nothing and the
// window goes at once. The transfer is not cancelled: once the port lets it through it reaches the
// unit, which applies it, and until then it holds the unit, so the window opened again cannot send
// it a second one. What the transfer tells has no window: no log shows its lines or its result.
TEST_F(CommissioningLabTest, DeviceManagementClosedDuringATransferLetsItFinish) {
  using Clock = std::chrono::steady_clock;
  SetAppAskYesNo([](const std::string&, const std::string&) { return true; });
  ASSERT_TRUE(WaitUntil([&] { return UnitNamed("dm1") != nullptr; }, kDiscoverMs, kPollMs)) << Boxes();
  const CMacAddr mac = UnitNamed("dm1")->GetFirstInterface()->GetMac();
  OperationDispatcher(kOpDeviceManagement, {}, QPoint(10, 10));
  QPointer<CConfigMgmt> first = MgmtInstance();
  ASSERT_FALSE(first.isNull()) << Boxes();
  first->show();
  const auto differing = [](CConfigMgmt& mgmt) {
    return WaitUntil(
        [&] {
          mgmt.SetView(CDeviceMgmt::kViewDifferences);
          return mgmt.GetList()->topLevelItemCount() == 1;
        },
        kDiscoverMs, 500);
  };
  ASSERT_TRUE(differing(*first)) << first->GetLogWindow()->toPlainText().toStdString();
  const std::string logPath = first->GetLogPath();
  first->GetCheckAll()->click();
  first->GetButton(CConfigMgmt::kIdUpdate)->click();
  // Taken by a pool thread, which waits for the connection.
  ASSERT_TRUE(WaitUntil([] { return ActivePoolTransfers() == 1 && QueuedTransfers() == 0; }, 5000, 20));
  Pause(1000);
  first->ClearPlan();  // asked, as an update runs: Yes
  ASSERT_EQ(first->Mgmt().Options().operatingMode, 0);
  ASSERT_EQ(first->Mgmt().Options().commOperatingMode, 0);

  std::vector<std::string> asked;
  SetAppAskYesNo([&](const std::string& text, const std::string&) {
    asked.push_back(text);
    return true;
  });
  const auto closedAt = Clock::now();
  first->close();
  EXPECT_LT(Clock::now() - closedAt, std::chrono::milliseconds(ScaledMs(250)));
  EXPECT_TRUE(asked.empty()) << asked.front();
  Pause(300);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(MgmtInstance(), nullptr);
  EXPECT_EQ(ActivePoolTransfers(), 1u);  // not cancelled
  EXPECT_EQ(UnitTransferHolder(mac), "Device Management");

  // Opened again: the unit is still held by the transfer of the window before.
  OperationDispatcher(kOpDeviceManagement, {}, QPoint(10, 10));
  CConfigMgmt* second = MgmtInstance();
  ASSERT_NE(second, nullptr) << Boxes();
  second->show();
  second->SetPlanPath(m_Work + "/plan.csv");
  second->LoadPlan();
  ASSERT_EQ(second->Mgmt().Options().operatingMode, 1) << Boxes();
  EXPECT_TRUE(second->IsIdle());
  ASSERT_TRUE(differing(*second)) << second->GetLogWindow()->toPlainText().toStdString();
  second->GetCheckAll()->click();
  second->GetButton(CConfigMgmt::kIdUpdate)->click();
  const auto secondLog = [&] { return second->GetLogWindow()->toPlainText().toStdString(); };
  EXPECT_NE(secondLog().find("dm1 (02:5A:05:00:00:81) is in a transfer of Device Management"), std::string::npos)
      << secondLog();
  EXPECT_EQ(asked, std::vector<std::string>{"Confirm - Update settings on selected units?"});

  // The port lets the connection through: the transfer ends, the unit applies the upload and is free.
  std::ofstream(m_Work + "/undrop") << "go\n";
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto units = SimUnits();
        const auto dm1 = units.find("02:5a:05:00:00:81");
        return dm1 != units.end() && dm1->second.at("uploads").as_array().size() == 1u;
      },
      kCommissionMs, kPollMs))
      << Boxes();
  EXPECT_TRUE(WaitUntil([&] { return UnitTransferHolder(mac).empty() && ActivePoolTransfers() == 0; }, 5000, kPollMs));
  Pause(500);
  for (const char* told : {"Transfer Succeeded", "Download Configuration Update", "Config Download completed"}) {
    EXPECT_EQ(secondLog().find(told), std::string::npos) << told << "\n" << secondLog();
    EXPECT_EQ(ReadFile(logPath).find(told), std::string::npos) << told;
  }
  SetAppAskYesNo(nullptr);
}

// The JSON status log tells device management as it is when the log is written: the stored plan is
// gone at start, so both modes go off and no plan is in use although the profile says automatic and
// names one; a plan loaded in the
// window turns them to manual, and automatic chosen there shows at the next write while the window
// is still open (its values reach the options only when it is hidden or closed); a plan that then
// fails to load turns both off.
TEST_F(CommissioningLabTest, DeviceManagementStatusLogFollowsTheWindow) {
  const std::string statusLog = Env("WMXQV_COMMON_APPDATA") + "/Vardent/output_log.json";
  // The modes and the plan in use as the last write says them.
  const auto logged = [&] {
    boost::system::error_code ec;
    const boost::json::value log = boost::json::parse(ReadFile(statusLog), ec);
    if (ec || !log.is_object()) return std::string("no status log");
    const boost::json::object& o = log.as_object();
    const boost::json::value* mgmt = o.if_contains("DeviceMgmt");
    return Text(o, "OperatingMode") + "/" + Text(o, "CommissioningOperatingMode") + " " +
           (mgmt != nullptr && mgmt->is_object() ? Text(mgmt->as_object(), "CSVFileInUse") : std::string("?"));
  };
  const auto logs = [&](const std::string& expected) {
    return WaitUntil([&] { return logged() == expected; }, kDiscoverMs, kPollMs);
  };
  CConfigMgmt* mgmt = MgmtInstance();
  ASSERT_NE(mgmt, nullptr) << Boxes();
  EXPECT_TRUE(m_Boxes.Has("There was a problem loading the previous CSV file")) << Boxes();
  EXPECT_EQ(m_pApp->Options().m_MgmtOperatingMode, 2);  // the options still hold the last run's
  // No plan could be loaded, so none is named as the plan in use.
  EXPECT_TRUE(logs("Disabled/Disabled ")) << logged();

  mgmt->show();
  const std::string plan = m_Work + "/plan.csv";
  mgmt->SetPlanPath(plan);
  mgmt->LoadPlan();
  EXPECT_TRUE(logs("Manual/Manual " + plan)) << logged() << Boxes();

  for (const int id : {CConfigMgmt::kIdMonAuto, CConfigMgmt::kIdCommAuto}) {
    QRadioButton* automatic = nullptr;
    for (QRadioButton* radio : mgmt->findChildren<QRadioButton*>()) {
      if (CBaseDlg::GetCtrlId(radio) == id) automatic = radio;
    }
    ASSERT_NE(automatic, nullptr) << id;
    automatic->click();
  }
  ASSERT_EQ(mgmt->Mgmt().Options().operatingMode, 2) << Boxes();
  ASSERT_TRUE(mgmt->isVisible());
  EXPECT_TRUE(logs("NextRestart/Immediate " + plan)) << logged() << Boxes();

  // A plan that cannot be read is loaded: both modes go off and no plan is in use, so nothing
  // automatic runs on from the plan the technician meant to replace.
  mgmt->SetPlanPath(m_Work + "/missing.csv");
  mgmt->LoadPlan();
  EXPECT_TRUE(m_Boxes.Has("Unable to Mgmt Load CSV file")) << Boxes();
  EXPECT_TRUE(logs("Disabled/Disabled ")) << logged() << Boxes();
  EXPECT_TRUE(mgmt->IsIdle());
}

}  // namespace

int main(int argc, char* argv[]) { return RunLabTests(argc, argv, "commissioning_lab.sh"); }
