// IP assignment and configuration update against simulated units in a radio lab: the program's
// application object with its real network side, the operations registered as the program
// registers them, the dialogs driven while they are on screen. The lab script starts this program
// on the lab's PC side with the units, an extra answering host at .254 and an FTP server on each
// unit that takes configurations (WMXQV_LAB_CTL names the simulator's control socket; without it:
// exit 77, skipped).
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/IpAssignerIntf.h"
#include "model/LumoraDoc.h"
#include "network/IpInterface.h"
#include "operations/AssignDlg.h"
#include "operations/OperationsTool.h"
#include "operations/UpdCfgDlg.h"
#include "operations/UpdCfgMulti.h"
#include "ui/AppMessageBox.h"
#include "ui/CommandIds.h"

#include "LabSupport.h"

namespace {

// Whether the PC's ARP cache holds a complete entry for `address`.
bool ArpComplete(const std::string& address) {
  std::ifstream arp("/proc/net/arp");
  std::string line;
  while (std::getline(arp, line)) {
    std::istringstream fields(line);
    std::string ip, type, flags;
    fields >> ip >> type >> flags;
    if (ip == address && flags == "0x2") return true;
  }
  return false;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

class IpConfigLabTest : public testing::Test {
 protected:
  void SetUp() override {
    SetAppAskOkCancel([](const std::string&, const std::string&) { return true; });
    ToolRegistry().Clear();
    RegisterOperationsTool(ToolRegistry());
    m_pApp = MakeLabApp("wmxqv-lab-ipcfg");
    ASSERT_TRUE(m_pApp->InitInstance()) << Boxes();
    ASSERT_NE(m_pApp->MainFrame(), nullptr);
  }
  void TearDown() override {
    CloseLabApp(m_pApp);
    SetAppAskOkCancel(nullptr);
  }

  std::string Boxes() { return m_Boxes.All(); }
  CMainListView& List() const { return *m_pApp->MainFrame()->GetListView(); }
  CAccessPoint* Unit(const std::string& name) const { return ListedUnit(List(), name); }
  bool Listed(const std::vector<std::string>& names) const {
    return std::all_of(names.begin(), names.end(), [&](const std::string& n) { return Unit(n) != nullptr; });
  }
  std::string UnitIp(const std::string& name) const {
    CAccessPoint* unit = Unit(name);
    return unit != nullptr ? unit->GetIp().ToString() : "";
  }
  void SelectUnits(const std::vector<std::string>& names) { ::SelectUnits(List(), names); }

  CLabBoxes m_Boxes{CLabBoxes::ECaption::kInFront};
  std::unique_ptr<CApp> m_pApp;
};

// From the list's menu: the dialog's search offers the free addresses at the top of the lab subnet
// but not the extra host at .254 nor the unit at .250; the unit takes the address typed and the
// model shows it there once the unit announces itself.
TEST_F(IpConfigLabTest, SetIpFromTheListMovesTheUnit) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"mv"}); }, kStartWaitMs)) << Boxes();
  EXPECT_EQ(UnitIp("mv"), "10.213.1.250");
  SelectUnits({"mv"});
  std::vector<std::string> offered;
  bool confirmed = false;
  RunModal([&] { List().OnDeviceCommand(kCmdSetIp); },
           [&](QDialog& open) {
             auto* dialog = dynamic_cast<CAssignDlg*>(&open);
             if (dialog == nullptr || confirmed) return;
             offered.clear();
             for (int i = 0; i < dialog->FreeList()->count(); ++i) {
               offered.push_back(dialog->FreeList()->item(i)->text().toStdString());
             }
             // The six first probes (.254 down to .249) have had time to be answered.
             if (offered.size() < 4) return;
             dialog->AddressEdit()->setText("10.213.1.77");
             confirmed = true;
             open.accept();
           },
           20000);
  ASSERT_TRUE(confirmed) << Boxes();
  for (const char* taken : {"10.213.1.254", "10.213.1.250", "10.213.1.1"}) {
    EXPECT_EQ(std::count(offered.begin(), offered.end(), taken), 0) << taken;
  }
  EXPECT_EQ(std::count(offered.begin(), offered.end(), "10.213.1.253"), 1);
  EXPECT_TRUE(WaitUntil([&] { return UnitIp("mv") == "10.213.1.77"; }, 10000)) << UnitIp("mv") << Boxes();
  EXPECT_NE(SimControl("status mv").find("\"setip\": \"10.213.1.77\""), std::string::npos);
}

