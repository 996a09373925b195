// The configuration-update dialogs and the operation that opens them, offscreen: the one-unit
// dialog's questions, remembered values and refusals; the operation's transfer of one unit; the
// multi-unit dialog's list commands and its run in hop order, with the transfers kept by a fake.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/ImagingTestSupport.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/AddressCheck.h"
#include "operations/ConfigUpdateOperation.h"
#include "operations/TransferEngine.h"
#include "operations/UpdCfgDlg.h"
#include "operations/UpdCfgMulti.h"
#include "platform/Scratch.h"
#include "support/FakeUnitModelHost.h"
#include "ui/AppMessageBox.h"

namespace {

QApplication& Gui() {
  static int argc = 1;
  static char name[] = "test_operations";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
  return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

struct Box {
  std::string text;
  std::string caption;
};

struct FakeEnv : IConfigUpdateEnv {
  void OpenStatusDialog(CAccessPoint&) override { ++statusOpened; }
  void CloseStatusDialog() override { ++statusClosed; }
  // On a transfer thread, as the engine runs: the unit's facts only, its status lines posted.
  int Transfer(const ConfigTransferRequest& request, const TransferUnitFacts& unit, const TransferControlPtr&,
               std::string& result, int quiet) override {
    std::lock_guard<std::mutex> guard(lock);
    requests.push_back(request);
    names.push_back(unit.m_Name);
    quiets.push_back(quiet);
    owned.push_back(!request.m_Owner.isNull());
    result = "Transfer Succeeded!";
    const bool ok = failName.empty() || unit.m_Name != failName;
    PostTransferStatus(request.m_Owner, "status of " + unit.m_Name, unit);
    return ok ? 1 : 0;
  }
  void RequestInfo(CAccessPoint& unit) override { infoAsked.push_back(&unit); }
  void Reset() {
    requests.clear();
    names.clear();
    quiets.clear();
    owned.clear();
    infoAsked.clear();
    failName.clear();
    statusOpened = 0;
    statusClosed = 0;
  }

  std::mutex lock;
  std::vector<ConfigTransferRequest> requests;
  std::vector<std::string> names;  // the units' names as the transfers saw them
  std::vector<int> quiets;
  std::vector<bool> owned;  // the request named a window for its status lines
  std::vector<CAccessPoint*> infoAsked;
  std::string failName;
  int statusOpened = 0;
  int statusClosed = 0;
};

class UpdCfgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gui();
    CUpdCfgDlg::ForgetRememberedValues();
    ForgetConfigUpdatePaths();
    SetAppMessageBox([this](const std::string& text, const std::string& caption) { boxes.push_back({text, caption}); });
    SetAppAskYesNo([this](const std::string& text, const std::string&) {
      questions.push_back(text);
      return answerYes;
    });
    SetAppAskOkCancel([this](const std::string& text, const std::string&) {
      questions.push_back(text);
      return answerOk;
    });
    SetImageFileChooser([this](QWidget*, const std::string& title, std::string& path) {
      chooserTitles.push_back(title);
      if (chosen.empty()) return false;
      path = chosen;
      return true;
    });
  }
  void TearDown() override {
    SetAppMessageBox(nullptr);
    SetAppAskYesNo(nullptr);
    SetAppAskOkCancel(nullptr);
    SetImageFileChooser(nullptr);
  }

  // A unit at 10.0.0.<n> in `mode`, `hops` from the wired network, with recent firmware that takes
  // every request and keeps a channel given with its configuration.
  CAccessPoint* Unit(uint8_t n, uint8_t mode = 2, uint8_t hops = 1, const std::string& product = "WMX2") {
    auto unit = std::make_unique<CAccessPoint>();
    unit->SetUnitOwner(&owner);
    unit->SetFeatureMask(0xFFFFFFFFu);
    unit->SetName("ap" + std::to_string(n));
    const uint8_t mac[] = {0x00, 0x11, 0x22, 0x33, 0x44, n};
    owner.Intf(CMacAddr(mac));
    unit->AddInterfaceByMac(CMacAddr(mac));
    unit->GetFirstInterface()->SetIp(CIpAddr(0x0A000000u + n));
    unit->m_mode = mode;
    unit->m_hops = hops;
    unit->m_product = product;
    unit->m_channel = static_cast<uint8_t>(30 + n);
    unit->m_msgVersion = 3;
    unit->m_msgOptVersion = 6;
    unit->m_software = {0x05, 0x80, 0, 0, 0, 0};
    unit->SetInfoLevel(3);
    unit->m_bootver = {2, 7};
    units.push_back(std::move(unit));
    return units.back().get();
  }

