// The bytes of every request the PC sends to a unit, one pure builder per request. Each builder is
// named after the network manager member that sends it (BuildSendPing for CNetwork::SendPing) and
// takes every value it writes as an argument; sending, the frozen check and the choice between UDP
// and a one-shot TCP connection stay with the caller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "Common/System/MacAddr.h"
#include "protocol/DeviceMsgHeader.h"
#include "protocol/EventLayout.h"
#include "protocol/TableLayout.h"
#include "protocol/UnitMsgLayout.h"

// The request kinds, for the table of which ones the caller holds back while the document is frozen.
enum class ERequest {
  kDiscovery,  // the broadcast and scan probe, built by the UDP socket
  kRequestInfo,
  kSendAddrRequestFull,
  kSendAddrRequest,
  kSendCommand,
  kSendParamRequest,
  kSendEventRequest,  // also its default form
  kSendPing,
  kSendAuthRequest,
  kSendSniffRequest,  // also the status-query form
  kSendVersionRequest,
  kSendChangeChannel,
  kSendTemplateVersionRequest,
  kSendConfigTemplateRequest,
  kSendConfigSettingsRequest,
  kSendFileSignaturesRequest,
  kSendControlByte,
  kSendControlStatus,
};

// True for the requests that send nothing while the document is frozen (CLumoraDoc::IsFrozen):
// the discovery probe, the address, command, parameter and event requests. Everything else goes
// out even then.
bool IsFrozenChecked(ERequest request);

// Units listen on this UDP and TCP port, and answer to it whatever port a request came from.
constexpr uint16_t kDevicePort = 800;

constexpr uint32_t kDefaultEventByteLimit = 30720;    // the default form's cap on reply records
constexpr uint8_t kControlStatusCode = 0xB7;          // "locate the unit"
// The payload length is 16 bits and each parameter slot takes 4 bytes.
constexpr size_t kMaxParamIds = 0xFFFF / 4;

// Subtypes of the authenticated control request that this program sends itself.
constexpr uint8_t kSniffSubtypeStop = 2;
constexpr uint8_t kSniffSubtypeStatus = 4;

// The 10-byte discovery request: magic, class 3, type 1, then the 32-bit value 3.
std::vector<uint8_t> BuildDiscoveryRequest();
// CNetwork::RequestInfo: the discovery request sent to one unit (it carries no handle).
std::vector<uint8_t> BuildRequestInfo();

// CNetwork::SendAddrRequestFull: 58 bytes, flag word 1, count 1, the node-type mask at offset 32,
// TLV ids 40, 21, 15, 16, 59, 60, 61.
std::vector<uint8_t> BuildSendAddrRequestFull(uint32_t handle, uint8_t nodeMask);
// CNetwork::SendAddrRequest: count 1, the node-type mask at offset 32, TLV ids 40, 21, 51, and 41
// (the signal) when mask bit 1 (clients) is set: 52 bytes then, else 50.
std::vector<uint8_t> BuildSendAddrRequest(uint32_t handle, uint8_t nodeMask);
// CNetwork::SendCommand: the bare 20-byte header of `type` (4 scan list, 5 port table).
std::vector<uint8_t> BuildSendCommand(uint32_t handle, uint8_t type);
// CNetwork::SendParamRequest: one 4-byte slot per id (the id, then two zero bytes), count = ids.
// Empty when there are more than kMaxParamIds ids (the payload length would not fit).
std::vector<uint8_t> BuildSendParamRequest(uint32_t handle, std::span<const uint16_t> ids);

// CNetwork::SendEventRequest: 64 bytes. `sendTime` is t1 in 100-ns ticks of the PC's clock, written
// high word at offset 32, low word at offset 36.
std::vector<uint8_t> BuildSendEventRequest(uint32_t handle, uint16_t flagWord, uint32_t byteLimit,
                                           uint32_t firstSequence, uint32_t secondSequence,
                                           uint64_t sendTime);
