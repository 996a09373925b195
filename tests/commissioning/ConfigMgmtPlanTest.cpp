// The device-management dialog's plan offscreen: the plan in use is the plan loaded (a path browsed
// or typed changes nothing until it loads; a load that fails names no plan and switches both modes
// off, leaving the plan table and its stored copy), the LED and Tx power choices outlive a load, a
// clear and a reopening, and a stored copy, its removal or a plan of the units that could not be
// written is told (only where the program and its registry are built).
#ifdef WMXQV_TOOL_REGISTRY
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <filesystem>

#include "ConfigMgmtDlgFixture.h"
#include "FileLimits.h"
#include "PlanFixture.h"
#include "commissioning/ConfigMgmt.h"
#include "model/DocHost.h"
#include "ui/AppOptions.h"

using namespace plan_test;
using namespace mgmt_dlg_test;

namespace {

class ConfigMgmtPlanTest : public ConfigMgmtDlgTest {
 protected:
  std::string PlanFile(const std::string& name, int units) {
    std::string text = kHeader;
    for (int n = 1; n <= units; ++n) text += "000D8D12340" + std::to_string(n) + ",Monitor,AP,WMX2,,,11\n";
    return MakeFile(name, text);
  }
  std::string PlanInUseLogged() const {
    StatusLogSettings settings;
    dlg->ReadStatusLogValues(settings);
    return settings.mgmtCsvFileInUse;
  }
  // A radio of the document's own list (the units a plan of the units is made from).
  void AddDocumentUnit(uint8_t last) {
    auto* unit = new CAccessPoint();  // the document's from here
    unit->SetKind(kUnitVardent);
    unit->SetName("unit" + std::to_string(last));
    unit->m_mode = kModeAp;
    unit->AddInterface(doc->FindHostIntf(UnitMac(last), true));
    doc->AddAccessPoint(unit);
  }
};

// A path browsed or typed into the plan field is not the plan in use: the status log, the options
// and the next start name the plan last loaded, until another loads. One that fails to load sets
// both modes to 0 (automatic ones too: nothing runs on from a plan the technician meant to replace)
// and names no plan; the plan table and its stored copy stay, and the next start takes the stored
// copy up again in manual mode.
TEST_F(ConfigMgmtPlanTest, ThePlanInUseIsThePlanLoaded) {
  CConfigMgmt& mgmt = Open();
  const std::string site = PlanFile("site.csv", 2);
  mgmt.SetPlanPath(site);
  mgmt.LoadPlan();
  ASSERT_TRUE(boxes.empty()) << boxes.front();
  ASSERT_EQ(PlanInUseLogged(), site);

  for (const std::string& typed : {PlanFile("other.csv", 1), scratch + "/missing.csv"}) {
    SCOPED_TRACE(typed);
    mgmt.SetPlanPath(typed);
    // The periodic pass reads the controls; hiding the window saves them.
    mgmt.OnTimerEvent(CConfigMgmt::kRefreshTimerId);
    mgmt.OnCloseOrHide();
    EXPECT_EQ(PlanInUseLogged(), site);
    EXPECT_EQ(options.m_MgmtCsvConfig, site);
  }
  // The one that cannot be read is loaded, with both modes automatic: refused, and nothing runs.
  Automatic(mgmt);
  boxes.clear();
  mgmt.LoadPlan();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].rfind("Unable to Mgmt Load CSV file - ", 0), 0u) << boxes[0];
  EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, 0);
  EXPECT_EQ(mgmt.Mgmt().Options().commOperatingMode, 0);
  EXPECT_FALSE(doc->GetCommissioningFlags().mgmtMonitorMode);
  EXPECT_FALSE(doc->GetCommissioningFlags().mgmtCommissioningMode);
  EXPECT_TRUE(mgmt.IsIdle());
  EXPECT_EQ(PlanInUseLogged(), "");
  EXPECT_EQ(mgmt.GetPlanName()->text().toStdString(), "");
  EXPECT_EQ(mgmt.findChild<QLineEdit*>(QString::number(CConfigMgmt::kIdPlanPath))->text().toStdString(), "");
  EXPECT_EQ(doc->GetMgmtPlan().Records().size(), 2u);
  EXPECT_EQ(ReadFile(doc->GetStoredMgmtPath()), ReadFile(site));
  // Kept at once: a program ended now starts with both modes off.
  EXPECT_EQ(options.m_MgmtOperatingMode, 0);
  EXPECT_EQ(options.m_MgmtCommOperatingMode, 0);

  // The next start reloads the stored copy, in manual mode.
  Close();
  CConfigMgmt& again = Open();
  EXPECT_EQ(doc->GetMgmtPlan().Records().size(), 2u);
  EXPECT_EQ(again.Mgmt().Options().operatingMode, 1);
  EXPECT_EQ(again.Mgmt().Options().commOperatingMode, 1);
}

