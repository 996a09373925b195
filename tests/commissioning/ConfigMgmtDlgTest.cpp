// The device-management dialog offscreen: opening hidden with no units, plan loads that work and
// fail, the views and their radios, the monitoring modes and the schedule, the registration with
// the program and the document's hooks (only where the program and its registry are built).
#ifdef WMXQV_TOOL_REGISTRY
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QTreeWidget>

#include <ctime>
#include <memory>

#include "Common/System/SystemInfo.h"
#include "model/HostIntf.h"
#include "operations/TransferEngine.h"
#include "operations/TransferPool.h"
#include "operations/TransferTask.h"

#include "PlanFixture.h"
#include "app/ToolRegistry.h"
#include "commissioning/ConfigMgmt.h"
#include "commissioning/DeviceManagementTool.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/OperationKinds.h"

using namespace plan_test;

namespace {

QApplication& App() {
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
    SetAppMessageBox([this](const std::string& text, const std::string&) { boxes.push_back(text); });
    SetAppAskYesNo([](const std::string&, const std::string&) { return true; });
  }
  void TearDown() override {
    Close();
    // The transfers a test queued end here, not in the process's exit while its globals go (the
    // program's own end does this when its application object goes).
    ShutdownTransferPool();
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
  std::function<std::time_t()> clock;  // the dialog's clock when set before Open
};

// A fixed local "now" for the schedule: 10-03-2031 12:00:00 on this machine's clock.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}
const std::time_t kNow = LocalTime(2031, 3, 10, 12, 0);

// The dialog's radio button with this control id.
QRadioButton* Radio(CConfigMgmt& mgmt, int id) {
  for (QRadioButton* radio : mgmt.findChildren<QRadioButton*>()) {
    if (CBaseDlg::GetCtrlId(radio) == id) return radio;
  }
  ADD_FAILURE() << "no radio " << id;
  return mgmt.GetScheduledRadio();
}

QDateTime Shown(std::time_t at) { return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(at)); }

int64_t StoredSchedule(const CAppOptions& o) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(o.m_MgmtSchedTimeHigh)) << 32) |
                              static_cast<uint32_t>(o.m_MgmtSchedTimeLow));
}

void StoreScheduleOption(CAppOptions& o, int64_t fileTime) {
  o.m_MgmtSchedTimeLow = static_cast<int>(static_cast<uint32_t>(fileTime));
  o.m_MgmtSchedTimeHigh = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(fileTime) >> 32));
}