// A unit that does not take set-IP requests: once the request went out, the list shows the unit at
// the address given at once, before any reply; its own report then brings it back.
TEST_F(IpConfigLabTest, SetIpShowsTheNewAddressAtOnce) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"deaf"}); }, kStartWaitMs)) << Boxes();
  EXPECT_EQ(UnitIp("deaf"), "10.213.1.30");
  SelectUnits({"deaf"});
  bool confirmed = false;
  RunModal([&] { List().OnDeviceCommand(kCmdSetIp); },
           [&](QDialog& open) {
             auto* dialog = dynamic_cast<CAssignDlg*>(&open);
             if (dialog == nullptr || confirmed) return;
             dialog->AddressEdit()->setText("10.213.1.78");
             dialog->NetmaskEdit()->setText("255.255.0.0");
             dialog->GatewayEdit()->setText("10.213.1.9");
             confirmed = true;
             open.accept();
           },
           20000);
  ASSERT_TRUE(confirmed) << Boxes();
  const CHostIntf* first = Unit("deaf")->GetFirstInterface();
  EXPECT_EQ(first->GetIp().ToString(), "10.213.1.78");
  EXPECT_EQ(first->GetMask().ToString(), "255.255.0.0");
  EXPECT_EQ(first->GetGateway().ToString(), "10.213.1.9");
  EXPECT_NE(SimControl("status deaf").find("\"setip\": \"10.213.1.78\""), std::string::npos);
}

// What no unit can take reaches none. Set IP refuses the subnet's broadcast address at OK, naming
// the field, and the dialog goes on searching; the unit hears only the address typed after it. The
// configuration update refuses a folder and an empty file as its image at OK, and the unit's FTP
// server stores nothing.
TEST_F(IpConfigLabTest, ValuesNoUnitCanTakeReachNoUnit) {
  const std::string ftp = Env("WMXQV_LAB_FTP");
  const std::string password = Env("WMXQV_LAB_FTP_PASSWORD");
  const std::string work = Env("WMXQV_LAB_WORK");
  ASSERT_FALSE(ftp.empty() || password.empty() || work.empty());
  ASSERT_TRUE(WaitUntil([&] { return Listed({"mv", "r2"}); }, kStartWaitMs)) << Boxes();

  SelectUnits({"mv"});
  int step = 0;
  bool stayedOpen = false;
  bool searching = false;
  RunModal([&] { List().OnDeviceCommand(kCmdSetIp); },
           [&](QDialog& open) {
             auto* dialog = dynamic_cast<CAssignDlg*>(&open);
             if (dialog == nullptr) return;
             if (step == 0) {
               dialog->AddressEdit()->setText("10.213.1.255");
               open.accept();
               stayedOpen = open.isVisible() && !dialog->HasRequest();
               searching = dialog->IsTimerRunning();
               step = 1;
               return;
             }
             if (step == 1) {
               dialog->AddressEdit()->setText("10.213.1.78");
               step = 2;
               open.accept();
             }
           },
           20000);
  EXPECT_EQ(step, 2);
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(searching);
  EXPECT_NE(Boxes().find("IP address 10.213.1.255 is the broadcast address of the subnet 10.213.1.0/24"),
            std::string::npos)
      << Boxes();
  EXPECT_TRUE(WaitUntil([&] { return UnitIp("mv") == "10.213.1.78"; }, 10000)) << UnitIp("mv") << Boxes();
  const std::string heard = SimControl("controls mv");
  EXPECT_NE(heard.find("10.213.1.78"), std::string::npos) << heard;
  EXPECT_EQ(heard.find("10.213.1.255"), std::string::npos) << heard;

  m_Boxes.Clear();
  const std::string empty = work + "/empty.img";
  std::ofstream(empty).close();
  SelectUnits({"r2"});
  std::vector<std::string> images = {work, empty};
  size_t tried = 0;
  RunModal([&] { List().OnDeviceCommand(kCmdConfigUpdate); },
           [&](QDialog& open) {
             auto* dialog = dynamic_cast<CUpdCfgDlg*>(&open);
             if (dialog == nullptr) return;
             if (tried == images.size()) {
               open.reject();
               return;
             }
             dialog->Edit(CUpdCfgDlg::kIdConfigFile)->setText(QString::fromStdString(images[tried++]));
             dialog->Edit(CUpdCfgDlg::kIdPassword)->setText(QString::fromStdString(password));
             open.accept();
           },
           20000);
  EXPECT_EQ(tried, images.size());
  EXPECT_NE(Boxes().find("Is a directory"), std::string::npos) << Boxes();
  EXPECT_NE(Boxes().find("is too short to be a configuration image"), std::string::npos) << Boxes();
  EXPECT_EQ(Boxes().find("Transfer Succeeded"), std::string::npos) << Boxes();
  EXPECT_TRUE(FilesIn(ftp + "/10.213.1.12").empty());
}

