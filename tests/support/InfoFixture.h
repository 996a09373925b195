// Builds info messages byte by byte at the offsets of their layout tables, so decoder tests check
// the decoder against the wire layout rather than against itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace info_fixture {

// Total length of each information level 1 to 8 (index 0 unused).
constexpr size_t kLength[9] = {0, 59, 95, 121, 122, 130, 140, 210, 244};

class CInfoBytes {
 public:
  explicit CInfoBytes(size_t length) : m_bytes(length, 0) {
    U32(0, 0x12345678);
    U8(4, 1);
    U8(5, 1);
  }
  CInfoBytes& U8(size_t at, uint8_t v) {
    m_bytes.at(at) = v;
    return *this;
  }
  CInfoBytes& U16(size_t at, uint16_t v) { return U8(at, v & 0xFF).U8(at + 1, v >> 8); }
  CInfoBytes& U32(size_t at, uint32_t v) { return U16(at, v & 0xFFFF).U16(at + 2, v >> 16); }
  CInfoBytes& Bytes(size_t at, std::initializer_list<uint8_t> values) {
    for (uint8_t v : values) U8(at++, v);
    return *this;
  }
  // The text's characters only; the caller decides whether a terminator follows (zero-filled).
  CInfoBytes& Text(size_t at, const std::string& text) {
    for (char c : text) U8(at++, static_cast<uint8_t>(c));
    return *this;
  }
  CInfoBytes& Fill(size_t at, size_t count, uint8_t v) {
    for (size_t i = 0; i < count; ++i) U8(at + i, v);
    return *this;
  }

  // Basic part.
  CInfoBytes& Mac(std::initializer_list<uint8_t> mac) { return Bytes(6, mac); }
  CInfoBytes& Ip(std::initializer_list<uint8_t> ip) { return Bytes(12, ip); }
  CInfoBytes& Mask(std::initializer_list<uint8_t> mask) { return Bytes(16, mask); }
  CInfoBytes& Port(uint16_t port) { return U16(20, port); }
  CInfoBytes& Name(const std::string& name) { return Text(22, name); }
  CInfoBytes& Gateway(std::initializer_list<uint8_t> gw) { return Bytes(55, gw); }

  // Utility block (level 2): the boot identity, first word first.
  CInfoBytes& BootIdentity(uint32_t first, uint32_t second) { return U32(77, first).U32(81, second); }

  // Radio block (levels 3 to 8).
  CInfoBytes& Mode(uint8_t mode) { return U8(59, mode); }
  CInfoBytes& StateByte(uint8_t v) { return U8(60, v); }
  CInfoBytes& SignalCode(uint8_t v) { return U8(61, v); }
  CInfoBytes& Ssid(const std::string& ssid) { return Text(62, ssid); }
  CInfoBytes& Hops(uint8_t hops) { return U8(95, hops); }
  CInfoBytes& Master(std::initializer_list<uint8_t> mac) { return Bytes(96, mac); }
  CInfoBytes& Associations(uint16_t v) { return U16(102, v); }
  CInfoBytes& Bridges(uint16_t v) { return U16(104, v); }
  CInfoBytes& RadioSoftware(std::initializer_list<uint8_t> v) { return Bytes(110, v); }
  CInfoBytes& Rssi(uint8_t v) { return U8(121, v); }
  CInfoBytes& AnnouncedFeatures(uint32_t v) { return U32(126, v); }
  CInfoBytes& Flags(uint32_t v) { return U32(134, v); }
  CInfoBytes& UpTime(uint32_t v) { return U32(138, v); }
  CInfoBytes& Product(const std::string& text) { return Text(146, text); }
  CInfoBytes& MsgVersions(uint8_t version, uint8_t optVersion) { return U8(206, version).U8(207, optVersion); }

  const uint8_t* data() const { return m_bytes.data(); }
  size_t size() const { return m_bytes.size(); }
  const std::vector<uint8_t>& bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

// A message of the level with a MAC, an address, a name and, from level 3 on, a valid master mode.
inline CInfoBytes MakeInfo(int level, std::initializer_list<uint8_t> mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}) {
  CInfoBytes b(kLength[level]);
  b.Mac(mac).Ip({10, 0, 0, 5}).Mask({255, 255, 255, 0}).Port(800).Name("unit").Gateway({10, 0, 0, 1});
  if (level >= 3) b.Mode(6).StateByte(4).Hops(1);
  return b;
}

}  // namespace info_fixture