// The dialog with a stored plan (so both modes are on) and its clock at kNow.
class ConfigMgmtScheduleTest : public ConfigMgmtDlgTest {
 protected:
  void SetUp() override {
    ConfigMgmtDlgTest::SetUp();
    clock = [this] { return now; };
    MakeFile("plan.csv", std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,,,11\n");
    ASSERT_EQ(doc->StoreMgmtCsv(scratch + "/plan.csv"), 0);
  }
  // The pickers show `when`; the change reaches the dialog through `via` (the date picker, the
  // time picker, or the set button).
  void Pick(CConfigMgmt& mgmt, const QDateTime& when, int via) {
    QDateEdit* date = mgmt.GetDateEdit();
    QTimeEdit* time = mgmt.GetTimeEdit();
    {
      const QSignalBlocker quietDate(date);
      const QSignalBlocker quietTime(time);
      // Both differ from `when` first, so the picker that carries the change signals it.
      date->setDate(when.date().addDays(1));
      time->setTime(when.time().addSecs(1));
      if (via != CConfigMgmt::kIdDate) date->setDate(when.date());
      if (via != CConfigMgmt::kIdTime) time->setTime(when.time());
    }
    if (via == CConfigMgmt::kIdDate) {
      date->setDate(when.date());
    } else if (via == CConfigMgmt::kIdTime) {
      time->setTime(when.time());
    } else {
      mgmt.GetButton(CConfigMgmt::kIdSetSchedule)->click();
    }
  }
  QDateTime PickersShow(CConfigMgmt& mgmt) const {
    return QDateTime(mgmt.GetDateEdit()->date(), mgmt.GetTimeEdit()->time());
  }
  std::time_t now = kNow;
};

TEST_F(ConfigMgmtDlgTest, OpensWithNoUnitsWithoutAChannelListMessage) {
  CConfigMgmt& mgmt = Open();
  EXPECT_NE(Log().find("Device Mgmt dialog opened!"), std::string::npos);
  // No unit is known at start-up: the channel list is tried again later, without a message box.
  EXPECT_TRUE(boxes.empty());
  EXPECT_NE(Log().find("Stored Mgmt CSV file doesn't exist"), std::string::npos);
  EXPECT_EQ(mgmt.GetCounters()->text().toStdString(), "Access Points : 0 , Clients/Repeaters : 0 ");
  EXPECT_TRUE(mgmt.IsIdle());
  EXPECT_EQ(mgmt.GetButton(CConfigMgmt::kIdCloseHide)->text().toStdString(), "Close");
  // The day's log file carries the lines too.
  const std::string logged = ReadFile(mgmt.GetLogPath());
  EXPECT_NE(logged.find("Device Mgmt dialog opened!"), std::string::npos);
  EXPECT_NE(mgmt.GetLogPath().find("/logs/Device_Mgmt_Log_"), std::string::npos);
}

TEST_F(ConfigMgmtDlgTest, LoadingAPlanStoresItAndTurnsTheModesOn) {
  CConfigMgmt& mgmt = Open();
  mgmt.SetPlanPath(MakeFile("plan.csv", std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,,,11\n"));
  mgmt.LoadPlan();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, 1);
  EXPECT_EQ(mgmt.Mgmt().Options().commOperatingMode, 1);
  EXPECT_EQ(mgmt.GetPlanName()->text().toStdString(), "plan.csv");
  EXPECT_NE(Log().find("CSV file saved to Non Volitile!"), std::string::npos);
  EXPECT_EQ(ReadFile(doc->GetStoredMgmtPath()), std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,,,11\n");
  EXPECT_EQ(options.m_MgmtCsvConfig, scratch + "/plan.csv");
  EXPECT_EQ(mgmt.GetButton(CConfigMgmt::kIdCloseHide)->text().toStdString(), "Hide");
  // A mode is on: closing hides the dialog.
  mgmt.show();
  mgmt.OnCloseOrHide();
  EXPECT_FALSE(mgmt.isVisible());
  EXPECT_FALSE(mgmt.IsWindowGone());
  mgmt.ClearPlan();
  EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, 0);
  EXPECT_NE(Log().find("CSV file Cleared, Operating mode Disabled!"), std::string::npos);
}

TEST_F(ConfigMgmtDlgTest, AFileThatCannotBeReadNeverReplacesTheStoredPlan) {
  CConfigMgmt& mgmt = Open();
  // A plan whose second record has no device type: read, stored, but with errors.
  const std::string good = std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,,,11\n000D8D123402,Monitor,AP,,,,11\n";
  mgmt.SetPlanPath(MakeFile("plan.csv", good));
  mgmt.LoadPlan();
  EXPECT_TRUE(mgmt.HasPlanErrors());
  EXPECT_EQ(mgmt.GetIndicator(), 3);
  EXPECT_EQ(ReadFile(doc->GetStoredMgmtPath()), good);
  boxes.clear();
  mgmt.SetPlanPath(MakeFile("broken.csv", "no commas here\n"));
  mgmt.LoadPlan();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.front().find("please check and reload!"), std::string::npos);
  // The load failed: the stored plan stays, the modes are off and no plan is named.
  EXPECT_EQ(ReadFile(doc->GetStoredMgmtPath()), good);
  EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, 0);
  EXPECT_EQ(mgmt.Mgmt().Options().commOperatingMode, 0);
  EXPECT_TRUE(mgmt.GetPlanName()->text().isEmpty());
  EXPECT_EQ(Log().find("CSV file saved to Non Volitile!", Log().find("Unable to Mgmt Load")), std::string::npos);
}

