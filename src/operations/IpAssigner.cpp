/*
 * Builds and broadcasts the set-IP request, and runs the engine that finds a free temporary
 * address for one unit. Init takes mask, gateway and subnet from the unit's adapter and must
 * succeed before AssignNext can hand anything out. AssignNext turns host numbers into addresses,
 * skips those in use and broadcasts the first free one. CheckTemporaryIp is then polled until the
 * unit's record shows that address or the checks run out. The tick counter links them: Init clears
 * it, each assignment stamps it and each check advances it.
 */
#include "operations/IpAssigner.h"

#include <cerrno>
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
  // Callers cut the area to kSetIpRequestSize before sending, so the builder's length must be
  // exactly that; the other 41 of the 100 bytes stay zero.
  static_assert(bytes.size() == kSetIpRequestSize);
  std::array<uint8_t, kSetIpAreaSize> area{};
  std::memcpy(area.data(), bytes.data(), bytes.size());
  return area;
}

// 0 stands both for no error and for no adapter, so a failed broadcast can come back with error 0.
int IIpAssignerEnv::LastSendError(const CAccessPoint& unit) {
  const CHostIntf* first = unit.GetFirstInterface();
  const CIpInterface* adapter = first != nullptr ? first->GetLocalInterface() : nullptr;
  return adapter != nullptr ? adapter->GetLastSendError() : 0;
}

bool BroadcastSetIpRequest(IIpAssignerEnv& env, CAccessPoint& unit, std::span<const uint8_t> request, int& error) {
  const bool sent = env.Broadcast(unit, request);
  // Read straight after the send, before another send on this thread can replace the error.
  error = env.LastSendError(unit);
  // The adapter's socket answers a send that would have blocked as done: it took nothing.
  if (sent && !IsWouldBlock(error)) {
    error = 0;
    return true;
  }
  return false;
}

void LogAddressAssigned(std::span<const uint8_t> request) {
  // The copies below read at fixed offsets, so a shorter request is not logged.
  if (request.size() < kSetIpRequestSize) return;
  uint32_t address = 0;
  std::memcpy(&address, request.data() + kInfoIpOffset, sizeof address);  // the bytes as they lie in the request
  LOG_EVENT(kLogDocEvent, kEventAddressAssigned, address, request.data() + kInfoMacOffset);
}

ArpReading ReadSystemArpCache() {
  ArpReading reading;
  std::string text;
  // Cleared first, or a failure that sets no errno would report a number left by an earlier call.
  errno = 0;
  if (!ReadSmallFile(kProcNetArp, text)) {
    // A file too large to be the table leaves no system error of its own.
    reading.error = errno != 0 ? errno : EIO;
    return reading;
  }
  reading.read = true;
  reading.rows = ParseArpTable(text);
  return reading;
}

// The number is printed in hexadecimal: error 13 reads "err=d". Even eight digits fit the 64
// bytes.
std::string ArpReadFailureText(int error) {
  char text[64];
  std::snprintf(text, sizeof text, "Unable to retrieve ARP cache (err=%x).\n", static_cast<unsigned>(error));
  return text;
}

int TakeAssignSubnet(const CIpInterface& adapter, const CAccessPoint& unit, AssignSubnet& out) {
  const CIpAddr mask = adapter.GetMask();
  // Leaves before `out` is touched, so on an error the caller's values stay as they were.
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
  // Cleared before the first way out: a repeated Init that fails also stops AssignNext from using
  // the earlier subnet. A missing or closed adapter fails without a report, an unusable mask with
  // one.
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

bool IpAssigner::AssignNext(int host, const NextHost& next) {
  CIpInterface* adapter = Adapter();
  if (adapter == nullptr || !adapter->IsOpen()) {
    m_env.ReportError(kErrAdapterNotOpen);
    return false;
  }
  // A later failure in this call then leaves no old address that CheckTemporaryIp could take for
  // this assignment.
  m_address.clear();
  if (!m_initialised) {
    LOG_PRINTF(kLogNetWarn, "No address assigned: host number %d is not in the adapter's subnet.\n", host);
    return false;
  }
  // Only the hosts between the network and the broadcast address can be given.
  const uint32_t count = m_subnet.GetAddressCount();
  // A count of 256 leaves hosts 1 to 254; a count of 2 or less leaves none and the loop is
  // skipped.
  const uint32_t hosts = count > 2 ? count - 2 : 0;
  const ArpReading arp = m_env.ReadArpCache();
  bool unchecked = !arp.read;
  // Every draw counts as a try, also a number passed over, so a counter that keeps repeating taken
  // hosts still ends the loop.
  for (uint32_t tried = 0; tried < hosts; ++tried) {
    if (tried > 0) {
      host = next ? next() : 0;
      if (host <= 0) break;
    }
    if (host <= 0 || static_cast<uint32_t>(host) > hosts) {
      LOG_PRINTF(kLogNetWarn, "Passed over: host number %d is not in the adapter's subnet.\n", host);
      continue;
    }
    const CIpAddr address = m_subnet.GetHost(static_cast<uint32_t>(host));
    if (unchecked) {
      LOG_PRINTF(kLogNetWarn, "The ARP cache could not be read (err=%x): %s is given unchecked.\n",
                 static_cast<unsigned>(arp.error), address.ToString().c_str());
      unchecked = false;
    }
    // When the cache could not be read there are no rows, and only the adapter's own address and
    // gateway are still passed over.
    if (IsAddressTaken(address, *adapter, arp.rows)) {
      LOG_PRINTF(kLogNetWarn, "Passed over: %s is in use on %s.\n", address.ToString().c_str(),
                 adapter->GetDisplayName().c_str());
      continue;
    }
    m_address = address.ToString();
    AssignIpToUnit();
    // True means an address was chosen; whether its request went out is told by WasSent.
    return true;
  }
  LOG_PRINTF(kLogNetWarn, "No address assigned: no free host number on %s.\n", adapter->GetDisplayName().c_str());
  return false;
}

CIpAddr IpAssigner::AssignedAddress() const {
  return m_address.empty() ? CIpAddr() : ParseDottedBytes(m_address);
}

void IpAssigner::AssignIpToUnit() {
  // Stamped before the send, so the check limit also runs for a request that could not go out.
  m_assignTick = m_ticks;
  m_sent = false;
  if (m_gateway.empty() || m_netmask.empty()) return;
  const auto area = BuildSetIpRequest(m_unit, m_address, m_netmask, m_gateway);
  int error = 0;
  if (!BroadcastSetIpRequest(m_env, m_unit, std::span<const uint8_t>(area.data(), kSetIpRequestSize), error)) {
    LOG_PRINTF(kLogNetWarn, "The set-IP request for %s could not be sent (err=%x).\n", m_address.c_str(),
               static_cast<unsigned>(error));
    return;
  }
  m_sent = true;
  LogAddressAssigned(std::span<const uint8_t>(area.data(), kSetIpRequestSize));
}

int IpAssigner::CheckTemporaryIp() {
  ++m_ticks;
  const CIpInterface* adapter = Adapter();
  if (adapter != nullptr && !adapter->IsOpen()) return kTempIpAdapterClosed;
  // Tested before the address: with the stamp at 0, checks 1 to 10 can succeed and the 11th times
  // out even if the unit shows the address by then. An adapter that is gone, unlike a closed one,
  // also ends here.
  if (m_ticks - m_assignTick > kTempIpCheckLimit) return kTempIpTimedOut;
  // Done only when the unit reported the address it was given.
  if (m_address.empty() || m_unit.GetIp() != ParseDottedBytes(m_address)) return kTempIpNotYet;
  return kTempIpShown;
}
