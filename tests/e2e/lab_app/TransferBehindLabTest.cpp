// Transfers behind the window, against a unit behind a firewall: the lab drops every packet to the
// furthest unit's FTP port, so a connection to it never opens. Firmware to several units and to that
// unit alone, and a configuration run over all three, from the program's own window: a 100 ms timer
// of the program is never held up by more than 250 ms, the other units complete, Cancel ends the
// stuck transfer within a second, and the result counts only the units that confirmed. Factory-fresh
// units without an address that ask for auto-commissioning at once hold the window up neither. The lab
// script (transfer_behind.sh) starts this program on the lab's PC side (WMXQV_LAB_CTL names the
// simulator's control socket; without it: exit 77, skipped).
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "app/OperationDispatcher.h"
#include "app/ToolRegistry.h"
#include "commissioning/AutoCfgSettings.h"
#include "commissioning/CommissioningTool.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "operations/OperationsTool.h"
#include "operations/TransferProgressDlg.h"
#include "operations/UpdCfgMulti.h"
#include "operations/UpdFwMulti.h"
#include "operations/UpdfwDlg.h"
#include "ui/AppMessageBox.h"
#include "ui/CommandIds.h"
#include "ui/OperationKinds.h"
#include "views/OpenDialogRegistry.h"

#include "LabSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kStuckFor = milliseconds(2500);   // how long the stuck unit is left before Cancel
// The bounds stretch by the build's time scale, as every wait does: the release stage checks them
// as they stand, a sanitizer's build runs everything several times slower.
const auto kCancelWithin = milliseconds(ScaledMs(1000));
const auto kTimerLateAtMost = milliseconds(ScaledMs(250));
constexpr int kTimerMs = 100;

template <typename T>
T* Control(QWidget& dialog, int id) {
  return dialog.findChild<T*>(QString::number(id));
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// A timer of the program's own thread: the longest gap between two of its ticks.
class CTimerWatch {
 public:
  CTimerWatch() {
    QObject::connect(&m_Timer, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      if (m_Last != Clock::time_point()) m_Longest = std::max(m_Longest, now - m_Last);
      m_Last = now;
    });
    m_Timer.start(kTimerMs);
  }
  milliseconds LongestGap() const { return std::chrono::duration_cast<milliseconds>(m_Longest); }

 private:
  QTimer m_Timer;
  Clock::time_point m_Last;
  Clock::duration m_Longest{};
};

class TransferBehindLabTest : public testing::Test {
 protected:
  void SetUp() override {
    SetAppAskOkCancel([](const std::string&, const std::string&) { return true; });
    CTransferProgressDlg::SetConfirm([](const std::string&) { return true; });
    ToolRegistry().Clear();
    RegisterOperationsTool(ToolRegistry());
    RegisterCommissioningTool(ToolRegistry());
    m_pApp = MakeLabApp("wmxqv-transfer-behind");
    ASSERT_TRUE(m_pApp->InitInstance()) << Boxes();
    ASSERT_TRUE(WaitUntil([&] { return Unit("r1") && Unit("r2") && Unit("r3"); }, kStartWaitMs)) << Boxes();
  }
  void TearDown() override {
    // Commissioning is switched off first, so closing the program needs no answer.
    if (CAutoCfgSettings* settings = m_pApp ? Settings() : nullptr; settings != nullptr && settings->IsActive()) {
      settings->OnDisable();
    }
    CloseLabApp(m_pApp);
    CTransferProgressDlg::SetConfirm({});
    SetAppAskOkCancel(nullptr);
  }

  std::string Boxes() { return m_Boxes.All(); }
  CMainListView& List() const { return *m_pApp->MainFrame()->GetListView(); }
  CAccessPoint* Unit(const std::string& name) const { return ListedUnit(List(), name); }
  std::string Ftp(const std::string& ip) const { return Env("WMXQV_LAB_FTP") + "/" + ip; }
  CAutoCfgSettings* Settings() const {
    CLumoraDoc* doc = m_pApp->Document();
    return doc != nullptr ? FindOpenDialog<CAutoCfgSettings>(doc->GetAccessPoint(0)) : nullptr;
  }
  // Units of the list without an address.
  size_t UnaddressedUnits() const {
    CLumoraDoc* doc = m_pApp->Document();
    size_t count = 0;
    for (size_t i = 1; i < doc->GetAccessPointCount(); ++i) count += doc->GetAccessPoint(i)->GetIp() == CIpAddr();
    return count;
  }