// CNetwork::SendEventRequestDefault: flag word 0 and a byte limit of 30720.
std::vector<uint8_t> BuildSendEventRequestDefault(uint32_t handle, uint32_t firstSequence,
                                                  uint32_t lastSequence, uint64_t sendTime);

// The largest ping filler the program sends: with the 34-byte head it fills one Ethernet frame.
inline constexpr uint16_t kMaxPingBuffer = 1438;

// CNetwork::SendPing: 34 + n bytes; `pingHandle` names the ping session, the MAC is that of the
// adapter through which the unit is reached, and the filler is "a" to "w" repeated. A unit without
// a local adapter has no MAC to send: with a null `adapterMac` the result is empty and nothing
// should be sent.
std::vector<uint8_t> BuildSendPing(uint32_t handle, uint32_t pingHandle, uint32_t sequence,
                                   uint16_t dataLength, bool productionTest,
                                   const CMacAddr* adapterMac);

// CNetwork::SendAuthRequest: the 58-byte challenge request.
std::vector<uint8_t> BuildSendAuthRequest(uint32_t handle);

// The 16-byte MD5 digest of `length` bytes. The program's own is
//   MD5Context c; MD5Init(&c); MD5Update(&c, data, length); MD5Final(digest, &c);
// from Common/System/Md5.h; tests pass their own.
using Md5DigestFn = std::function<void(const uint8_t* data, size_t length, uint8_t digest[16])>;

// CNetwork::SendSniffRequest: builds the authenticated control request in place in the unit's
// 128-byte control buffer, whose other bytes (the last good answer, and what the sniffing tool
// set at 60, 62 and 68) are kept. Writes the header (magic, class 3, type 10, status 0, `handle`,
// flag and count 0, payload length 108), the unit's authentication counter after raising it by
// one at 20, `subtype` at 56 and 0x01000080 at 64; then computes the MD5 of the whole 128 bytes
// while offsets 24 to 55 hold the unit's 32-byte authentication answer and puts its lower-case hex
// digits there instead. Returns a copy of the finished buffer.
std::vector<uint8_t> BuildSendSniffRequest(std::array<uint8_t, kControlMessageSize>& control,
                                           uint32_t handle, uint32_t& authCounter,
                                           const uint8_t (&answer)[kControlDigestSize],
                                           uint8_t subtype, const Md5DigestFn& md5);
// CNetwork::SendSniffRequestMode4: the status query (subtype 4).
std::vector<uint8_t> BuildSendSniffRequestMode4(std::array<uint8_t, kControlMessageSize>& control,
                                                uint32_t handle, uint32_t& authCounter,
                                                const uint8_t (&answer)[kControlDigestSize],
                                                const Md5DigestFn& md5);

// CNetwork::SendVersionRequest: 276 bytes, payload zero.
std::vector<uint8_t> BuildSendVersionRequest(uint32_t handle);
// CNetwork::SendChangeChannel: 24 bytes, count 1, the caller's four bytes (channel first) at 20.
std::vector<uint8_t> BuildSendChangeChannel(uint32_t handle, const std::array<uint8_t, 4>& params);
// CNetwork::SendTemplateVersionRequest: 24 bytes, payload zero.
std::vector<uint8_t> BuildSendTemplateVersionRequest(uint32_t handle);
// CNetwork::SendConfigTemplateRequest: 36 bytes, payload zero.
std::vector<uint8_t> BuildSendConfigTemplateRequest(uint32_t handle);
// CNetwork::SendConfigSettingsRequest: 32 bytes, payload zero.
std::vector<uint8_t> BuildSendConfigSettingsRequest(uint32_t handle);
// CNetwork::SendFileSignaturesRequest: 100 bytes, payload zero.
std::vector<uint8_t> BuildSendFileSignaturesRequest(uint32_t handle);
// CNetwork::SendControlByte: 21 bytes, the control code at 20.
std::vector<uint8_t> BuildSendControlByte(uint32_t handle, uint8_t code);
// CNetwork::SendControlStatus: the control request with code 0xB7.
std::vector<uint8_t> BuildSendControlStatus(uint32_t handle);
