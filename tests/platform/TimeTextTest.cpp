// Times as the program writes them into its files: English names whatever the desktop's language.
#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <string>

#include "platform/LocalTime.h"
#include "support/FrenchLocale.h"

namespace {

bool IsAscii(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 127) return false;
  }
  return true;
}

// Under a French locale strftime writes French names, some of them outside ASCII; the program's
// file times keep the C locale's names, and the process's locale stays as it was.
TEST(TimeText, FileTimesKeepTheCLocalesNamesUnderAFrenchLocale) {
  test_support::CFrenchLocale french;
  ASSERT_TRUE(french.Active()) << french.Why();
  const struct {
    int year, month, day, weekDay;
    const char* french;  // the month as the French locale names it
    const char* written;
  } cases[] = {
      {2024, 2, 1, 4, "f\xC3\xA9vrier", "Thu,  01 February 24  (12:34:56)"},
      {2023, 8, 15, 2, "ao\xC3\xBBt", "Tue,  15 August 23  (12:34:56)"},
      {2025, 12, 7, 0, "d\xC3\xA9" "cembre", "Sun,  07 December 25  (12:34:56)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    std::tm fields{};
    fields.tm_year = c.year - 1900;
    fields.tm_mon = c.month - 1;
    fields.tm_mday = c.day;
    fields.tm_wday = c.weekDay;
    fields.tm_hour = 12;
    fields.tm_min = 34;
    fields.tm_sec = 56;
    char local[platform::kTimeTextSize] = {};
    std::strftime(local, sizeof local, "%a,  %d %B %y  (%H:%M:%S)", &fields);
    EXPECT_NE(std::string(local).find(c.french), std::string::npos) << local;
    EXPECT_FALSE(IsAscii(local));
    const std::string written = platform::FormatTimeInC("%a,  %d %B %y  (%H:%M:%S)", fields);
    EXPECT_EQ(written, c.written);
    EXPECT_TRUE(IsAscii(written));
  }
  EXPECT_EQ(std::string(std::setlocale(LC_TIME, nullptr)), test_support::kFrenchLocale);
}

}  // namespace
