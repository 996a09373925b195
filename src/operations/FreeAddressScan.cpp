#include "operations/FreeAddressScan.h"

#include <algorithm>

void CFreeAddressScan::Start(const CSubnet& subnet, std::span<const CIpAddr> taken, Probe probe) {
  m_subnet = subnet;
  m_probe = std::move(probe);
  m_ticks = kFirstTick;
  m_rows.clear();
  const int bits = subnet.GetHostBits();
  const uint32_t count = bits >= 1 && bits <= 31 ? subnet.GetAddressCount() : 0;
  m_top = count >= 2 ? count - 2 : 0;
  m_low = m_top > kMaxScanHosts ? m_top - kMaxScanHosts + 1 : 1;
  m_next = m_top;
  const size_t size = m_top >= m_low ? m_top - m_low + 1 : 0;
  m_marks.assign(size, 0);
  m_listed.assign(size, false);
  for (const CIpAddr& address : taken) {
    // Only an address of this subnet is one of its hosts.
    const uint32_t host = subnet.GetHostPart(address);
    if (subnet.GetHost(host) == address && InWindow(host)) m_marks[Index(host)] = kInUse;
  }
  for (uint32_t i = 0; i < kProbesAtStart && ProbeNext(); ++i) {
  }
}

bool CFreeAddressScan::ProbeNext() {
  if (!HasHostsLeft()) return false;
  const uint32_t host = m_next--;
  uint32_t& mark = m_marks[Index(host)];
  // A host already known to be in use needs no probe and never becomes free.
  if (mark != kInUse) {
    mark = m_ticks;
    if (m_probe) m_probe(m_subnet.GetHost(host));
  }
  return true;
}

uint32_t CFreeAddressScan::Mark(uint32_t host) const { return InWindow(host) ? m_marks[Index(host)] : 0; }

void CFreeAddressScan::Remove(uint32_t host) {
  const auto it = std::find(m_rows.begin(), m_rows.end(), host);
  if (it != m_rows.end()) m_rows.erase(it);
  m_listed[Index(host)] = false;
}

bool CFreeAddressScan::ApplyArp(std::span<const CArpRow> rows, const std::string& device) {
  bool changed = false;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    // An entry nobody answered for (incomplete or failed) says nothing about the address; a static one
    // holds it.
    if (!it->inUse || it->device != device) continue;
    // An address of another subnet on the same adapter marks the host with the same host part.
    const uint32_t host = m_subnet.GetHostPart(it->address);
    if (!InWindow(host)) continue;
    uint32_t& mark = m_marks[Index(host)];
    if (mark == kInUse) continue;
    mark = kInUse;
    if (m_listed[Index(host)]) {
      Remove(host);
      changed = true;
    }
  }
  for (uint32_t host = m_top; m_top != 0 && host >= m_low; --host) {
    const size_t i = Index(host);
    if (m_marks[i] >= kFirstTick && m_ticks - m_marks[i] > kAnswerTicks && !m_listed[i]) {
      m_rows.push_back(host);
      m_listed[i] = true;
      changed = true;
    }
  }
  return changed;
}
