// Console time-stamping: the unit's microsecond steps accumulated from line to line, corrected by
// the drift factor, advanced across reboots, and implausible jumps refused.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "seriallog/AP_Log.h"
#include "seriallog/LineFields.h"
#include "seriallog/SerialLogHost.h"

namespace {

constexpr uint32_t kMaxForwardStep = 300'000'000;      // a normal step is at most 300 s
constexpr uint32_t kMinNegativeStep = 4'292'967'296u;  // 2^32 - 2,000,000: back by up to 2 s
constexpr int kJumpsForSyncLoss = 5;
constexpr int64_t kDaysFrom1601To1970 = 134'774;
constexpr size_t kRebootRule = 52;  // the '=' rule of a reboot banner

bool IsJump(uint32_t step) { return step > kMaxForwardStep && step < kMinNegativeStep; }
bool IsNegative(uint32_t step) { return step >= kMinNegativeStep; }
const std::string& RebootRule() {
  static const std::string rule(kRebootRule, '=');
  return rule;
}

}  // namespace

CSerialTime SerialTimeFromMicros(uint64_t micros) {
  using namespace std::chrono;
  const uint64_t totalSeconds = micros / 1'000'000;
  const uint32_t subSecond = static_cast<uint32_t>(micros % 1'000'000);
  const int64_t days = static_cast<int64_t>(totalSeconds / 86'400);
  const uint32_t secondOfDay = static_cast<uint32_t>(totalSeconds % 86'400);
  const year_month_day ymd{sys_days{std::chrono::days{days - kDaysFrom1601To1970}}};
  CSerialTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<int>(secondOfDay / 3600);
  t.minute = static_cast<int>(secondOfDay / 60 % 60);
  t.second = static_cast<int>(secondOfDay % 60);
  t.millisecond = static_cast<int>(subSecond / 1000);
  t.microsecond = static_cast<int>(subSecond % 1000);
  return t;
}

std::string FormatLineStamp(const CSerialTime& t) {
  char text[64];
  std::snprintf(text, sizeof(text), "%04d/%02d/%02d-%02d:%02d:%02d.%03d%03d", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond, t.microsecond);
  return text;
}

bool CAP_Log::IsLoggableLine(const char* line) {
  if (line == nullptr || line[0] == '\0') return false;
  if (std::strcmp(line, "\n") == 0 || std::strcmp(line, " \n") == 0 || std::strcmp(line, " ") == 0) return false;
  return std::strstr(line, "eth>flood") == nullptr;
}

uint32_t CAP_Log::GetStampDelta(uint32_t stamp, const char* line) {
  if (std::strstr(line, RebootRule().c_str()) != nullptr) {
    m_Reboot = true;
    return stamp + m_Info.timestampRate;
  }
  if (std::strstr(line, "CPU ReStart - Init Started") != nullptr && !m_Reboot) {
    m_Reboot = true;
    return stamp + m_Info.timestampRate;
  }
  m_Reboot = false;
  return stamp - m_PrevStamp;
}

uint64_t CAP_Log::DriftOf(uint64_t accumulator) const {
  // Steps back may take the sum below zero (it wraps): its drift then goes back too.
  const double drift = static_cast<double>(static_cast<int64_t>(accumulator)) * m_DriftFactor;
  return static_cast<uint64_t>(static_cast<int64_t>(drift));
}

uint64_t CAP_Log::EstimateMicros() const { return m_Base + m_Accumulator + DriftOf(m_Accumulator); }

bool CAP_Log::AccumulateBacklogStep(uint32_t stamp, const char* line) {
  const uint32_t step = GetStampDelta(stamp, line);
  if (IsJump(step)) {
    if (++m_ConsecutiveJumps >= kJumpsForSyncLoss) {
      Log("Detected time anomoly in backlog, reset backlog");
      m_PrevStamp = 0;
      m_Accumulator = 0;
      DumpBacklogToTemp();
      m_ConsecutiveJumps = 0;
    }
    return true;
  }
  m_ConsecutiveJumps = 0;
  m_Accumulator += IsNegative(step) ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(step))) : step;
  m_PrevStamp = stamp;
  return false;
}

int CAP_Log::ProcessLine(const char* line) {
  if (!IsLoggableLine(line)) return 0;
  CLineFields fields(line);
  uint32_t stamp = 0;
  if (!CLineFields::ReadStamp(fields.Next(" ,.-"), stamp)) {
    WriteHourly(line);
    return 0;
  }
  if (stamp == 0) {
    if (m_pHourly == nullptr) {
      m_Host.ReportError(kErrorSerialLogFile);
    } else {
      WriteHourly(line);
    }
    return 0;
  }
  if (m_PrevStamp == 0) {
    m_PrevStamp = stamp;
    m_FirstLine = true;
  }
  if (fields.Next(" ,.-").empty()) return 0;
  const uint32_t step = GetStampDelta(stamp, line);
  char text[160];
  if (m_Reboot) {
    m_Accumulator += step;
    if (!m_FirstLine) {
      std::snprintf(text, sizeof(text), "\n************  Reboot Detected - advance clock %d usecs  ************\n\n",
                    static_cast<int>(m_Info.timestampRate));
      WriteHourly(text);
      std::snprintf(text, sizeof(text), "Reboot Detected - advance clock %d usecs", static_cast<int>(m_Info.timestampRate));
      Log(text);
    }
  } else if (IsJump(step)) {
    int result = 0;
    if (++m_ConsecutiveJumps >= kJumpsForSyncLoss) {
      Log("Declare SYNC loss, initiate resync");
      WriteHourly("\n************  Declare SYNC loss, initiate resync ************ \n");
      result = 1;
    } else {
      std::snprintf(text, sizeof(text), "************  Detected timestamp jumped %d secs  (%d times)************ \n",
                    static_cast<int32_t>(step) / 1'000'000, m_ConsecutiveJumps);
      WriteHourly(text);
    }
    WriteHourly(std::string(26, ' ') + line);
    return result;
  } else {
    m_ConsecutiveJumps = 0;
    if (IsNegative(step)) {
      m_Accumulator += static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(step)));
      std::snprintf(text, sizeof(text), "\n************  Detected timestamp negative %d usecs  ************\n\n",
                    static_cast<int32_t>(step));
      WriteHourly(text);
    } else {
      m_Accumulator += step;
    }
  }
  m_PrevStamp = stamp;
  m_FirstLine = false;
  const CSerialTime t = SerialTimeFromMicros(EstimateMicros());
  if (t.hour != m_CurrentHour) {
    OpenLogFile(t);
    m_CurrentHour = t.hour;
  }
  if (m_pHourly == nullptr) {
    m_Host.ReportError(kErrorSerialLogFile);
    return 0;
  }
  WriteHourly(FormatLineStamp(t) + line);
  return 0;
}

void CAP_Log::ProcessBacklog() {
  m_PrevStamp = 0;
  m_Accumulator = 0;
  m_Reboot = false;
  Log("Begin Processing Backlog");
  CheckHourChange();
  char line[kLineBufSize];
  while (m_pRing != nullptr && m_pRing->ReadLine(line, sizeof(line)) > 0) ProcessLine(line);
  Log("Completed Processing Backlog");
}
