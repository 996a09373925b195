// How many addresses and names the remote-scan lists make the probes cover, the most they may, and
// the cut of a list that holds more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/AppOptions.h"

// Addresses and names the unicast probes of one poll round may cover. Every entry counts against it:
// an address or range, and a host name whether or not it resolves now (a name the periodic look-up
// resolves later is probed too). An addition past it is refused, and a stored list is cut to it.
constexpr uint64_t kMaxScanTargets = 512;

// The addresses the list covers: a range start to end inclusive, a single address (end 0) one.
uint64_t CountScanAddresses(const std::vector<uint32_t>& ranges);
// The most the lists can probe in one round: every address, and every name (resolved or not).
uint64_t CountScanTargets(const std::vector<uint32_t>& ranges, const std::vector<CScanHost>& hosts);

// What a cut left out: entries of the address list (an address or a range each) and names.
struct CScanTargetsCut {
  size_t ranges = 0;
  size_t names = 0;
};

// Keeps the lists within kMaxScanTargets: the address entries first, then the names, each in stored
// order, keep their place while the room left takes them. An entry that does not fit is left out
// whole, as its addition would be refused: a range is never shortened, and a later entry that still
// fits is kept.
CScanTargetsCut CutScanTargets(std::vector<uint32_t>& ranges, std::vector<CScanHost>& hosts);
