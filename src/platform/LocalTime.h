// The local time broken down into calendar fields, as the program shows and stamps it.
//
// Every local time the program makes on its windows' thread reads the system's time zone afresh
// (the zone file, or TZ), so that stamps and the dates in file names follow a change of the zone
// from the next one on; the other threads follow the zone as that thread last read it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

struct LocalTime {
  uint16_t year = 0;          // e.g. 2024
  uint16_t month = 0;         // 1 to 12
  uint16_t dayOfWeek = 0;     // 0 Sunday to 6 Saturday
  uint16_t day = 0;           // 1 to 31
  uint16_t hour = 0;          // 0 to 23
  uint16_t minute = 0;        // 0 to 59
  uint16_t second = 0;        // 0 to 60 (a leap second)
  uint16_t milliseconds = 0;  // 0 to 999
};

// The current local time.
LocalTime GetLocalTime();
// A file time (100-ns units since 1601) in local time; false when it lies outside the calendar.
bool FileTimeToLocalTime(int64_t fileTime, LocalTime& out);
// A Unix time in local time, as localtime_r gives it; false when it lies outside the calendar.
bool LocalTimeOf(std::time_t time, std::tm& out);
// Local calendar fields as a Unix time, as mktime gives it (and normalises `fields`); -1 when they
// lie outside the calendar.
std::time_t LocalFieldsToTime(std::tm& fields);

constexpr size_t kTimeTextSize = 64;  // FormatTimeInC writes at most 63 characters
// The fields as strftime writes them with `format` in the C locale, whatever the process's locale:
// day and month names stay English and ASCII in the files that declare themselves us-ascii.
std::string FormatTimeInC(const char* format, const std::tm& fields);

}  // namespace platform
