// The PC's answers to discovery, event and ping requests.
#include "network/PeerAnswers.h"

#include <algorithm>
#include <cstring>

#include "network/EventSource.h"
#include "protocol/DeviceMsgHeader.h"
#include "protocol/EventLayout.h"
#include "protocol/MsgCatalogue.h"
#include "protocol/Requests.h"
#include "protocol/WireBytes.h"

namespace {

// Builds the bytes of this computer's replies to units: the discovery answer is composed from
// nothing, while event and ping answers start as a copy of the request with selected fields
// overwritten. Nothing is sent here; the caller gets the bytes, or nullopt when an event or ping
// request is too short. Event answers also read the program's log through IEventSource, and the
// helper here splits their tick counts into the seconds and microseconds fields.
void PutUnitTime(uint8_t* bytes, size_t secondsOffset, size_t microsOffset, int64_t elapsed) {
  uint32_t seconds = 0;
  uint32_t micros = 0;
  TicksToUnitTime(static_cast<uint64_t>(elapsed), seconds, micros);
  wire::Put32(bytes, secondsOffset, seconds);
  wire::Put32(bytes, microsOffset, micros);
}

}  // namespace

std::vector<uint8_t> BuildDiscoveryAnswer(const CLocalPeerInfo& info) {
  // Zero-filling gives every field not written below a defined value and supplies the terminator
  // after the host name.
  std::vector<uint8_t> bytes(kInfoUtilitySize, 0);
  uint8_t* p = bytes.data();
  wire::Put32(p, offsetof(DeviceMsgHeader, magic), kDeviceMsgMagic);
  p[offsetof(DeviceMsgHeader, msgClass)] = kMsgClassReply;
  p[offsetof(DeviceMsgHeader, type)] = kMsgTypeInfo;
  std::memcpy(p + kInfoMacOffset, info.mac.Bytes(), CMacAddr::kSize);
  std::memcpy(p + kInfoIpOffset, info.address.Bytes(), CIpAddr::kSize);
  std::memcpy(p + kInfoMaskOffset, info.netmask.Bytes(), CIpAddr::kSize);
  wire::Put16(p, kInfoPortOffset, kDevicePort);
  // The terminator always fits: a longer name loses its tail.
  const size_t nameLength = std::min(info.hostName.size(), kInfoNameField - 1);
  std::memcpy(p + kInfoNameOffset, info.hostName.data(), nameLength);
  std::memcpy(p + kInfoGatewayOffset, info.gateway.Bytes(), CIpAddr::kSize);
  std::memcpy(p + kInfoUtilityServerVersion, info.programVersion.data(), info.programVersion.size());
  wire::Put32(p, kInfoUtilityFeatureMask, info.featureMask);
  wire::Put32(p, kInfoUtilityBootver, info.osVersionCode * kInfoOsVersionCodeShift + kInfoOsVersionLowByte);
  wire::Put64(p, kInfoUtilityBootIdLow, info.bootIdentity);
  return bytes;
}

