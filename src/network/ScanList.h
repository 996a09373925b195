// The unicast remote scan: the configured address ranges and resolved host names turned into the
// list of addresses that get one discovery request each, one per scan tick. The list is rebuilt by
// the host-refresh thread and read by the user-interface thread, so it keeps its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// One range of the remote-scan list, host byte order; a last address of 0 means the first alone.
struct RemoteScanRange {
  uint32_t first = 0;
  uint32_t last = 0;
};

// The remote-scan list of the application options: the address ranges, the resolved addresses of
// its host names (0 where a name is not resolved) and whether the scan runs fast.
struct RemoteScanList {
  std::vector<RemoteScanRange> ranges;
  std::vector<uint32_t> hosts;
  bool fast = false;
};

// Bytes of one range in the stored option value: first and last address, 4 bytes each.
constexpr size_t kScanRangeBytes = 8;
// Most addresses one scan probes (a /16); a wider range is cut there so a slip in the settings
// cannot exhaust memory.
constexpr size_t kMaxScanAddresses = 65536;

// The stored option value: consecutive 32-bit values in the PC's byte order, read as pairs. Only
// complete pairs count; trailing bytes of a value whose length is not a multiple of 8 are ignored.
std::vector<RemoteScanRange> DecodeScanRanges(const uint8_t* bytes, size_t size);

// Every address of every range (first to last inclusive, unsigned; the first alone when last is
// 0; none when last is below first), then each non-zero host address; at most kMaxScanAddresses.
std::vector<uint32_t> ExpandScanTargets(const std::vector<RemoteScanRange>& ranges,
                                        const std::vector<uint32_t>& hostAddresses,
                                        bool* truncated = nullptr);

class CScanList {
 public:
  // Replaces the list and starts again at its first address.
  void Rebuild(std::vector<uint32_t> addresses);
  // Empties the list (the scan is then idle).
  void Reset();
  // The address to probe now, and whether more remain after it. False when the scan has reached
  // its end; the list is then idle until the next Rebuild.
  bool Next(uint32_t& address, bool& more);
  bool IsIdle() const;

 private:
  mutable std::mutex m_lock;
  size_t m_index = 0;
  size_t m_count = 0;
  std::vector<uint32_t> m_addresses;
};
