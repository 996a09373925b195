// Addresses a technician types or plans for a unit (Set IP, configuration update, the many-unit row
// editor, commissioning's windows and plans): read strictly, refused with a message that names the field when a
// unit cannot use them, and warned about before anything is sent when the PC's ARP cache shows the
// address in use, or when it is the PC's own address or the gateway.
//
// The rules for a unit's addressing are plain functions over values, without windows:
//   AddressVerdict v = CheckUnitHost(address, mask);     // ok, a warning or a refusal
//   if (v.IsRefused()) ... show v.reason, send nothing
#pragma once

#include <functional>
#include <utility>
#include <span>
#include <string>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "network/ArpTable.h"

class CAccessPoint;
class CIpInterface;

// ---- The rules for a unit's address, netmask and gateway ------------------------------------------

enum class EAddressVerdict { kOk, kWarning, kRefused };

// What a rule says of a value: ok, a warning the technician may accept, or a refusal. The reason
// names the field and says why; it is empty when the value is ok.
struct AddressVerdict {
  EAddressVerdict kind = EAddressVerdict::kOk;
  std::string reason;

  bool IsOk() const { return kind == EAddressVerdict::kOk; }
  bool IsWarning() const { return kind == EAddressVerdict::kWarning; }
  bool IsRefused() const { return kind == EAddressVerdict::kRefused; }
  static AddressVerdict Ok() { return {}; }
  static AddressVerdict Warning(std::string why) { return {EAddressVerdict::kWarning, std::move(why)}; }
  static AddressVerdict Refused(std::string why) { return {EAddressVerdict::kRefused, std::move(why)}; }
};

// The verdicts of several rules together: every refusal and every warning, in the order added.
struct AddressReport {
  std::vector<std::string> refusals;
  std::vector<std::string> warnings;

  void Add(const AddressVerdict& verdict);
  bool IsRefused() const { return !refusals.empty(); }
};

// Ones from the top bit down, then only zeros (255.255.255.0, 255.255.0.0, 255.255.255.252).
bool IsContiguousNetmask(const CIpAddr& mask);
// "10.213.1.0/24": the network of `address` under a contiguous `mask`.
std::string SubnetText(const CIpAddr& address, const CIpAddr& mask);

// A netmask a unit can use: contiguous, with at least two host bits. Refused: holes (255.0.255.0),
// 0.0.0.0, 255.255.255.254 and 255.255.255.255.
AddressVerdict CheckUnitNetmask(const CIpAddr& mask, const std::string& field = "netmask");
// An address a unit can take as its own. Refused: 0.x.x.x, multicast (224-239.x.x.x), the reserved
// range from 240.0.0.0 (255.255.255.255 with it) and, when `mask` is a usable netmask, the network
// and broadcast addresses of the subnet it makes. Pass 0.0.0.0 as `mask` when the unit's netmask is
// not known: only the rules without a subnet apply then.
AddressVerdict CheckUnitHost(const CIpAddr& address, const CIpAddr& mask, const std::string& field = "IP address");
// The gateway of a unit at `address` under `mask`. 0.0.0.0 is "no gateway" and passes. Refused as a
// host address would be (in the unit's subnet too); warned about when it lies outside the unit's
// subnet, where the unit cannot reach it.
AddressVerdict CheckUnitGateway(const CIpAddr& gateway, const CIpAddr& address, const CIpAddr& mask,
                                const std::string& field = "gateway");
// A host that holds an address already: a unit the program knows, or another row of the same run.
struct AddressHolder {
  CMacAddr mac;        // the holder's MAC (all zero when not known)
  CIpAddr address;
  std::string who;     // how the refusal names it ("unit ap7", "row 3 (ap7)")
  // The list shows the holder as lost: it stopped answering, for good (a dead radio whose
  // replacement takes its address) or for a while (a unit restarting after an update).
  bool lost = false;
};
// Refused when a holder other than the unit (`unitMac`) holds `address` and answers; a warning,
// naming the holder, when only holders the list shows as lost hold it. 0.0.0.0 is held by nobody.
AddressVerdict CheckAddressHeld(const CIpAddr& address, const CMacAddr& unitMac,
                                std::span<const AddressHolder> holders, const std::string& field = "IP address");
// The addresses of every unit the program knows beside `unit` (its owner's list, this computer
// left out), each named "the unit <name>" and marked lost as the list shows it. The user-interface
// thread only.
std::vector<AddressHolder> KnownUnitAddresses(const CAccessPoint& unit);

// ---- Typed texts ------------------------------------------------------------------------------------

// Four decimal numbers from 0 to 255 joined by dots, and nothing else (blanks around the text are
// ignored). "10.213.1.300", "10.213.1.3OO", "10.213.1" and "10.213.1.3.4" are refused.
bool ParseTypedIpv4(const std::string& text, CIpAddr& address);
// The refusal of a text that is no address, naming the field.
std::string BadAddressText(const std::string& field, const std::string& text);
// Reads `text` typed in `field`; shows the refusal and gives false when it is no address.
bool CheckTypedAddress(const std::string& field, const std::string& text, CIpAddr& address);

// Why `address` should not be given to the unit whose MAC is `unitMac`: the PC's own address on the
// unit's adapter, the gateway, or a complete or static ARP entry of another host. Empty when nothing
// speaks against it.
std::string AddressClash(const CIpAddr& address, const CMacAddr& unitMac, const CIpAddr& pcAddress,
                         const CIpAddr& gateway, std::span<const CArpRow> arp);
// What the PC knows of the hosts around a unit: the unit's MAC, the address and MAC of the PC's
// adapter that reaches it, the gateway (the adapter's, else the unit's) and the PC's ARP cache as
// read now.
struct PcAddressView {
  CMacAddr unitMac;
  CIpAddr pcAddress;
  CMacAddr pcMac;
  CIpAddr gateway;
  std::vector<CArpRow> arp;
};
PcAddressView PcAddressViewOf(const CAccessPoint& unit);
// AddressClash for a unit as the program knows it, with its adapter's address and gateway and the
// PC's ARP cache now.
std::string AddressClashFor(const CAccessPoint& unit, const CIpAddr& address);
// Warns about a clash and asks whether to send it anyway (Yes/No); true when there is none or the
// technician answers Yes.
bool ConfirmAddressClash(const std::string& clash);
// True when the report lets the values go out: it refuses nothing and holds no warning, or the
// technician answers Yes to all its warnings, asked at once. A refusal is shown (the first, with
// the number of the others) and gives false.
bool ConfirmAddressReport(const AddressReport& report);

// The PC's ARP cache now (replaced by tests; an empty reader restores /proc/net/arp).
using ArpCacheReader = std::function<std::vector<CArpRow>()>;
void SetArpCacheReader(ArpCacheReader reader);
std::vector<CArpRow> ReadPcArpCache();
