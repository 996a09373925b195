// What the event log shows of one event, without a window: the row texts (date, time to the
// microsecond, id, the text built from the event type table), the event-type filter, the place of
// an event in a list kept in time order across units, and the export element of one event.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CEventEntry;
class ITreeOut;

constexpr size_t kEventTextCut = 128;      // an unknown event shows at most this many data bytes
constexpr size_t kEventFormattedText = 512;  // a formatted event text keeps at most this many characters
constexpr size_t kEventBareText = 511;     // ... and an event without data shows this much of its format

// The event types a log shows: an empty list shows them all; otherwise only the listed ones
// (include) or all but them (exclude).
struct CEventFilter {
  std::vector<uint16_t> m_Ids;
  bool m_bInclude = true;

  bool Shows(uint32_t id) const;
  bool IsActive() const { return !m_Ids.empty(); }
  bool Contains(uint16_t id) const;
  // Adds the id when it is missing, else removes it; true when it is listed afterwards.
  bool Toggle(uint16_t id);
};

// How many events of one type the units of a dialog hold.
class IEventInfo {
 public:
  virtual ~IEventInfo() = default;
  virtual uint32_t GetEventCount(uint16_t id) = 0;
};

// IEventInfo of a dialog that counts its units' events itself.
template <class Dlg>
class CEventInfo : public IEventInfo {
 public:
  explicit CEventInfo(const Dlg& dlg) : m_dlg(dlg) {}
  uint32_t GetEventCount(uint16_t id) override { return m_dlg.CountEvents(id); }

 private:
  const Dlg& m_dlg;
};

// The local date "yyyy/MM/dd", time "HH:mm:ss" and "mmm.uuu" (milliseconds and microseconds) of a
// PC time in 100-ns ticks since 1601.
struct EventTimeTexts {
  std::string m_Date;
  std::string m_Time;
  std::string m_Fraction;
};
EventTimeTexts MakeEventTimeTexts(uint64_t hostTime);

// The text of an event record: id 0 its own text, a known id its formatted text (its format when
// it has no data or its arguments cannot be read), a later id the data in hex. Line feeds become
// blanks.
std::string EventRowText(std::span<const uint8_t> record);
// The id column: empty for id 0.
std::string EventIdText(uint32_t id);
// The filter dialog's sample of a format: every conversion ("%" up to and including its first
// character that is not a digit) shown as that many "?".
std::string FilterSampleText(const char* format);

// Where an event of `time` goes in a list in time order: after every event that is not later.
template <class Times>
size_t EventInsertPosition(const Times& times, uint64_t time) {
  size_t at = times.size();
  while (at > 0 && time < times[at - 1]) --at;
  return at;
}

// The row texts of columns 1 to 7 (sequence, date, time, fraction, id, text, related interface).
std::vector<std::string> EventRowTexts(const CEventEntry& entry);

// One "Event" element of a CSV or text export; `device` (the unit's name) only when the log
// serves several units.
void WriteEventElement(ITreeOut& out, const CEventEntry& entry, const std::string* device);