// The first opening (no plan, a unit whose country is not known) chooses view 0 and checks its
// radio; the list of units that differ is empty and the channel list is told missing. After every
// view change, and after hiding and showing again, the radio of the view shown is the one checked.
TEST_F(ConfigMgmtDlgTest, TheRadioOfTheViewShownIsChecked) {
  auto* unit = new CAccessPoint();  // the document's from here
  unit->SetKind(kUnitVardent);
  unit->SetName("nocountry");
  unit->m_mode = kModeAp;
  unit->AddInterface(doc->FindHostIntf(UnitMac(9), true));
  doc->AddAccessPoint(unit);
  CConfigMgmt& mgmt = Open();
  const auto checkedViews = [&] {
    std::vector<int> checked;
    for (int view = 0; view < 4; ++view) {
      if (mgmt.GetViewRadio(view)->isChecked()) checked.push_back(view);
    }
    return checked;
  };
  EXPECT_EQ(mgmt.GetView(), CDeviceMgmt::kViewDifferences);
  EXPECT_EQ(checkedViews(), std::vector<int>{CDeviceMgmt::kViewDifferences});
  EXPECT_EQ(mgmt.GetList()->topLevelItemCount(), 0);
  EXPECT_EQ(mgmt.GetCounters()->text().toStdString(), "Access Points : 0 , Clients/Repeaters : 0 ");
  EXPECT_EQ(boxes, std::vector<std::string>{
                       "Was not able to retrieve the Channel List for the Country! Please check your units."});
  mgmt.show();
  EXPECT_EQ(checkedViews(), std::vector<int>{CDeviceMgmt::kViewDifferences});
  for (int view : {CDeviceMgmt::kViewUnmatched, CDeviceMgmt::kViewCommissioning, CDeviceMgmt::kViewPlan,
                   CDeviceMgmt::kViewDifferences}) {
    SCOPED_TRACE(view);
    mgmt.GetViewRadio(view)->click();
    EXPECT_EQ(mgmt.GetView(), view);
    EXPECT_EQ(checkedViews(), std::vector<int>{view});
    mgmt.hide();
    mgmt.show();
    EXPECT_EQ(mgmt.GetView(), view);
    EXPECT_EQ(checkedViews(), std::vector<int>{view});
  }
}

TEST_F(ConfigMgmtDlgTest, HidingKeepsTheViewForTheNextShow) {
  CConfigMgmt& mgmt = Open();
  mgmt.show();
  mgmt.SetView(CDeviceMgmt::kViewUnmatched);
  mgmt.hide();
  EXPECT_EQ(mgmt.GetView(), CDeviceMgmt::kViewPlan);
  mgmt.show();
  EXPECT_EQ(mgmt.GetView(), CDeviceMgmt::kViewUnmatched);
}

// The log window keeps its last MiB: older lines go, whole, as new ones come.
TEST_F(ConfigMgmtDlgTest, TheLogWindowIsCapped) {
  CConfigMgmt& mgmt = Open();
  const std::string filler(200, 'x');
  for (int i = 0; i < 6000; ++i) mgmt.WriteLog("line " + std::to_string(i) + " " + filler, false);
  const std::string log = Log();
  EXPECT_LE(mgmt.GetLogWindow()->document()->characterCount(), CConfigMgmt::kLogLimitChars);
  EXPECT_EQ(log.find("Device Mgmt dialog opened!"), std::string::npos);
  EXPECT_NE(log.find("line 5999 " + filler), std::string::npos);
  EXPECT_EQ(log.rfind("line ", 0), 0u) << log.substr(0, 80);  // the first line left is whole
}

