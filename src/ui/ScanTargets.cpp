// The count of the remote-scan lists.
#include "ui/ScanTargets.h"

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