  // A configuration image whose header names `mode`.
  std::string ConfigImage(uint8_t mode) {
    NvmSpec spec;
    spec.mode = mode;
    spec.modeComplement = static_cast<uint8_t>(~mode);
    const std::string path = scratch.Path("mode" + std::to_string(mode) + ".img");
    WriteBytes(path, MakeConfigFile(spec));
    return path;
  }

  static void Type(QLineEdit* edit, const std::string& text) { edit->setText(QString::fromStdString(text)); }
  static void Flush() { QCoreApplication::sendPostedEvents(); }
  // Turns the event loop until the run is over (five seconds at most).
  static bool WaitRun(CUpdCfgMulti& dialog) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (dialog.IsRunning()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    Flush();
    return true;
  }

  CScratch scratch;
  CFakeUnitModelHost owner;
  std::vector<std::unique_ptr<CAccessPoint>> units;
  std::vector<Box> boxes;
  std::vector<std::string> questions;
  std::vector<std::string> chooserTitles;
  std::string chosen;
  bool answerYes = true;
  bool answerOk = true;
  FakeEnv env;
};

// ---- one unit --------------------------------------------------------------------------------

TEST_F(UpdCfgTest, OldFirmwareIsAskedAboutDhcpAtEveryOpening) {
  const struct {
    SoftwareVersion software;
    bool asked;
  } cases[] = {{{0x05, 0x61, 0xFF, 0, 0, 0}, true}, {{0x05, 0x62, 0, 0, 0, 0}, false}, {{0x06, 0, 0, 0, 0, 0}, false}};
  for (const auto& c : cases) {
    CAccessPoint* unit = Unit(1);
    unit->m_software = c.software;
    for (int opening = 0; opening < 2; ++opening) {
      questions.clear();
      answerYes = true;
      CUpdCfgDlg dialog(*unit);
      dialog.OnInitDialog();
      EXPECT_EQ(questions.size(), c.asked ? 1u : 0u) << int(c.software[1]);
      EXPECT_EQ(dialog.Check(CUpdCfgDlg::kIdUseDhcp)->isChecked(), c.asked);
      EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdAddress)->isEnabled(), !c.asked);
      dialog.OnCancel();
    }
  }
}

TEST_F(UpdCfgTest, InitialValuesVersionsAndChannel) {
  CAccessPoint* unit = Unit(4);
  unit->m_flags = kFlagDhcp;
  CUpdCfgDlg dialog(*unit);
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdName)->text().toStdString(), "ap4");
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdAddress)->text().toStdString(), "10.0.0.4");
  EXPECT_TRUE(dialog.Check(CUpdCfgDlg::kIdUseDhcp)->isChecked());
  EXPECT_FALSE(dialog.Edit(CUpdCfgDlg::kIdAddress)->isEnabled());
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdChannel)->text().toStdString(), "34");
  EXPECT_EQ(dialog.Field(CUpdCfgDlg::kIdBootVersion)->text().toStdString(), "2.7");
  EXPECT_EQ(dialog.Field(CUpdCfgDlg::kIdSoftwareVersion)->text().toStdString(), "05.80.00.00.00.00");
  EXPECT_FALSE(dialog.Check(CUpdCfgDlg::kIdDefaultsChanged)->isEnabled());
  EXPECT_FALSE(dialog.Check(CUpdCfgDlg::kIdSaveOnly)->isEnabled());
  EXPECT_FALSE(dialog.Edit(CUpdCfgDlg::kIdFirmwareFile)->isEnabled());
  dialog.Check(CUpdCfgDlg::kIdSetUserDefaults)->click();
  EXPECT_TRUE(dialog.Check(CUpdCfgDlg::kIdSaveOnly)->isEnabled());

  // Old message versions: no channel override and no extended information.
  CAccessPoint* old = Unit(5);
  old->m_msgVersion = 2;
  old->SetInfoLevel(2);
  CUpdCfgDlg oldDialog(*old);
  oldDialog.OnInitDialog();
  EXPECT_TRUE(oldDialog.Check(CUpdCfgDlg::kIdMaintainChannel)->isHidden());
  EXPECT_TRUE(oldDialog.Edit(CUpdCfgDlg::kIdChannel)->isHidden());
  EXPECT_EQ(oldDialog.Values().m_Channel, 0u);
  EXPECT_EQ(oldDialog.Field(CUpdCfgDlg::kIdSoftwareVersion)->text().toStdString(), "unavailable");
}

