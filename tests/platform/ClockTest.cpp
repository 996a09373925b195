// The system clocks, local time and the time-change notice.
#include <gtest/gtest.h>
#include <poll.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/LocalTime.h"
#include "platform/TimeChange.h"

namespace {

TEST(Clock, UnixTimesAsFileTimes) {
  struct Case {
    int64_t seconds;
    int64_t nanoseconds;
    int64_t fileTime;
  };
  const Case cases[] = {
      {0, 0, 116'444'736'000'000'000},           // 1970-01-01
      {946'684'800, 0, 125'911'584'000'000'000},  // 2000-01-01
      {0, 199, 116'444'736'000'000'001},         // below 100 ns is dropped
      {-11'644'473'600, 0, 0},                   // 1601-01-01
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::UnixTimeToFileTime(c.seconds, c.nanoseconds), c.fileTime);
  }
}

TEST(Clock, SystemTimeIsTheWallClockSince1601) {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  const int64_t expected = platform::UnixTimeToFileTime(ts.tv_sec, ts.tv_nsec);
  const int64_t fileTime = platform::SystemTimeAsFileTime();
  EXPECT_GE(fileTime, expected);
  EXPECT_LT(fileTime - expected, 10 * 10'000);  // 10 ms
}

TEST(Clock, CounterIsSteadyNanosecondsAndSleepWaits) {
  EXPECT_EQ(platform::PerformanceFrequency(), 1'000'000'000);
  const int64_t before = platform::PerformanceCounter();
  platform::Sleep(2);
  const int64_t after = platform::PerformanceCounter();
  EXPECT_GE(after - before, 2'000'000);
  EXPECT_LT(after - before, 1'000'000'000);
}

class LocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    m_hadTz = tz != nullptr;
    if (m_hadTz) m_oldTz = tz;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  void TearDown() override {
    if (m_hadTz) {
      ::setenv("TZ", m_oldTz.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  bool m_hadTz = false;
  std::string m_oldTz;
};

TEST_F(LocalTimeTest, FileTimesBreakDownIntoCalendarFields) {
  struct Case {
    int64_t fileTime;
    platform::LocalTime expected;
  };
  const Case cases[] = {
      // 2024-02-29 13:45:07.891, a Thursday
      {platform::UnixTimeToFileTime(1'709'214'307, 891'999'999), {2024, 2, 4, 29, 13, 45, 7, 891}},
      // 1601-01-01 00:00:00.000, a Monday
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
      // 1969-12-31 23:59:59.900: before 1970 rounds down to the previous second
      {platform::kFileTimeUnixEpoch - 1'000'000, {1969, 12, 3, 31, 23, 59, 59, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileTime);
    platform::LocalTime t;
    ASSERT_TRUE(platform::FileTimeToLocalTime(c.fileTime, t));
    EXPECT_EQ(t.year, c.expected.year);
    EXPECT_EQ(t.month, c.expected.month);
    EXPECT_EQ(t.dayOfWeek, c.expected.dayOfWeek);
    EXPECT_EQ(t.day, c.expected.day);
    EXPECT_EQ(t.hour, c.expected.hour);
    EXPECT_EQ(t.minute, c.expected.minute);
    EXPECT_EQ(t.second, c.expected.second);
    EXPECT_EQ(t.milliseconds, c.expected.milliseconds);
  }
}

TEST_F(LocalTimeTest, NowMatchesTheWallClock) {
  const time_t before = ::time(nullptr);
  const platform::LocalTime now = platform::GetLocalTime();
  const time_t after = ::time(nullptr);
  tm lo{};
  tm hi{};
  ::gmtime_r(&before, &lo);
  ::gmtime_r(&after, &hi);
  EXPECT_GE(now.year, lo.tm_year + 1900);
  EXPECT_LE(now.year, hi.tm_year + 1900);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_LT(now.milliseconds, 1000);
}

// The zone changes while the program runs (here through TZ, as a new zone file would): once the
// windows' thread has read it again (the application does so every second), the next local time is
// in the new zone, on that thread and on any other.
TEST_F(LocalTimeTest, LocalTimesFollowAChangeOfTheZone) {
  const std::time_t t = 1'709'214'307;  // 2024-02-29 13:45:07 UTC
  const int64_t fileTime = platform::UnixTimeToFileTime(t, 0);
  struct Case {
    const char* zone;
    int hour;
    int day;
  };
  const Case cases[] = {{"UTC0", 13, 29}, {"XST-11", 0, 1}, {"YST8", 5, 29}, {"UTC0", 13, 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    ::setenv("TZ", c.zone, 1);
    platform::RereadTimeZone();
    std::tm fields{};
    ASSERT_TRUE(platform::LocalTimeOf(t, fields));
    EXPECT_EQ(fields.tm_hour, c.hour);
    EXPECT_EQ(fields.tm_mday, c.day);
    platform::LocalTime local;
    ASSERT_TRUE(platform::FileTimeToLocalTime(fileTime, local));
    EXPECT_EQ(local.hour, c.hour);
    EXPECT_EQ(local.day, c.day);
    std::tm other{};
    std::thread worker([&] { platform::LocalTimeOf(t, other); });
    worker.join();
    EXPECT_EQ(other.tm_hour, c.hour);
  }
}

// Stamps on the windows' thread read the zone again at most once a second, however many there are
// (each read looks at the zone file), and so follow a change within about a second by themselves.
TEST_F(LocalTimeTest, StampsReadTheZoneAgainAtMostOnceASecond) {
  const std::time_t t = 1'709'214'307;  // 13:45 UTC
  platform::RereadTimeZone();
  const uint64_t readsBefore = platform::TimeZoneReadsForTest();
  const auto start = std::chrono::steady_clock::now();
  std::tm fields{};
  for (int i = 0; i < 100'000; ++i) ASSERT_TRUE(platform::LocalTimeOf(t, fields));
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(platform::TimeZoneReadsForTest() - readsBefore, static_cast<uint64_t>(seconds) + 1);

  ::setenv("TZ", "XST-11", 1);  // 00:45 the next day
  const auto changed = std::chrono::steady_clock::now();
  while (platform::LocalTimeOf(t, fields) && fields.tm_hour != 0 &&
         std::chrono::steady_clock::now() - changed < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(fields.tm_hour, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - changed, std::chrono::milliseconds(2500));
}

// The process's first stamp is made on another thread (the serial file thread, say) and the next one
// on the windows' thread, which reads the zone again: both give the same fields, and the second is
// ordered after the first, so a thread checker sees no race in the C library's zone state. The flag
// between them is relaxed: it adds no order of its own.
TEST(LocalTimeThreads, TheFirstStampOfAnotherThreadAndTheNextOfTheWindowsThreadAreOrdered) {
  const std::time_t t = 1'709'214'307;
  std::tm other{};
  bool otherOk = false;
  std::atomic<bool> stamped{false};
  std::thread worker([&] {
    otherOk = platform::LocalTimeOf(t, other);
    stamped.store(true, std::memory_order_relaxed);
  });
  while (!stamped.load(std::memory_order_relaxed)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::tm windows{};
  const bool windowsOk = platform::LocalTimeOf(t, windows);
  worker.join();
  EXPECT_TRUE(otherOk);
  EXPECT_TRUE(windowsOk);
  EXPECT_EQ(other.tm_hour, windows.tm_hour);
  EXPECT_EQ(other.tm_mday, windows.tm_mday);
  // Local fields back to the same time, on the windows' thread as the device plans do it.
  std::tm fields = windows;
  EXPECT_EQ(platform::LocalFieldsToTime(fields), t);
}

TEST(TimeChange, ArmedNoticeReportsNoChange) {
  platform::CTimeChange notice;
  ASSERT_TRUE(notice.IsValid());
  pollfd pfd{notice.Fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&pfd, 1, 0), 0);  // nothing pending while nobody sets the clock
  EXPECT_FALSE(notice.CheckChanged());
  EXPECT_FALSE(notice.CheckChanged());
  EXPECT_EQ(::poll(&pfd, 1, 0), 0);
}

}  // namespace
