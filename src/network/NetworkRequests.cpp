// The network manager's requests about one unit: each is the pure builder's bytes with the unit's
// handle, sent to the unit through the adapter it was last seen on.
#include <array>

#include "model/AccessPoint.h"
#include "network/Network.h"
#include "network/NetworkHost.h"
#include "protocol/Requests.h"

// Turns a finished request for one unit into a send, with one gate that the wrappers below all
// pass through. Each wrapper builds its bytes first, so the gate sees a complete message: empty
// bytes end it before the host is asked, and an imported archive stops only the kinds that
// IsFrozenChecked names. What passes goes to SendToUnit, whose result is returned. True therefore
// speaks of the sending alone; a unit's reply arrives later through the host's OnResponse.
bool CNetwork::SendRequest(CAccessPoint& unit, ERequest kind, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  if (IsFrozenChecked(kind) && Host().IsFrozen()) return false;
  return SendToUnit(unit, bytes);
}

// The one request here built without the unit's handle, so it does not depend on the handle the
// record holds.
bool CNetwork::RequestInfo(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kRequestInfo, BuildRequestInfo());
}

// Has a kind of its own, apart from SendAddrRequest, so the frozen check can judge the two
// differently.
bool CNetwork::SendAddrRequestFull(CAccessPoint& unit, uint8_t nodeMask) {
  return SendRequest(unit, ERequest::kSendAddrRequestFull, BuildSendAddrRequestFull(unit.GetHandle(), nodeMask));
}

bool CNetwork::SendAddrRequest(CAccessPoint& unit, uint8_t nodeMask) {
  return SendRequest(unit, ERequest::kSendAddrRequest, BuildSendAddrRequest(unit.GetHandle(), nodeMask));
}

bool CNetwork::SendCommand(CAccessPoint& unit, uint8_t type) {
  return SendRequest(unit, ERequest::kSendCommand, BuildSendCommand(unit.GetHandle(), type));
}

// The ids are read while the bytes are built, before the gate; if the builder gives no bytes,
// nothing is sent and the result is false.
bool CNetwork::SendParamRequest(CAccessPoint& unit, std::span<const uint16_t> ids) {
  return SendRequest(unit, ERequest::kSendParamRequest, BuildSendParamRequest(unit.GetHandle(), ids));
}

// The send time is the caller's value and no clock is read here, so whoever compares it with an
// answer must keep the same value.
bool CNetwork::SendEventRequestDefault(CAccessPoint& unit, uint32_t firstSequence, uint32_t lastSequence,
                                       uint64_t sendTime) {
  return SendRequest(unit, ERequest::kSendEventRequest,
                     BuildSendEventRequestDefault(unit.GetHandle(), firstSequence, lastSequence, sendTime));
}

bool CNetwork::SendAuthRequest(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kSendAuthRequest, BuildSendAuthRequest(unit.GetHandle()));
}

bool CNetwork::SendVersionRequest(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kSendVersionRequest, BuildSendVersionRequest(unit.GetHandle()));
}

bool CNetwork::SendTemplateVersionRequest(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kSendTemplateVersionRequest, BuildSendTemplateVersionRequest(unit.GetHandle()));
}

bool CNetwork::SendConfigTemplateRequest(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kSendConfigTemplateRequest, BuildSendConfigTemplateRequest(unit.GetHandle()));
}

bool CNetwork::SendConfigSettingsRequest(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kSendConfigSettingsRequest, BuildSendConfigSettingsRequest(unit.GetHandle()));
}

bool CNetwork::SendFileSignaturesRequest(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kSendFileSignaturesRequest, BuildSendFileSignaturesRequest(unit.GetHandle()));
}

bool CNetwork::SendControlByte(CAccessPoint& unit, uint8_t code) {
  return SendRequest(unit, ERequest::kSendControlByte, BuildSendControlByte(unit.GetHandle(), code));
}

bool CNetwork::SendControlStatus(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kSendControlStatus, BuildSendControlStatus(unit.GetHandle()));
}
