// Row texts, filter and export element of the event log.
#include "inspect/EventRows.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Common/Base/FormatText.h"
#include "Common/Base/TreeOut.h"
#include "model/AccessPoint.h"
#include "model/EventEntry.h"
#include "model/HostIntf.h"
#include "platform/LocalTime.h"
#include "protocol/EventRecord.h"

namespace {

constexpr uint64_t kTicksPerSecond = 10'000'000;
constexpr uint32_t kTicksPerMillisecond = 10'000;
constexpr uint32_t kTicksPerMicrosecond = 10;
constexpr size_t kUnknownTextSize = 512;  // the prefix and 128 bytes as "xx " fit with room to spare
constexpr const char* kUnknownFormat = "unknown event, len=0x%x data= %t";
constexpr const char* kUnknownExport = "unknown event";

bool IsKnownType(uint32_t id) { return id >= 1 && id < kEventTypeCount; }

std::string Blanked(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// The data of an event past the type table, in hex: at most the first 128 bytes.
std::string UnknownEventText(std::span<const uint8_t> data) {
  const size_t shown = std::min(data.size(), kEventTextCut);
  std::vector<uint8_t> counted(shown + 1);
  counted[0] = static_cast<uint8_t>(shown);
  std::copy_n(data.begin(), shown, counted.begin() + 1);
  const uint64_t slots[] = {data.size(), reinterpret_cast<uintptr_t>(counted.data())};
  CSlotFormatArgs args(slots, 2);
  char text[kUnknownTextSize];
  const int n = FormatText(text, sizeof text, kUnknownFormat, args);
  std::string out(text, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof text))));
  if (data.size() > kEventTextCut) out += " ...";
  return out;
}

}  // namespace

bool CEventFilter::Contains(uint16_t id) const { return std::find(m_Ids.begin(), m_Ids.end(), id) != m_Ids.end(); }

bool CEventFilter::Shows(uint32_t id) const {
  if (m_Ids.empty()) return true;
  const bool listed = id <= 0xFFFF && Contains(static_cast<uint16_t>(id));
  return listed == m_bInclude;
}

bool CEventFilter::Toggle(uint16_t id) {
  const auto at = std::find(m_Ids.begin(), m_Ids.end(), id);
  if (at != m_Ids.end()) {
    m_Ids.erase(at);
    return false;
  }
  m_Ids.push_back(id);
  return true;
}

EventTimeTexts MakeEventTimeTexts(uint64_t hostTime) {
  EventTimeTexts texts;
  platform::LocalTime local;
  if (platform::FileTimeToLocalTime(static_cast<int64_t>(hostTime), local)) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04u/%02u/%02u", local.year, local.month, local.day);
    texts.m_Date = buffer;
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", local.hour, local.minute, local.second);
    texts.m_Time = buffer;
  }
  // Local time differs from the PC's clock by whole minutes: the part below the second is the same.
  const uint32_t rest = static_cast<uint32_t>(hostTime % kTicksPerSecond);
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, "%03u.%03u", rest / kTicksPerMillisecond,
                (rest / kTicksPerMicrosecond) % 1000);
  texts.m_Fraction = fraction;
  return texts;
}

std::string EventRowText(std::span<const uint8_t> record) {
  EventRecord rec;
  if (ReadEventRecord(record, rec) != EEventRecordStatus::kOk) return std::string();
  const uint32_t id = rec.m_Head.m_Type;
  if (id >= kEventTypeCount) return UnknownEventText(rec.Data());
  // Id 0 carries its own text: it ends at the record's data, never past it.
  const size_t limit = id == 0 ? kEventTextSize : rec.Data().empty() ? kEventBareText : kEventFormattedText;
  if (std::optional<std::string> text = RenderEventText(rec.m_Bytes, limit)) return *text;
  // Arguments that cannot be read: the format says at least what happened.
  const char* text = EventRenderText(id);
  const std::string format = text != nullptr ? text : "";
  return Blanked(format.substr(0, kEventBareText));
}

std::string EventIdText(uint32_t id) { return id == 0 ? std::string() : std::to_string(id); }

std::string FilterSampleText(const char* format) {
  std::string out;
  if (format == nullptr) return out;
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    out += '?';  // the "%"
    ++p;
    while (*p >= '0' && *p <= '9') {
      out += '?';
      ++p;
    }
    if (*p != '\0') {
      out += '?';  // the conversion character
      ++p;
    }
  }
  return out;
}

std::vector<std::string> EventRowTexts(const CEventEntry& entry) {
  const EventTimeTexts time = MakeEventTimeTexts(entry.GetHostTime());
  const CHostIntf* peer = entry.GetPeerInterface();
  return {std::to_string(entry.GetSequence()),
          time.m_Date,
          time.m_Time,
          time.m_Fraction,
          EventIdText(entry.GetType()),
          EventRowText(entry.GetRecord()),
          peer != nullptr ? peer->GetDisplayName() : std::string()};
}

void WriteEventElement(ITreeOut& out, const CEventEntry& entry, const std::string* device) {
  const EventTimeTexts time = MakeEventTimeTexts(entry.GetHostTime());
  const uint32_t id = entry.GetType();
  const int at = out.BeginNode("Event", 1);
  if (device != nullptr) out.Value("Device", device->c_str());
  out.Value("SeqNum", std::to_string(entry.GetSequence()).c_str());
  out.Value("date", time.m_Date.c_str());
  out.Value("time", (time.m_Time + "." + time.m_Fraction).c_str());
  if (id == 0) {
    out.Value("ID", "");
    out.Value("Text", EventRowText(entry.GetRecord()).c_str());
  } else if (IsKnownType(id)) {
    out.Value("ID", std::to_string(id).c_str());
    out.Value("Text", EventRowText(entry.GetRecord()).c_str());
    if (const CHostIntf* peer = entry.GetPeerInterface()) out.Value("Related", peer->GetDisplayName().c_str());
  } else {
    out.Value("ID", std::to_string(id).c_str());
    out.Value("Text", kUnknownExport);
  }
  out.EndNode(at);
}