// A log folder where no file can be made: told once (after the call that wrote), with the folder
// picker; a newly chosen folder that fails too is told again; a good one takes the log.
TEST_F(ConfigMgmtDlgTest, ALogFolderThatFailsIsToldOnceAndAnotherCanBeChosen) {
  const std::string blocked = MakeFile("blocked", "a file where a folder should be");
  std::filesystem::create_directories(scratch + "/logs2");
  CConfigMgmt& mgmt = Open();
  const std::vector<std::string> offered = {blocked, blocked + "/again", scratch + "/logs2"};
  int picked = 0;
  SetBrowseForFolderHook([&](void*, const std::string&, const std::string&) {
    return picked < static_cast<int>(offered.size()) ? offered[static_cast<size_t>(picked++)] : std::string();
  });
  // The log folder button: a folder where no file can be made.
  mgmt.SelectOutDir();
  for (int i = 0; i < 3; ++i) mgmt.WriteLog("a line", true);
  EXPECT_TRUE(boxes.empty());  // not inside the calls that wrote
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  size_t told = 0;
  for (const std::string& box : boxes) told += box.rfind("Unable to open Log file at location ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(told, 2u);  // the folder chosen first, then the one chosen in the picker it offered
  EXPECT_EQ(picked, 3);
  EXPECT_EQ(options.m_MgmtOutDir, scratch + "/logs2");
  mgmt.WriteLog("now kept", true);
  EXPECT_NE(ReadFile(mgmt.GetLogPath()).find("now kept"), std::string::npos);
  EXPECT_NE(mgmt.GetLogPath().find("/logs2/Device_Mgmt_Log_"), std::string::npos);
}

// Scheduled and automatic monitoring need the admin password; without it the mode stays manual.
TEST_F(ConfigMgmtScheduleTest, ScheduledModeNeedsTheAdminPassword) {
  struct Case {
    int radio;
    const char* password;
    int mode;
    bool told;
  };
  const Case cases[] = {
      {CConfigMgmt::kIdMonScheduled, "", 1, true},
      {CConfigMgmt::kIdMonScheduled, "admin", 3, false},
      {CConfigMgmt::kIdMonAuto, "", 1, true},
      {CConfigMgmt::kIdMonAuto, "admin", 2, false},
  };
  CConfigMgmt& mgmt = Open();
  ASSERT_EQ(mgmt.Mgmt().Options().operatingMode, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.radio) + " password '" + c.password + "'");
    mgmt.OnMonitorMode(1);
    boxes.clear();
    mgmt.GetPasswordEdit()->setText(c.password);
    Radio(mgmt, c.radio)->click();
    EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, c.mode);
    EXPECT_EQ(boxes, c.told ? std::vector<std::string>{" The Admin Password must be filled in to enable this mode"}
                            : std::vector<std::string>{});
    EXPECT_EQ(Radio(mgmt, CConfigMgmt::kIdMonManual)->isChecked(), c.mode == 1);
    EXPECT_EQ(Radio(mgmt, c.radio)->isChecked(), c.mode != 1);
  }
}

