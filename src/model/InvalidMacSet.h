// The MACs whose first info message failed validation and was reported: a bounded set, the
// oldest dropped first, with a constant-time look-up. Every info message asks it, so its cost must
// not grow with the strangers a flood invents; a MAC dropped from it is only reported once more.
#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <unordered_map>

#include "Common/System/MacAddr.h"

class CInvalidMacSet {
 public:
  // A site's misconfigured units many times over; past it a flood of invented MACs only pushes
  // the oldest out.
  static constexpr size_t kDefaultCapacity = 4096;

  explicit CInvalidMacSet(size_t capacity = kDefaultCapacity) : m_capacity(capacity) {}

  bool Contains(const CMacAddr& mac) const { return m_index.count(mac) != 0; }

  // Adds the MAC as the newest (a full set drops its oldest first); false when it was there.
  bool Insert(const CMacAddr& mac) {
    if (m_capacity == 0 || Contains(mac)) return false;
    if (m_order.size() >= m_capacity) {
      m_index.erase(m_order.front());
      m_order.pop_front();
    }
    m_order.push_back(mac);
    m_index.emplace(mac, std::prev(m_order.end()));
    return true;
  }

  void Erase(const CMacAddr& mac) {
    const auto it = m_index.find(mac);
    if (it == m_index.end()) return;
    m_order.erase(it->second);
    m_index.erase(it);
  }

  void Clear() {
    m_index.clear();
    m_order.clear();
  }

  size_t Size() const { return m_order.size(); }
  size_t Capacity() const { return m_capacity; }

 private:
  size_t m_capacity;
  std::list<CMacAddr> m_order;  // oldest first
  std::unordered_map<CMacAddr, std::list<CMacAddr>::iterator, CMacAddrHash> m_index;
};
