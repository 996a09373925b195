// One unit as an object of the JSON status log.
#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <map>
#include <string>

class CAccessPoint;

// "%FT%H:%M:%S%z" of a time (seconds since 1970) in local time.
std::string FormatJsonLocalTime(int64_t time);
// "%dd,%02dh,%02dm,%02ds" of an uptime in seconds; empty for 0.
std::string FormatUptimeText(uint32_t seconds);

// The local time texts of one status log write, each made once: most units share the time of
// their last data.
class CJsonTimeTexts {
 public:
  const std::string& Get(int64_t time);

 private:
  std::map<int64_t, std::string> m_texts;
};

// Fills `out` with the unit's status. `time` is the log's time; the time of the unit's last data is
// estimated from its misses and the poll interval (its text taken from `times` when given).
void WriteUnitJson(const CAccessPoint& unit, boost::json::object& out, int64_t time, int pollIntervalMs,
                   CJsonTimeTexts* times = nullptr);