// Set IP onto the address of a unit the list shows as lost (a dead radio whose replacement is being
// set up): the question names that unit; No sends nothing and the dialog stays, Yes sends the
// request. The address of a unit that answers is refused outright.
TEST_F(IpConfigLabTest, SetIpOntoALostUnitsAddressIsAskedAboutFirst) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"mv", "deaf", "r1"}); }, kStartWaitMs)) << Boxes();
  ASSERT_TRUE(SimOk("stop deaf"));
  const int pollMs = m_pApp->Options().m_ScanTimeout;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const CAccessPoint* dead = Unit("deaf");
        return dead != nullptr && dead->IsLost();
      },
      (kMaxMissedReplies + 3) * pollMs + kStartWaitMs))
      << Boxes();
  std::vector<std::string> asked;
  bool answer = false;
  SetAppAskYesNo([&](const std::string& text, const std::string&) {
    asked.push_back(text);
    return answer;
  });
  SelectUnits({"mv"});
  int step = 0;
  bool stayedOpen = false;
  RunModal([&] { List().OnDeviceCommand(kCmdSetIp); },
           [&](QDialog& open) {
             auto* dialog = dynamic_cast<CAssignDlg*>(&open);
             if (dialog == nullptr) return;
             if (step == 0) {
               dialog->AddressEdit()->setText("10.213.1.11");  // r1's, which answers
               open.accept();
               step = 1;
             } else if (step == 1) {
               dialog->AddressEdit()->setText("10.213.1.30");  // the lost unit's: No
               open.accept();
               stayedOpen = open.isVisible() && !dialog->HasRequest();
               step = 2;
             } else if (step == 2) {
               answer = true;  // Yes
               step = 3;
               open.accept();
             }
           },
           20000);
  SetAppAskYesNo([](const std::string&, const std::string&) { return false; });
  EXPECT_EQ(step, 3);
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(m_Boxes.Has("The IP address 10.213.1.11 is held by the unit r1: two hosts cannot share one address."))
      << Boxes();
  ASSERT_EQ(asked.size(), 2u);
  for (const std::string& question : asked) {
    EXPECT_NE(question.find("The IP address 10.213.1.30 is held by the unit deaf, which the list shows as lost"),
              std::string::npos)
        << question;
  }
  EXPECT_TRUE(WaitUntil([&] { return SimControl("controls mv").find("10.213.1.30") != std::string::npos; }, 10000))
      << SimControl("controls mv");
  EXPECT_EQ(SimControl("controls mv").find("10.213.1.11"), std::string::npos);
}

// The temporary-address engine: the first host number (.254) is in use and passed over in the same
// request; the next one goes out and counts once the unit at 0.0.0.0 reports it. A unit that
// ignores the request is reported as not done, and its record keeps its address.
TEST_F(IpConfigLabTest, TemporaryAddressesSkipTakenHostsAndWaitForTheUnit) {
  ASSERT_TRUE(WaitUntil([&] { return Listed({"zero", "deaf"}); }, kStartWaitMs)) << Boxes();
  EXPECT_EQ(UnitIp("zero"), "0.0.0.0");
  CIpInterface* adapter = nullptr;
  {
    adapter = Unit("zero")->GetFirstInterface()->GetLocalInterface();
  }
  ASSERT_NE(adapter, nullptr);
  adapter->SendNullPacket(254);
  ASSERT_TRUE(WaitUntil([] { return ArpComplete("10.213.1.254"); }, 5000));

  CLumoraDoc& doc = *m_pApp->Document();
  EXPECT_EQ(doc.AllocTempIp(*Unit("zero")), 1);  // .254 answers: .253 goes out instead
  EXPECT_TRUE(WaitUntil([&] { return UnitIp("zero") == "10.213.1.253"; }, 10000)) << UnitIp("zero");
  EXPECT_NE(SimControl("status zero").find("\"setip\": \"10.213.1.253\""), std::string::npos);
  EXPECT_EQ(doc.NextHostNumber(*Unit("zero")), 252);

  std::unique_ptr<IIpAssigner> engine = ToolRegistry().DocHooks().m_CreateIpAssigner(*Unit("deaf"));
  ASSERT_TRUE(engine->Init());
  ASSERT_TRUE(engine->AssignNext(200));
  int state = 1;
  ASSERT_TRUE(WaitUntil(
      [&] {
        state = engine->CheckTemporaryIp();
        return state != 1;
      },
      10000));
  EXPECT_EQ(state, 3);  // given up
  EXPECT_NE(SimControl("status deaf").find("\"setip\": \"10.213.1.200\""), std::string::npos);
  EXPECT_EQ(UnitIp("deaf"), "10.213.1.30");
}

