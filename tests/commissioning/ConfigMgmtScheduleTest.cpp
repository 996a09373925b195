// The device-management dialog's monitoring modes offscreen: the admin password they need, the
// scheduled date and time, what a passed schedule falls back to and the controls that follow the mode
// (only where the program and its registry are built).
#ifdef WMXQV_TOOL_REGISTRY
#include <QDateEdit>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimeEdit>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "ConfigMgmtDlgFixture.h"
#include "PlanFixture.h"
#include "commissioning/ConfigMgmt.h"
#include "platform/LocalTime.h"
#include "ui/AppOptions.h"

using namespace plan_test;
using namespace mgmt_dlg_test;

namespace {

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

// The schedule's conversions on the windows' thread meet the stamps of another thread (a transfer
// worker reporting, the serial file thread): the zone changes (here through TZ, as a new zone file
// would), the worker stamps and takes local fields back to a time, and the dialog takes the
// pickers' time right after, with only a relaxed flag between them. Every read of the zone goes
// through the platform's one lock, so the thread checker sees them ordered; the schedule kept is the
// pickers' time as they show it.
TEST_F(ConfigMgmtScheduleTest, TheSchedulesConversionsAndAnotherThreadsStampsAreOrdered) {
  const char* const saved = std::getenv("TZ");
  const std::string savedZone = saved != nullptr ? saved : "";
  options.m_MgmtPassword = "admin";
  CConfigMgmt& mgmt = Open();
  mgmt.OnMonitorMode(3);
  const struct {
    const char* worker;   // the zone when the worker stamps
    const char* windows;  // the zone when the pickers' time is taken
    QDate date;
    QTime time;
    const char* kept;
  } cases[] = {{"AAA3", "BBB-4", QDate(2031, 3, 12), QTime(9, 15), "12-03-2031 09:15:00"},
               {"CCC5", "UTC0", QDate(2031, 4, 1), QTime(23, 59, 30), "01-04-2031 23:59:30"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windows);
    ::setenv("TZ", c.worker, 1);
    std::atomic<bool> stamped{false};
    std::thread worker([&stamped] {
      std::tm fields{};
      platform::LocalTimeOf(kNow, fields);
      platform::LocalFieldsToTime(fields);
      stamped.store(true, std::memory_order_relaxed);
    });
    while (!stamped.load(std::memory_order_relaxed)) std::this_thread::yield();
    ::setenv("TZ", c.windows, 1);
    {
      const QSignalBlocker quietDate(mgmt.GetDateEdit());
      mgmt.GetDateEdit()->setDate(c.date);
    }
    mgmt.GetTimeEdit()->setTime(c.time);  // taken at once
    worker.join();
    EXPECT_EQ(CDeviceMgmt::FormatSchedule(mgmt.GetScheduledTime()), c.kept);
  }
  if (saved != nullptr) {
    ::setenv("TZ", savedZone.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  platform::RereadTimeZone();
}

}  // namespace
#endif