// Entering scheduled mode: a stored time already past becomes now plus 6 hours, a future one stays;
// the member, both options and both pickers hold it.
TEST_F(ConfigMgmtScheduleTest, EnteringScheduledModeMovesAPastTimeSixHoursAhead) {
  const std::time_t future = LocalTime(2031, 4, 1, 7, 45, 30);
  const struct {
    std::time_t stored;
    std::time_t expected;
  } cases[] = {{LocalTime(2031, 3, 9, 23, 0), kNow + 6 * 3600}, {future, future}, {0, kNow + 6 * 3600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    StoreScheduleOption(options, c.stored != 0 ? CDeviceMgmt::ToFileTime(c.stored) : 0);
    options.m_MgmtPassword = "admin";
    CConfigMgmt& mgmt = Open();
    mgmt.OnMonitorMode(3);
    ASSERT_EQ(mgmt.Mgmt().Options().operatingMode, 3);
    EXPECT_EQ(mgmt.GetScheduledTime(), CDeviceMgmt::ToFileTime(c.expected));
    EXPECT_EQ(StoredSchedule(options), CDeviceMgmt::ToFileTime(c.expected));
    EXPECT_EQ(PickersShow(mgmt), Shown(c.expected));
    Close();
  }
}

// A time picked in the past is told and becomes now plus 30 minutes, shown in both pickers; a
// future one is logged. Either way the member and both options keep it, whichever control carried
// the change.
TEST_F(ConfigMgmtScheduleTest, APickedTimeInThePastBecomesHalfAnHourAhead) {
  const struct {
    int via;
    QDateTime picked;
    const char* text;
    bool past;
  } cases[] = {
      {CConfigMgmt::kIdDate, Shown(LocalTime(2031, 3, 9, 12, 0)), "09-03-2031 12:00:00", true},
      {CConfigMgmt::kIdTime, Shown(LocalTime(2031, 3, 10, 11, 59, 59)), "10-03-2031 11:59:59", true},
      {CConfigMgmt::kIdSetSchedule, Shown(LocalTime(2029, 12, 31, 23, 0)), "31-12-2029 23:00:00", true},
      {CConfigMgmt::kIdSetSchedule, Shown(LocalTime(2031, 3, 13, 8, 15)), "13-03-2031 08:15:00", false},
      {CConfigMgmt::kIdDate, Shown(LocalTime(2031, 3, 11, 12, 0)), "11-03-2031 12:00:00", false},
      {CConfigMgmt::kIdTime, Shown(LocalTime(2031, 3, 10, 12, 0, 1)), "10-03-2031 12:00:01", false},
  };
  options.m_MgmtPassword = "admin";
  CConfigMgmt& mgmt = Open();
  mgmt.OnMonitorMode(3);
  ASSERT_EQ(mgmt.Mgmt().Options().operatingMode, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    boxes.clear();
    const size_t logged = Log().size();
    Pick(mgmt, c.picked, c.via);
    const std::time_t expected = c.past ? kNow + 30 * 60 : static_cast<std::time_t>(c.picked.toSecsSinceEpoch());
    EXPECT_EQ(mgmt.GetScheduledTime(), CDeviceMgmt::ToFileTime(expected));
    EXPECT_EQ(StoredSchedule(options), CDeviceMgmt::ToFileTime(expected));
    EXPECT_EQ(PickersShow(mgmt), Shown(expected));
    const std::string added = Log().substr(logged);
    if (c.past) {
      EXPECT_EQ(boxes, std::vector<std::string>{std::string("Error, time set to the past!! - ") + c.text});
      EXPECT_EQ(added.find("Changed Scheduled Date-Time"), std::string::npos);
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_NE(added.find(std::string("Changed Scheduled Date-Time : ") + c.text), std::string::npos) << added;
    }
  }
  EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, 3);
}

