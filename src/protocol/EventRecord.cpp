// Event-record codec and text rendering.
#include "protocol/EventRecord.h"

#include <algorithm>
#include <cstring>

#include "Common/Base/FormatText.h"
#include "protocol/EventTypeTable.h"

namespace {

// One argument code of a row: the code character and, for `e`, its table number.
struct EventCode {
  char m_Code = 0;
  uint32_t m_Table = 0;
};

// Reads the next code at `p`; false at the end of the codes. A malformed enumeration code (not
// two digits) comes back with the code character 0, which every user refuses.
bool NextEventCode(const char*& p, EventCode& c) {
  if (!p || !*p) return false;
  c.m_Code = *p++;
  c.m_Table = 0;
  if (c.m_Code == 'e') {
    if (p[0] >= '0' && p[0] <= '9' && p[1] >= '0' && p[1] <= '9') {
      c.m_Table = static_cast<uint32_t>((p[0] - '0') * 10 + (p[1] - '0'));
      p += 2;
    } else {
      c.m_Code = 0;
    }
  }
  return true;
}

// Fixed byte count of a number or fixed-size code; 0 for variable or unknown codes.
size_t FixedArgSize(char code) {
  switch (code) {
    case 'b': return 1;
    case 'w': return 2;
    case 'd': case 'i': case 'I': case 'e': return 4;
    case 'm': return 6;
    case 'q': case 'V': return 8;
    default: return 0;
  }
}

bool IsNumberCode(char code) {
  return code == 'b' || code == 'w' || code == 'd' || code == 'i' || code == 'I';
}
bool IsPointerCode(char code) {
  return code == 's' || code == 'm' || code == 't' || code == 'q' || code == 'V' || code == 'a';
}

uint64_t PtrSlot(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

uint32_t NumberMask(char code) {
  switch (code) {
    case 'b': return 0xFF;
    case 'w': return 0xFFFF;
    default: return 0xFFFFFFFF;
  }
}

// Two rows give their arguments in an order their texts do not take; they are rendered with a
// format or order of their own so that a number is never read as a MAC address pointer.
struct EventRenderFix {
  uint32_t m_Type;
  const char* m_pszText;   // null: the row's text
  const char* m_pszOrder;  // null: the row's order
};
const EventRenderFix kRenderFixes[] = {
    {61, "IGMP: Deleting Port %d from Mcast %M.\n", nullptr},  // codes "dm": port number, then MAC
    {102, nullptr, "21"},                                      // codes start "dm", the text "%M ... %d"
};

const EventRenderFix* FindRenderFix(uint32_t type) {
  for (const auto& f : kRenderFixes)
    if (f.m_Type == type) return &f;
  return nullptr;
}

}  // namespace

EEventRecordStatus ReadEventRecord(std::span<const uint8_t> bytes, EventRecord& out) {
  if (bytes.size() < kEventRecordHeadSize) return EEventRecordStatus::kTooShort;
  const EventRecordHead head = EventRecordHead::Read(bytes.data());
  if (head.Size() > bytes.size()) return EEventRecordStatus::kPastEnd;
  out.m_Head = head;
  out.m_Bytes = bytes.first(head.Size());
  return EEventRecordStatus::kOk;
}

EEventRecordStatus ParseEventRecord(std::span<const uint8_t> bytes, EventRecord& out) {
  EventRecord rec;
  const EEventRecordStatus st = ReadEventRecord(bytes, rec);
  if (st != EEventRecordStatus::kOk) return st;
  if (rec.m_Head.m_Marker != kEventMarkerValid) return EEventRecordStatus::kBadMarker;
  if (rec.m_Head.m_Checksum != EventRecordChecksum(rec.m_Bytes.data(), rec.m_Bytes.size()))
    return EEventRecordStatus::kBadChecksum;
  out = rec;
  return EEventRecordStatus::kOk;
}

size_t EventRecordSize(std::span<const uint8_t> bytes) {
  if (bytes.size() < kEventRecordHeadSize) return 0;
  return EventRecordSizeFromWords(bytes[kEventOffWords]);
}

uint16_t EventRecordChecksum(std::span<const uint8_t> bytes) {
  EventRecord rec;
  if (ReadEventRecord(bytes, rec) != EEventRecordStatus::kOk) return 0;
  return EventRecordChecksum(rec.m_Bytes.data(), rec.m_Bytes.size());
}

bool IsEventRecordValid(std::span<const uint8_t> bytes) {
  EventRecord rec;
  return ParseEventRecord(bytes, rec) == EEventRecordStatus::kOk;
}

size_t EventArgSize(char code, std::span<const uint8_t> at) {
  size_t size = FixedArgSize(code);
  if (code == 's') {
    const auto* end = static_cast<const uint8_t*>(std::memchr(at.data(), 0, at.size()));
    if (!end) return 0;
    size = static_cast<size_t>(end - at.data()) + 1;
  } else if (code == 't') {
    if (at.empty()) return 0;
    size = static_cast<size_t>(at[0]) + 1;
  } else if (code == 'a') {
    if (at.size() < 4) return 0;
    const auto count = static_cast<int16_t>(EventGetLe16(at.data()));
    size = 4 + static_cast<size_t>(std::max<int>(count, 0));
  }
  return size <= at.size() ? size : 0;
}

int EncodeEventRecord(uint8_t* out, size_t capacity, uint32_t type, IFormatArgs& args) {
  const EventTypeRow* row = GetEventTypeRow(type);
  if (!row || !out) return -1;
  size_t pos = 0;
  const char* p = row->m_pszCodes;
  EventCode c;
  while (NextEventCode(p, c)) {
    const size_t room = capacity - pos;
    size_t size = FixedArgSize(c.m_Code);
    if (IsNumberCode(c.m_Code) || c.m_Code == 'e') {
      if (room < size) return -1;
      const uint32_t v = args.NextU32();
      uint8_t le[4];
      EventPutLe32(le, v);
      std::memcpy(out + pos, le, size);
    } else if (c.m_Code == 'm' || c.m_Code == 'q' || c.m_Code == 'V') {
      const auto* src = static_cast<const uint8_t*>(args.NextPtr());
      if (!src || room < size) return -1;
      std::memcpy(out + pos, src, size);
    } else if (c.m_Code == 's') {
      const auto* src = static_cast<const char*>(args.NextPtr());
      if (!src) return -1;
      // Never look past what could be stored: a text without a terminator within `room` fails.
      const size_t len = strnlen(src, room);
      if (len >= room) return -1;
      size = len + 1;
      std::memcpy(out + pos, src, size);
    } else if (c.m_Code == 't') {
      const auto* src = static_cast<const uint8_t*>(args.NextPtr());
      if (!src) return -1;
      size = static_cast<size_t>(src[0]) + 1;
      if (room < size) return -1;
      std::memcpy(out + pos, src, size);
    } else {
      return -1;  // sample arrays and unknown codes are not packed
    }
    pos += size;
  }
  return static_cast<int>(pos);
}

int PackEventRecord(uint8_t* out, size_t capacity, uint32_t type, uint32_t sequence, uint32_t seconds,
                    uint32_t microseconds, IFormatArgs& args) {
  uint8_t data[kEventRecordMaxData];
  int len = EncodeEventRecord(data, sizeof data, type, args);
  if (len < 0) return -1;
  if (len == 0) data[len++] = 0;  // a record always carries at least one data word
  const size_t size = EventRecordSizeFromWords(static_cast<uint8_t>(EventRecordWordsFor(len)));
  if (!out || capacity < size) return -1;
  return static_cast<int>(WriteEventRecord(out, static_cast<uint16_t>(type), sequence, seconds,
                                           microseconds, data, static_cast<size_t>(len)));
}

std::optional<EventArgAt> FindEventArg(std::span<const uint8_t> record, std::string_view codes) {
  EventRecord rec;
  if (ReadEventRecord(record, rec) != EEventRecordStatus::kOk) return std::nullopt;
  const EventTypeRow* row = GetEventTypeRow(rec.m_Head.m_Type);
  if (!row) return std::nullopt;
  const std::span<const uint8_t> data = rec.Data();
  size_t pos = 0;
  const char* p = row->m_pszCodes;
  EventCode c;
  while (NextEventCode(p, c)) {
    const std::span<const uint8_t> at = data.subspan(pos);
    const size_t size = EventArgSize(c.m_Code, at);
    if (size == 0) return std::nullopt;
    if (c.m_Code != 0 && codes.find(c.m_Code) != std::string_view::npos) return EventArgAt{c.m_Code, at.first(size)};
    pos += size;
  }
  return std::nullopt;
}

int DecodeEventRecord(uint64_t* args, size_t capacity, std::span<const uint8_t> record) {
  EventRecord rec;
  if (!args || ReadEventRecord(record, rec) != EEventRecordStatus::kOk) return -1;
  const EventTypeRow* row = GetEventTypeRow(rec.m_Head.m_Type);
  if (!row) return -1;
  const std::span<const uint8_t> data = rec.Data();
  size_t pos = 0;
  size_t count = 0;
  const char* p = row->m_pszCodes;
  EventCode c;
  while (NextEventCode(p, c)) {
    if (count >= capacity) return -1;
    const std::span<const uint8_t> at = data.subspan(pos);
    const size_t size = EventArgSize(c.m_Code, at);
    if (size == 0) return -1;  // unknown code, or the argument runs past the data
    if (c.m_Code == 'e') {
      args[count++] = PtrSlot(EventEnumName(c.m_Table, EventGetLe32(at.data())));
    } else if (IsPointerCode(c.m_Code)) {
      args[count++] = PtrSlot(at.data());
    } else {
      uint32_t v = 0;
      for (size_t i = 0; i < size; ++i) v |= static_cast<uint32_t>(at[i]) << (8 * i);
      args[count++] = v;
    }
    pos += size;
  }
  if (count < capacity) args[count] = 0;
  return static_cast<int>(count);
}

bool ReorderEventArgs(uint64_t* args, size_t count, const char* order) {
  if (!order || !*order) return true;
  const size_t len = strnlen(order, kEventMaxOrderLen + 1);
  if (len > kEventMaxOrderLen || len > count) return false;
  // Order digits name arguments 1 to 9, so the first slots are all a reorder can take from.
  uint64_t decoded[kEventMaxOrderLen];
  std::copy(args, args + std::min(count, kEventMaxOrderLen), decoded);
  for (size_t k = 0; k < len; ++k) {
    const int n = order[k] - '0';
    if (n < 1 || static_cast<size_t>(n) > count) return false;
  }
  for (size_t k = 0; k < len; ++k) args[k] = decoded[order[k] - '1'];
  return true;
}

int EventArgsFromCaller(uint64_t* args, size_t capacity, uint32_t type, IFormatArgs& in) {
  const EventTypeRow* row = GetEventTypeRow(type);
  if (!row || !args) return -1;
  size_t count = 0;
  const char* p = row->m_pszCodes;
  EventCode c;
  while (NextEventCode(p, c)) {
    if (count >= capacity) return -1;
    if (c.m_Code == 'e') {
      args[count++] = PtrSlot(EventEnumName(c.m_Table, in.NextU32()));
    } else if (IsPointerCode(c.m_Code)) {
      args[count++] = PtrSlot(in.NextPtr());
    } else if (IsNumberCode(c.m_Code)) {
      args[count++] = in.NextU32() & NumberMask(c.m_Code);
    } else {
      return -1;
    }
  }
  if (count < capacity) args[count] = 0;
  return static_cast<int>(count);
}

const char* EventRenderText(uint32_t type) {
  const EventTypeRow* row = GetEventTypeRow(type);
  if (!row) return nullptr;
  const EventRenderFix* fix = FindRenderFix(type);
  return fix && fix->m_pszText ? fix->m_pszText : row->m_pszText;
}

const char* EventRenderOrder(uint32_t type) {
  const EventTypeRow* row = GetEventTypeRow(type);
  if (!row) return nullptr;
  const EventRenderFix* fix = FindRenderFix(type);
  return fix && fix->m_pszOrder ? fix->m_pszOrder : row->m_pszOrder;
}

int FormatEventText(char* out, size_t size, uint32_t type, const uint64_t* args, size_t count) {
  const EventTypeRow* row = GetEventTypeRow(type);
  if (!row || count > kEventMaxArgs) return -1;
  const char* text = EventRenderText(type);
  const char* order = EventRenderOrder(type);

  // A byte-sequence argument without bytes cannot be shown (a null text shows as empty).
  const char* p = row->m_pszCodes;
  EventCode c;
  for (size_t i = 0; NextEventCode(p, c) && i < count; ++i)
    if (IsPointerCode(c.m_Code) && c.m_Code != 's' && args[i] == 0) return -1;

  uint64_t slots[kEventMaxArgs];
  std::copy(args, args + count, slots);
  if (!ReorderEventArgs(slots, count, order)) return -1;
  CSlotFormatArgs fa(slots, count);
  return FormatText(out, size, text, fa);
}

std::optional<std::string> RenderEventText(std::span<const uint8_t> record, size_t maxLen) {
  EventRecord rec;
  if (ReadEventRecord(record, rec) != EEventRecordStatus::kOk) return std::nullopt;
  const uint32_t type = rec.m_Head.m_Type;
  const EventTypeRow* row = GetEventTypeRow(type);
  if (!row) return std::nullopt;
  const std::span<const uint8_t> data = rec.Data();
  std::string text;
  if (type == 0) {
    const auto* end = static_cast<const uint8_t*>(std::memchr(data.data(), 0, data.size()));
    const size_t len = end ? static_cast<size_t>(end - data.data()) : data.size();
    text.assign(reinterpret_cast<const char*>(data.data()), std::min(len, maxLen));
  } else if (data.empty()) {
    text.assign(row->m_pszText, std::min(std::strlen(row->m_pszText), maxLen));
  } else {
    uint64_t args[kEventMaxArgs];
    const int n = DecodeEventRecord(args, kEventMaxArgs, record);
    if (n < 0) return std::nullopt;
    text.resize(maxLen + 1);
    const int len = FormatEventText(text.data(), maxLen, type, args, static_cast<size_t>(n));
    if (len < 0) return std::nullopt;
    text.resize(static_cast<size_t>(len));
  }
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}