// Configuration update of one unit through its dialog, then of three units through the multi-unit
// dialog: each unit's FTP server stores the built image, the furthest unit first.
TEST_F(IpConfigLabTest, ConfigurationUpdateOfOneAndOfManyUnitsInHopOrder) {
  const std::string ftp = Env("WMXQV_LAB_FTP");
  const std::string password = Env("WMXQV_LAB_FTP_PASSWORD");
  const std::string config = Env("WMXQV_LAB_CONFIG");
  ASSERT_FALSE(ftp.empty() || password.empty() || config.empty());
  ASSERT_TRUE(WaitUntil([&] { return Listed({"r1", "r2", "r3"}); }, kStartWaitMs)) << Boxes();

  SelectUnits({"r2"});
  bool sent = false;
  RunModal([&] { List().OnDeviceCommand(kCmdConfigUpdate); },
           [&](QDialog& open) {
             auto* dialog = dynamic_cast<CUpdCfgDlg*>(&open);
             if (dialog == nullptr || sent) return;
             dialog->Edit(CUpdCfgDlg::kIdConfigFile)->setText(QString::fromStdString(config));
             dialog->Edit(CUpdCfgDlg::kIdPassword)->setText(QString::fromStdString(password));
             sent = true;
             open.accept();
           },
           20000);
  ASSERT_TRUE(sent);
  EXPECT_NE(Boxes().find("Transfer Succeeded!"), std::string::npos) << Boxes();
  EXPECT_EQ(FilesIn(ftp + "/10.213.1.12").size(), 1u);
  EXPECT_TRUE(FilesIn(ftp + "/10.213.1.11").empty());
  for (const char* ip : {"10.213.1.11", "10.213.1.12", "10.213.1.13"}) {
    for (const std::string& name : FilesIn(ftp + "/" + ip)) std::filesystem::remove(ftp + "/" + ip + "/" + name);
  }
  m_Boxes.Clear();

  SelectUnits({"r1", "r2", "r3"});
  std::vector<std::string> order;
  int successes = -1;
  std::string log;
  RunModal([&] { List().OnDeviceCommand(kCmdConfigUpdate); },
           [&](QDialog& open) {
             auto* dialog = dynamic_cast<CUpdCfgMulti*>(&open);
             if (dialog == nullptr) return;
             if (successes < 0) {
               for (int i = 0; i < dialog->List()->topLevelItemCount(); ++i) {
                 order.push_back(dialog->List()->topLevelItem(i)->text(0).toStdString());
               }
               dialog->Edit(CUpdCfgMulti::kIdConfigFile)->setText(QString::fromStdString(config));
               dialog->Edit(CUpdCfgMulti::kIdPassword)->setText(QString::fromStdString(password));
               dialog->OnStart();
               successes = 0;  // the run goes on behind the window
               return;
             }
             // The transfers' status lines reach the log as the run goes; the box ends it.
             log = dialog->LogText();
             if (!dialog->IsRunning() && !Boxes().empty()) {
               successes = dialog->LastSuccesses();
               open.reject();
             }
           },
           60000);
  EXPECT_EQ(order, (std::vector<std::string>{"r3", "r2", "r1"}));
  EXPECT_EQ(successes, 3) << log << Boxes();
  EXPECT_NE(Boxes().find("Success: Configuration Updates completed.\n Success on 3 out of 3 APs\n"), std::string::npos)
      << Boxes();
  // Each server stored one image; the furthest unit's came first.
  std::vector<std::filesystem::file_time_type> stored;
  for (const char* ip : {"10.213.1.13", "10.213.1.12", "10.213.1.11"}) {
    const std::vector<std::string> names = FilesIn(ftp + "/" + ip);
    ASSERT_EQ(names.size(), 1u) << ip;
    stored.push_back(std::filesystem::last_write_time(ftp + "/" + ip + "/" + names[0]));
  }
  EXPECT_LT(stored[0], stored[1]);
  EXPECT_LT(stored[1], stored[2]);
}

}  // namespace

int main(int argc, char* argv[]) { return RunLabTests(argc, argv, "ip_config.sh"); }
