// The JSON status log reads device management as it is at the moment of writing: the operating
// modes, the plan in use and the LED notifications follow the open dialog (a stored plan that fails
// at start, a passed schedule, a mode chosen in the window) without waiting for it to copy them to
// the options; without the dialog the options tell (only where the program and its registry are
// built).
#ifdef WMXQV_TOOL_REGISTRY
#include <boost/json.hpp>

#include <string>

#include "ConfigMgmtDlgFixture.h"
#include "PlanFixture.h"
#include "app/AppDocHost.h"
#include "app/ToolRegistry.h"
#include "commissioning/ConfigMgmt.h"
#include "commissioning/DeviceManagementTool.h"
#include "ui/AppOptions.h"

using namespace plan_test;
using namespace mgmt_dlg_test;

namespace {

namespace json = boost::json;

// What the status log says of device management.
struct MgmtLogged {
  std::string mode, commMode, planInUse, led;
  bool operator==(const MgmtLogged&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MgmtLogged& l) {
  return out << l.mode << "/" << l.commMode << " plan '" << l.planInUse << "' led " << l.led;
}

class MgmtStatusLogTest : public ConfigMgmtDlgTest {
 protected:
  void SetUp() override {
    ConfigMgmtDlgTest::SetUp();
    ToolRegistry().Clear();
    RegisterDeviceManagementTool(ToolRegistry());
    // The program's own reading of the options and the tools, every round a write.
    host.statusLog = [this] {
      StatusLogSettings s = ReadStatusLogSettings(options, "build");
      s.outputMode = 1;
      s.logFileMinutes = 0;
      return s;
    };
  }
  void TearDown() override {
    ConfigMgmtDlgTest::TearDown();
    ToolRegistry().Clear();
  }
  // The next status log, as it reaches the file.
  MgmtLogged Written() {
    doc->WriteStatusLog();
    const std::string text = ReadFile(scratch + "/common/Vardent/output_log.json");
    boost::system::error_code ec;
    const json::value log = json::parse(text, ec);
    if (ec || !log.is_object()) {
      ADD_FAILURE() << "no status log: " << text;
      return {};
    }
    const json::object& o = log.as_object();
    const json::object& mgmt = o.at("DeviceMgmt").as_object();
    return {std::string(o.at("OperatingMode").as_string()), std::string(o.at("CommissioningOperatingMode").as_string()),
            std::string(mgmt.at("CSVFileInUse").as_string()), std::string(mgmt.at("EnableLEDNotification").as_string())};
  }
  std::string StorePlan() {
    const std::string path = MakeFile("plan.csv", std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,,,11\n");
    EXPECT_EQ(doc->StoreMgmtCsv(path), 0);
    return path;
  }
};

// What the dialog makes of the stored settings as it opens is what the next log says, though the
// options still hold the last run's values.
TEST_F(MgmtStatusLogTest, TheLogTellsWhatTheDialogMadeOfTheStoredSettingsAtStart) {
  const std::time_t now = std::time(nullptr);
  const struct Case {
    const char* name;
    bool planStored;
    int mode, commMode;
    std::time_t schedule;  // 0: none
    MgmtLogged logged;
  } cases[] = {
      // The stored plan fails to load: both modes go off, no plan is in use and so no LED tells.
      {"plan fails", false, 2, 2, 0, {"Disabled", "Disabled", "", "false"}},
      // A scheduled time that has passed: monitoring is manual again.
      {"schedule passed", true, 3, 2, now - 3600, {"Manual", "Immediate", "", "true"}},
      {"schedule ahead", true, 3, 1, now + 3600, {"Scheduled", "Manual", "", "true"}},
      // The plan loads with both modes off: they become manual.
      {"modes off", true, 0, 0, 0, {"Manual", "Manual", "", "true"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(doc->GetStoredMgmtPath());
    MgmtLogged expected = c.logged;
    options.m_MgmtCsvConfig = c.planStored ? StorePlan() : scratch + "/gone.csv";
    if (c.planStored) expected.planInUse = options.m_MgmtCsvConfig;
    options.m_MgmtOperatingMode = c.mode;
    options.m_MgmtCommOperatingMode = c.commMode;
    options.m_MgmtPassword = "admin";
    options.m_MgmtCommPassword = "comm";
    options.m_MgmtLedNotifications = 1;
    const int64_t fileTime = c.schedule != 0 ? CDeviceMgmt::ToFileTime(c.schedule) : 0;
    options.m_MgmtSchedTimeLow = static_cast<int>(static_cast<uint32_t>(fileTime));
    options.m_MgmtSchedTimeHigh = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(fileTime) >> 32));
    Open();
    EXPECT_EQ(Written(), expected);
    // The options are untouched until the dialog copies to them.
    EXPECT_EQ(options.m_MgmtOperatingMode, c.mode);
    Close();
    boxes.clear();
  }
}

// A mode chosen in the open window, a plan loaded or cleared there and the LED setting show in the
// next log while the window is still open; once it is gone the options tell.
TEST_F(MgmtStatusLogTest, ChangesInTheOpenWindowShowInTheNextLog) {
  options.m_MgmtPassword = "admin";
  options.m_MgmtCommPassword = "comm";
  CConfigMgmt& mgmt = Open();
  EXPECT_EQ(Written(), (MgmtLogged{"Disabled", "Disabled", "", "false"}));
  const std::string plan = MakeFile("plan.csv", std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,,,11\n");
  mgmt.SetPlanPath(plan);
  mgmt.LoadPlan();
  ASSERT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(Written(), (MgmtLogged{"Manual", "Manual", plan, "false"}));
  options.m_MgmtOperatingMode = 1;  // what a hidden window copied, say
  mgmt.OnMonitorMode(2);
  mgmt.OnCommissionMode(2);
  mgmt.OnLedNotifications(true);
  EXPECT_EQ(Written(), (MgmtLogged{"NextRestart", "Immediate", plan, "true"}));
  EXPECT_EQ(options.m_MgmtOperatingMode, 1);
  mgmt.ClearPlan();
  EXPECT_EQ(Written(), (MgmtLogged{"Disabled", "Disabled", "", "false"}));
  // No dialog: the options.
  Close();
  options.m_MgmtOperatingMode = 3;
  options.m_MgmtCommOperatingMode = 1;
  options.m_MgmtCsvConfig = "/plans/site.csv";
  options.m_MgmtLedNotifications = 1;
  EXPECT_EQ(Written(), (MgmtLogged{"Scheduled", "Manual", "/plans/site.csv", "true"}));
}

}  // namespace
#endif
