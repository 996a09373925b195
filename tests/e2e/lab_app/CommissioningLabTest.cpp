// Auto-commissioning of simulated units in a radio lab, with the program's own windows and network
// side: uncommissioned units announce themselves, the settings dialog (opened as the program opens
// operation 20) commissions them, real vsftpd servers in the units' namespace take the images, and
// the simulator applies each upload and restarts the unit commissioned. Started by
// tests/e2e/commissioning_lab.sh, which names the simulator's control socket in WMXQV_LAB_CTL
// (without it: exit 77, skipped), the lab's FTP password in WMXQV_LAB_FTP_PASSWORD and the scratch
// folder in WMXQV_LAB_WORK.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/OperationDispatcher.h"
#include "app/ToolRegistry.h"
#include "commissioning/AutoCfgSettings.h"
#include "commissioning/CommissioningTool.h"
#include "imaging/ImagingTool.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "operations/OperationsTool.h"
#include "ui/AppOptions.h"
#include "ui/OperationKinds.h"
#include "views/OpenDialogRegistry.h"

#include "LabSupport.h"

namespace {

constexpr int kDiscoverMs = 20000;     // discovery and the first response windows
constexpr int kCommissionMs = 60000;   // two transfers and two restarts, under load too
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
  // Operation 20 as the list opens it, and its settings typed in.
  CAutoCfgSettings& OpenSettings() {
    OperationDispatcher(kOpAutoCommissioning, {}, QPoint(10, 10));
    CAutoCfgSettings* dialog = Settings();
    EXPECT_NE(dialog, nullptr) << Boxes();
    Edit(*dialog, CAutoCfgSettings::kIdPassword)->setText(QString::fromStdString(Env("WMXQV_LAB_FTP_PASSWORD")));
    Edit(*dialog, CAutoCfgSettings::kIdConfig)->setText(QString::fromStdString(m_ClientConfig));
    return *dialog;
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
  Click<QRadioButton>(dialog, CAutoCfgSettings::kIdStaticIp);
  Edit(dialog, CAutoCfgSettings::kIdBaseIp)->setText("10.213.1.101");
  Click<QCheckBox>(dialog, CAutoCfgSettings::kIdAutoName);
  Edit(dialog, CAutoCfgSettings::kIdBaseName)->setText("Unit");
  Click<QCheckBox>(dialog, CAutoCfgSettings::kIdZeroTouch);
  Click<QPushButton>(dialog, CAutoCfgSettings::kIdEnable);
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

TEST_F(CommissioningLabTest, UnitFromThePlanComesBackWithItsPlannedNameAndAddress) {
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 1; }, kDiscoverMs, kPollMs)) << Boxes();
  const std::string plan = m_Work + "/Config.csv";
  std::ofstream(plan) << "MacAddr,UnitName,IPAddr,UsingDCHP,Mode,ConfigFile\n"
                      << "02:5a:05:00:00:21,North,10.213.1.120,No,Repeater," << m_ClientConfig << "\n";
  CAutoCfgSettings& dialog = OpenSettings();
  Click<QRadioButton>(dialog, CAutoCfgSettings::kIdCsvBased);
  Edit(dialog, CAutoCfgSettings::kIdPlan)->setText(QString::fromStdString(plan));
  Click<QPushButton>(dialog, CAutoCfgSettings::kIdEnable);
  ASSERT_TRUE(dialog.IsActive()) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return AddressOf("North") == "10.213.1.120"; }, kCommissionMs, kPollMs)) << Boxes();
  EXPECT_EQ(UncommissionedUnits(), 0u);
  // The plan the program keeps is the one chosen.
  EXPECT_EQ(ReadFile(m_pApp->Document()->GetStoredConfigPath()), ReadFile(plan));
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

}  // namespace

int main(int argc, char* argv[]) { return RunLabTests(argc, argv, "commissioning_lab.sh"); }