  CLabBoxes m_Boxes{CLabBoxes::ECaption::kInFront};
  std::unique_ptr<CApp> m_pApp;
};

// Firmware to the three units, the unit behind the firewall first (it is furthest out): it holds only
// its own row; Cancel ends it within a second and the other two take the image.
TEST_F(TransferBehindLabTest, ManyUnitFirmwareRunGoesOnPastAUnitThatDropsItsFtpPort) {
  const std::string image = Env("WMXQV_LAB_IMAGE");
  CTimerWatch watch;
  Clock::time_point stuckSince, cancelledAt, endedAt;
  std::string log;
  bool started = false;
  RunModal([&] { OperationDispatcher(kOpFirmwareUpdate, {Unit("r1"), Unit("r2"), Unit("r3")}, QPoint(40, 40)); },
           [&](QDialog& open) {
             auto* dialog = dynamic_cast<CUpdFwMulti*>(&open);
             if (dialog == nullptr) return;
             if (!started) {
               Control<QLineEdit>(*dialog, CUpdFwMulti::kIdPath)->setText(QString::fromStdString(image));
               Control<QLineEdit>(*dialog, CUpdFwMulti::kIdPassword)
                   ->setText(QString::fromStdString(Env("WMXQV_LAB_FTP_PASSWORD")));
               Control<QPushButton>(*dialog, CUpdFwMulti::kIdStart)->click();
               started = true;
               stuckSince = Clock::now();
               return;
             }
             log = dialog->LogText();
             if (cancelledAt == Clock::time_point() && Clock::now() - stuckSince > kStuckFor) {
               EXPECT_EQ(log.find("Firmware Update on AP r3"), std::string::npos) << log;
               EXPECT_EQ(log.find("Firmware Update failed on AP r3"), std::string::npos) << log;
               // The window shows which unit holds the run and at what step.
               EXPECT_NE(dialog->ProgressText().find("r3 (10.213.1.13): connecting"), std::string::npos)
                   << dialog->ProgressText();
               Control<QPushButton>(*dialog, CUpdFwMulti::kIdCancelTransfer)->click();
               cancelledAt = Clock::now();
             }
             // The cancelled unit's row ends as a failed update, never as a completed one.
             const bool r3Done = log.find("Firmware Update failed on AP r3") != std::string::npos;
             if (endedAt == Clock::time_point() && r3Done) endedAt = Clock::now();
             if (!dialog->IsRunning() && !Boxes().empty()) open.reject();
           },
           60000);
  ASSERT_NE(cancelledAt, Clock::time_point()) << log;
  ASSERT_NE(endedAt, Clock::time_point()) << log;
  EXPECT_LT(endedAt - cancelledAt, kCancelWithin);
  EXPECT_LT(watch.LongestGap(), kTimerLateAtMost);
  EXPECT_NE(log.find("FTP returned Error : Transfer cancelled by the user."), std::string::npos) << log;
  EXPECT_EQ(log.find("Completed Firmware Update on AP r3"), std::string::npos) << log;
  EXPECT_NE(log.find("Success on 2 out of 3 APs."), std::string::npos) << log;
  EXPECT_NE(Boxes().find("Error: Firmware Update Completed with one or more errors"), std::string::npos) << Boxes();
  EXPECT_EQ(ReadFile(Ftp("10.213.1.11") + "/fw image.img"), ReadFile(image));
  EXPECT_EQ(ReadFile(Ftp("10.213.1.12") + "/fw image.img"), ReadFile(image));
  EXPECT_TRUE(FilesIn(Ftp("10.213.1.13")).empty());
}

