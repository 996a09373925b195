// This computer's network adapters as the network manager uses them: read from getifaddrs, the
// sysfs folder of each interface and the routing table, and mapped to the three adapter types the
// program serves (Ethernet, wireless, PPP). Loopback and other kinds are left out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"

// Adapter types, numbered as the adapter records of the original platform number them.
enum EAdapterType : uint32_t {
  kAdapterEthernet = 6,
  kAdapterPpp = 23,
  kAdapterWireless = 71,
};

// One served adapter.
struct CAdapterInfo {
  std::string name;  // the system's interface name; sockets are tied to it
  uint32_t index = UINT32_MAX;
  uint32_t type = kAdapterEthernet;
  CMacAddr mac;
  CIpAddr address;  // its first IPv4 address; 0.0.0.0 when it has none or is down
  CIpAddr mask;
  CIpAddr gateway;
  std::string description;  // the interface name: the system keeps no other description
};

// An adapter description without trailing white space, cut before "- Packet Scheduler Miniport".
std::string TrimAdapterDescription(const std::string& description);

// What the system says about one interface.
struct CSystemInterface {
  std::string name;
  uint32_t index = 0;
  unsigned flags = 0;      // IFF_* bits
  int arpType = -1;        // sysfs "type": 1 Ethernet, 512 PPP, 772 loopback, ...
  bool wireless = false;   // sysfs "wireless" or "phy80211" present
  CMacAddr mac;            // sysfs "address" when it holds six bytes
  std::vector<std::pair<CIpAddr, CIpAddr>> addresses;  // IPv4 address and mask, system order
};

constexpr const char* kSysClassNet = "/sys/class/net";
constexpr const char* kProcNetRoute = "/proc/net/route";

// The served adapter an interface stands for, or nothing for loopback and kinds not served.
// A PPP link has no hardware address: it is named 12:34:56 followed by the last three bytes of
// its IPv4 address.
std::optional<CAdapterInfo> MapAdapter(const CSystemInterface& intf,
                                       const std::map<std::string, CIpAddr>& gateways);

// The gateway of each interface's default route, from the text of /proc/net/route.
std::map<std::string, CIpAddr> ParseRouteGateways(std::string_view text);

// Type, hardware address, index and wireless flag of `name` from its sysfs folder under `root`.
void ReadSysfsFacts(const std::string& root, CSystemInterface& intf);

// Every interface with its IPv4 addresses (getifaddrs) and its sysfs facts, in index order.
std::vector<CSystemInterface> ReadSystemInterfaces(const std::string& sysfsRoot = kSysClassNet);

// The served adapters of this computer.
std::vector<CAdapterInfo> ReadSystemAdapters();
