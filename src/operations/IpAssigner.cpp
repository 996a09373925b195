#include "operations/IpAssigner.h"

#include <cstdio>
#include <cstring>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "network/IpInterface.h"
#include "protocol/EventLog.h"
#include "protocol/InfoLayout.h"
#include "protocol/InfoMessage.h"

namespace {

constexpr uint32_t kEventAddressAssigned = 53;
const CIpAddr kAllOnes(0xFFFFFFFFu);

}  // namespace

CIpAddr ParseDottedBytes(const std::string& text) {
  uint8_t bytes[CIpAddr::kSize] = {};
  // The bytes the format could not fill keep their zero.
  (void)std::sscanf(text.c_str(), "%hhu.%hhu.%hhu.%hhu", &bytes[0], &bytes[1], &bytes[2], &bytes[3]);
  return CIpAddr(bytes);
}

std::array<uint8_t, kSetIpAreaSize> BuildSetIpRequest(const CAccessPoint& unit, const std::string& address,
                                                      const std::string& netmask, const std::string& gateway) {
  SetIpMessage message;
  const CHostIntf* first = unit.GetFirstInterface();
  if (first != nullptr) message.mac = first->GetMac();
  message.ip = ParseDottedBytes(address);
  message.mask = ParseDottedBytes(netmask);
  message.gateway = ParseDottedBytes(gateway);
  message.name = unit.GetName();
  const auto bytes = BuildSetIpMessage(message);
  static_assert(bytes.size() == kSetIpRequestSize);
  std::array<uint8_t, kSetIpAreaSize> area{};
  std::memcpy(area.data(), bytes.data(), bytes.size());
  return area;
}

int TakeAssignSubnet(const CIpInterface& adapter, const CAccessPoint& unit, AssignSubnet& out) {
  const CIpAddr mask = adapter.GetMask();
  if (mask == kAllOnes || mask == CIpAddr()) return kErrAdapterMaskUnusable;
  out.netmask = mask.ToString();
  CIpAddr gateway = adapter.GetGateway();
  if (gateway == CIpAddr()) {
    const CHostIntf* first = unit.GetFirstInterface();
    if (first != nullptr) gateway = first->GetGateway();
  }
  out.gateway = gateway.ToString();
  out.subnet.SetMask(mask);
  out.subnet.SetAddress(adapter.GetIp());
  return 0;
}

bool IsAddressTaken(const CIpAddr& address, const CIpInterface& adapter, std::span<const CArpRow> arp) {
  if (address == adapter.GetIp() || address == adapter.GetGateway()) return true;
  for (const CArpRow& row : arp) {
    if (row.inUse && row.address == address) return true;
  }
  return false;
}

CIpInterface* IpAssigner::Adapter() const {
  // Asked afresh each time: the unit's record forgets an adapter before the network deletes it.
  const CHostIntf* first = m_unit.GetFirstInterface();
  return first != nullptr ? first->GetLocalInterface() : nullptr;
}

bool IpAssigner::Init(QWidget* owner) {
  m_owner = owner;
  m_ticks = 0;
  m_initialised = false;
  CIpInterface* adapter = Adapter();
  if (adapter == nullptr || !adapter->IsOpen()) return false;
  AssignSubnet taken;
  if (const int error = TakeAssignSubnet(*adapter, m_unit, taken); error != 0) {
    m_env.ReportError(error);
    return false;
  }
  m_subnet = taken.subnet;
  m_netmask = taken.netmask;
  m_gateway = taken.gateway;
  m_initialised = true;
  return true;
}

bool IpAssigner::AssignNext(int host) {
  CIpInterface* adapter = Adapter();
  if (adapter == nullptr || !adapter->IsOpen()) {
    m_env.ReportError(kErrAdapterNotOpen);
    return false;
  }
  // Only the hosts between the network and the broadcast address can be given.
  if (!m_initialised || host <= 0 || static_cast<uint32_t>(host) >= m_subnet.GetAddressCount() - 1) {
    LOG_PRINTF(kLogNetWarn, "No address assigned: host number %d is not in the adapter's subnet.\n", host);
    return false;
  }
  const CIpAddr address = m_subnet.GetHost(static_cast<uint32_t>(host));
  const std::vector<CArpRow> arp = m_env.ReadArpCache();
  if (IsAddressTaken(address, *adapter, arp)) {
    LOG_PRINTF(kLogNetWarn, "No address assigned: %s is in use on %s.\n", address.ToString().c_str(),
               adapter->GetDisplayName().c_str());
    return false;
  }
  m_address = address.ToString();
  AssignIpToUnit();
  return true;
}

void IpAssigner::AssignIpToUnit() {
  m_assignTick = m_ticks;
  m_sent = false;
  if (m_gateway.empty() || m_netmask.empty()) return;
  const auto area = BuildSetIpRequest(m_unit, m_address, m_netmask, m_gateway);
  if (!m_env.Broadcast(m_unit, std::span<const uint8_t>(area.data(), kSetIpRequestSize))) {
    LOG_PRINTF(kLogNetWarn, "The set-IP request for %s could not be sent.\n", m_address.c_str());
    return;
  }
  m_sent = true;
  const CIpAddr address = ParseDottedBytes(m_address);
  uint32_t addressArg = 0;
  std::memcpy(&addressArg, address.Bytes(), sizeof addressArg);  // the bytes as they lie in the request
  LOG_EVENT(kLogDocEvent, kEventAddressAssigned, addressArg, area.data() + kInfoMacOffset);
}

int IpAssigner::CheckTemporaryIp() {
  ++m_ticks;
  const CIpInterface* adapter = Adapter();
  if (adapter != nullptr && !adapter->IsOpen()) return kTempIpAdapterClosed;
  if (m_ticks - m_assignTick > kTempIpCheckLimit) return kTempIpTimedOut;
  // Done only when the unit reported the address it was given.
  if (m_address.empty() || m_unit.GetIp() != ParseDottedBytes(m_address)) return kTempIpNotYet;
  return kTempIpShown;
}