// The configuration run over the same three units: the stuck one is cancelled, the run goes on, and
// only the two that confirmed count.
TEST_F(TransferBehindLabTest, ManyUnitConfigurationRunGoesOnPastAUnitThatDropsItsFtpPort) {
  CTimerWatch watch;
  SelectUnits(List(), {"r1", "r2", "r3"});
  Clock::time_point stuckSince, cancelledAt, endedAt;
  std::string log;
  int successes = -1;
  bool started = false;
  RunModal([&] { List().OnDeviceCommand(kCmdConfigUpdate); },
           [&](QDialog& open) {
             auto* dialog = dynamic_cast<CUpdCfgMulti*>(&open);
             if (dialog == nullptr) return;
             if (!started) {
               dialog->Edit(CUpdCfgMulti::kIdConfigFile)->setText(QString::fromStdString(Env("WMXQV_LAB_CONFIG")));
               dialog->Edit(CUpdCfgMulti::kIdPassword)->setText(QString::fromStdString(Env("WMXQV_LAB_FTP_PASSWORD")));
               dialog->OnStart();
               started = true;
               stuckSince = Clock::now();
               return;
             }
             log = dialog->LogText();
             if (cancelledAt == Clock::time_point() && Clock::now() - stuckSince > kStuckFor) {
               EXPECT_EQ(log.find("(r3) - Download Configuration Update"), std::string::npos) << log;
               dialog->Button(CUpdCfgMulti::kIdCancelTransfer)->click();
               cancelledAt = Clock::now();
             }
             const bool r3Done = log.find("(r3) - Download Configuration Update") != std::string::npos;
             if (endedAt == Clock::time_point() && r3Done) endedAt = Clock::now();
             if (!dialog->IsRunning() && !Boxes().empty()) {
               successes = dialog->LastSuccesses();
               open.reject();
             }
           },
           60000);
  ASSERT_NE(cancelledAt, Clock::time_point()) << log;
  ASSERT_NE(endedAt, Clock::time_point()) << log;
  EXPECT_LT(endedAt - cancelledAt, kCancelWithin);
  EXPECT_LT(watch.LongestGap(), kTimerLateAtMost);
  EXPECT_EQ(successes, 2) << log;
  EXPECT_NE(log.find("(r3) - Download Configuration Update - FTP returned Error : Transfer cancelled by the user."),
            std::string::npos)
      << log;
  // Every unit's lines come before the summary.
  EXPECT_LT(log.find("(r1) - Download Configuration Update - Transfer Succeeded!"),
            log.find("Success on 2 out of 3 APs"))
      << log;
  EXPECT_NE(Boxes().find("Error: Configuration Update Completed with one or more errors"), std::string::npos)
      << Boxes();
  EXPECT_EQ(FilesIn(Ftp("10.213.1.11")).size(), 1u);
  EXPECT_EQ(FilesIn(Ftp("10.213.1.12")).size(), 1u);
  EXPECT_TRUE(FilesIn(Ftp("10.213.1.13")).empty());
}

// Firmware to the unit behind the firewall alone: the progress window shows the unit and its step,
// Cancel ends it within a second, and the technician is told it was cancelled (never a success).
TEST_F(TransferBehindLabTest, OneUnitFirmwareToAUnitThatDropsItsFtpPortIsCancelled) {
  CTimerWatch watch;
  Clock::time_point progressSince, cancelledAt;
  std::string step;
  std::string unitLine;
  int fwDialogs = 0;
  RunModal([&] { OperationDispatcher(kOpFirmwareUpdate, {Unit("r3")}, QPoint(40, 40)); },
           [&](QDialog& open) {
             if (auto* fw = dynamic_cast<CUpdfwDlg*>(&open)) {
               if (fwDialogs++ > 0) {
                 open.reject();  // shown again: the test fails below
                 return;
               }
               Control<QLineEdit>(*fw, CUpdfwDlg::kIdPath)->setText(QString::fromStdString(Env("WMXQV_LAB_IMAGE")));
               Control<QLineEdit>(*fw, CUpdfwDlg::kIdPassword)
                   ->setText(QString::fromStdString(Env("WMXQV_LAB_FTP_PASSWORD")));
               open.accept();
               return;
             }
             auto* progress = dynamic_cast<CTransferProgressDlg*>(&open);
             if (progress == nullptr || cancelledAt != Clock::time_point()) return;
             if (progressSince == Clock::time_point()) progressSince = Clock::now();
             if (Clock::now() - progressSince < kStuckFor) return;
             step = progress->StepText();
             unitLine = progress->findChild<QObject*>("unit")->property("text").toString().toStdString();
             progress->findChild<QPushButton*>("IDCANCEL")->click();
             cancelledAt = Clock::now();
           },
           60000);
  const auto ended = Clock::now();
  ASSERT_NE(cancelledAt, Clock::time_point()) << Boxes();
  EXPECT_LT(ended - cancelledAt, kCancelWithin + milliseconds(100));
  EXPECT_LT(watch.LongestGap(), kTimerLateAtMost);
  EXPECT_EQ(fwDialogs, 1);
  EXPECT_EQ(unitLine, "Unit: r3 (10.213.1.13)");
  EXPECT_NE(step.find("Connecting"), std::string::npos) << step;
  EXPECT_NE(Boxes().find("The firmware transfer to r3 was cancelled"), std::string::npos) << Boxes();
  EXPECT_EQ(Boxes().find("226"), std::string::npos) << Boxes();
}

