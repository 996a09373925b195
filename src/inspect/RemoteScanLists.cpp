// The remote-scan lists' logic.
#include "inspect/RemoteScanLists.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>

namespace {
constexpr int kAddressFields = 4;
}  // namespace

uint64_t CountResolvedNames(const std::vector<CScanHost>& hosts) {
  return static_cast<uint64_t>(
      std::count_if(hosts.begin(), hosts.end(), [](const CScanHost& host) { return host.m_Address != 0; }));
}

size_t ScanNamesRoom(const std::vector<uint32_t>& ranges, const std::vector<CScanHost>& hosts) {
  const uint64_t targets = CountScanTargets(ranges, hosts);
  return targets >= kMaxScanTargets ? 0 : static_cast<size_t>(kMaxScanTargets - targets);
}

std::string FormatScanAddress(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                address & 0xFF);
  return text;
}

std::string FormatScanEntry(uint32_t start, uint32_t end) {
  if (end == 0) return FormatScanAddress(start);
  return FormatScanAddress(start) + "  -  " + FormatScanAddress(end);
}

EScanAddCheck CheckScanAddition(const CAddressField& first, const CAddressField& last,
                                const std::vector<uint32_t>& ranges, const std::vector<CScanHost>& hosts,
                                uint32_t& start, uint32_t& end) {
  if (!first.valid || !last.valid || first.filled != kAddressFields ||
      (last.filled != 0 && last.filled != kAddressFields)) {
    return EScanAddCheck::kInvalid;
  }
  start = first.address;
  end = last.filled == 0 ? 0 : last.address;
  if (end != 0 && end < start) std::swap(start, end);
  const uint64_t size = end == 0 ? 1 : static_cast<uint64_t>(end - start) + 1;
  // The new entry counts too: the limit holds after the addition, not only before it.
  if (CountScanTargets(ranges, hosts) + size > kMaxScanTargets) return EScanAddCheck::kTooMany;
  if (end != 0 && end - start > kLargeScanRange) return EScanAddCheck::kLargeRange;
  return EScanAddCheck::kAccepted;
}

std::vector<std::string> ParseScanNameImport(const std::string& text) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < text.size()) {
    const size_t lineEnd = std::min(text.find('\n', at), text.size());
    const bool tooLong = lineEnd - at > kMaxImportLine;
    const std::string line = text.substr(at, std::min(lineEnd - at, kMaxImportLine));
    at = lineEnd + 1;
    const size_t wordStart = line.find_first_not_of(" \t\r\n");
    if (wordStart != std::string::npos) {
      const size_t wordEnd = line.find_first_of(" \t\r\n", wordStart);
      std::string name = line.substr(wordStart, wordEnd == std::string::npos ? std::string::npos : wordEnd - wordStart);
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    if (tooLong) break;
  }
  return names;
}

void RemoveScanHosts(std::vector<CScanHost>& hosts, const std::set<std::string>& names) {
  std::erase_if(hosts, [&](const CScanHost& host) { return names.count(host.m_Name) != 0; });
}

bool IsValidScanPeriod(unsigned seconds) {
  return seconds == 0 || (seconds >= kMinScanPeriod && seconds <= kMaxScanPeriod);
}

void CScanNameLookups::Start(std::vector<std::string> names, Resolver resolve, bool tellUnresolved) {
  if (names.empty()) return;
  {
    std::lock_guard<std::mutex> guard(m_Shared->lock);
    m_Shared->pending += names.size();
  }
  std::shared_ptr<Shared> shared = m_Shared;
  std::thread([shared, names = std::move(names), resolve = std::move(resolve), tellUnresolved] {
    for (const std::string& name : names) {
      Result result{name, resolve ? resolve(name) : 0, tellUnresolved};
      std::lock_guard<std::mutex> guard(shared->lock);
      shared->done.push_back(std::move(result));
    }
  }).detach();
}

CScanNameLookups::CScanNameLookups(CScanNameLookups&& other)
    : m_Shared(std::exchange(other.m_Shared, std::make_shared<Shared>())) {}

std::vector<std::string> CScanNameLookups::FillHosts(std::vector<CScanHost>& hosts, const std::vector<Result>& results) {
  std::vector<std::string> unresolved;
  for (const Result& result : results) {
    for (CScanHost& host : hosts) {
      if (host.m_Name == result.name) host.m_Address = result.address;
    }
    if (result.address == 0 && result.tellUnresolved) unresolved.push_back(result.name);
  }
  return unresolved;
}

std::vector<CScanNameLookups::Result> CScanNameLookups::Take() {
  std::lock_guard<std::mutex> guard(m_Shared->lock);
  std::vector<Result> taken;
  taken.swap(m_Shared->done);
  m_Shared->pending -= std::min(m_Shared->pending, taken.size());
  return taken;
}

size_t CScanNameLookups::Pending() const {
  std::lock_guard<std::mutex> guard(m_Shared->lock);
  return m_Shared->pending;
}
