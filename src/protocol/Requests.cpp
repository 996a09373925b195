// Request builders: every byte that is not named is zero.
#include "protocol/Requests.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "protocol/WireBytes.h"

namespace {

// The TLV ids that the address requests ask the unit to report for each station.
constexpr uint16_t kFullAddrIds[] = {40, 21, 15, 16, 59, 60, 61};
constexpr uint16_t kAddrIds[] = {40, 21, 51};
constexpr uint16_t kSignalId = 41;      // asked for only when clients are asked for
constexpr uint8_t kClientsMaskBit = 2;  // node-type mask bit of wireless clients

constexpr char kPingFillerFirst = 'a';
constexpr int kPingFillerCycle = 23;  // "a" to "w"

// A cleared request of `total` bytes with a full header: magic, class 3, `type`, `handle`, and a
// payload length of everything behind the header.
std::vector<uint8_t> NewRequest(uint8_t type, uint32_t handle, size_t total) {
  std::vector<uint8_t> bytes(total, 0);
  uint8_t* p = bytes.data();
  wire::Put32(p, offsetof(DeviceMsgHeader, magic), kDeviceMsgMagic);
  p[offsetof(DeviceMsgHeader, msgClass)] = kMsgClassRequest;
  p[offsetof(DeviceMsgHeader, type)] = type;
  wire::Put32(p, offsetof(DeviceMsgHeader, handle), handle);
  wire::Put16(p, offsetof(DeviceMsgHeader, payloadLength),
              static_cast<uint16_t>(total - kDeviceMsgHeaderSize));
  return bytes;
}

void SetCount(std::vector<uint8_t>& bytes, uint16_t count) {
  wire::Put16(bytes.data(), offsetof(DeviceMsgHeader, count), count);
}

void SetFlag(std::vector<uint8_t>& bytes, uint32_t flag) {
  wire::Put32(bytes.data(), offsetof(DeviceMsgHeader, flag), flag);
}

// An address request: count 1, the mask, the id list with its byte length.
std::vector<uint8_t> AddrRequest(uint32_t handle, uint8_t nodeMask, std::span<const uint16_t> ids) {
  const size_t listLength = 2 * ids.size();
  std::vector<uint8_t> bytes =
      NewRequest(kMsgTypeAddr, handle, kAddrRequestIdsOffset + listLength);
  // The payload length counts the list plus the fixed part from 20 to 43.
  static_assert(kAddrRequestIdsOffset - kDeviceMsgHeaderSize == kAddrRequestFixedPayload);
  SetCount(bytes, 1);
  bytes[kAddrNodeMaskOffset] = nodeMask;
  wire::Put16(bytes.data(), kAddrRequestListLenOffset, static_cast<uint16_t>(listLength));
  for (size_t i = 0; i < ids.size(); ++i) {
    wire::Put16(bytes.data(), kAddrRequestIdsOffset + 2 * i, ids[i]);
  }
  return bytes;
}

std::vector<uint8_t> DiscoveryBytes() {
  std::vector<uint8_t> bytes(kDiscoveryRequestSize, 0);
  wire::Put32(bytes.data(), offsetof(DeviceMsgHeader, magic), kDeviceMsgMagic);
  bytes[offsetof(DeviceMsgHeader, msgClass)] = kMsgClassRequest;
  bytes[offsetof(DeviceMsgHeader, type)] = kMsgTypeInfo;
  wire::Put32(bytes.data(), offsetof(DeviceMsgHeader, status), kDiscoveryRequestValue);
  return bytes;
}

}  // namespace

bool IsFrozenChecked(ERequest request) {
  switch (request) {
    case ERequest::kDiscovery:
    case ERequest::kSendAddrRequestFull:
    case ERequest::kSendAddrRequest:
    case ERequest::kSendCommand:
    case ERequest::kSendParamRequest:
    case ERequest::kSendEventRequest:
      return true;
    default:
      return false;
  }
}

std::vector<uint8_t> BuildDiscoveryRequest() { return DiscoveryBytes(); }

std::vector<uint8_t> BuildRequestInfo() { return DiscoveryBytes(); }

