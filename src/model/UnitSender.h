// The requests about one unit, each the pure builder's bytes with the unit's handle, sent through
// the network to the unit's first address by the adapter its first interface was last seen on.
// The network only sends; what a send means for the unit's records is kept here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/Requests.h"

class CAccessPoint;
class CHost;
class CNetwork;

class CUnitSender {
 public:
  explicit CUnitSender(CNetwork& network) : m_network(network) {}

  // A request to a unit: by its first interface's local adapter to its first address, device
  // port. Sets the unit's awaiting-answer flag; false when it could not be sent. An adapter the
  // network no longer lists is forgotten by the interface.
  bool SendToUnit(CHost& unit, std::span<const uint8_t> bytes);
  // A broadcast through the unit's local adapter; false when it has no listed, open adapter (nothing
  // is sent) or the send fails.
  bool Broadcast(CHost& unit, std::span<const uint8_t> bytes);

  // The frozen-checked ones (address, command, parameter and event requests) send nothing while
  // the document is frozen. True when the request went out.
  bool RequestInfo(CAccessPoint& unit);
  bool SendAddrRequestFull(CAccessPoint& unit, uint8_t nodeMask);
  bool SendAddrRequest(CAccessPoint& unit, uint8_t nodeMask);
  bool SendCommand(CAccessPoint& unit, uint8_t type);
  bool SendParamRequest(CAccessPoint& unit, std::span<const uint16_t> ids);
  // `sendTime` is t1, the program clock's steady time (GetHighTimeSteady) as the request leaves: the
  // reply's receive time is taken on the same scale.
  bool SendEventRequestDefault(CAccessPoint& unit, uint32_t firstSequence, uint32_t lastSequence,
                               uint64_t sendTime);
  bool SendAuthRequest(CAccessPoint& unit);
  // The ping request (`handle` names the session), with the MAC of the adapter the unit is reached
  // through and `length` filler bytes (at most kMaxPingBuffer). Returns the send time taken just
  // before sending, on the program clock's steady scale as the reply's receive time is; nothing
  // when the ping could not go out (no adapter, the socket refused it, or its queue was full),
  // which is no loss on the link.
  std::optional<int64_t> SendPing(CAccessPoint& unit, uint32_t handle, uint32_t sequence, uint16_t length,
                                  bool productionTest);
  // CNetwork::SendSniffRequest: `mode` into the unit's sniffer buffer, which is signed with the
  // unit's authentication state and sent.
  bool SendSniffRequest(CAccessPoint& unit, uint8_t mode);
  bool SendVersionRequest(CAccessPoint& unit);
  bool SendTemplateVersionRequest(CAccessPoint& unit);
  bool SendConfigTemplateRequest(CAccessPoint& unit);
  bool SendConfigSettingsRequest(CAccessPoint& unit);
  bool SendFileSignaturesRequest(CAccessPoint& unit);
  bool SendControlByte(CAccessPoint& unit, uint8_t code);
  bool SendControlStatus(CAccessPoint& unit);
  // Moves a unit to another channel: the channel number's low byte first, then the three further
  // parameter bytes.
  bool SendChangeChannel(CAccessPoint& unit, const std::array<uint8_t, 4>& params);

 private:
  // Nothing when the request is frozen-checked and the document is frozen, or when the builder
  // gave nothing.
  bool SendRequest(CAccessPoint& unit, ERequest kind, const std::vector<uint8_t>& bytes);

  CNetwork& m_network;
};
