// The texts of the unit tables' rows, columns 1 onwards (column 0, the unit, is the table
// dialog's): the node and client lists of the address table, the scan list and the port list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CAddrEntry;
class CPortEntry;
class CScanEntry;

constexpr const char* kInvalidSsidText = "(invalid data)";
constexpr const char* kAlternatePathMark = " *";

// Node list: address, BSSID, age.
std::vector<std::string> NodeRowTexts(const CAddrEntry& entry);
// Client list: address, BSSID, signal, age.
std::vector<std::string> ClientRowTexts(const CAddrEntry& entry);
// Scan list: BSSID (" *" for an alternate path), the unit that owns it, cost (empty for no path),
// channel, SSID, last RSSI, hop count, entry timer.
std::vector<std::string> ScanRowTexts(const CScanEntry& entry);
// Port list: port, role, designated bridge, state, the known unit of the peer MAC (empty when it
// belongs to no known unit), peer MAC.
std::vector<std::string> PortRowTexts(const CPortEntry& entry);

// The scan list's SSID text from the record's name field and length byte: empty for length 0,
// "(invalid data)" for 33 or more.
std::string ScanSsidText(const uint8_t* field, unsigned length);