std::vector<uint8_t> BuildSendAddrRequestFull(uint32_t handle, uint8_t nodeMask) {
  std::vector<uint8_t> bytes = AddrRequest(handle, nodeMask, kFullAddrIds);
  SetFlag(bytes, kAddrFullFlag);
  return bytes;
}

std::vector<uint8_t> BuildSendAddrRequest(uint32_t handle, uint8_t nodeMask) {
  uint16_t ids[std::size(kAddrIds) + 1];
  std::copy(std::begin(kAddrIds), std::end(kAddrIds), ids);
  size_t count = std::size(kAddrIds);
  if (nodeMask & kClientsMaskBit) ids[count++] = kSignalId;
  return AddrRequest(handle, nodeMask, std::span<const uint16_t>(ids, count));
}

std::vector<uint8_t> BuildSendCommand(uint32_t handle, uint8_t type) {
  return NewRequest(type, handle, kDeviceMsgHeaderSize);
}

std::vector<uint8_t> BuildSendParamRequest(uint32_t handle, std::span<const uint16_t> ids) {
  if (ids.size() > kMaxParamIds) return {};
  std::vector<uint8_t> bytes = NewRequest(kMsgTypeParam, handle, kDeviceMsgHeaderSize + 4 * ids.size());
  SetCount(bytes, static_cast<uint16_t>(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) {
    wire::Put16(bytes.data(), kDeviceMsgHeaderSize + 4 * i, ids[i]);
  }
  return bytes;
}

std::vector<uint8_t> BuildSendEventRequest(uint32_t handle, uint16_t flagWord, uint32_t byteLimit,
                                           uint32_t firstSequence, uint32_t secondSequence,
                                           uint64_t sendTime) {
  std::vector<uint8_t> bytes = NewRequest(kMsgTypeEvent, handle, kEventMsgSize);
  uint8_t* p = bytes.data();
  SetCount(bytes, flagWord);
  wire::Put32(p, kEventByteCountOffset, byteLimit);
  wire::Put32(p, kEventFirstSeqOffset, firstSequence);
  wire::Put32(p, kEventLastSeqOffset, secondSequence);
  wire::Put32(p, kEventT1HighOffset, static_cast<uint32_t>(sendTime >> 32));
  wire::Put32(p, kEventT1LowOffset, static_cast<uint32_t>(sendTime));
  wire::Put32(p, kEventMarkerOffset, kEventRequestMarker);
  return bytes;
}

std::vector<uint8_t> BuildSendEventRequestDefault(uint32_t handle, uint32_t firstSequence,
                                                  uint32_t lastSequence, uint64_t sendTime) {
  return BuildSendEventRequest(handle, 0, kDefaultEventByteLimit, firstSequence, lastSequence,
                               sendTime);
}

std::vector<uint8_t> BuildSendPing(uint32_t handle, uint32_t pingHandle, uint32_t sequence,
                                   uint16_t dataLength, bool productionTest,
                                   const CMacAddr* adapterMac) {
  if (adapterMac == nullptr) return {};
  std::vector<uint8_t> bytes = NewRequest(kMsgTypePing, handle, kPingHeadSize + dataLength);
  uint8_t* p = bytes.data();
  // The payload length counts the filler only, not the 14 bytes of handle, sequence and MAC.
  wire::Put16(p, offsetof(DeviceMsgHeader, payloadLength), dataLength);
  if (productionTest) SetFlag(bytes, kProductionPingFlag);
  wire::Put32(p, kPingHandleOffset, pingHandle);
  wire::Put32(p, kPingSequenceOffset, sequence);
  std::memcpy(p + kPingMacOffset, adapterMac->Bytes(), CMacAddr::kSize);
  for (size_t i = 0; i < dataLength; ++i) {
    p[kPingHeadSize + i] = static_cast<uint8_t>(kPingFillerFirst + i % kPingFillerCycle);
  }
  return bytes;
}

std::vector<uint8_t> BuildSendAuthRequest(uint32_t handle) {
  return NewRequest(kMsgTypeAuth, handle, kAuthMsgSize);
}

std::vector<uint8_t> BuildSendSniffRequest(std::array<uint8_t, kControlMessageSize>& control,
                                           uint32_t handle, uint32_t& authCounter,
                                           const uint8_t (&answer)[kControlDigestSize],
                                           uint8_t subtype, const Md5DigestFn& md5) {
  uint8_t* p = control.data();
  // The whole header is this request's own; the bytes behind it stay as the buffer holds them.
  std::memset(p, 0, kDeviceMsgHeaderSize);
  wire::Put32(p, offsetof(DeviceMsgHeader, magic), kDeviceMsgMagic);
  p[offsetof(DeviceMsgHeader, msgClass)] = kMsgClassRequest;
  p[offsetof(DeviceMsgHeader, type)] = kMsgTypeSniff;
  wire::Put32(p, offsetof(DeviceMsgHeader, handle), handle);
  wire::Put16(p, offsetof(DeviceMsgHeader, payloadLength),
              static_cast<uint16_t>(kControlMessageSize - kDeviceMsgHeaderSize));

  ++authCounter;
  wire::Put32(p, kControlCounterOffset, authCounter);
  p[kControlSubtypeOffset] = subtype;
  wire::Put32(p, kControlWordOffset, kControlMessageWord);

  // The digest covers the message with the answer in its place, so only a holder of the password
  // can make it; the digest then goes where the answer was.
  std::memcpy(p + kControlDigestOffset, answer, kControlDigestSize);
  uint8_t digest[16] = {};
  md5(p, kControlMessageSize, digest);
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < sizeof digest; ++i) {
    p[kControlDigestOffset + 2 * i] = static_cast<uint8_t>(kHex[digest[i] >> 4]);
    p[kControlDigestOffset + 2 * i + 1] = static_cast<uint8_t>(kHex[digest[i] & 0x0F]);
  }
  return std::vector<uint8_t>(control.begin(), control.end());
}

