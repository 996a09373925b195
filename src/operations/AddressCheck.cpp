#include "operations/AddressCheck.h"

#include <cctype>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitText.h"
#include "network/IpInterface.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"

namespace {

ArpCacheReader& Reader() {
  static ArpCacheReader reader;
  return reader;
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

std::string AddressClashFor(const CAccessPoint& unit, const CIpAddr& address) {
  const CHostIntf* first = unit.GetFirstInterface();
  const CIpInterface* adapter = first != nullptr ? first->GetLocalInterface() : nullptr;
  const CMacAddr mac = first != nullptr ? first->GetMac() : CMacAddr();
  CIpAddr gateway = adapter != nullptr ? adapter->GetGateway() : CIpAddr();
  if (gateway == CIpAddr() && first != nullptr) gateway = first->GetGateway();
  const std::vector<CArpRow> arp = ReadPcArpCache();
  return AddressClash(address, mac, adapter != nullptr ? adapter->GetIp() : CIpAddr(), gateway, arp);
}

bool ConfirmAddressClash(const std::string& clash) {
  if (clash.empty()) return true;
  // A question, not a notice: No leaves the dialog open and sends nothing.
  return AppAskYesNo("Warning: " + clash +
                         "\nGiving it to the unit makes two hosts answer at one address. Send it anyway?",
                     "Warning");
}

void SetArpCacheReader(ArpCacheReader reader) { Reader() = std::move(reader); }

std::vector<CArpRow> ReadPcArpCache() {
  if (Reader()) return Reader()();
  std::string text;
  if (!ReadSmallFile(kProcNetArp, text)) return {};
  return ParseArpTable(text);
}
