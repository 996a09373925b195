// Reading and mapping of this computer's adapters.
#include "network/AdapterList.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "network/ArpTable.h"

namespace {

// Text some adapter drivers append to their description.
constexpr const char* kSchedulerSuffix = "- Packet Scheduler Miniport";

constexpr uint8_t kPppMacPrefix[3] = {0x12, 0x34, 0x56};  // the made-up OUI of PPP links
constexpr unsigned long kRouteUp = 0x1;       // RTF_UP
constexpr unsigned long kRouteGateway = 0x2;  // RTF_GATEWAY

bool ParseHexField(const std::string& text, unsigned long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoul(text.c_str(), &end, 16);
  return errno == 0 && end != text.c_str() && *end == '\0';
}

std::string FirstLine(const std::string& path) {
  std::string text;
  if (!ReadSmallFile(path, text)) return {};
  const size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return text;
}

bool Exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string TrimAdapterDescription(const std::string& description) {
  std::string text = description;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  const size_t cut = text.find(kSchedulerSuffix);
  if (cut != std::string::npos) text.erase(cut);
  return text;
}

std::optional<CAdapterInfo> MapAdapter(const CSystemInterface& intf,
                                       const std::map<std::string, CIpAddr>& gateways) {
  if ((intf.flags & IFF_LOOPBACK) != 0 || intf.arpType == ARPHRD_LOOPBACK) return std::nullopt;
  CAdapterInfo info;
  if (intf.arpType == ARPHRD_PPP) {
    info.type = kAdapterPpp;
  } else if (intf.arpType == ARPHRD_ETHER) {
    info.type = intf.wireless ? kAdapterWireless : kAdapterEthernet;
  } else {
    return std::nullopt;
  }
  info.name = intf.name;
  info.description = intf.name;
  info.index = intf.index;
  // A link that is down cannot carry the protocol: it is listed like an adapter without address.
  if ((intf.flags & IFF_UP) != 0 && !intf.addresses.empty()) {
    info.address = intf.addresses.front().first;
    info.mask = intf.addresses.front().second;
  }
  if (info.type == kAdapterPpp) {
    const uint8_t* ip = info.address.Bytes();
    const uint8_t mac[CMacAddr::kSize] = {kPppMacPrefix[0], kPppMacPrefix[1], kPppMacPrefix[2],
                                          ip[1], ip[2], ip[3]};
    info.mac.Assign(mac);
  } else {
    info.mac = intf.mac;
  }
  const auto gateway = gateways.find(intf.name);
  if (gateway != gateways.end()) info.gateway = gateway->second;
  return info;
}

std::map<std::string, CIpAddr> ParseRouteGateways(std::string_view text) {
  std::map<std::string, CIpAddr> gateways;
  std::istringstream in{std::string(text)};
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, refCount, use, metric, mask;
    if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >> mask)) {
      continue;
    }
    unsigned long dest = 0, gw = 0, flagBits = 0, maskBits = 0;
    if (!ParseHexField(destination, dest) || !ParseHexField(gateway, gw) ||
        !ParseHexField(flags, flagBits) || !ParseHexField(mask, maskBits)) {
      continue;
    }
    if (dest != 0 || maskBits != 0 || (flagBits & (kRouteUp | kRouteGateway)) !=
                                          (kRouteUp | kRouteGateway)) {
      continue;
    }
    // The table prints each address as the processor's 32-bit word of its network-order bytes.
    const uint8_t bytes[4] = {static_cast<uint8_t>(gw), static_cast<uint8_t>(gw >> 8),
                              static_cast<uint8_t>(gw >> 16), static_cast<uint8_t>(gw >> 24)};
    gateways.emplace(name, CIpAddr(bytes));  // the first default route of an interface counts
  }
  return gateways;
}

void ReadSysfsFacts(const std::string& root, CSystemInterface& intf) {
  const std::string dir = root + "/" + intf.name + "/";
  const std::string type = FirstLine(dir + "type");
  intf.arpType = type.empty() ? -1 : std::atoi(type.c_str());
  const std::string index = FirstLine(dir + "ifindex");
  if (!index.empty()) intf.index = static_cast<uint32_t>(std::strtoul(index.c_str(), nullptr, 10));
  unsigned b[6];
  char tail;
  const std::string address = FirstLine(dir + "address");
  if (std::sscanf(address.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4],
                  &b[5], &tail) == 6) {
    uint8_t bytes[6];
    for (int i = 0; i < 6; ++i) bytes[i] = static_cast<uint8_t>(b[i]);
    intf.mac.Assign(bytes);
  }
  intf.wireless = Exists(dir + "wireless") || Exists(dir + "phy80211");
}

std::vector<CSystemInterface> ReadSystemInterfaces(const std::string& sysfsRoot) {
  std::vector<CSystemInterface> list;
  ifaddrs* head = nullptr;
  if (::getifaddrs(&head) != 0) return list;
  auto entry = [&list](const char* name) -> CSystemInterface& {
    for (CSystemInterface& intf : list) {
      if (intf.name == name) return intf;
    }
    list.emplace_back();
    list.back().name = name;
    list.back().index = ::if_nametoindex(name);
    return list.back();
  };
  for (ifaddrs* a = head; a != nullptr; a = a->ifa_next) {
    if (a->ifa_name == nullptr) continue;
    CSystemInterface& intf = entry(a->ifa_name);
    intf.flags = a->ifa_flags;
    if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET) {
      const auto* addr = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      CIpAddr mask;
      if (a->ifa_netmask != nullptr) {
        const auto* m = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask);
        mask = CIpAddr(reinterpret_cast<const uint8_t*>(&m->sin_addr.s_addr));
      }
      intf.addresses.emplace_back(CIpAddr(reinterpret_cast<const uint8_t*>(&addr->sin_addr.s_addr)),
                                  mask);
    }
  }
  ::freeifaddrs(head);
  for (CSystemInterface& intf : list) ReadSysfsFacts(sysfsRoot, intf);
  std::stable_sort(list.begin(), list.end(),
                   [](const CSystemInterface& a, const CSystemInterface& b) { return a.index < b.index; });
  return list;
}

std::vector<CAdapterInfo> ReadSystemAdapters() {
  std::string routes;
  std::map<std::string, CIpAddr> gateways;
  if (ReadSmallFile(kProcNetRoute, routes)) gateways = ParseRouteGateways(routes);
  std::vector<CAdapterInfo> adapters;
  for (const CSystemInterface& intf : ReadSystemInterfaces()) {
    if (auto info = MapAdapter(intf, gateways)) adapters.push_back(std::move(*info));
  }
  return adapters;
}
