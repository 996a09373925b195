// Auto-commissioning of simulated units in a radio lab, with the program's own windows and network
// side: uncommissioned units announce themselves, the settings dialog (opened as the program opens
// operation 20) commissions them, real vsftpd servers in the units' namespace take the images, and
// the simulator applies each upload and restarts the unit commissioned. Started by
// tests/e2e/commissioning_lab.sh, which names the simulator's control socket in WMXQV_LAB_CTL
// (without it: exit 77, skipped), the lab's FTP password in WMXQV_LAB_FTP_PASSWORD and the scratch
// folder in WMXQV_LAB_WORK.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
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
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/OperationKinds.h"
#include "views/OpenDialogRegistry.h"

namespace {

constexpr int kSkipped = 77;
constexpr int kDiscoverMs = 20000;     // discovery and the first response windows
constexpr int kCommissionMs = 60000;   // two transfers and two restarts, under load too
constexpr int kControlStart = 0x48;
constexpr int kControlRefused = 0x18;
constexpr size_t kNvmMode = 44;        // the mode byte of a configuration file, and its complement after it
constexpr uint8_t kModeClient = 1;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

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
      char buffer[65536];
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        reply.append(buffer, static_cast<size_t>(n));
        if (reply.back() == '\n') break;
      }
    }
  }
  ::close(fd);
  return reply;
}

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

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CommissioningLabTest : public testing::Test {
 protected:
  void SetUp() override {
    m_Work = Env("WMXQV_LAB_WORK");
    SetAppMessageBox([this](const std::string& text, const std::string& caption) {
      std::lock_guard<std::mutex> guard(m_BoxLock);
      m_Boxes.push_back(caption + ": " + text);
    });
    ToolRegistry().Clear();
    RegisterImagingTool(ToolRegistry());
    RegisterOperationsTool(ToolRegistry());
    RegisterCommissioningTool(ToolRegistry());
    CAppSetup setup;
    setup.m_ResourceFile = WMXQV_PROGRAM_RCC;
    setup.m_InstanceName = "wmxqv-commissioning-lab-" + std::to_string(::getpid());
    m_pApp = std::make_unique<CApp>(setup);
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
    if (m_pApp) {
      // Commissioning is switched off first, so closing the program needs no answer.
      if (CAutoCfgSettings* dialog = Settings(); dialog != nullptr && dialog->IsActive()) dialog->OnDisable();
      EXPECT_EQ(m_pApp->ExitInstance(0), 0);
      m_pApp.reset();
    }
    SetAppMessageBox(nullptr);
    ToolRegistry().Clear();
  }

  std::string Boxes() {
    std::lock_guard<std::mutex> guard(m_BoxLock);
    std::string all;
    for (const std::string& box : m_Boxes) all += "[" + box + "] ";
    return all;
  }
  // The units of the document (besides this computer) that are uncommissioned.
  size_t UncommissionedUnits() const {
    CLumoraDoc* doc = m_pApp->Document();
    auto lock = doc->LockUnits();
    size_t count = 0;
    for (size_t i = 1; i < doc->GetAccessPointCount(); ++i) {
      if (doc->GetAccessPoint(i)->IsUncommissioned()) ++count;
    }
    return count;
  }
  // The document's unit with this name, and its address ("" when there is none).
  std::string AddressOf(const std::string& name) const {
    CLumoraDoc* doc = m_pApp->Document();
    auto lock = doc->LockUnits();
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
  std::mutex m_BoxLock;
  std::vector<std::string> m_Boxes;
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
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 3; }, kDiscoverMs)) << Boxes();
  CAutoCfgSettings& dialog = OpenSettings();
  Click<QRadioButton>(dialog, CAutoCfgSettings::kIdStaticIp);
  Edit(dialog, CAutoCfgSettings::kIdBaseIp)->setText("10.213.1.101");
  Click<QCheckBox>(dialog, CAutoCfgSettings::kIdAutoName);
  Edit(dialog, CAutoCfgSettings::kIdBaseName)->setText("Unit");
  Click<QCheckBox>(dialog, CAutoCfgSettings::kIdZeroTouch);
  Click<QPushButton>(dialog, CAutoCfgSettings::kIdEnable);
  ASSERT_TRUE(dialog.IsActive()) << Boxes();

  const bool done = WaitUntil([&] { return AddressOf("Unit1") != "" && AddressOf("Unit2") != ""; }, kCommissionMs);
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
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 1; }, kDiscoverMs)) << Boxes();
  const std::string plan = m_Work + "/Config.csv";
  std::ofstream(plan) << "MacAddr,UnitName,IPAddr,UsingDCHP,Mode,ConfigFile\n"
                      << "02:5a:05:00:00:21,North,10.213.1.120,No,Repeater," << m_ClientConfig << "\n";
  CAutoCfgSettings& dialog = OpenSettings();
  Click<QRadioButton>(dialog, CAutoCfgSettings::kIdCsvBased);
  Edit(dialog, CAutoCfgSettings::kIdPlan)->setText(QString::fromStdString(plan));
  Click<QPushButton>(dialog, CAutoCfgSettings::kIdEnable);
  ASSERT_TRUE(dialog.IsActive()) << Boxes();
  ASSERT_TRUE(WaitUntil([&] { return AddressOf("North") == "10.213.1.120"; }, kCommissionMs)) << Boxes();
  EXPECT_EQ(UncommissionedUnits(), 0u);
  // The plan the program keeps is the one chosen.
  EXPECT_EQ(ReadFile(m_pApp->Document()->GetStoredConfigPath()), ReadFile(plan));
}

TEST_F(CommissioningLabTest, MasterWithoutAccessPointConfigurationIsRefusedWithItsResultFile) {
  ASSERT_TRUE(WaitUntil([&] { return UncommissionedUnits() == 1; }, kDiscoverMs)) << Boxes();
  CAutoCfgSettings& dialog = OpenSettings();
  Click<QCheckBox>(dialog, CAutoCfgSettings::kIdZeroTouch);
  Click<QPushButton>(dialog, CAutoCfgSettings::kIdEnable);
  ASSERT_TRUE(dialog.IsActive()) << Boxes();
  const std::string result = m_OutDir + "/Prod_Commission_Results_02.5a.05.00.00.31.txt";
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(result); }, kCommissionMs)) << Boxes();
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
      10000));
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

int main(int argc, char* argv[]) {
  // The program's network side must never open outside a lab.
  if (Env("WMXQV_LAB_CTL").empty()) {
    std::fprintf(stderr, "SKIP: runs only inside a radio lab (started by tests/e2e/commissioning_lab.sh)\n");
    return kSkipped;
  }
  QApplication qapp(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
