// Addresses a technician types for a unit (Set IP, configuration update, the many-unit row editor):
// read strictly, refused with a message that names the field, and warned about before anything is
// sent when the PC's ARP cache shows the address in use, or when it is the PC's own address or the
// gateway.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "network/ArpTable.h"

class CAccessPoint;
class CIpInterface;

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
// The same for a unit as the program knows it: its adapter's address and gateway and the PC's ARP
// cache now.
std::string AddressClashFor(const CAccessPoint& unit, const CIpAddr& address);
// Warns about a clash and asks whether to send it anyway (Yes/No); true when there is none or the
// technician answers Yes.
bool ConfirmAddressClash(const std::string& clash);

// The PC's ARP cache now (replaced by tests; an empty reader restores /proc/net/arp).
using ArpCacheReader = std::function<std::vector<CArpRow>()>;
void SetArpCacheReader(ArpCacheReader reader);
std::vector<CArpRow> ReadPcArpCache();