TEST_F(UpdCfgTest, LastValuesAreShownAtTheNextOpeningForAnyUnit) {
  CAccessPoint* first = Unit(1);
  {
    CUpdCfgDlg dialog(*first);
    dialog.OnInitDialog();
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), "/cfg/x.img");
    dialog.Check(CUpdCfgDlg::kIdUseLastValues)->click();
    Type(dialog.Edit(CUpdCfgDlg::kIdName), "kept-name");
    Type(dialog.Edit(CUpdCfgDlg::kIdAddress), "10.9.8.7");
    dialog.Check(CUpdCfgDlg::kIdUseDhcp)->click();
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  CAccessPoint* second = Unit(2);
  second->m_software = {0x05, 0x50, 0, 0, 0, 0};  // asked about DHCP: the remembered flag still wins
  answerYes = false;
  CUpdCfgDlg dialog(*second);
  dialog.OnInitDialog();
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_TRUE(dialog.Check(CUpdCfgDlg::kIdUseLastValues)->isChecked());
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdName)->text().toStdString(), "kept-name");
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdAddress)->text().toStdString(), "10.9.8.7");
  EXPECT_TRUE(dialog.Check(CUpdCfgDlg::kIdUseDhcp)->isChecked());
  // Clearing it brings the unit's own values back.
  dialog.Check(CUpdCfgDlg::kIdUseLastValues)->click();
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdName)->text().toStdString(), "ap2");
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdAddress)->text().toStdString(), "10.0.0.2");
  EXPECT_FALSE(dialog.Check(CUpdCfgDlg::kIdUseDhcp)->isChecked());
  EXPECT_TRUE(dialog.Edit(CUpdCfgDlg::kIdAddress)->isEnabled());
  Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), "/cfg/x.img");
  dialog.OnOK();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // That OK cleared the remembered choice.
  CUpdCfgDlg third(*Unit(3));
  third.OnInitDialog();
  EXPECT_FALSE(third.Check(CUpdCfgDlg::kIdUseLastValues)->isChecked());
  EXPECT_EQ(third.Edit(CUpdCfgDlg::kIdName)->text().toStdString(), "ap3");
}

TEST_F(UpdCfgTest, UnsupportedUserDefaultsKeepTheDialogOpen) {
  const struct {
    SoftwareVersion software;
    uint8_t optVersion;
    bool saveOnly;
    const char* error;
  } cases[] = {
      {{0x05, 0x77, 0, 0, 0, 0}, 6, false, "Error: User Defaults not supported by this F/W (05.77.00.00.00.00)."},
      {{0x05, 0x80, 0, 0, 0, 0}, 5, true, "Error: User Defaults Save Only not supported by this F/W (05.80.00.00.00.00)."},
  };
  for (const auto& c : cases) {
    boxes.clear();
    CAccessPoint* unit = Unit(1);
    unit->m_software = c.software;
    unit->m_msgOptVersion = c.optVersion;
    CUpdCfgDlg dialog(*unit);
    dialog.OnInitDialog();
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), "/cfg/x.img");
    dialog.Check(CUpdCfgDlg::kIdSetUserDefaults)->click();
    if (c.saveOnly) dialog.Check(CUpdCfgDlg::kIdSaveOnly)->click();
    dialog.OnOK();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind(c.error, 0), 0u) << boxes[0].text;
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.Check(CUpdCfgDlg::kIdSetUserDefaults)->click();  // off: OK closes
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
}

