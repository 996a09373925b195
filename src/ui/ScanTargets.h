// How many addresses and names the remote-scan lists make the probes cover, and the most they may.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/AppOptions.h"

// Addresses and names the unicast probes of one poll round may cover. Every entry counts against it:
// an address or range, and a host name whether or not it resolves now (a name the periodic look-up
// resolves later is probed too). An addition past it is refused.
constexpr uint64_t kMaxScanTargets = 512;

// The addresses the list covers: a range start to end inclusive, a single address (end 0) one.
uint64_t CountScanAddresses(const std::vector<uint32_t>& ranges);
// The most the lists can probe in one round: every address, and every name (resolved or not).
uint64_t CountScanTargets(const std::vector<uint32_t>& ranges, const std::vector<CScanHost>& hosts);
