// Which requests a unit's firmware understands: the minimum software version of each message type,
// and the feature mask (bit n: operation kind n) derived from the software version for units that
// do not announce their own.
#pragma once

#include <array>
#include <cstdint>

using VersionBytes = std::array<uint8_t, 6>;

constexpr uint32_t kMaxCheckedMsgType = 21;  // the table covers message types 0 to 21

// The minimum software version of a message type (0 to 21).
const VersionBytes& MinMsgVersion(uint32_t type);

// Versions compare byte by byte from the first, each byte unsigned.
int CompareVersions(const VersionBytes& a, const VersionBytes& b);

// The feature mask of a unit that does not announce one, from its full software version.
uint32_t VersionToFeatureFlags(const VersionBytes& software);

// When operation kind 9 is in a mask, kinds 13, 16 and 18 to 22 come with it.
uint32_t ExpandFeatureMask(uint32_t mask);

// This computer's own features, the operation kinds it offers the units: properties (3), event
// log (9) and ping (10).
constexpr uint32_t kLocalFeatureMask = (1u << 3) | (1u << 9) | (1u << 10);
static_assert(kLocalFeatureMask == 0x608);