TEST_F(UpdCfgTest, LearnNameNumberAndIncludeFirmwareClearTheirTexts) {
  CUpdCfgDlg dialog(*Unit(1));
  dialog.SetIncludeFirmware(true);
  dialog.SetFirmwareFile("/fw/old.cmb");
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdFirmwareFile)->text().toStdString(), "/fw/old.cmb");
  EXPECT_TRUE(dialog.Button(CUpdCfgDlg::kIdBrowseFirmware)->isEnabled());
  dialog.Check(CUpdCfgDlg::kIdIncludeFirmware)->click();
  dialog.Check(CUpdCfgDlg::kIdIncludeFirmware)->click();
  EXPECT_TRUE(dialog.Edit(CUpdCfgDlg::kIdFirmwareFile)->text().isEmpty());

  dialog.Check(CUpdCfgDlg::kIdLearnNameNumber)->click();
  EXPECT_TRUE(dialog.Edit(CUpdCfgDlg::kIdName)->text().isEmpty());
  EXPECT_FALSE(dialog.Edit(CUpdCfgDlg::kIdName)->isEnabled());
  dialog.Check(CUpdCfgDlg::kIdLearnNameNumber)->click();
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdName)->text().toStdString(), "ap1");
}

TEST_F(UpdCfgTest, BrowsingForTheImageShowsItsModeOrItsFault) {
  CUpdCfgDlg dialog(*Unit(1));
  dialog.OnInitDialog();
  chosen = ConfigImage(7);
  dialog.Button(CUpdCfgDlg::kIdBrowseConfig)->click();
  EXPECT_EQ(chooserTitles.back(), "Config Image File");
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdConfigFile)->text().toStdString(), chosen);
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdModeText)->text().toStdString(), "Repeater");
  EXPECT_EQ(dialog.ConfigMode(), 7u);
  EXPECT_TRUE(boxes.empty());

  chosen = scratch.Path("missing.img");
  dialog.Button(CUpdCfgDlg::kIdBrowseConfig)->click();
  ASSERT_EQ(boxes.size(), 1u);  // the check's own message; the path stays
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdConfigFile)->text().toStdString(), chosen);
}

// A typed address goes out as typed or not at all: what is not four numbers 0-255 is refused naming
// the field (the dialog stays open), an address another host holds is warned about first; the row
// editor of the many-unit dialog does the same.
TEST_F(UpdCfgTest, TypedAddressesAreRefusedOrWarnedAbout) {
  CAccessPoint* unit = Unit(5);
  CArpRow taken;
  taken.address = CIpAddr(0x0A000063u);  // 10.0.0.99
  taken.inUse = true;
  const uint8_t otherMac[] = {0x02, 0, 0, 0, 0, 0x63};
  taken.mac = CMacAddr(otherMac);
  SetArpCacheReader([&] { return std::vector<CArpRow>{taken}; });
  CUpdCfgDlg dialog(*unit);
  dialog.OnInitDialog();
  Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), "/cfg/x.img");
  for (const char* bad : {"10.0.0.300", "10.0.0.3OO", "10.0.0"}) {
    boxes.clear();
    Type(dialog.Edit(CUpdCfgDlg::kIdAddress), bad);
    dialog.OnOK();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << bad;
    ASSERT_EQ(boxes.size(), 1u) << bad;
    EXPECT_NE(boxes[0].text.find(std::string("IP address \"") + bad + "\""), std::string::npos) << boxes[0].text;
  }
  questions.clear();
  answerYes = false;
  answerOk = true;  // the clash is asked Yes/No: an OK/Cancel box would let this through
  Type(dialog.Edit(CUpdCfgDlg::kIdAddress), "10.0.0.99");
  dialog.OnOK();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("10.0.0.99 is in use"), std::string::npos) << questions[0];
  answerYes = true;
  Type(dialog.Edit(CUpdCfgDlg::kIdAddress), " 10.0.0.98 ");
  dialog.OnOK();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Values().m_IpAddress, "10.0.0.98");

  UpdateUnitRow row = BuildUpdateRows({unit}).front();
  CUpdCfgModDlg mod(row);
  mod.OnInitDialog();
  boxes.clear();
  Type(mod.AddressEdit(), "10.0.0.256");
  mod.accept();
  EXPECT_NE(mod.result(), QDialog::Accepted);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("IP address \"10.0.0.256\""), std::string::npos);
  // The row editor warns about a taken address too; No keeps the row as it was.
  questions.clear();
  answerYes = false;
  Type(mod.AddressEdit(), "10.0.0.99");
  mod.accept();
  EXPECT_NE(mod.result(), QDialog::Accepted);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("10.0.0.99 is in use"), std::string::npos) << questions[0];
  EXPECT_EQ(mod.IpAddress(), row.m_IpAddress);
  answerYes = true;
  Type(mod.AddressEdit(), "10.0.0.97");
  mod.accept();
  EXPECT_EQ(mod.result(), QDialog::Accepted);
  EXPECT_EQ(mod.IpAddress(), "10.0.0.97");
  SetArpCacheReader({});
}

