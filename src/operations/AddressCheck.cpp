#include "operations/AddressCheck.h"

#include <cctype>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitOwner.h"
#include "model/UnitText.h"
#include "network/IpInterface.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"

namespace {

ArpCacheReader& Reader() {
  static ArpCacheReader reader;
  return reader;
}

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kFirstOctet = 24;              // shift of an address's first number
constexpr uint32_t kMulticastFirst = 224;         // 224.0.0.0 - 239.255.255.255: group addresses
constexpr uint32_t kReservedFirst = 240;          // 240.0.0.0 and up: reserved, the limited broadcast too
constexpr int kMinHostBits = 2;                   // a network and a broadcast address, and a host between

uint32_t FirstOctet(const CIpAddr& address) { return address.ToHostOrder() >> kFirstOctet; }

int HostBitsOf(const CIpAddr& mask) {
  const uint32_t m = mask.ToHostOrder();
  int bits = 0;
  while (bits < 32 && (m & (1u << bits)) == 0) ++bits;
  return bits;
}

// A mask a unit can use: contiguous, with room for hosts.
bool IsUsableMask(const CIpAddr& mask) {
  return IsContiguousNetmask(mask) && mask != CIpAddr() && HostBitsOf(mask) >= kMinHostBits;
}

bool SameSubnet(const CIpAddr& a, const CIpAddr& b, const CIpAddr& mask) {
  const uint32_t m = mask.ToHostOrder();
  return (a.ToHostOrder() & m) == (b.ToHostOrder() & m);
}

std::string Quoted(const std::string& field, const CIpAddr& value) {
  return "The " + field + " " + value.ToString();
}

std::string Trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return std::string();
  const size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

}  // namespace

