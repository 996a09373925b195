// The search for free addresses behind the IP assignment dialog: empty datagrams go to the
// adapter's hosts one after another from the top of the subnet down, the PC's ARP cache is read on
// every tick, and a probed host that no one answered for within seven ticks is offered as free.
//
// Only a bounded window at the top of the subnet is searched (a /8 adapter would otherwise need a
// mark for each of its sixteen million addresses); the adapter's own address and its gateway are
// never offered, and only complete or static ARP entries count as an answer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/Subnet.h"
#include "network/ArpTable.h"

class CFreeAddressScan {
 public:
  static constexpr uint32_t kMaxScanHosts = 4096;  // hosts searched at most, from the top down
  static constexpr uint32_t kFirstTick = 16;       // tick count after the start
  static constexpr uint32_t kProbesAtStart = 6;
  static constexpr uint32_t kAnswerTicks = 6;  // a probe older than this without an answer is free
  static constexpr uint32_t kInUse = 1;        // mark of a host seen in the ARP cache

  // Sends the empty datagram to one address.
  using Probe = std::function<void(const CIpAddr& address)>;

  // Starts over on `subnet` (host bits 1 to 31): the marks are cleared, `taken` (the adapter's own
  // address, its gateway) marked in use, and up to six hosts probed from the top.
  void Start(const CSubnet& subnet, std::span<const CIpAddr> taken, Probe probe);

  void AddTick() { ++m_ticks; }
  // Probes the next host down; false when none is left.
  bool ProbeNext();
  bool HasHostsLeft() const { return m_next >= m_low && m_next != 0; }
  // The host that the next probe goes to (0: none left).
  uint32_t NextHost() const { return HasHostsLeft() ? m_next : 0; }

  // Applies one reading of the ARP cache for adapter `device`: a host with a complete entry is in
  // use and leaves the free list; then every probe old enough without an answer joins it. True when
  // the free list changed.
  bool ApplyArp(std::span<const CArpRow> rows, const std::string& device);

  // The free list, one host number per row in the order found.
  const std::vector<uint32_t>& Rows() const { return m_rows; }
  CIpAddr RowAddress(size_t row) const { return m_subnet.GetHost(m_rows[row]); }
  uint32_t Ticks() const { return m_ticks; }
  // The mark of a host in the window (0 outside it).
  uint32_t Mark(uint32_t host) const;

 private:
  bool InWindow(uint32_t host) const { return host >= m_low && host <= m_top && m_top != 0; }
  size_t Index(uint32_t host) const { return m_top - host; }
  void Remove(uint32_t host);

  CSubnet m_subnet;
  Probe m_probe;
  uint32_t m_ticks = kFirstTick;
  uint32_t m_top = 0;   // highest host searched (below the broadcast address)
  uint32_t m_low = 1;   // lowest host searched
  uint32_t m_next = 0;  // host probed next, counting down
  std::vector<uint32_t> m_marks;  // index top - host: 0 not probed, 1 in use, else the probe's tick
  std::vector<bool> m_listed;     // same index: the host is in the free list
  std::vector<uint32_t> m_rows;
};