// ---- the operation, one unit -----------------------------------------------------------------

TEST_F(UpdCfgTest, OneUnitTransfersTheDialogsValues) {
  CAccessPoint* master = Unit(6, 6);
  const std::string image = ConfigImage(6);
  ConfigUpdateRunners run;
  run.m_One = [&](CUpdCfgDlg& dialog) {
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), image);
    dialog.Check(CUpdCfgDlg::kIdIncludeFirmware)->click();
    Type(dialog.Edit(CUpdCfgDlg::kIdFirmwareFile), "/fw/new.cmb");
    Type(dialog.Edit(CUpdCfgDlg::kIdPassword), "secret");
    dialog.Check(CUpdCfgDlg::kIdLearnNameNumber)->click();
    dialog.OnOK();
    return dialog.result();
  };
  EXPECT_EQ(ConfigUpdateOperation({master}, env, run), 1);
  ASSERT_EQ(env.requests.size(), 1u);
  const ConfigTransferRequest& r = env.requests[0];
  EXPECT_EQ(r.m_Unit.Get(), master);
  EXPECT_EQ(r.m_Flags & (kTransferFirmware | kTransferFirmwareMaster), kTransferFirmwareMaster);
  EXPECT_EQ(r.m_Role, kTransferRoleMaster);
  EXPECT_EQ(r.m_ConfigFile, image);
  EXPECT_EQ(r.m_FirmwareFile, "/fw/new.cmb");
  EXPECT_EQ(r.m_Password, "secret");
  EXPECT_TRUE(r.m_Name.empty());
  EXPECT_EQ(r.m_IpAddress, "10.0.0.6");
  EXPECT_EQ(r.m_Channel, "36");
  // The progress window hears the transfer's steps.
  EXPECT_EQ(env.owned, std::vector<bool>{true});
  EXPECT_EQ(env.quiets[0], 0);
  EXPECT_TRUE(questions.empty());  // the image's mode is the unit's
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Transfer Succeeded!");
  EXPECT_EQ(env.statusOpened, 1);
  EXPECT_EQ(env.statusClosed, 1);
  EXPECT_EQ(env.infoAsked, std::vector<CAccessPoint*>{master});

  // The paths come back at the next opening.
  run.m_One = [&](CUpdCfgDlg& dialog) {
    EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdConfigFile)->text().toStdString(), image);
    EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdFirmwareFile)->text().toStdString(), "/fw/new.cmb");
    EXPECT_TRUE(dialog.Check(CUpdCfgDlg::kIdIncludeFirmware)->isChecked());
    dialog.OnCancel();
    return dialog.result();
  };
  ConfigUpdateOperation({master}, env, run);
  EXPECT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(env.infoAsked.size(), 2u);  // asked after a cancel too
}