// At start a scheduled time that has passed turns scheduled mode into manual; a future one stays
// scheduled and shows in the pickers. When it comes, nothing starts: the periodic pass only reads
// the clock and automatic monitoring stays off.
TEST_F(ConfigMgmtScheduleTest, AtStartAPassedScheduleFallsBackToManual) {
  const std::time_t future = LocalTime(2031, 3, 10, 18, 30);
  const struct {
    std::time_t stored;
    int mode;
  } cases[] = {{LocalTime(2031, 3, 10, 11, 59), 1}, {future, 3}, {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    options.m_MgmtOperatingMode = 3;
    options.m_MgmtPassword = "admin";
    StoreScheduleOption(options, c.stored != 0 ? CDeviceMgmt::ToFileTime(c.stored) : 0);
    now = kNow;
    CConfigMgmt& mgmt = Open();
    EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, c.mode);
    EXPECT_EQ(mgmt.GetScheduledRadio()->isChecked(), c.mode == 3);
    EXPECT_EQ(mgmt.GetDateEdit()->isEnabled(), c.mode == 3);
    if (c.stored != 0) {
      EXPECT_EQ(PickersShow(mgmt), Shown(c.stored));
    }
    if (c.mode == 3) {
      std::vector<CAccessPoint*> differing = DifferingUnits(mgmt);
      ASSERT_EQ(mgmt.Mgmt().Options().operatingMode, 3);  // a plan load turns only a mode of 0 on
      now = future + 60;
      mgmt.OnTimerEvent(CConfigMgmt::kRefreshTimerId);
      EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, 3);
      EXPECT_FALSE(doc->GetCommissioningFlags().mgmtMonitorMode);
      EXPECT_TRUE(mgmt.IsIdle());
      for (CAccessPoint* unit : differing) {
        const DeviceMgmtRow* row = mgmt.Mgmt().FindRow(unit);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Engine, nullptr);
        EXPECT_EQ(unit->m_mgmtPending, 0);
      }
      QCoreApplication::processEvents();
      EXPECT_EQ(Log().find("Starting Updates on device"), std::string::npos);
    }
    Close();
  }
}

// The monitoring controls per mode, with two units that differ from the plan.
TEST_F(ConfigMgmtScheduleTest, TheControlsFollowTheMonitoringMode) {
  const struct {
    int mode;
    bool radiosEnabled;
    bool manual, automatic, scheduled;  // the radio checked
    bool applyEnabled;                  // control 1164
    bool passwordEnabled;
    bool scheduleEnabled;  // both pickers and the set button
    bool automaticMonitoring;
    bool idle;
    int indicator;
    const char* closeHide;
  } cases[] = {
      {0, false, false, false, false, false, true, false, false, true, 0, "Close"},
      {1, true, true, false, false, true, true, false, false, true, 1, "Hide"},
      {2, true, false, true, false, false, false, false, true, false, 1, "Hide"},
      {3, true, false, false, true, false, false, true, false, true, 1, "Hide"},
  };
  CConfigMgmt& mgmt = Open();
  DifferingUnits(mgmt);
  ASSERT_TRUE(mgmt.Mgmt().MonitorRowsDiffer());
  EXPECT_EQ(mgmt.GetScheduledRadio()->text().toStdString(), "Scheduled");
  EXPECT_NE(mgmt.GetScheduledRadio()->toolTip().toStdString().find("starts no update by itself"), std::string::npos);
  mgmt.Mgmt().Options().commOperatingMode = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    mgmt.Mgmt().Options().operatingMode = c.mode;
    mgmt.UpdateModeControls();
    for (int id : {CConfigMgmt::kIdMonManual, CConfigMgmt::kIdMonAuto, CConfigMgmt::kIdMonScheduled}) {
      EXPECT_EQ(Radio(mgmt, id)->isEnabled(), c.radiosEnabled) << id;
    }
    EXPECT_EQ(Radio(mgmt, CConfigMgmt::kIdMonManual)->isChecked(), c.manual);
    EXPECT_EQ(Radio(mgmt, CConfigMgmt::kIdMonAuto)->isChecked(), c.automatic);
    EXPECT_EQ(Radio(mgmt, CConfigMgmt::kIdMonScheduled)->isChecked(), c.scheduled);
    EXPECT_EQ(mgmt.GetButton(CConfigMgmt::kIdReadBack)->isEnabled(), c.applyEnabled);
    EXPECT_EQ(mgmt.GetPasswordEdit()->isEnabled(), c.passwordEnabled);
    EXPECT_EQ(mgmt.GetDateEdit()->isEnabled(), c.scheduleEnabled);
    EXPECT_EQ(mgmt.GetTimeEdit()->isEnabled(), c.scheduleEnabled);
    EXPECT_EQ(mgmt.GetButton(CConfigMgmt::kIdSetSchedule)->isEnabled(), c.scheduleEnabled);
    EXPECT_EQ(doc->GetCommissioningFlags().mgmtMonitorMode, c.automaticMonitoring);
    EXPECT_EQ(mgmt.IsIdle(), c.idle);
    EXPECT_EQ(mgmt.GetIndicator(), c.indicator);
    EXPECT_EQ(mgmt.GetButton(CConfigMgmt::kIdCloseHide)->text().toStdString(), c.closeHide);
  }
}

