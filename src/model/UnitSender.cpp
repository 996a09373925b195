// Requests about one unit, sent through the network.
#include "model/UnitSender.h"

#include <string.h>  // explicit_bzero

#include <algorithm>
#include <memory>

#include "Common/Base/ProgramClock.h"

#include "Common/System/Md5.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "network/Network.h"

bool CUnitSender::SendToUnit(CHost& unit, std::span<const uint8_t> bytes) {
  CHostIntf* first = unit.GetFirstInterface();
  CIpInterface* recorded = first != nullptr ? first->GetLocalInterface() : nullptr;
  if (recorded == nullptr) return false;
  // Held while it is used: a restart on the user-interface thread may retire it meanwhile.
  const std::shared_ptr<CIpInterface> adapter = m_network.FindListed(recorded);
  if (!adapter) {
    first->SetLocalInterface(nullptr);
    return false;
  }
  if (!adapter->IsOpen()) return false;
  if (!m_network.SendToAddress(*adapter, first->GetIp(), bytes)) return false;
  unit.SetAwaitingAnswer();
  return true;
}

bool CUnitSender::Broadcast(CHost& unit, std::span<const uint8_t> bytes) {
  CHostIntf* first = unit.GetFirstInterface();
  const std::shared_ptr<CIpInterface> adapter =
      m_network.FindListed(first != nullptr ? first->GetLocalInterface() : nullptr);
  // Nothing sent is no success: a caller would take the request as given and log it so.
  if (!adapter || !adapter->IsOpen()) return false;
  return m_network.SendToAddress(*adapter, kBroadcastAddress, bytes);
}

bool CUnitSender::SendRequest(CAccessPoint& unit, ERequest kind, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  if (IsFrozenChecked(kind) && m_network.IsFrozen()) return false;
  return SendToUnit(unit, bytes);
}

bool CUnitSender::RequestInfo(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kRequestInfo, BuildRequestInfo());
}

bool CUnitSender::SendAddrRequestFull(CAccessPoint& unit, uint8_t nodeMask) {
  return SendRequest(unit, ERequest::kSendAddrRequestFull, BuildSendAddrRequestFull(unit.GetHandle(), nodeMask));
}

bool CUnitSender::SendChangeChannel(CAccessPoint& unit, const std::array<uint8_t, 4>& params) {
  return SendRequest(unit, ERequest::kSendChangeChannel, BuildSendChangeChannel(unit.GetHandle(), params));
}

bool CUnitSender::SendAddrRequest(CAccessPoint& unit, uint8_t nodeMask) {
  return SendRequest(unit, ERequest::kSendAddrRequest, BuildSendAddrRequest(unit.GetHandle(), nodeMask));
}

bool CUnitSender::SendCommand(CAccessPoint& unit, uint8_t type) {
  return SendRequest(unit, ERequest::kSendCommand, BuildSendCommand(unit.GetHandle(), type));
}

bool CUnitSender::SendParamRequest(CAccessPoint& unit, std::span<const uint16_t> ids) {
  return SendRequest(unit, ERequest::kSendParamRequest, BuildSendParamRequest(unit.GetHandle(), ids));
}

bool CUnitSender::SendEventRequestDefault(CAccessPoint& unit, uint32_t firstSequence, uint32_t lastSequence,
                                       uint64_t sendTime) {
  return SendRequest(unit, ERequest::kSendEventRequest,
                     BuildSendEventRequestDefault(unit.GetHandle(), firstSequence, lastSequence, sendTime));
}

bool CUnitSender::SendAuthRequest(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kSendAuthRequest, BuildSendAuthRequest(unit.GetHandle()));
}

std::optional<int64_t> CUnitSender::SendPing(CAccessPoint& unit, uint32_t handle, uint32_t sequence,
                                             uint16_t length, bool productionTest) {
  CHostIntf* first = unit.GetFirstInterface();
  const std::shared_ptr<CIpInterface> adapter =
      m_network.FindListed(first != nullptr ? first->GetLocalInterface() : nullptr);
  const std::vector<uint8_t> request =
      BuildSendPing(unit.GetHandle(), handle, sequence, std::min(length, kMaxPingBuffer), productionTest,
                    adapter ? &adapter->GetMac() : nullptr);
  const int64_t sendTime = GetHighTimeSteady();
  if (!SendRequest(unit, ERequest::kSendPing, request)) return std::nullopt;
  if (adapter && IsWouldBlock(adapter->GetLastSendError())) return std::nullopt;
  return sendTime;
}

bool CUnitSender::SendSniffRequest(CAccessPoint& unit, uint8_t mode) {
  const auto md5 = [](const uint8_t* data, size_t length, uint8_t digest[16]) {
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, data, length);
    MD5Final(digest, &context);
  };
  std::vector<uint8_t> request = unit.GetSniffState().BuildRequest(unit.GetHandle(), unit.GetAuthState(), mode, md5);
  const bool sent = SendRequest(unit, ERequest::kSendSniffRequest, request);
  explicit_bzero(request.data(), request.size());
  return sent;
}

bool CUnitSender::SendVersionRequest(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kSendVersionRequest, BuildSendVersionRequest(unit.GetHandle()));
}

bool CUnitSender::SendTemplateVersionRequest(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kSendTemplateVersionRequest, BuildSendTemplateVersionRequest(unit.GetHandle()));
}

bool CUnitSender::SendConfigTemplateRequest(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kSendConfigTemplateRequest, BuildSendConfigTemplateRequest(unit.GetHandle()));
}

bool CUnitSender::SendConfigSettingsRequest(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kSendConfigSettingsRequest, BuildSendConfigSettingsRequest(unit.GetHandle()));
}

bool CUnitSender::SendFileSignaturesRequest(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kSendFileSignaturesRequest, BuildSendFileSignaturesRequest(unit.GetHandle()));
}

bool CUnitSender::SendControlByte(CAccessPoint& unit, uint8_t code) {
  return SendRequest(unit, ERequest::kSendControlByte, BuildSendControlByte(unit.GetHandle(), code));
}

bool CUnitSender::SendControlStatus(CAccessPoint& unit) {
  return SendRequest(unit, ERequest::kSendControlStatus, BuildSendControlStatus(unit.GetHandle()));
}