TEST_F(UpdCfgTest, OneUnitModeMismatchAsksAndEmptyPathSendsNothing) {
  CAccessPoint* unit = Unit(2, 2);
  const std::string image = ConfigImage(7);
  ConfigUpdateRunners run;
  chosen = image;
  run.m_One = [&](CUpdCfgDlg& dialog) {
    dialog.Button(CUpdCfgDlg::kIdBrowseConfig)->click();
    dialog.OnOK();
    return dialog.result();
  };
  answerOk = false;
  ConfigUpdateOperation({unit}, env, run);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0],
            " The netmode (Repeater) in the config file selected (" + image +
                ") does not match with the device's currrent setting (AP). Please confirm that would like to "
                "continue and change the operating mode!");
  EXPECT_TRUE(env.requests.empty());
  answerOk = true;
  ConfigUpdateOperation({unit}, env, run);
  EXPECT_EQ(env.requests.size(), 1u);

  // An empty path: OK says what is missing and the dialog stays open; nothing is sent, and the
  // unit is still asked for its information when the technician cancels.
  bool stayedOpen = false;
  run.m_One = [&](CUpdCfgDlg& dialog) {
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), "");
    dialog.OnOK();
    stayedOpen = dialog.result() != QDialog::Accepted;
    dialog.OnCancel();
    return dialog.result();
  };
  env.infoAsked.clear();
  boxes.clear();
  ConfigUpdateOperation({unit}, env, run);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(env.infoAsked.size(), 1u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("No configuration file was given"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("\"Config image\""), std::string::npos) << boxes[0].text;

  // Firmware to go with it but no firmware image: said the same way.
  boxes.clear();
  run.m_One = [&](CUpdCfgDlg& dialog) {
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), image);
    if (!dialog.Check(CUpdCfgDlg::kIdIncludeFirmware)->isChecked()) dialog.Check(CUpdCfgDlg::kIdIncludeFirmware)->click();
    Type(dialog.Edit(CUpdCfgDlg::kIdFirmwareFile), "");
    dialog.OnOK();
    stayedOpen = dialog.result() != QDialog::Accepted;
    dialog.OnCancel();
    return dialog.result();
  };
  ConfigUpdateOperation({unit}, env, run);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(env.requests.size(), 1u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("\"Firmware image\" field is empty"), std::string::npos) << boxes[0].text;
}

// ---- many units ------------------------------------------------------------------------------