// One click checks every unit of the list for a manual update, and the box follows the items.
TEST_F(ConfigMgmtDlgTest, CheckAllTicksEveryUnitForTheUpdate) {
  CConfigMgmt& mgmt = Open();
  DifferingUnits(mgmt);
  ASSERT_EQ(mgmt.GetList()->topLevelItemCount(), 2);
  EXPECT_FALSE(mgmt.GetCheckAll()->isChecked());
  mgmt.GetCheckAll()->click();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(mgmt.GetList()->topLevelItem(i)->checkState(0), Qt::Checked);
  mgmt.GetList()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(mgmt.GetCheckAll()->isChecked());
  mgmt.GetList()->topLevelItem(1)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(mgmt.GetCheckAll()->isChecked());
  // Asked and answered No: the checked units wait in the queue.
  SetAppAskYesNo([](const std::string&, const std::string&) { return false; });
  mgmt.GetPasswordEdit()->setText("admin");
  mgmt.OnUpdateSelected();
  EXPECT_EQ(mgmt.Mgmt().QueueLength(), 2u);
}

// A plan cut short by a line the reader cannot split is taken with its rows, marked as a plan with
// errors, and the user learns the line and how much was not read.
TEST_F(ConfigMgmtDlgTest, APlanCutShortSaysWhereItStopped) {
  CConfigMgmt& mgmt = Open();
  mgmt.SetPlanPath(MakeFile("plan.csv", std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,St. Mary's,,11\n"
                                                                 "000D8D123402,Monitor,AP,WMX2,,,11\n"));
  mgmt.LoadPlan();
  EXPECT_TRUE(mgmt.HasPlanErrors());
  EXPECT_EQ(mgmt.GetIndicator(), 3);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("Line 2 of the CSV file could not be read: it and the 1 line(s) after it were not loaded."),
            std::string::npos)
      << boxes.back();
  EXPECT_NE(Log().find("Line 2 of the CSV file could not be read"), std::string::npos);
}

// Clear All while an update runs: the updates end, the rows and the list go and the window closes
// at once (the main window opens a fresh one); the transfers' late results reach nothing, and the
// freed units are touched by nobody.
TEST_F(ConfigMgmtDlgTest, UnitsRemovedDuringAnUpdateEndItAndTheWindow) {
  CConfigMgmt& mgmt = Open();
  std::vector<CAccessPoint*> list = DifferingUnits(mgmt);
  mgmt.GetCheckAll()->click();
  mgmt.GetPasswordEdit()->setText("admin");
  mgmt.OnUpdateSelected();
  ASSERT_FALSE(mgmt.IsIdle());
  EXPECT_EQ(list[0]->m_mgmtPending, 1);
  QPointer<CConfigMgmt> alive(&mgmt);
  dlg = nullptr;  // the window deletes itself now
  mgmt.OnUnitsRemoved();
  EXPECT_TRUE(mgmt.IsWindowGone());
  EXPECT_TRUE(mgmt.Mgmt().Rows().empty());
  EXPECT_EQ(mgmt.GetList()->topLevelItemCount(), 0);
  for (CAccessPoint* unit : list) EXPECT_EQ(unit->m_mgmtPending, 0);
  EXPECT_FALSE(doc->GetCommissioningFlags().mgmtMonitorMode);
  units.clear();  // the records go
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  QCoreApplication::processEvents();
}

