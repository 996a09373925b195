// Decoders of the replies that fill a unit's tables: address (type 2), scan list (4), port table
// (5) and event log (7). Each is a pure function of the reply's bytes: it reads nothing outside
// them, trusts no declared length or count beyond them, and returns the records it found with a
// verdict: all good, good up to a malformed record (the records before it stand), or refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "protocol/EventLayout.h"
#include "protocol/TableLayout.h"
#include "protocol/TimeSample.h"

enum class EReplyDecode {
  kOk,
  kPartial,  // a malformed record ended the reply; the records before it are good
  kRefused,  // nothing of the reply can be used
};

// --- address reply ---

// What one station record says. TLVs a record lacks leave their value 0.
struct AddrStation {
  CMacAddr mac;
  uint8_t nodeType = 0;  // TLV 40: 1 ethernet, 2 client
  int8_t signal = 0;     // TLV 41
  uint32_t age = 0;      // TLV 21
  uint8_t tlv16 = 0;
  uint8_t tlv59 = 0;
  uint8_t tlv60 = 0;
  uint8_t tlv61 = 0;
  uint8_t tlv15 = 0;     // TLV 15: its 16-bit value shifted right by 5
  CIpAddr ip;            // TLV 51, in network order as carried
  bool hasIp = false;
};

struct AddrReply {
  uint32_t flag = 0;
  uint8_t nodeMask = 0;
  std::vector<AddrStation> stations;
};

// One TLV at `tlv` with `left` bytes of TLVs unread: the bytes it used, 0 when it is cut short,
// unknown, or of another value length than its id has.
size_t ApplyAddrTlv(const uint8_t* tlv, size_t left, AddrStation& row);
// One station record at `record` with `left` bytes of the reply unread: the bytes it used
// (8 + its TLV length), 0 when it is cut short or one of its TLVs is refused.
size_t ParseAddrRecord(const uint8_t* record, size_t left, AddrStation& row);
// Refused when the reply is shorter than its header, its payload shorter than the fixed part, or
// it holds fewer bytes than its payload length says.
EReplyDecode DecodeAddrReply(std::span<const uint8_t> reply, AddrReply& out);

// --- scan reply ---
using ScanRecord = std::array<uint8_t, kScanRecordSize>;
// Refused unless count x 92 equals the payload length and the reply holds that payload.
EReplyDecode DecodeScanReply(std::span<const uint8_t> reply, std::vector<ScanRecord>& out);

// --- port reply ---
using PortRecord = std::array<uint8_t, kPortRecordSize>;
// The header's count of records from offset 20, as far as the reply's bytes reach; `count` is the
// header's count. Refused only when the reply is shorter than its header.
EReplyDecode DecodePortReply(std::span<const uint8_t> reply, std::vector<PortRecord>& out,
                             uint16_t& count);

// --- event reply ---
struct EventReplyHead {
  uint16_t status = 0;
  uint32_t flag = 0;
  uint16_t count = 0;  // records the reply says it carries
  uint32_t byteCount = 0;
  uint32_t firstSequence = 0;
  uint32_t lastSequence = 0;
  uint64_t t1 = 0;  // PC ticks, as the request carried them
  uint64_t t2 = 0;  // the unit's receive time, in ticks of its clock
  uint64_t t3 = 0;  // the unit's send time
};

struct EventReply {
  EventReplyHead head;
  // The records that pass the record check (marker and checksum), in order, each exactly its
  // bytes inside the reply. A record that fails it ends the list.
  std::vector<std::span<const uint8_t>> records;
  bool badRecord = false;  // the record after the last listed one failed the check
};

EventReplyHead ReadEventReplyHead(const uint8_t* reply);  // `reply` holds kEventMsgSize bytes
// Refused when the reply is shorter than its 64-byte head; kPartial when a record fails the check
// (cut short, wrong marker or checksum) before the header's count is reached.
EReplyDecode DecodeEventReply(std::span<const uint8_t> reply, EventReply& out);
// The clock sample of an event reply received at `receiveTicks` (on the scale of t1).
CTimeSample EventReplySample(const EventReplyHead& head, uint64_t receiveTicks);
