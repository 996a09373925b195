// Builds table replies byte by byte at the offsets of their wire layouts (header, station records
// with TLVs, 92-byte scan records, 44-byte port records, event records with their checksum), so
// the decoders are checked against the layouts rather than against themselves. Also a small
// archive reader over values held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "model/DeviceIn.h"

namespace table_fixture {

using Bytes = std::vector<uint8_t>;

inline void Put8(Bytes& b, size_t at, uint8_t v) {
  if (b.size() < at + 1) b.resize(at + 1, 0);
  b[at] = v;
}
inline void Put16(Bytes& b, size_t at, uint16_t v) {
  Put8(b, at, v & 0xFF);
  Put8(b, at + 1, v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// The 20-byte header of a reply (class 1); payload length = bytes behind it unless given.
inline Bytes Header(uint8_t type, uint16_t status, uint32_t flag, uint16_t count) {
  Bytes b(20, 0);
  Put32(b, 0, 0x12345678);
  Put8(b, 4, 1);
  Put8(b, 5, type);
  Put16(b, 6, status);
  Put32(b, 8, 0x00000101);  // handle
  Put32(b, 12, flag);
  Put16(b, 16, count);
  return b;
}
inline void SetPayloadLength(Bytes& b) { Put16(b, 18, static_cast<uint16_t>(b.size() - 20)); }

// --- address replies ---
inline Bytes Tlv(uint8_t id, std::initializer_list<uint8_t> value) {
  Bytes b{id, static_cast<uint8_t>(value.size())};
  for (uint8_t v : value) b.push_back(v);
  return b;
}
// A station record: MAC, TLV length, the TLVs.
inline Bytes Station(std::initializer_list<uint8_t> mac, std::initializer_list<Bytes> tlvs) {
  Bytes body;
  for (const Bytes& t : tlvs) Append(body, t);
  Bytes b(mac);
  Put16(b, 6, static_cast<uint16_t>(body.size()));
  Append(b, body);
  return b;
}
inline Bytes AddrReplyBytes(uint8_t mask, std::initializer_list<Bytes> stations, uint32_t flag = 0) {
  Bytes b = Header(2, 0, flag, 1);
  b.resize(36, 0);
  Put8(b, 32, mask);
  for (const Bytes& s : stations) Append(b, s);
  SetPayloadLength(b);
  return b;
}

// --- scan records ---
struct Scan {
  std::vector<uint8_t> bssid;
  std::string name;
  uint8_t hops = 2;
  uint8_t rootPath = 1;
  uint8_t status = 3;
  uint16_t cost = 100;
  int8_t rssi = -60;
  uint8_t channel = 36;
  uint8_t nameLength = 0xFF;  // 0xFF: the name's own length
};
inline Bytes ScanRecordBytes(const Scan& s) {
  Bytes b(92, 0);
  for (size_t i = 0; i < 6; ++i) Put8(b, i, s.bssid.at(i));
  Put16(b, 6, 100);                     // beacon period
  Put32(b, 8, 0x11223344);              // timestamp, low word
  Put32(b, 12, 0x55667788);             // timestamp, high word
  Put32(b, 16, 1000);                   // local timestamp
  Put32(b, 24, 7);                      // entry timer
  Put32(b, 28, 60);                     // entry time-out
  Put8(b, 32, s.channel);
  Put8(b, 33, 1);                       // band
  Put8(b, 34, 12);                      // basic rate
  Put8(b, 35, static_cast<uint8_t>(s.rssi));
  Put16(b, 36, 0x0FFF);                 // supported rates
  Put16(b, 38, 0x0015);                 // basic rates
  for (size_t i = 0; i < s.name.size() && i < 32; ++i) Put8(b, 40 + i, static_cast<uint8_t>(s.name[i]));
  Put8(b, 72, s.nameLength == 0xFF ? static_cast<uint8_t>(s.name.size()) : s.nameLength);
  Put8(b, 73, s.hops);
  Put8(b, 74, s.rootPath);
  Put8(b, 75, s.status);
  Put16(b, 76, 0x0431);                 // capability
  Put16(b, 78, s.cost);
  Put8(b, 80, 3);                       // encryption
  return b;
}
inline Bytes ScanReplyBytes(const std::vector<Scan>& scans) {
  Bytes b = Header(4, 0, 0, static_cast<uint16_t>(scans.size()));
  for (const Scan& s : scans) Append(b, ScanRecordBytes(s));
  SetPayloadLength(b);
  return b;
}

// --- port records ---
struct Port {
  std::vector<uint8_t> mac;
  uint8_t number = 1;
  uint8_t state = 4;
  uint8_t roles = 2;
  uint32_t pathCost = 1000;
};
inline Bytes PortRecordBytes(const Port& p) {
  Bytes b(44, 0);
  for (size_t i = 0; i < 6; ++i) Put8(b, i, p.mac.at(i));
  Put8(b, 6, p.number);
  Put8(b, 7, p.state);
  Put8(b, 8, p.roles);
  Put8(b, 9, 3);  // peer port state
  for (size_t i = 0; i < 6; ++i) Put8(b, 10 + i, static_cast<uint8_t>(0xA0 + i));  // peer MAC
  Put32(b, 16, p.pathCost);
  for (size_t i = 0; i < 8; ++i) Put8(b, 20 + i, static_cast<uint8_t>(0x80 + i));  // designated root
  Put32(b, 28, 200);                                                                // designated cost
  for (size_t i = 0; i < 8; ++i) Put8(b, 32 + i, static_cast<uint8_t>(0x10 * i));  // designated bridge
  Put16(b, 40, 0x8002);                                                             // designated port
  Put8(b, 42, 1);                                                                   // negotiation
  return b;
}
inline Bytes PortReplyBytes(const std::vector<Port>& ports) {
  Bytes b = Header(5, 0, 0, static_cast<uint16_t>(ports.size()));
  for (const Port& p : ports) Append(b, PortRecordBytes(p));
  SetPayloadLength(b);
  return b;
}

// --- event records and replies ---
inline Bytes EventRecordBytes(uint16_t type, uint32_t sequence, uint32_t seconds, uint32_t micros,
                              const Bytes& data) {
  const size_t words = (data.size() + 3) / 4;
  Bytes b(20 + 4 * words, 0);
  Put8(b, 2, 0x55);
  Put8(b, 3, static_cast<uint8_t>(words));
  Put16(b, 4, type);
  Put32(b, 8, sequence);
  Put32(b, 12, seconds);
  Put32(b, 16, micros);
  for (size_t i = 0; i < data.size(); ++i) b[20 + i] = data[i];
  uint32_t sum = 0;
  for (size_t i = 2; i < b.size(); ++i) sum += b[i];
  Put16(b, 0, static_cast<uint16_t>(sum));
  return b;
}
struct EventTimes {
  uint64_t t1 = 0;           // PC ticks
  uint32_t t2Seconds = 0, t2Micros = 0;
  uint32_t t3Seconds = 0, t3Micros = 0;
};
inline Bytes EventReplyBytes(uint16_t status, uint32_t first, uint32_t last, const std::vector<Bytes>& records,
                        const EventTimes& times = {}) {
  Bytes b = Header(7, status, 0, static_cast<uint16_t>(records.size()));
  b.resize(64, 0);
  size_t byteCount = 0;
  for (const Bytes& r : records) byteCount += r.size();
  Put32(b, 20, static_cast<uint32_t>(byteCount));
  Put32(b, 24, first);
  Put32(b, 28, last);
  Put32(b, 32, static_cast<uint32_t>(times.t1 >> 32));  // high word first, as the request wrote it
  Put32(b, 36, static_cast<uint32_t>(times.t1));
  Put32(b, 40, times.t2Seconds);
  Put32(b, 44, times.t2Micros);
  Put32(b, 48, times.t3Seconds);
  Put32(b, 52, times.t3Micros);
  Put32(b, 56, 0xFFFEFFFF);
  for (const Bytes& r : records) Append(b, r);
  SetPayloadLength(b);
  return b;
}

// --- an archive reader over elements held in memory ---
struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;
};
class CMemDeviceIn : public IDeviceIn {
 public:
  explicit CMemDeviceIn(std::vector<Element> children) : m_children(std::move(children)) {}
  bool NextInterface(std::string&) override { return false; }
  bool NextAccessPoint(std::string&) override { return false; }
  bool NextDocument(std::string&) override { return false; }
  bool NextValue(std::string& name, std::string& text) override {
    if (m_child == 0 || m_child > m_children.size()) return false;
    const Element& e = m_children[m_child - 1];
    if (m_value >= e.values.size()) return false;
    name = e.values[m_value].first;
    text = e.values[m_value].second;
    ++m_value;
    return true;
  }
  bool NextChild(std::string& name) override {
    if (m_child >= m_children.size()) return false;
    name = m_children[m_child++].name;
    m_value = 0;
    return true;
  }
  bool EnterValue() override { return false; }

 private:
  std::vector<Element> m_children;
  size_t m_child = 0;  // 1-based index of the current child, 0 before the first
  size_t m_value = 0;
};

}  // namespace table_fixture
