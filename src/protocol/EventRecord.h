// Binary event records: finding and checking a record in a byte span, packing an event's
// arguments by its row's codes, unpacking them into 64-bit argument slots, and rendering a
// record's text. Records reach us from the units over the network, so every reader here is a
// pure function of the bytes it is given and never reads outside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Common/Logging/EventRecordHead.h"

class IFormatArgs;

// Argument slots a renderer reserves; the longest row takes 18 arguments.
constexpr size_t kEventMaxArgs = 32;
// Text buffer of one event text (the same bound as the data of one record).
constexpr size_t kEventTextSize = 1020;
// An argument order longer than this is refused.
constexpr size_t kEventMaxOrderLen = 255;

enum class EEventRecordStatus {
  kOk,
  kTooShort,    // fewer bytes than a record head
  kPastEnd,     // the head's word count reaches past the bytes given
  kBadMarker,   // not 0x55 (evicted records carry 0xCC)
  kBadChecksum,
};

// One record found at the start of a byte span; the spans point into the caller's bytes.
struct EventRecord {
  EventRecordHead m_Head;
  std::span<const uint8_t> m_Bytes;  // exactly the record: head and 4n data bytes

  std::span<const uint8_t> Data() const { return m_Bytes.subspan(kEventRecordHeadSize); }
};

// The record at the start of `bytes`, checking only that the head and the declared data fit.
EEventRecordStatus ReadEventRecord(std::span<const uint8_t> bytes, EventRecord& out);
// ReadEventRecord, then the marker and the checksum.
EEventRecordStatus ParseEventRecord(std::span<const uint8_t> bytes, EventRecord& out);

// Size of the record at the start of `bytes` (20 + 4n), or 0 when not even the head is there.
size_t EventRecordSize(std::span<const uint8_t> bytes);
// Checksum of the record at the start of `bytes` over its declared size; 0 when it does not fit.
uint16_t EventRecordChecksum(std::span<const uint8_t> bytes);
// The record fits, its marker is 0x55 and its stored checksum is right.
bool IsEventRecordValid(std::span<const uint8_t> bytes);

// Bytes that the argument of `code` takes at the start of `at`: b 1, w 2, d i I e 4, m 6, q V 8,
// s the text and its terminator, t the count byte and that many bytes, a a sample block (a signed
// 16-bit count, 2 unused bytes, then the count's bytes). 0 for any other code, or when the
// argument does not end inside `at`.
size_t EventArgSize(char code, std::span<const uint8_t> at);

// One argument of a record where it lies in the record's data.
struct EventArgAt {
  char code = 0;
  std::span<const uint8_t> bytes;
};
// The first argument of the record at the start of `record` whose code is one of `codes`; nothing
// when the record does not fit its bytes, its type is past the table, it has no such argument, or
// an argument up to that one runs past the data.
std::optional<EventArgAt> FindEventArg(std::span<const uint8_t> record, std::string_view codes);

// Packs the arguments of event `type` by its row's codes (values for b w d i I eNN, pointers for
// s m t q V). Returns the bytes written, or -1 for an unknown type or code (sample arrays are not
// packed), a null pointer, or arguments that need more than `capacity`.
int EncodeEventRecord(uint8_t* out, size_t capacity, uint32_t type, IFormatArgs& args);
// EncodeEventRecord into a complete record (head, data, checksum). A row without codes still
// gets one zero data word. Returns the record size, or -1.
int PackEventRecord(uint8_t* out, size_t capacity, uint32_t type, uint32_t sequence, uint32_t seconds,
                    uint32_t microseconds, IFormatArgs& args);

// Unpacks a record's arguments into `args`: numbers zero-extended, enumeration codes as a pointer
// to the value's name, s m t q V a as pointers into the record. A null slot follows the arguments
// when there is room. Returns the argument count, or -1 when the record does not fit its bytes,
// the type is past the table, the codes outnumber `capacity`, or an argument runs past the data.
int DecodeEventRecord(uint64_t* args, size_t capacity, std::span<const uint8_t> record);

// Puts the `count` decoded arguments into the order a row's text takes them ("2314": the second
// first, ...); slots past the order's length stay. An empty order changes nothing. False, with
// the slots unchanged, for an order longer than 255 or naming an argument that is not there.
bool ReorderEventArgs(uint64_t* args, size_t count, const char* order);

// Reads the caller's arguments of event `type` into slots as its row's text takes them (enumeration
// values become their names). Returns the count, or -1 for an unknown type or too few slots.
int EventArgsFromCaller(uint64_t* args, size_t capacity, uint32_t type, IFormatArgs& in);

// The format and argument order that render event `type`: its row's, except for the rows whose
// codes and text disagree. Null for a type past the table.
const char* EventRenderText(uint32_t type);
const char* EventRenderOrder(uint32_t type);

// Formats the text of event `type` from its `count` decoded arguments (reordered here) into `out`
// with FormatText's bound `size`. Returns the characters stored, or -1 when the arguments cannot
// be rendered (unknown type, bad order, a missing byte-sequence argument).
int FormatEventText(char* out, size_t size, uint32_t type, const uint64_t* args, size_t count);

// A record's text for display: type 0 is its data as text, a known type with data is decoded and
// formatted, a known type without data shows its row's text; line feeds become blanks; at most
// `maxLen` characters. Nothing when the record cannot be decoded.
std::optional<std::string> RenderEventText(std::span<const uint8_t> record, size_t maxLen = kEventTextSize);