// The program closes while an update runs and the technician has agreed to it in the main window:
// the window cancels its transfers and goes without asking its own question again.
TEST_F(ConfigMgmtDlgTest, ClosingWithTheProgramCancelsTheQueueWithoutAskingAgain) {
  CConfigMgmt& mgmt = Open();
  DifferingUnits(mgmt);
  mgmt.GetCheckAll()->click();
  mgmt.GetPasswordEdit()->setText("admin");
  mgmt.OnUpdateSelected();
  ASSERT_FALSE(mgmt.IsIdle());
  int asked = 0;
  SetAppAskYesNo([&](const std::string&, const std::string&) {
    ++asked;
    return false;
  });
  QPointer<CConfigMgmt> alive(&mgmt);
  dlg = nullptr;  // the window deletes itself now
  mgmt.CloseForShutdown();
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(mgmt.IsWindowGone());
  // Cancelled, the transfers end within a second.
  const QObject* owner = &mgmt;
  QElapsedTimer waited;
  waited.start();
  while (PendingTransfers(owner) != 0 && waited.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(PendingTransfers(owner), 0u);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  QCoreApplication::processEvents();
}

// A transfer result is taken only for a unit the window queued a transfer for since its list was
// last cleared: a result for a record made anew at the same place is not that unit's.
TEST_F(ConfigMgmtDlgTest, AResultForAUnitNotQueuedIsDropped) {
  CConfigMgmt& mgmt = Open();
  std::vector<CAccessPoint*> list = DifferingUnits(mgmt);
  CTransferResultEvent result(false, CUnitRef(list[0]), 2);
  QCoreApplication::sendEvent(&mgmt, &result);
  EXPECT_EQ(Log().find("failed for device"), std::string::npos);
}

TEST_F(ConfigMgmtDlgTest, TheProgramFindsItAndTheDocumentReachesIt) {
  CToolRegistry registry;
  RegisterDeviceManagementTool(registry);
  ASSERT_NE(registry.Dialog(kOpDeviceManagement), nullptr);
  const CFrameToolOps& ops = registry.FrameTool(EFrameTool::kDeviceManagement);
  ASSERT_TRUE(ops.m_Find && ops.m_IsBusy && ops.m_SaveOptions);
  const CDocHooks& hooks = registry.DocHooks();
  EXPECT_FALSE(hooks.m_IsDeviceManagementDialogOpen());

  CConfigMgmt& mgmt = Open();
  EXPECT_TRUE(hooks.m_IsDeviceManagementDialogOpen());
  EXPECT_FALSE(ops.m_IsBusy(&mgmt));
  mgmt.Mgmt().Options().operatingMode = 2;
  EXPECT_TRUE(ops.m_IsBusy(&mgmt));
  mgmt.Mgmt().Options().operatingMode = 0;

  // The document's calls as it applies an announcement: the match adds the unit's row and the log
  // line is written at once; the update request is posted.
  CAccessPoint& unit = AddUnit(7, "unit7");
  hooks.m_MatchMonitorRow(unit);
  ASSERT_NE(mgmt.Mgmt().FindRow(&unit), nullptr);
  hooks.m_PostDeviceManagementRequest(unit);
  hooks.m_WriteDeviceManagementLog("Restart detected on Device (00:0D:8D:12:34:07), start update!");
  EXPECT_NE(Log().find("Restart detected on Device (00:0D:8D:12:34:07), start update!"), std::string::npos);
  EXPECT_EQ(Log().find("Unable to Update device"), std::string::npos);
  QCoreApplication::processEvents();
  EXPECT_NE(Log().find(" 00:0D:8D:12:34:07 (unit7) - Unable to Update device : no matching valid row in CSV!"),
            std::string::npos);

  ops.m_SaveOptions(&mgmt);
  mgmt.DestroyWindow();
  EXPECT_FALSE(hooks.m_IsDeviceManagementDialogOpen());
}

}  // namespace
#endif
