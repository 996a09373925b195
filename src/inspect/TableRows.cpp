// Row texts of the unit tables.
#include "inspect/TableRows.h"

#include <cstdint>
#include <cstdio>

#include "Common/System/MacAddr.h"
#include "model/AccessPoint.h"
#include "model/AddrEntry.h"
#include "model/HostIntf.h"
#include "model/PortEntry.h"
#include "model/ScanEntry.h"
#include "model/TableText.h"
#include "model/UnitOwner.h"
#include "protocol/MsgCatalogue.h"
#include "protocol/WireBytes.h"

namespace {

// The known unit that an entry's MAC belongs to, by its display name; empty for none.
std::string KnownUnitName(const CTableEntry& entry) {
  const CAccessPoint* unit = entry.GetAccessPoint();
  return unit != nullptr ? unit->GetDisplayName() : std::string();
}

std::string Mac(const uint8_t* bytes) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2], bytes[3],
                bytes[4], bytes[5]);
  return text;
}

// The known unit that has an interface of the MAC, by its display name; empty for none.
std::string UnitNameOfMac(const CTableEntry& entry, const uint8_t* mac) {
  const CAccessPoint* owner = entry.GetOwner();
  IUnitOwner* doc = owner != nullptr ? owner->GetUnitOwner() : nullptr;
  const CHostIntf* intf = doc != nullptr ? doc->FindHostIntf(CMacAddr(mac), false) : nullptr;
  const CAccessPoint* unit = intf != nullptr ? intf->GetAccessPoint() : nullptr;
  return unit != nullptr ? unit->GetDisplayName() : std::string();
}

}  // namespace

std::vector<std::string> NodeRowTexts(const CAddrEntry& entry) {
  return {entry.m_ip.ToString(), FormatMacDotted(entry.GetMac().Bytes()),
          std::to_string(static_cast<int32_t>(entry.m_age))};
}

std::vector<std::string> ClientRowTexts(const CAddrEntry& entry) {
  return {entry.m_ip.ToString(), FormatMacDotted(entry.GetMac().Bytes()), std::to_string(entry.m_signal),
          std::to_string(static_cast<int32_t>(entry.m_age))};
}

std::string ScanSsidText(const uint8_t* field, unsigned length) {
  if (length == 0) return std::string();
  if (length > kScanMaxNameLength) return kInvalidSsidText;
  return std::string(reinterpret_cast<const char*>(field), length);
}

std::vector<std::string> ScanRowTexts(const CScanEntry& entry) {
  const ScanRecord& record = entry.GetRecord();
  std::string bssid = FormatMacDotted(entry.GetMac().Bytes());
  if (entry.IsAlternatePath()) bssid += kAlternatePathMark;
  const uint16_t cost = entry.GetCost();
  return {bssid,
          KnownUnitName(entry),
          cost == kScanCostNoPath ? std::string() : std::to_string(cost),
          std::to_string(entry.GetChannel()),
          ScanSsidText(record.data() + kScanNameOffset, record[kScanNameLengthOffset]),
          std::to_string(entry.GetRssi()),
          std::to_string(entry.GetHopCount()),
          std::to_string(static_cast<int32_t>(wire::Get32(record.data(), kScanEntryTimerOffset)))};
}

std::vector<std::string> PortRowTexts(const CPortEntry& entry) {
  const PortRecord& record = entry.GetRecord();
  return {PortTypeName(entry.GetPortNumber()),
          PortRoleName(entry.GetRoles()),
          FormatBridgeId(record.data() + kPortDesigBridgeOffset),
          PortStateName(entry.GetState()),
          // The peer: the unit at the other end of the port, whose MAC the next column shows.
          UnitNameOfMac(entry, record.data() + kPortPeerMacOffset),
          Mac(record.data() + kPortPeerMacOffset)};
}