bool ParseTypedIpv4(const std::string& text, CIpAddr& address) {
  const std::string t = Trimmed(text);
  uint8_t bytes[CIpAddr::kSize] = {};
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= t.size() || t[at] != '.') return false;
      ++at;
    }
    unsigned value = 0;
    size_t digits = 0;
    while (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at])) && digits < 4) {
      value = value * 10 + static_cast<unsigned>(t[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    bytes[part] = static_cast<uint8_t>(value);
  }
  if (at != t.size()) return false;
  address = CIpAddr(bytes);
  return true;
}

void AddressReport::Add(const AddressVerdict& verdict) {
  if (verdict.IsRefused()) refusals.push_back(verdict.reason);
  if (verdict.IsWarning()) warnings.push_back(verdict.reason);
}

bool IsContiguousNetmask(const CIpAddr& mask) {
  const uint32_t m = mask.ToHostOrder();
  // The zeros below the last one bit, plus one, make a power of two exactly when there are no holes.
  const uint32_t inverted = ~m;
  return (inverted & (inverted + 1u)) == 0;
}

std::string SubnetText(const CIpAddr& address, const CIpAddr& mask) {
  const CIpAddr network(address.ToHostOrder() & mask.ToHostOrder());
  return network.ToString() + "/" + std::to_string(32 - HostBitsOf(mask));
}

AddressVerdict CheckUnitNetmask(const CIpAddr& mask, const std::string& field) {
  if (!IsContiguousNetmask(mask)) {
    return AddressVerdict::Refused(Quoted(field, mask) +
                                   " is not a netmask: its one bits must come first, without gaps (for example "
                                   "255.255.255.0).");
  }
  if (mask == CIpAddr()) {
    return AddressVerdict::Refused(Quoted(field, mask) + " makes no subnet: a unit cannot use it.");
  }
  if (HostBitsOf(mask) < kMinHostBits) {
    return AddressVerdict::Refused(Quoted(field, mask) +
                                   " leaves no address for a host besides the network and broadcast addresses: a "
                                   "unit cannot use it.");
  }
  return AddressVerdict::Ok();
}

AddressVerdict CheckUnitHost(const CIpAddr& address, const CIpAddr& mask, const std::string& field) {
  const uint32_t first = FirstOctet(address);
  if (address == CIpAddr()) {
    return AddressVerdict::Refused(Quoted(field, address) + " is no address: a unit cannot use it.");
  }
  if (address.ToHostOrder() == kAllOnes) {
    return AddressVerdict::Refused(Quoted(field, address) +
                                   " is the broadcast address of every network: a unit cannot use it.");
  }
  if (first == 0) {
    return AddressVerdict::Refused(Quoted(field, address) +
                                   " lies in 0.0.0.0/8, which names no host: a unit cannot use it.");
  }
  if (first >= kMulticastFirst && first < kReservedFirst) {
    return AddressVerdict::Refused(Quoted(field, address) +
                                   " is a multicast (group) address: a unit cannot use it as its own.");
  }
  if (first >= kReservedFirst) {
    return AddressVerdict::Refused(Quoted(field, address) +
                                   " lies in the reserved range from 240.0.0.0: a unit cannot use it.");
  }
  if (IsUsableMask(mask)) {
    const uint32_t hostMask = ~mask.ToHostOrder();
    const uint32_t host = address.ToHostOrder() & hostMask;
    if (host == 0) {
      return AddressVerdict::Refused(Quoted(field, address) + " is the network address of the subnet " +
                                     SubnetText(address, mask) + ": a unit cannot use it.");
    }
    if (host == hostMask) {
      return AddressVerdict::Refused(Quoted(field, address) + " is the broadcast address of the subnet " +
                                     SubnetText(address, mask) + ": a unit cannot use it.");
    }
  }
  return AddressVerdict::Ok();
}

AddressVerdict CheckUnitGateway(const CIpAddr& gateway, const CIpAddr& address, const CIpAddr& mask,
                                const std::string& field) {
  if (gateway == CIpAddr()) return AddressVerdict::Ok();  // the unit has no gateway
  // The gateway is a host of the unit's subnet when it lies in it; outside, its own subnet is not
  // known, so only the rules without one apply.
  const bool inSubnet = IsUsableMask(mask) && SameSubnet(gateway, address, mask);
  AddressVerdict host = CheckUnitHost(gateway, inSubnet ? mask : CIpAddr(), field);
  if (!host.IsOk()) return host;
  if (IsUsableMask(mask) && !inSubnet) {
    return AddressVerdict::Warning(Quoted(field, gateway) + " lies outside the unit's subnet " +
                                   SubnetText(address, mask) + ": the unit cannot reach it directly.");
  }
  return AddressVerdict::Ok();
}

AddressVerdict CheckAddressHeld(const CIpAddr& address, const CMacAddr& unitMac,
                                std::span<const AddressHolder> holders, const std::string& field) {
  if (address == CIpAddr()) return AddressVerdict::Ok();
  const AddressHolder* lost = nullptr;
  for (const AddressHolder& holder : holders) {
    if (holder.address != address) continue;
    // The unit's own entry is no clash: it may keep its address.
    if (holder.mac == unitMac && unitMac != CMacAddr()) continue;
    if (holder.lost) {
      if (lost == nullptr) lost = &holder;
      continue;
    }
    return AddressVerdict::Refused(Quoted(field, address) + " is held by " + holder.who +
                                   ": two hosts cannot share one address.");
  }
  if (lost == nullptr) return AddressVerdict::Ok();
  // A dead radio's replacement takes its address; a unit restarting comes back with it.
  return AddressVerdict::Warning(Quoted(field, address) + " is held by " + lost->who +
                                 ", which the list shows as lost. If that unit is gone for good its address is "
                                 "free; if it is only restarting (as after an update), two hosts will answer at "
                                 "one address when it is back.");
}

std::vector<AddressHolder> KnownUnitAddresses(const CAccessPoint& unit) {
  std::vector<AddressHolder> holders;
  const IUnitOwner* owner = unit.GetUnitOwner();
  if (owner == nullptr) return holders;
  for (size_t i = 0; i < owner->GetUnitCount(); ++i) {
    const CAccessPoint* other = owner->GetUnit(i);
    if (other == nullptr || other == &unit || other->IsLocalInterface()) continue;
    const CHostIntf* first = other->GetFirstInterface();
    if (first == nullptr || first->GetIp() == CIpAddr()) continue;
    holders.push_back({first->GetMac(), first->GetIp(), "the unit " + other->GetDisplayName(), other->IsLost()});
  }
  return holders;
}

std::string BadAddressText(const std::string& field, const std::string& text) {
  return "The " + field + " \"" + text +
         "\" is not an IPv4 address: type four numbers from 0 to 255 separated by dots (for example "
         "192.168.1.20).";
}

bool CheckTypedAddress(const std::string& field, const std::string& text, CIpAddr& address) {
  if (ParseTypedIpv4(text, address)) return true;
  AppMessageBox(BadAddressText(field, Trimmed(text)), kProgramTitle);
  return false;
}

std::string AddressClash(const CIpAddr& address, const CMacAddr& unitMac, const CIpAddr& pcAddress,
                         const CIpAddr& gateway, std::span<const CArpRow> arp) {
  const std::string text = address.ToString();
  if (address != CIpAddr() && address == pcAddress) return text + " is this PC's own address.";
  if (address != CIpAddr() && address == gateway) return text + " is the gateway's address.";
  for (const CArpRow& row : arp) {
    // The unit's own entry is no clash: it may keep its address.
    if (!row.inUse || row.address != address || row.mac == unitMac) continue;
    return text + " is in use: the PC's ARP cache shows it at " + FormatMac(row.mac.Bytes()) + ".";
  }
  return std::string();
}

PcAddressView PcAddressViewOf(const CAccessPoint& unit) {
  PcAddressView view;
  const CHostIntf* first = unit.GetFirstInterface();
  const CIpInterface* adapter = first != nullptr ? first->GetLocalInterface() : nullptr;
  if (first != nullptr) view.unitMac = first->GetMac();
  if (adapter != nullptr) {
    view.pcAddress = adapter->GetIp();
    view.pcMac = adapter->GetMac();
    view.gateway = adapter->GetGateway();
  }
  if (view.gateway == CIpAddr() && first != nullptr) view.gateway = first->GetGateway();
  view.arp = ReadPcArpCache();
  return view;
}

std::string AddressClashFor(const CAccessPoint& unit, const CIpAddr& address) {
  const PcAddressView view = PcAddressViewOf(unit);
  return AddressClash(address, view.unitMac, view.pcAddress, view.gateway, view.arp);
}

bool ConfirmAddressClash(const std::string& clash) {
  if (clash.empty()) return true;
  // A question, not a notice: No leaves the dialog open and sends nothing.
  return AppAskYesNo("Warning: " + clash +
                         "\nGiving it to the unit makes two hosts answer at one address. Send it anyway?",
                     "Warning");
}

bool ConfirmAddressReport(const AddressReport& report) {
  if (report.IsRefused()) {
    std::string text = report.refusals.front();
    if (report.refusals.size() > 1) {
      text += "\n(" + std::to_string(report.refusals.size() - 1) + " more value(s) refused as well.)";
    }
    AppMessageBox(text, kProgramTitle);
    return false;
  }
  if (report.warnings.empty()) return true;
  std::string text = "Warning:";
  for (const std::string& warning : report.warnings) text += "\n" + warning;
  return AppAskYesNo(text + "\nUse it anyway?", "Warning");
}

void SetArpCacheReader(ArpCacheReader reader) { Reader() = std::move(reader); }

std::vector<CArpRow> ReadPcArpCache() {
  if (Reader()) return Reader()();
  std::string text;
  if (!ReadSmallFile(kProcNetArp, text)) return {};
  return ParseArpTable(text);
}