// Six factory-fresh units without an address ask for commissioning at once (zero touch with
// temporary addresses): each gets its temporary address a moment later, on a timer, so the window is
// never held up; a 100 ms timer of the program is never late by 250 ms or more.
TEST_F(TransferBehindLabTest, UnaddressedUnitsAskingAtOnceHoldNoWindow) {
  ASSERT_TRUE(WaitUntil([&] { return UnaddressedUnits() == 6; }, kStartWaitMs)) << Boxes();
  OperationDispatcher(kOpAutoCommissioning, {}, QPoint(10, 10));
  CAutoCfgSettings* settings = Settings();
  ASSERT_NE(settings, nullptr) << Boxes();
  const std::string outDir = Env("WMXQV_LAB_WORK") + "/results";
  std::filesystem::create_directories(outDir);
  settings->ChangeOutDir(outDir);
  // The lab's configuration image is an access point's.
  ASSERT_TRUE(settings->TakeConfigFile(true, Env("WMXQV_LAB_CONFIG"))) << Boxes();
  auto edit = [&](int id) { return settings->findChild<QLineEdit*>(QString("ctl%1").arg(id)); };
  edit(CAutoCfgSettings::kIdPassword)->setText(QString::fromStdString(Env("WMXQV_LAB_FTP_PASSWORD")));
  settings->findChild<QRadioButton*>(QString("ctl%1").arg(CAutoCfgSettings::kIdStaticIp))->click();
  edit(CAutoCfgSettings::kIdBaseIp)->setText("10.213.1.101");
  EXPECT_TRUE(settings->findChild<QCheckBox*>(QString("ctl%1").arg(CAutoCfgSettings::kIdTempIp))->isChecked());
  settings->findChild<QCheckBox*>(QString("ctl%1").arg(CAutoCfgSettings::kIdZeroTouch))->click();
  settings->findChild<QPushButton*>(QString("ctl%1").arg(CAutoCfgSettings::kIdEnable))->click();
  ASSERT_TRUE(settings->IsActive()) << Boxes();

  CTimerWatch watch;
  // A discovery round now: the units' info messages ask for commissioning, all at once.
  m_pApp->MainFrame()->OnCommand(kCmdScanNow);
  // Every unit has had its set-IP request (the simulator took it) well within the wait.
  const auto setIps = [] {
    const std::string status = SimControl("status");
    size_t count = 0;
    for (size_t at = status.find("\"setip\""); at != std::string::npos; at = status.find("\"setip\"", at + 1)) ++count;
    return count;
  };
  ASSERT_TRUE(WaitUntil([&] { return setIps() >= 6; }, 20000, 100)) << SimControl("status");
  Pause(1500);  // the units show their addresses and commissioning goes on meanwhile
  EXPECT_LT(watch.LongestGap(), kTimerLateAtMost);
}

}  // namespace

int main(int argc, char* argv[]) { return RunLabTests(argc, argv, "transfer_behind.sh"); }
