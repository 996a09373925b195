// Decoders of the table replies.
#include "protocol/TableReplies.h"

#include <cstring>

#include "protocol/DeviceMsgHeader.h"
#include "protocol/EventRecord.h"
#include "protocol/MsgCatalogue.h"
#include "protocol/WireBytes.h"

namespace {

struct TlvRule {
  uint8_t id;
  uint8_t length;
};
// The TLVs an address reply may carry and the value length of each.
constexpr TlvRule kAddrTlvs[] = {
    {15, 2}, {16, 1}, {21, 4}, {40, 1}, {41, 1}, {51, 4}, {59, 1}, {60, 1}, {61, 1},
};
constexpr unsigned kTlv15Shift = 5;

bool HasHeader(std::span<const uint8_t> reply) { return reply.size() >= kDeviceMsgHeaderSize; }
uint16_t Count(std::span<const uint8_t> reply) {
  return wire::Get16(reply.data(), offsetof(DeviceMsgHeader, count));
}
uint16_t PayloadLength(std::span<const uint8_t> reply) {
  return wire::Get16(reply.data(), offsetof(DeviceMsgHeader, payloadLength));
}

}  // namespace

size_t ApplyAddrTlv(const uint8_t* tlv, size_t left, AddrStation& row) {
  if (left < 2) return 0;
  const uint8_t id = tlv[0];
  const size_t n = tlv[1];
  if (left < n + 2) return 0;
  const TlvRule* rule = nullptr;
  for (const TlvRule& r : kAddrTlvs) {
    if (r.id == id) rule = &r;
  }
  if (rule == nullptr || rule->length != n) return 0;
  const uint8_t* value = tlv + 2;
  switch (id) {
    case 15: row.tlv15 = static_cast<uint8_t>(wire::Get16(value, 0) >> kTlv15Shift); break;
    case 16: row.tlv16 = value[0]; break;
    case 21: row.age = wire::Get32(value, 0); break;
    case 40: row.nodeType = value[0]; break;
    case 41: row.signal = static_cast<int8_t>(value[0]); break;
    case 51:
      row.ip = CIpAddr(value);
      row.hasIp = true;
      break;
    case 59: row.tlv59 = value[0]; break;
    case 60: row.tlv60 = value[0]; break;
    case 61: row.tlv61 = value[0]; break;
    default: return 0;
  }
  return n + 2;
}

size_t ParseAddrRecord(const uint8_t* record, size_t left, AddrStation& row) {
  if (left < kAddrRecordHeadSize) return 0;
  row = AddrStation();
  row.mac = CMacAddr(record);
  const size_t tlvLength = wire::Get16(record, CMacAddr::kSize);
  if (left < tlvLength + kAddrRecordHeadSize) return 0;
  const uint8_t* tlv = record + kAddrRecordHeadSize;
  size_t unread = tlvLength;
  while (unread > 0) {
    const size_t used = ApplyAddrTlv(tlv, unread, row);
    if (used == 0) return 0;
    tlv += used;
    unread -= used;
  }
  return tlvLength + kAddrRecordHeadSize;
}

EReplyDecode DecodeAddrReply(std::span<const uint8_t> reply, AddrReply& out) {
  out = AddrReply();
  if (!HasHeader(reply)) return EReplyDecode::kRefused;
  const size_t payload = PayloadLength(reply);
  if (payload < kAddrReplyFixedPayload || reply.size() < kDeviceMsgHeaderSize + payload) {
    return EReplyDecode::kRefused;
  }
  out.flag = wire::Get32(reply.data(), offsetof(DeviceMsgHeader, flag));
  out.nodeMask = reply[kAddrNodeMaskOffset];
  size_t pos = kAddrReplyRecordsOffset;
  size_t left = payload - kAddrReplyFixedPayload;
  while (left > 0) {
    AddrStation station;
    const size_t used = ParseAddrRecord(reply.data() + pos, left, station);
    if (used == 0) return EReplyDecode::kPartial;
    out.stations.push_back(station);
    pos += used;
    left -= used;
  }
  return EReplyDecode::kOk;
}

EReplyDecode DecodeScanReply(std::span<const uint8_t> reply, std::vector<ScanRecord>& out) {
  out.clear();
  if (!HasHeader(reply)) return EReplyDecode::kRefused;
  const size_t count = Count(reply);
  const size_t payload = PayloadLength(reply);
  if (count * kScanRecordSize != payload || reply.size() < kDeviceMsgHeaderSize + payload) {
    return EReplyDecode::kRefused;
  }
  out.resize(count);
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(out[i].data(), reply.data() + kDeviceMsgHeaderSize + i * kScanRecordSize,
                kScanRecordSize);
  }
  return EReplyDecode::kOk;
}

EReplyDecode DecodePortReply(std::span<const uint8_t> reply, std::vector<PortRecord>& out,
                             uint16_t& count) {
  out.clear();
  count = 0;
  if (!HasHeader(reply)) return EReplyDecode::kRefused;
  count = Count(reply);
  const size_t fit = (reply.size() - kDeviceMsgHeaderSize) / kPortRecordSize;
  const size_t take = count < fit ? count : fit;
  out.resize(take);
  for (size_t i = 0; i < take; ++i) {
    std::memcpy(out[i].data(), reply.data() + kDeviceMsgHeaderSize + i * kPortRecordSize,
                kPortRecordSize);
  }
  return take == count ? EReplyDecode::kOk : EReplyDecode::kPartial;
}

EventReplyHead ReadEventReplyHead(const uint8_t* reply) {
  EventReplyHead head;
  head.status = wire::Get16(reply, offsetof(DeviceMsgHeader, status));
  head.flag = wire::Get32(reply, offsetof(DeviceMsgHeader, flag));
  head.count = wire::Get16(reply, offsetof(DeviceMsgHeader, count));
  head.byteCount = wire::Get32(reply, kEventByteCountOffset);
  head.firstSequence = wire::Get32(reply, kEventFirstSeqOffset);
  head.lastSequence = wire::Get32(reply, kEventLastSeqOffset);
  // The request wrote t1's high word first; joined in that order, not as one little-endian value.
  head.t1 = (static_cast<uint64_t>(wire::Get32(reply, kEventT1HighOffset)) << 32) |
            wire::Get32(reply, kEventT1LowOffset);
  head.t2 = UnitTimeToTicks(wire::Get32(reply, kEventT2SecondsOffset),
                            wire::Get32(reply, kEventT2MicrosOffset));
  head.t3 = UnitTimeToTicks(wire::Get32(reply, kEventT3SecondsOffset),
                            wire::Get32(reply, kEventT3MicrosOffset));
  return head;
}

EReplyDecode DecodeEventReply(std::span<const uint8_t> reply, EventReply& out) {
  out = EventReply();
  if (reply.size() < kEventMsgSize) return EReplyDecode::kRefused;
  out.head = ReadEventReplyHead(reply.data());
  std::span<const uint8_t> rest = reply.subspan(kEventMsgSize);
  for (size_t i = 0; i < out.head.count; ++i) {
    EventRecord record;
    if (ParseEventRecord(rest, record) != EEventRecordStatus::kOk) {
      out.badRecord = true;
      return EReplyDecode::kPartial;
    }
    out.records.push_back(record.m_Bytes);
    rest = rest.subspan(record.m_Bytes.size());
  }
  return EReplyDecode::kOk;
}

CTimeSample EventReplySample(const EventReplyHead& head, uint64_t receiveTicks) {
  return CTimeSample(head.t1, head.t2, head.t3, receiveTicks);
}
