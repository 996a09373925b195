// The version tables behind the capability tests of the unit records.
#include "protocol/MsgCapabilities.h"

#include <cstddef>
#include <initializer_list>

#include "platform/Assert.h"

namespace {

constexpr VersionBytes kAlways = {0, 0, 0, 0, 0, 0};
constexpr VersionBytes k4_27_16_06_01 = {0x04, 0x27, 0x16, 0x06, 0x01, 0x00};
constexpr VersionBytes k4_27_16_06_00 = {0x04, 0x27, 0x16, 0x06, 0x00, 0x00};
constexpr VersionBytes k5_10_05_10 = {0x05, 0x10, 0x05, 0x10, 0x00, 0x00};
constexpr VersionBytes k5_15_05_16 = {0x05, 0x15, 0x05, 0x16, 0x00, 0x00};
constexpr VersionBytes k5_1b = {0x05, 0x1b, 0, 0, 0, 0};
constexpr VersionBytes k5_60 = {0x05, 0x60, 0, 0, 0, 0};
constexpr VersionBytes k5_62 = {0x05, 0x62, 0, 0, 0, 0};
constexpr VersionBytes k5_68 = {0x05, 0x68, 0, 0, 0, 0};
constexpr VersionBytes k5_69 = {0x05, 0x69, 0, 0, 0, 0};
constexpr VersionBytes k5_77 = {0x05, 0x77, 0, 0, 0, 0};

constexpr std::array<VersionBytes, kMaxCheckedMsgType + 1> kMinMsgVersionTable = {
    kAlways,         // 0
    kAlways,         // 1 info
    k4_27_16_06_01,  // 2 address table
    kAlways,         // 3
    k4_27_16_06_00,  // 4 scan list
    k4_27_16_06_00,  // 5 port table
    k4_27_16_06_01,  // 6 parameters
    k5_10_05_10,     // 7 event log
    k5_15_05_16,     // 8 ping
    kAlways,         // 9 authentication
    k5_1b,           // 10 sniff
    k5_62,           // 11 versions
    kAlways,         // 12
    kAlways,         // 13
    kAlways,         // 14
    kAlways,         // 15 change channel
    k5_68,           // 16 template version
    k5_68,           // 17 template
    k5_68,           // 18 settings
    kAlways,         // 19
    k5_69,           // 20 file signatures
    k5_77,           // 21 control
};

constexpr uint32_t Bits(std::initializer_list<int> kinds) {
  uint32_t mask = 0;
  for (int k : kinds) mask |= 1u << k;
  return mask;
}

constexpr uint32_t kBaseFeatures = 0x000F000F;  // kinds 0 to 3 and 16 to 19

struct FeatureRow {
  VersionBytes version;
  uint32_t kinds;
};
constexpr FeatureRow kFeatureRows[] = {
    {k4_27_16_06_01, Bits({5, 6})},
    {k4_27_16_06_00, Bits({7})},
    {k4_27_16_06_00, Bits({8})},
    {k5_10_05_10, Bits({9, 13})},
    {k5_15_05_16, Bits({10})},
    {k5_60, Bits({14})},
    {k5_62, Bits({15})},
    {k5_77, Bits({20, 21, 22})},
};

constexpr uint32_t kEventLogKind = 1u << 9;
constexpr uint32_t kKindsWithEventLog = Bits({13, 16, 18, 19, 20, 21, 22});

}  // namespace

const VersionBytes& MinMsgVersion(uint32_t type) {
  WMX_ASSERT(type <= kMaxCheckedMsgType);
  return kMinMsgVersionTable[type];
}

int CompareVersions(const VersionBytes& a, const VersionBytes& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

uint32_t VersionToFeatureFlags(const VersionBytes& software) {
  uint32_t mask = kBaseFeatures;
  for (const FeatureRow& row : kFeatureRows) {
    if (CompareVersions(row.version, software) <= 0) mask |= row.kinds;
  }
  return mask;
}

uint32_t ExpandFeatureMask(uint32_t mask) {
  return (mask & kEventLogKind) != 0 ? mask | kKindsWithEventLog : mask;
}
