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

// The step is an unsigned 32-bit difference, so it wraps modulo 2^32. Stamp 100 after
// 4,294,967,000 gives 396, a normal step across the counter's wrap; 1,000,000 after 1,500,000
// gives 4,294,467,296, a step back of half a second. What lies between the two limits is a jump.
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
  // sys_days counts from 1970, hence the shift: day 0 becomes -134,774, which is 1601-01-01.
  const year_month_day ymd{sys_days{std::chrono::days{days - kDaysFrom1601To1970}}};
  CSerialTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<int>(secondOfDay / 3600);
  t.minute = static_cast<int>(secondOfDay / 60 % 60);
  t.second = static_cast<int>(secondOfDay % 60);
  // 123,456 microseconds split into 123 and 456, which FormatLineStamp prints side by side as
  // .123456.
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

bool CAP_Log::IsLoggableLine(std::string_view line) {
  if (line.empty()) return false;
  if (line == "\n" || line == " \n" || line == " ") return false;
  return line.find("eth>flood") == std::string_view::npos;
}

// Also sets m_Reboot, which ProcessLine tests right after the call. m_PrevStamp is left alone
// here: the callers move it on once they accept the step.
uint32_t CAP_Log::GetStampDelta(uint32_t stamp, std::string_view line) {
  if (line.find(RebootRule()) != std::string_view::npos) {
    m_Reboot = true;
    // The previous stamp does not enter: the step is the configured advance plus the new stamp, so
    // 18,775,000 and 2,000,000 give 20,775,000.
    return stamp + m_Info.timestampRate;
  }
  // With m_Reboot still set by the line before, the clock has already been advanced for this
  // reboot, so the line takes the ordinary difference instead of a second advance.
  if (line.find("CPU ReStart - Init Started") != std::string_view::npos && !m_Reboot) {
    m_Reboot = true;
    return stamp + m_Info.timestampRate;
  }
  m_Reboot = false;
  return stamp - m_PrevStamp;
}

int64_t CAP_Log::DriftOf(int64_t accumulator) const {
  // Taken over the whole accumulator each time, not per step, so the truncation to whole
  // microseconds does not add up from line to line.
  return static_cast<int64_t>(static_cast<double>(accumulator) * m_DriftFactor);
}

uint64_t CAP_Log::EstimateMicros() const {
  const int64_t offset = m_Accumulator + DriftOf(m_Accumulator);
  // Before 1601 there is nothing to stamp; the base is a time of today, so this is a corrupt
  // stream, not a real time.
  if (offset < 0 && static_cast<uint64_t>(-offset) > m_Base) return 0;
  return static_cast<uint64_t>(static_cast<int64_t>(m_Base) + offset);
}

bool CAP_Log::AccumulateBacklogStep(uint32_t stamp, std::string_view line) {
  const uint32_t step = GetStampDelta(stamp, line);
  // A jump leaves m_PrevStamp and m_Accumulator as they are, so the next line is measured against
  // the last accepted one.
  if (IsJump(step)) {
    if (++m_ConsecutiveJumps >= kJumpsForSyncLoss) {
      Log("Detected time anomoly in backlog, reset backlog");
      // Zero means no reference: ProcessSessionLine then takes the next line's stamp as the new
      // one.
      m_PrevStamp = 0;
      m_Accumulator = 0;
      DumpBacklogToTemp();
      m_ConsecutiveJumps = 0;
    }
    return true;
  }
  m_ConsecutiveJumps = 0;
  // Read as signed, 4,294,467,296 is -500,000; added unsigned it would put the clock ahead by more
  // than an hour.
  m_Accumulator += IsNegative(step) ? static_cast<int64_t>(static_cast<int32_t>(step)) : static_cast<int64_t>(step);
  m_PrevStamp = stamp;
  return false;
}

bool CAP_Log::TakeRestOfLine(std::string_view piece, bool continued) {
  if (!continued) return false;
  if (m_bLineWritten) QueueLine(piece);
  return true;
}

