// The count and the cut of the remote-scan lists.
#include "ui/ScanTargets.h"

#include <algorithm>

namespace {

// The addresses one entry covers; a range stored the wrong way round counts as one address.
uint64_t EntryAddresses(uint32_t start, uint32_t end) {
  return end == 0 || end < start ? 1 : static_cast<uint64_t>(end - start) + 1;
}

}  // namespace

uint64_t CountScanAddresses(const std::vector<uint32_t>& ranges) {
  uint64_t count = 0;
  for (size_t i = 0; i + 1 < ranges.size(); i += 2) count += EntryAddresses(ranges[i], ranges[i + 1]);
  return count;
}

uint64_t CountScanTargets(const std::vector<uint32_t>& ranges, const std::vector<CScanHost>& hosts) {
  return CountScanAddresses(ranges) + hosts.size();
}

CScanTargetsCut CutScanTargets(std::vector<uint32_t>& ranges, std::vector<CScanHost>& hosts) {
  CScanTargetsCut cut;
  uint64_t room = kMaxScanTargets;
  std::vector<uint32_t> kept;
  for (size_t i = 0; i + 1 < ranges.size(); i += 2) {
    const uint64_t size = EntryAddresses(ranges[i], ranges[i + 1]);
    if (size > room) {
      ++cut.ranges;
      continue;
    }
    room -= size;
    kept.push_back(ranges[i]);
    kept.push_back(ranges[i + 1]);
  }
  if (cut.ranges != 0) ranges.swap(kept);
  const size_t names = static_cast<size_t>(std::min<uint64_t>(hosts.size(), room));
  cut.names = hosts.size() - names;
  hosts.erase(hosts.begin() + static_cast<std::ptrdiff_t>(names), hosts.end());
  return cut;
}