// The technician's LED choice holds across a Clear (no plan: the units' LEDs back to normal and no
// notification) and the next Load, also when it was made after the options were last saved; the
// Tx power limit chosen shows again when the window is made anew.
TEST_F(ConfigMgmtPlanTest, TheLedAndTxPowerChoicesOutliveLoadClearAndReopening) {
  CConfigMgmt& mgmt = Open();
  auto* led = mgmt.findChild<QCheckBox*>(QString::number(CConfigMgmt::kIdLed));
  ASSERT_NE(led, nullptr);
  mgmt.SetPlanPath(PlanFile("site.csv", 1));
  mgmt.LoadPlan();
  mgmt.SaveOptions();  // the options say: no LEDs
  led->click();
  ASSERT_TRUE(mgmt.LedNotificationsOn());
  mgmt.SetPlanPath(PlanFile("next.csv", 2));
  mgmt.LoadPlan();
  EXPECT_TRUE(mgmt.LedNotificationsOn());
  EXPECT_TRUE(led->isChecked());

  mgmt.ClearPlan();
  EXPECT_FALSE(mgmt.LedNotificationsOn());  // nothing to notify of without a plan
  mgmt.SaveOptions();
  EXPECT_EQ(options.m_MgmtLedNotifications, 1);
  mgmt.SetPlanPath(PlanFile("site.csv", 1));
  mgmt.LoadPlan();
  EXPECT_TRUE(mgmt.LedNotificationsOn());
  EXPECT_TRUE(led->isChecked());

  mgmt.OnTxPowerChanged(10);
  mgmt.SaveOptions();
  Close();
  CConfigMgmt& again = Open();
  EXPECT_EQ(again.Mgmt().Options().txPowerEnabled, 1);
  EXPECT_EQ(again.Mgmt().Options().txPower, 10);
  auto* power = again.findChild<QComboBox*>(QString::number(CConfigMgmt::kIdTxPower));
  ASSERT_NE(power, nullptr);
  EXPECT_EQ(power->currentData().toInt(), 10);
  again.SaveOptions();
  EXPECT_EQ(options.m_MgmtTxPowerEnabled, 1);
}

// The stored plan's folder refuses writes: a new plan cannot be stored, so it is not taken into use
// (told, never "saved"; the table goes back to the stored plan and both modes go off, as for any
// load that fails); the stored plan cannot be deleted, so Clear keeps the plan table and its stored
// copy but still switches both modes off (told, never "Cleared"); and a plan of the units into such
// a folder is told, never "saved".
TEST_F(ConfigMgmtPlanTest, AStoreARemovalOrASaveThatFailsIsToldAndKeepsTheStoredPlan) {
  CConfigMgmt& mgmt = Open();
  const std::string site = PlanFile("site.csv", 1);
  mgmt.SetPlanPath(site);
  mgmt.LoadPlan();
  ASSERT_EQ(mgmt.GetPlanInUse(), site);
  const std::string stored = doc->GetStoredMgmtPath();
  const std::string folder = std::filesystem::path(stored).parent_path().string();
  const size_t loggedBefore = Log().size();
  boxes.clear();
  mgmt.SetPlanPath(PlanFile("next.csv", 3));
  {
    file_limits::CWritesRefused refused(folder, scratch);
    mgmt.LoadPlan();
  }
  std::string since = Log().substr(loggedBefore);
  EXPECT_NE(since.find("Unable to store the CSV file as " + stored + " ("), std::string::npos) << since;
  EXPECT_EQ(since.find("CSV file saved to Non Volitile!"), std::string::npos) << since;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Unable to store the CSV file as ", 0), 0u) << boxes[0];
  EXPECT_EQ(mgmt.GetPlanInUse(), "");
  EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, 0);
  EXPECT_EQ(mgmt.Mgmt().Options().commOperatingMode, 0);
  EXPECT_EQ(doc->GetMgmtPlan().Records().size(), 1u);
  EXPECT_EQ(ReadFile(stored), ReadFile(site));

  // Loaded again, the plan is in use in manual mode; then automatic, and Clear cannot delete it.
  mgmt.SetPlanPath(site);
  mgmt.LoadPlan();
  ASSERT_EQ(mgmt.GetPlanInUse(), site);
  Automatic(mgmt);
  boxes.clear();
  const size_t beforeClear = Log().size();
  {
    file_limits::CWritesRefused refused(folder, scratch);
    mgmt.ClearPlan();
  }
  since = Log().substr(beforeClear);
  EXPECT_NE(since.find("Unable to delete the stored CSV file " + stored + " ("), std::string::npos) << since;
  EXPECT_EQ(since.find("CSV file Cleared"), std::string::npos) << since;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(stored));
  EXPECT_EQ(mgmt.GetPlanInUse(), "");
  EXPECT_EQ(doc->GetMgmtPlan().Records().size(), 1u);
  EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, 0);
  EXPECT_EQ(mgmt.Mgmt().Options().commOperatingMode, 0);
  EXPECT_EQ(options.m_MgmtOperatingMode, 0);

  AddDocumentUnit(4);
  const std::string out = scratch + "/out";
  std::filesystem::create_directories(out);
  boxes.clear();
  const size_t beforeSave = Log().size();
  {
    file_limits::CWritesRefused refused(out, scratch);
    mgmt.SaveUnitsAsPlan(out + "/units.csv");
  }
  since = Log().substr(beforeSave);
  EXPECT_NE(since.find("Current AP settings could not be saved to CSV file - " + out + "/units.csv"), std::string::npos)
      << since;
  EXPECT_EQ(since.find("Records Saved"), std::string::npos) << since;
  EXPECT_FALSE(std::filesystem::exists(out + "/units.csv"));
  // Written where it can be, the plan of the units is saved.
  mgmt.SaveUnitsAsPlan(out + "/units.csv");
  EXPECT_NE(Log().find("   Records Saved - 1"), std::string::npos);
}

}  // namespace
#endif