// Gives 1 only on a sync loss; ProcessReceived then enters resync stage 4, where lines are written
// without a stamp until the watchdog has the session resynchronised.
int CAP_Log::ProcessLine(std::string_view line, bool continued) {
  if (TakeRestOfLine(line, continued)) return 0;
  // Cleared before the line is judged, so that further pieces of a refused line are dropped with
  // it.
  m_bLineWritten = false;
  if (!IsLoggableLine(line)) return 0;
  CLineFields fields(line);
  uint32_t stamp = 0;
  m_bLineWritten = true;
  if (!CLineFields::ReadStamp(fields.Next(" ,.-"), stamp)) {
    QueueLine(line);
    return 0;
  }
  // Zero stands for "no reference" in m_PrevStamp, so a zero stamp stays out of the step
  // arithmetic and the line is written as it came.
  if (stamp == 0) {
    QueueLine(line, SEffect::EWrite::kOrReport);
    return 0;
  }
  // The first stamped line becomes its own reference: its step is 0 and it lands on the base,
  // unless it announces a reboot.
  if (m_PrevStamp == 0) {
    m_PrevStamp = stamp;
    m_FirstLine = true;
  }
  if (fields.Next(" ,.-").empty()) {
    m_bLineWritten = false;  // a stamp alone is no line
    return 0;
  }
  const uint32_t step = GetStampDelta(stamp, line);
  char text[160];
  // Tested before the jump limits, because this step is no difference of two stamps and is added
  // whole.
  if (m_Reboot) {
    m_Accumulator += static_cast<int64_t>(step);
    if (!m_FirstLine) {
      std::snprintf(text, sizeof(text), "\n************  Reboot Detected - advance clock %d usecs  ************\n\n",
                    static_cast<int>(m_Info.timestampRate));
      QueueLine(text);
      std::snprintf(text, sizeof(text), "Reboot Detected - advance clock %d usecs", static_cast<int>(m_Info.timestampRate));
      Log(text);
    }
  } else if (IsJump(step)) {
    int result = 0;
    if (++m_ConsecutiveJumps >= kJumpsForSyncLoss) {
      Log("Declare SYNC loss, initiate resync");
      QueueLine("\n************  Declare SYNC loss, initiate resync ************ \n");
      result = 1;
    } else {
      // The signed reading gives the direction: a step of 4,284,967,296 is shown as -10 secs.
      std::snprintf(text, sizeof(text), "************  Detected timestamp jumped %d secs  (%d times)************ \n",
                    static_cast<int32_t>(step) / 1'000'000, m_ConsecutiveJumps);
      QueueLine(text);
    }
    // The blanks take the width of the stamp, so the text stays in its column. The return skips
    // the update of m_PrevStamp.
    QueueLine(std::string(26, ' ').append(line));
    return result;
  } else {
    m_ConsecutiveJumps = 0;
    if (IsNegative(step)) {
      m_Accumulator += static_cast<int32_t>(step);
      std::snprintf(text, sizeof(text), "\n************  Detected timestamp negative %d usecs  ************\n\n",
                    static_cast<int32_t>(step));
      QueueLine(text);
    } else {
      m_Accumulator += static_cast<int64_t>(step);
    }
  }
  m_PrevStamp = stamp;
  m_FirstLine = false;
  // The file of the line's hour is found where the line is written, outside the lock.
  QueueLine(line, SEffect::EWrite::kStamped, EstimateMicros());
  return 0;
}

// Second pass over the lines the handshake only peeked at: now that m_Base is known, they are read
// out of the ring and stamped from a zero accumulator.
void CAP_Log::ProcessBacklog() {
  m_PrevStamp = 0;
  m_Accumulator = 0;
  m_Reboot = false;
  TellRingDrops();
  Log("Begin Processing Backlog");
  SEffect first;
  first.kind = SEffect::EKind::kOpenFirst;
  first.micros = m_Base;
  // Queued ahead of the lines, as the queue is carried out in order and they need an open file.
  Queue(std::move(first));
  char line[kLineBufSize];
  while (m_pRing != nullptr) {
    const bool continued = m_pRing->ReadInLine();
    const uint32_t n = m_pRing->ReadLine(line, sizeof(line));
    if (n == 0) break;
    ProcessLine(std::string_view(line, n), continued);
  }
  Log("Completed Processing Backlog");
}