TEST_F(UpdCfgTest, ManyUnitsRunFurthestFirstAndCountOnlySuccesses) {
  std::vector<CAccessPoint*> picked = {Unit(1, 2, 1), Unit(3, 2, 3), Unit(2, 2, 2)};
  ConfigUpdateRunners run;
  int successes = -1;
  std::string log;
  run.m_Many = [&](CUpdCfgMulti& dialog) {
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(0).toStdString(), "ap3");
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(6).toStdString(), "3");
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(2).toStdString(), "No");
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(9).toStdString(), "33");
    Type(dialog.Edit(CUpdCfgMulti::kIdConfigFile), "/cfg/x.img");
    Type(dialog.Edit(CUpdCfgMulti::kIdPassword), "pw");
    dialog.Check(CUpdCfgMulti::kIdLearnNameNumber)->click();
    dialog.OnStart();
    EXPECT_TRUE(WaitRun(dialog));
    successes = dialog.LastSuccesses();
    log = dialog.LogText();
    return 0;
  };
  EXPECT_EQ(ConfigUpdateOperation(picked, env, run), 1);
  EXPECT_EQ(successes, 3);
  ASSERT_EQ(env.requests.size(), 3u);
  EXPECT_EQ(env.names, (std::vector<std::string>{"ap3", "ap2", "ap1"}));
  for (const ConfigTransferRequest& r : env.requests) {
    EXPECT_TRUE(r.m_Name.empty());  // learning the name number: no names, though the list shows them
    EXPECT_EQ(r.m_Channel, std::to_string(30 + (r.m_Unit.Get()->GetName()[2] - '0')));
    EXPECT_EQ(r.m_Password, "pw");
  }
  EXPECT_EQ(env.owned, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(env.quiets, (std::vector<int>{1, 1, 1}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Success");
  EXPECT_EQ(boxes[0].text, "Configuration Updates completed.\n Success on 3 out of 3 APs\n");
  // Each unit's status lines come in the run's order, before the summary.
  EXPECT_EQ(log.rfind("Starting to update configuration on devices\n", 0), 0u) << log;
  const size_t summary = log.find("Success on 3 out of 3 APs");
  const size_t first = log.find("status of ap3");
  const size_t last = log.find("status of ap1");
  EXPECT_NE(summary, std::string::npos);
  EXPECT_LT(first, last);
  EXPECT_LT(last, summary) << log;

  // One failing transfer and one unit without channel override: both count as failures.
  env.Reset();
  env.failName = "ap2";
  boxes.clear();
  picked[0]->m_msgOptVersion = 2;
  ConfigUpdateOperation(picked, env, run);
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(env.requests.size(), 2u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_NE(log.find("This AP ap1(10.0.0.1) - maintain channel overridenot supported by this F/W (05.80.00.00.00.00)!"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Success on 1 out of 3 APs"), std::string::npos);
}

// Clear All during a run: the dialog forgets its units, the run ends at once (the stuck transfer is
// cancelled), and no result touches a freed unit.
TEST_F(UpdCfgTest, UnitsRemovedDuringARunEndItAndAreForgotten) {
  CUpdCfgMulti dialog({Unit(1, 2, 1), Unit(2, 2, 2)});
  dialog.OnInitDialog();
  std::atomic<int> transfers{0};
  dialog.SetTransfer([&](const ConfigTransferRequest&, const TransferUnitFacts&, const TransferControlPtr& control,
                         std::string&) {
    ++transfers;
    while (!control->IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1;
  });
  Type(dialog.Edit(CUpdCfgMulti::kIdConfigFile), "/cfg/x.img");
  dialog.show();
  dialog.OnStart();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (transfers.load() == 0 && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_EQ(transfers.load(), 1);
  dialog.OnUnitsRemoved();
  units.clear();  // the records are freed, as Clear All does after telling the holders
  EXPECT_TRUE(WaitRun(dialog));
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(transfers.load(), 1);
  EXPECT_EQ(dialog.LastSuccesses(), 0);
  EXPECT_TRUE(boxes.empty());
  for (const UpdateUnitRow& row : dialog.Rows()) EXPECT_FALSE(row.m_Unit.IsSet());
}

// The columns are shared out over the list's width once the window is laid out.
TEST_F(UpdCfgTest, ManyUnitColumnsFollowTheLaidOutWidth) {
  CUpdCfgMulti dialog({Unit(1, 2, 1), Unit(2, 2, 2)});
  dialog.OnInitDialog();
  dialog.show();
  QCoreApplication::processEvents();
  const int share = dialog.List()->viewport()->width() / 30;
  ASSERT_GT(share, 10);
  EXPECT_EQ(dialog.List()->columnWidth(0), 3 * share);
  EXPECT_EQ(dialog.List()->columnWidth(8), 5 * share);
}

TEST_F(UpdCfgTest, MixedSelectionsAreRefusedBeforeTheDialog) {
  bool opened = false;
  ConfigUpdateRunners run;
  run.m_Many = [&](CUpdCfgMulti&) {
    opened = true;
    return 0;
  };
  ConfigUpdateOperation({Unit(1, 2, 1, "WMX2"), Unit(2, 2, 1, "DOBK"), Unit(3, 2, 1, "WMX2")}, env, run);
  ConfigUpdateOperation({Unit(4, 2), Unit(5, 7)}, env, run);
  EXPECT_FALSE(opened);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_NE(boxes[0].text.find("WMX2 , DOBK are different products"), std::string::npos);
  EXPECT_EQ(boxes[1].text.rfind("A mix of Network Types", 0), 0u);
}

TEST_F(UpdCfgTest, ListCommandsMoveRemoveAndEditRows) {
  CUpdCfgMulti dialog({Unit(1, 2, 1), Unit(2, 2, 2), Unit(3, 2, 3)});
  dialog.OnInitDialog();
  const auto names = [&] {
    std::string out;
    for (const UpdateUnitRow& row : dialog.Rows()) out += row.m_Name + " ";
    return out;
  };
  EXPECT_EQ(names(), "ap3 ap2 ap1 ");
  dialog.SelectRow(0);
  EXPECT_FALSE(dialog.Button(CUpdCfgMulti::kIdMoveUp)->isEnabled());
  dialog.OnMoveUp();
  EXPECT_EQ(names(), "ap3 ap2 ap1 ");
  dialog.OnMoveDown();
  EXPECT_EQ(names(), "ap2 ap3 ap1 ");
  EXPECT_EQ(dialog.SelectedRow(), 1);
  dialog.SelectRow(2);
  EXPECT_FALSE(dialog.Button(CUpdCfgMulti::kIdMoveDown)->isEnabled());
  dialog.OnMoveDown();
  EXPECT_EQ(names(), "ap2 ap3 ap1 ");
  dialog.OnMoveUp();
  EXPECT_EQ(names(), "ap2 ap1 ap3 ");

  dialog.SetModDlgRunner([&](CUpdCfgModDlg& mod) {
    EXPECT_EQ(mod.NameEdit()->text().toStdString(), "ap1");
    Type(mod.NameEdit(), "renamed");
    Type(mod.AddressEdit(), "10.1.1.1");
    mod.DhcpCheck()->click();
    EXPECT_FALSE(mod.AddressEdit()->isEnabled());
    mod.accept();
    return mod.result();
  });
  dialog.OnEdit();
  EXPECT_EQ(dialog.Rows()[1].m_Name, "renamed");
  EXPECT_EQ(dialog.Rows()[1].m_IpAddress, "10.1.1.1");
  EXPECT_TRUE(dialog.Rows()[1].m_UseDhcp);
  EXPECT_EQ(dialog.List()->topLevelItem(1)->text(2).toStdString(), "Yes");
  EXPECT_NE(dialog.LogText().find("Updating AP name renamed IP 10.1.1.1 DHCP yes"), std::string::npos);

  // With every row removed a run counts 0 of 0 and says so as a success.
  while (!dialog.Rows().empty()) {
    dialog.SelectRow(0);
    dialog.OnRemove();
  }
  int transfers = 0;
  dialog.SetTransfer([&](const ConfigTransferRequest&, const TransferUnitFacts&, const TransferControlPtr&,
                         std::string&) { return ++transfers, 1; });
  // Without a configuration image Start says what is missing and runs nothing.
  dialog.OnStart();
  EXPECT_FALSE(dialog.IsRunning());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("\"Config image\""), std::string::npos) << boxes[0].text;
  EXPECT_EQ(dialog.LogText().find("Starting to update configuration"), std::string::npos);
  boxes.clear();
  Type(dialog.Edit(CUpdCfgMulti::kIdConfigFile), "/cfg/x.img");
  dialog.OnStart();
  ASSERT_TRUE(WaitRun(dialog));
  EXPECT_EQ(transfers, 0);
  EXPECT_EQ(dialog.LastSuccesses(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Success");
  EXPECT_NE(dialog.LogText().find("Success on 0 out of 0 APs"), std::string::npos);
}

TEST_F(UpdCfgTest, ManyUnitsDhcpAnswerAndFirstRowModeCheck) {
  CAccessPoint* old = Unit(1, 2, 1);
  old->m_software = {0x05, 0x40, 0, 0, 0, 0};
  CAccessPoint* dhcp = Unit(2, 2, 2);
  dhcp->m_flags = kFlagDhcp;
  answerYes = false;
  CUpdCfgMulti dialog({old, dhcp});
  dialog.OnInitDialog();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "    Are these Units all using DHCP?");
  for (const UpdateUnitRow& row : dialog.Rows()) EXPECT_FALSE(row.m_UseDhcp);
  EXPECT_FALSE(dialog.Edit(CUpdCfgMulti::kIdFirmwareFile)->isEnabled());

  dialog.SetTransfer([&](const ConfigTransferRequest&, const TransferUnitFacts&, const TransferControlPtr&,
                         std::string&) { return 1; });
  chosen = ConfigImage(7);
  dialog.OnBrowseConfig();
  EXPECT_EQ(dialog.Edit(CUpdCfgMulti::kIdModeText)->text().toStdString(), "Repeater");
  questions.clear();
  answerOk = false;
  dialog.OnStart();
  EXPECT_FALSE(dialog.IsRunning());
  EXPECT_EQ(dialog.LastSuccesses(), 0);
  ASSERT_EQ(questions.size(), 1u);  // asked once, for the first row
  EXPECT_NE(dialog.LogText().find("Configuration Updates aborted by User!"), std::string::npos);
  EXPECT_TRUE(boxes.empty());
  answerOk = true;
  dialog.OnStart();
  ASSERT_TRUE(WaitRun(dialog));
  EXPECT_EQ(dialog.LastSuccesses(), 2);
  EXPECT_NE(dialog.LogText().find("User Selected to continue with the updates!"), std::string::npos);
}

}  // namespace
