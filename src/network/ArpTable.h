// The system's ARP table (/proc/net/arp) read into rows: which MAC answers at which address on
// which local adapter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"

struct CArpRow {
  CIpAddr address;
  CMacAddr mac;
  bool dynamic = false;  // learnt and complete; static and unresolved entries are not
  bool inUse = false;    // a host holds the address: a complete entry, learnt or static (permanent)
  std::string device;    // the local adapter's name
};

constexpr const char* kProcNetArp = "/proc/net/arp";

// Rows with a 6-byte (Ethernet-type) hardware address, in table order; the header line and lines
// that do not parse are skipped.
std::vector<CArpRow> ParseArpTable(std::string_view text);

// The whole text of a small system file; false when it cannot be read.
bool ReadSmallFile(const std::string& path, std::string& text);
