// Parsing of the system's ARP table.
#include "network/ArpTable.h"

#include <arpa/inet.h>
#include <net/if_arp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "Common/Base/InFileStream.h"

namespace {

constexpr size_t kMaxSystemFileBytes = 1 << 20;  // the ARP and route tables stay far below this

bool ParseHex(const std::string& text, unsigned long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoul(text.c_str(), &end, 16);
  return errno == 0 && end != text.c_str() && *end == '\0';
}

bool ParseMac(const std::string& text, CMacAddr& mac) {
  unsigned b[6];
  char tail;
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4],
                  &b[5], &tail) != 6) {
    return false;
  }
  uint8_t bytes[6];
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<uint8_t>(b[i]);
  mac.Assign(bytes);
  return true;
}

}  // namespace

std::vector<CArpRow> ParseArpTable(std::string_view text) {
  std::vector<CArpRow> rows;
  std::istringstream in{std::string(text)};
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {
      header = false;
      continue;
    }
    std::istringstream fields(line);
    std::string ip, hwType, flags, hwAddress, mask, device;
    if (!(fields >> ip >> hwType >> flags >> hwAddress >> mask >> device)) continue;
    unsigned long type = 0, flagBits = 0;
    if (!ParseHex(hwType, type) || !ParseHex(flags, flagBits)) continue;
    if (type != ARPHRD_ETHER) continue;
    CArpRow row;
    in_addr addr{};
    if (inet_pton(AF_INET, ip.c_str(), &addr) != 1) continue;
    row.address = CIpAddr(reinterpret_cast<const uint8_t*>(&addr.s_addr));
    if (!ParseMac(hwAddress, row.mac)) continue;
    row.dynamic = (flagBits & ATF_COM) != 0 && (flagBits & ATF_PERM) == 0;
    // A static entry names an address someone set aside: it is as taken as a learnt one.
    row.inUse = (flagBits & (ATF_COM | ATF_PERM)) != 0;
    row.device = device;
    rows.push_back(std::move(row));
  }
  return rows;
}

bool ReadSmallFile(const std::string& path, std::string& text) {
  CInFileStream file(path);
  if (!file) return false;
  text.clear();
  char buffer[4096];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(file.gcount()));
    if (text.size() > kMaxSystemFileBytes) return false;
  }
  return true;
}
