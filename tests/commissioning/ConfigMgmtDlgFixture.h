// The device-management dialog under test, offscreen: the application, a plan's header line, the
// dialog opened on a document with a scratch log folder, and units that differ from their plan.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Common/System/SystemInfo.h"
#include "PlanFixture.h"
#include "commissioning/ConfigMgmt.h"
#include "model/HostIntf.h"
#include "operations/TransferPool.h"
#include "operations/TransferTask.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"

namespace mgmt_dlg_test {

using plan_test::CPlanTest;

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "test_commissioning";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
               ? qobject_cast<QApplication*>(QCoreApplication::instance())
               : new QApplication(argc, argv);
  }();
  return *app;
}

constexpr const char* kHeader = "MacAddr,Operation,Mode,DevType,SSID,CommissionSSID,Channel\n";

class ConfigMgmtDlgTest : public CPlanTest {
 protected:
  void SetUp() override {
    App();
    CPlanTest::SetUp();
    ::setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
    std::filesystem::create_directories(scratch + "/logs");
    options.m_MgmtOutDir = scratch + "/logs";
    SetAppMessageBox([this](const std::string& text, const std::string&, EBoxIcon icon) {
      boxes.push_back(text);
      icons.push_back(icon);
    });
    SetAppAskYesNo([](const std::string&, const std::string&) { return true; });
  }
  void TearDown() override {
    Close();
    // The transfers a test queued end here, not in the process's exit while its globals go (the
    // program's own end does this when its application object goes).
    ShutdownTransferPool();
    // Their results free their units: the next test's units (the same MACs) are not held.
    TakeWindowMail();
    SetAppMessageBox(nullptr);
    SetAppAskYesNo(nullptr);
    SetBrowseForFolderHook(nullptr);
    CPlanTest::TearDown();
  }
  // The dialog goes (Open makes a fresh one).
  void Close() {
    if (dlg == nullptr) return;
    dlg->DestroyWindow();
    delete dlg;
    dlg = nullptr;
  }
  CConfigMgmt& Open() {
    dlg = new CConfigMgmt({doc->GetAccessPoint(0)}, doc.get(), &options);
    if (clock) dlg->SetClock(clock);
    EXPECT_TRUE(dlg->RequestData());
    EXPECT_TRUE(dlg->CreateModeless());
    return *dlg;
  }
  std::string Log() const { return dlg->GetLogWindow()->toPlainText().toStdString(); }
  // Both modes automatic, as the technician chooses them with the passwords typed.
  void Automatic(CConfigMgmt& mgmt) {
    for (const int id : {CConfigMgmt::kIdPassword, CConfigMgmt::kIdCommPassword}) {
      mgmt.findChild<QLineEdit*>(QString::number(id))->setText("secret");
    }
    mgmt.OnMonitorMode(2);
    mgmt.OnCommissionMode(2);
    ASSERT_TRUE(doc->GetCommissioningFlags().mgmtMonitorMode);
    ASSERT_TRUE(doc->GetCommissioningFlags().mgmtCommissioningMode);
  }
  // Units 1 and 2, monitored, on another channel than the plan's; reached on loopback only.
  std::vector<CAccessPoint*> DifferingUnits(CConfigMgmt& mgmt) {
    mgmt.SetPlanPath(MakeFile("plan.csv", std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,,,11\n"
                                                                   "000D8D123402,Monitor,AP,WMX2,,,11\n"));
    mgmt.LoadPlan();
    std::vector<CAccessPoint*> out;
    for (uint8_t last : {1, 2}) {
      CAccessPoint& unit = AddUnit(last, "unit" + std::to_string(last));
      unit.GetFirstInterface()->SetIp(CIpAddr(0x7F000000u | last));
      unit.m_countryCode = "E";
      unit.m_channel = 6;
      unit.m_msgVersion = 3;
      unit.m_msgOptVersion = 4;
      mgmt.MatchMonitorRow(unit);
      out.push_back(&unit);
    }
    mgmt.SetView(CDeviceMgmt::kViewDifferences);
    return out;
  }

  CAppOptions options;
  CConfigMgmt* dlg = nullptr;
  std::vector<std::string> boxes;
  std::vector<EBoxIcon> icons;  // of every box
  std::function<std::time_t()> clock;  // the dialog's clock when set before Open
};

// The dialog's radio button with this control id.
inline QRadioButton* Radio(CConfigMgmt& mgmt, int id) {
  for (QRadioButton* radio : mgmt.findChildren<QRadioButton*>()) {
    if (CBaseDlg::GetCtrlId(radio) == id) return radio;
  }
  ADD_FAILURE() << "no radio " << id;
  return mgmt.GetScheduledRadio();
}

}  // namespace mgmt_dlg_test
