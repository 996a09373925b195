// IPv4 address value type.
#include "Common/System/IpAddr.h"

#include <cstring>

// Written by hand rather than with a formatted print: every unit's addresses are formatted on each
// list refresh and status-log window.
std::string FormatDottedIp(const uint8_t* bytes) {
  char text[sizeof "255.255.255.255"];
  size_t n = 0;
  for (int i = 0; i < 4; ++i) {
    if (i != 0) text[n++] = '.';
    const unsigned v = bytes[i];
    if (v >= 100) text[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) text[n++] = static_cast<char>('0' + v / 10 % 10);
    text[n++] = static_cast<char>('0' + v % 10);
  }
  return std::string(text, n);
}

CIpAddr::CIpAddr(uint32_t hostOrder) {
  m_bytes[0] = static_cast<uint8_t>(hostOrder >> 24);
  m_bytes[1] = static_cast<uint8_t>(hostOrder >> 16);
  m_bytes[2] = static_cast<uint8_t>(hostOrder >> 8);
  m_bytes[3] = static_cast<uint8_t>(hostOrder);
}

void CIpAddr::Assign(const uint8_t* bytes) { std::memcpy(m_bytes, bytes, kSize); }

void CIpAddr::Clear() { std::memset(m_bytes, 0, kSize); }

uint32_t CIpAddr::ToHostOrder() const {
  return (static_cast<uint32_t>(m_bytes[0]) << 24) | (static_cast<uint32_t>(m_bytes[1]) << 16) |
         (static_cast<uint32_t>(m_bytes[2]) << 8) | m_bytes[3];
}
