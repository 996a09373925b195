// A MAC address (or BSSID) as its six bytes; the one place where such a value is copied.
#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>

class CMacAddr {
 public:
  static constexpr size_t kSize = 6;

  CMacAddr() = default;  // 00:00:00:00:00:00
  explicit CMacAddr(const uint8_t* bytes) { Assign(bytes); }
  CMacAddr(const CMacAddr& other) { Assign(other.m_bytes); }
  CMacAddr& operator=(const CMacAddr& other) {
    Assign(other.m_bytes);
    return *this;
  }

  void Assign(const uint8_t* bytes) { std::memmove(m_bytes, bytes, kSize); }
  const uint8_t* Bytes() const { return m_bytes; }
  bool IsZero() const {
    for (uint8_t b : m_bytes) {
      if (b != 0) return false;
    }
    return true;
  }

  // Byte by byte: the first differing byte decides.
  std::strong_ordering operator<=>(const CMacAddr& other) const {
    const int c = std::memcmp(m_bytes, other.m_bytes, kSize);
    return c < 0 ? std::strong_ordering::less
                 : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
  }
  bool operator==(const CMacAddr& other) const {
    return std::memcmp(m_bytes, other.m_bytes, kSize) == 0;
  }

 private:
  uint8_t m_bytes[kSize] = {};
};

// For unordered containers keyed by a MAC: the six bytes as one number.
struct CMacAddrHash {
  size_t operator()(const CMacAddr& mac) const {
    uint64_t v = 0;
    std::memcpy(&v, mac.Bytes(), CMacAddr::kSize);
    return std::hash<uint64_t>()(v);
  }
};
