// Local time over localtime_r, so the time zone and its daylight-saving rules come from the system.
#include "platform/LocalTime.h"

#include <locale.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/Clock.h"

namespace platform {

namespace {
// The C library keeps one time-zone state behind a lock of its own, which a thread checker cannot
// see: every call of ours that reads or resets that state (the first read of the zone, by whichever
// thread stamps first, and every later one) is ordered by this lock too, so that none is taken for
// a race. It guards only those calls.
std::mutex& ZoneLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

bool LocalTimeOf(std::time_t time, std::tm& out) {
  // localtime_r reads the zone only once per process; tzset reads it again when it changed (the
  // zone file by its status, TZ by its text), and costs little when it did not. Only the process's
  // first thread (the windows' thread, where Qt and mktime also reset the zone) reads it afresh;
  // the other threads' localtime_r reads the zone state as the first thread last left it.
  const std::lock_guard<std::mutex> guard(ZoneLock());
  if (::gettid() == ::getpid()) ::tzset();
  return ::localtime_r(&time, &out) != nullptr;
}

bool FileTimeToLocalTime(int64_t fileTime, LocalTime& out) {
  int64_t sinceUnix = fileTime - kFileTimeUnixEpoch;
  int64_t seconds = sinceUnix / kFileTimeUnitsPerSecond;
  int64_t rest = sinceUnix % kFileTimeUnitsPerSecond;
  if (rest < 0) {  // times before 1970 round down to the previous second
    rest += kFileTimeUnitsPerSecond;
    --seconds;
  }
  tm fields{};
  if (!LocalTimeOf(static_cast<time_t>(seconds), fields)) return false;
  out.year = static_cast<uint16_t>(fields.tm_year + 1900);
  out.month = static_cast<uint16_t>(fields.tm_mon + 1);
  out.dayOfWeek = static_cast<uint16_t>(fields.tm_wday);
  out.day = static_cast<uint16_t>(fields.tm_mday);
  out.hour = static_cast<uint16_t>(fields.tm_hour);
  out.minute = static_cast<uint16_t>(fields.tm_min);
  out.second = static_cast<uint16_t>(fields.tm_sec);
  out.milliseconds = static_cast<uint16_t>(rest / (kFileTimeUnitsPerSecond / 1000));
  return true;
}

std::time_t LocalFieldsToTime(std::tm& fields) {
  const std::lock_guard<std::mutex> guard(ZoneLock());
  return std::mktime(&fields);
}

LocalTime GetLocalTime() {
  LocalTime now;
  FileTimeToLocalTime(SystemTimeAsFileTime(), now);
  return now;
}

std::string FormatTimeInC(const char* format, const std::tm& fields) {
  // Made once and kept for the process: a locale object of our own leaves the process's locale
  // (the desktop's, which the toolkit sets) alone for everything else.
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char text[kTimeTextSize] = {};
  // (The C library hands out its built-in C locale here without making anything, so it is there.)
  if (cLocale != static_cast<locale_t>(nullptr)) ::strftime_l(text, sizeof text, format, &fields, cLocale);
  return text;
}

}  // namespace platform