std::optional<std::vector<uint8_t>> BuildEventAnswer(std::span<const uint8_t> request,
                                                     int64_t receiveElapsed,
                                                     const std::function<int64_t()>& elapsedNow,
                                                     IEventSource* events) {
  // Must come first: the fixed offsets below are read, and the whole fixed part copied, without
  // further length checks.
  if (request.size() < kEventMsgSize) return std::nullopt;

  const uint8_t* req = request.data();
  // A zero marker skips the log entirely; the answer then differs from the request's fixed part
  // only in its class and the two times.
  const bool wantsRecords = wire::Get32(req, kEventMarkerOffset) != 0;

  uint32_t byteCount = 0;
  uint32_t recordCount = 0;
  uint32_t firstSeq = wire::Get32(req, kEventFirstSeqOffset);
  uint32_t lastSeq = 0;
  bool more = false;
  std::vector<uint8_t> records;

  if (wantsRecords && events != nullptr) {
    uint32_t limit = wire::Get32(req, kEventByteCountOffset);
    // Zero would mean "no limit" to the log, so it becomes the maximum, as does anything above it;
    // a smaller request is kept.
    if (limit == 0 || limit > kMaxEventAnswerBytes) limit = kMaxEventAnswerBytes;
    // The request's flag word (offset 16) asks for nothing this log serves.

    // First measure what fits, then read into a buffer of that size. The measured size bounds the
    // read (a limit of 0 would mean none), so records logged in between cannot overrun it.
    uint32_t measuredBytes = limit;
    uint32_t measuredCount = 0;
    uint32_t start = firstSeq;
    uint32_t last = 0;
    // The null buffer makes this a measuring pass. The arguments work both ways: the byte limit
    // goes in and the size comes out, and the start comes back as the sequence the second read
    // begins from.
    more = events->Read(nullptr, measuredBytes, measuredCount, start, last);
    firstSeq = start;
    lastSeq = last;
    // An empty log leaves the limits as they were passed: only the count says records were taken.
    if (measuredCount != 0 && measuredBytes != 0 && measuredBytes <= limit) {
      records.resize(measuredBytes);
      byteCount = measuredBytes;
      recordCount = measuredCount;
      more = events->Read(records.data(), byteCount, recordCount, start, last);
      // The log may have changed since the measuring. If the second read yields no records or
      // claims more than the buffer holds, the answer carries no record bytes.
      if (recordCount == 0 || byteCount > measuredBytes) {
        byteCount = 0;
        recordCount = 0;
      }
      // A second read that returned less than was measured must not leave unused zero bytes at the
      // end of the answer.
      records.resize(byteCount);
      firstSeq = start;
      lastSeq = last;
    }
  }

  std::vector<uint8_t> answer(kEventMsgSize + records.size());
  // Copies only the fixed part, so request bytes beyond it are dropped and fields not overwritten
  // below return as the unit sent them.
  std::memcpy(answer.data(), req, kEventMsgSize);
  if (!records.empty()) std::memcpy(answer.data() + kEventMsgSize, records.data(), records.size());
  uint8_t* p = answer.data();
  p[offsetof(DeviceMsgHeader, msgClass)] = kMsgClassReply;
  if (wantsRecords) {
    wire::Put16(p, offsetof(DeviceMsgHeader, status), more ? kStatusMoreData : kStatusSuccess);
    wire::Put16(p, offsetof(DeviceMsgHeader, count), static_cast<uint16_t>(recordCount));
    // This length counts the fixed payload plus the records, while the byte count field holds the
    // records alone: with none, they are kEventFixedPayload and 0.
    wire::Put16(p, offsetof(DeviceMsgHeader, payloadLength),
                static_cast<uint16_t>(byteCount + kEventFixedPayload));
    wire::Put32(p, kEventByteCountOffset, byteCount);
    wire::Put32(p, kEventFirstSeqOffset, firstSeq);
    wire::Put32(p, kEventLastSeqOffset, lastSeq);
  }
  PutUnitTime(p, kEventT2SecondsOffset, kEventT2MicrosOffset, receiveElapsed);
  // The clock is read last, so the time spent reading the log falls between the receive time and
  // this one.
  PutUnitTime(p, kEventT3SecondsOffset, kEventT3MicrosOffset, elapsedNow());
  return answer;
}

std::optional<std::vector<uint8_t>> BuildPingAnswer(std::span<const uint8_t> request,
                                                    const CMacAddr& adapterMac) {
  if (request.size() < kPingHeadSize) return std::nullopt;
  // The whole request is echoed, whatever its length beyond the head; only the class and the MAC
  // change.
  std::vector<uint8_t> answer(request.begin(), request.end());
  answer[offsetof(DeviceMsgHeader, msgClass)] = kMsgClassReply;
  std::memcpy(answer.data() + kPingMacOffset, adapterMac.Bytes(), CMacAddr::kSize);
  return answer;
}