std::vector<uint8_t> BuildSendSniffRequestMode4(std::array<uint8_t, kControlMessageSize>& control,
                                                uint32_t handle, uint32_t& authCounter,
                                                const uint8_t (&answer)[kControlDigestSize],
                                                const Md5DigestFn& md5) {
  return BuildSendSniffRequest(control, handle, authCounter, answer, kSniffSubtypeStatus, md5);
}

std::vector<uint8_t> BuildSendVersionRequest(uint32_t handle) {
  return NewRequest(kMsgTypeVersion, handle, kVersionMsgSize);
}

std::vector<uint8_t> BuildSendChangeChannel(uint32_t handle, const std::array<uint8_t, 4>& params) {
  std::vector<uint8_t> bytes = NewRequest(kMsgTypeChangeChnl, handle, kChangeChannelSize);
  SetCount(bytes, 1);
  std::memcpy(bytes.data() + kChangeChannelParamsOffset, params.data(), params.size());
  return bytes;
}

std::vector<uint8_t> BuildSendTemplateVersionRequest(uint32_t handle) {
  return NewRequest(kMsgTypeTemplateVer, handle, kTemplateVersionMsgSize);
}

std::vector<uint8_t> BuildSendConfigTemplateRequest(uint32_t handle) {
  return NewRequest(kMsgTypeConfigTemplate, handle, kConfigTemplateMsgSize);
}

std::vector<uint8_t> BuildSendConfigSettingsRequest(uint32_t handle) {
  return NewRequest(kMsgTypeConfigSettings, handle, kConfigSettingsMsgSize);
}

std::vector<uint8_t> BuildSendFileSignaturesRequest(uint32_t handle) {
  return NewRequest(kMsgTypeFileSignatures, handle, kFileSignaturesMsgSize);
}

std::vector<uint8_t> BuildSendControlByte(uint32_t handle, uint8_t code) {
  std::vector<uint8_t> bytes = NewRequest(kMsgTypeControl, handle, kControlByteRequestSize);
  bytes[kControlCodeOffset] = code;
  return bytes;
}

std::vector<uint8_t> BuildSendControlStatus(uint32_t handle) {
  return BuildSendControlByte(handle, kControlStatusCode);
}
