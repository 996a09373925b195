// Which requests and operations a unit may get, by its software version and feature mask.
#include <gtest/gtest.h>

#include <memory>

#include "model/AccessPoint.h"
#include "protocol/MsgCapabilities.h"
#include "support/FakeUnitModelHost.h"

namespace {

std::unique_ptr<CAccessPoint> UnitWithSoftware(std::array<uint8_t, 6> software, UnitKind kind = kUnitVardent) {
  auto unit = std::make_unique<CAccessPoint>();
  unit->m_software = software;
  unit->SetKind(kind);
  return unit;
}

}  // namespace

TEST(CapabilitiesTest, MinimumVersionPerMessageType) {
  struct Case {
    std::array<uint8_t, 6> software;
    std::vector<uint32_t> allowed;  // of types 0 to 21
  } cases[] = {
      {{0, 0, 0, 0, 0, 0}, {0, 1, 3, 9, 12, 13, 14, 15, 19}},
      {{0x04, 0x27, 0x16, 0x06, 0x00, 0x00}, {0, 1, 3, 4, 5, 9, 12, 13, 14, 15, 19}},
      {{0x04, 0x27, 0x16, 0x06, 0x01, 0x00}, {0, 1, 2, 3, 4, 5, 6, 9, 12, 13, 14, 15, 19}},
      {{0x05, 0x62, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 19}},
      // the high nibble of the first byte is ignored: read as 05.62
      {{0x15, 0x62, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 19}},
      {{0x05, 0x68, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
      {{0x05, 0x77, 0, 0, 0, 0}, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                  11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
  };
  for (const Case& c : cases) {
    const auto unit = UnitWithSoftware(c.software);
    for (uint32_t type = 0; type <= 21; ++type) {
      const bool want = std::find(c.allowed.begin(), c.allowed.end(), type) != c.allowed.end();
      EXPECT_EQ(unit->SupportsMsgType(type), want) << "type " << type << " version " << int(c.software[0])
                                                  << "." << int(c.software[1]);
    }
    EXPECT_FALSE(unit->SupportsMsgType(22));
  }
  const auto utility = UnitWithSoftware({0x05, 0x77, 0, 0, 0, 0}, kUnitUtility);
  for (uint32_t type = 0; type <= 21; ++type) EXPECT_EQ(utility->SupportsMsgType(type), type == 7) << type;
}

TEST(CapabilitiesTest, FeatureFlagsFromTheFullVersion) {
  struct Case {
    VersionBytes version;
    uint32_t mask;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0}, 0x000F000F},
      {{0x04, 0x27, 0x16, 0x06, 0x00, 0x05}, 0x000F018F},
      {{0x04, 0x27, 0x16, 0x06, 0x01, 0x00}, 0x000F01EF},
      {{0x05, 0x15, 0x05, 0x16, 0x00, 0x00}, 0x000F27EF},
      {{0x05, 0x60, 0, 0, 0, 0}, 0x000F67EF},
      {{0x05, 0x62, 0, 0, 0, 0}, 0x000FE7EF},
      {{0x05, 0x77, 0, 0, 0, 0}, 0x007FE7EF},
      // the first byte is compared whole: 15.62 is above every row
      {{0x15, 0x62, 0, 0, 0, 0}, 0x007FE7EF},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionToFeatureFlags(c.version), c.mask) << std::hex << c.mask;
  EXPECT_EQ(ExpandFeatureMask(0x200), 0x7D2200u);
  EXPECT_EQ(ExpandFeatureMask(0x100), 0x100u);
}

TEST(CapabilitiesTest, CanSendNeedsAnAddressForWebFirmwareAndConfiguration) {
  CFakeUnitModelHost host;
  CAccessPoint unit;
  unit.SetUnitOwner(&host);
  unit.SetFeatureMask(0xFFFFFFFF);
  EXPECT_FALSE(unit.CanSend(2));  // no interface at all
  EXPECT_TRUE(unit.CanSend(4));
  const uint8_t mac[] = {1, 2, 3, 4, 5, 6};
  host.Intf(CMacAddr(mac));
  unit.AddInterfaceByMac(CMacAddr(mac));
  for (uint32_t kind : {0u, 2u, 14u}) EXPECT_FALSE(unit.CanSend(kind)) << kind;
  EXPECT_TRUE(unit.CanSend(4));
  unit.GetFirstInterface()->SetIp(CIpAddr(0x0A000002));
  for (uint32_t kind : {0u, 2u, 14u}) EXPECT_TRUE(unit.CanSend(kind)) << kind;
  unit.SetFeatureMask(0);
  EXPECT_FALSE(unit.CanSend(4));
}

TEST(CapabilitiesTest, VersionDependentValues) {
  EXPECT_FALSE(UnitWithSoftware({0, 0, 0, 0, 0, 0})->SupportsUserDefaults());
  EXPECT_FALSE(UnitWithSoftware({0x05, 0x78, 0, 0, 0, 0})->SupportsUserDefaults());
  auto newer = UnitWithSoftware({0x05, 0x78, 0, 0, 0, 1});
  EXPECT_TRUE(newer->SupportsUserDefaults());
  EXPECT_FALSE(newer->SupportsUserDefaultsSaveOnly());
  newer->m_msgVersion = 3;
  newer->m_msgOptVersion = 6;
  EXPECT_TRUE(newer->SupportsUserDefaultsSaveOnly());

  EXPECT_EQ(UnitWithSoftware({0, 0, 0, 0, 0x3C, 0})->GetHardwareClass(), 8u);
  EXPECT_EQ(UnitWithSoftware({0, 0, 0, 0, 0x3B, 0})->GetHardwareClass(), 11u);
  EXPECT_TRUE(UnitWithSoftware({0, 0, 0, 0, 0x3B, 0})->IsBridgeClass());
  EXPECT_FALSE(UnitWithSoftware({0, 0, 0, 0, 0x3C, 0})->IsBridgeClass());

  EXPECT_EQ(UnitWithSoftware({0x05, 0x60, 0, 0, 0, 0x51})->GetTimestampRate(), 12209000u);
  EXPECT_EQ(UnitWithSoftware({0x05, 0x60, 0, 0, 0, 0x41})->GetTimestampRate(), 18775000u);
  EXPECT_EQ(UnitWithSoftware({0, 0, 0, 0, 0, 0})->GetTimestampRate(), 18775000u);

  EXPECT_DOUBLE_EQ(UnitWithSoftware({0x05, 0x67, 0, 0, 0, 1})->GetDriftFactor(), 0.0);
  EXPECT_DOUBLE_EQ(UnitWithSoftware({0x05, 0x67, 0, 0, 0, 0})->GetDriftFactor(), 0.0067298211);
  EXPECT_DOUBLE_EQ(UnitWithSoftware({0x05, 0x60, 0, 0, 0, 0x50})->GetDriftFactor(), 0.006683202);
  EXPECT_DOUBLE_EQ(UnitWithSoftware({0x05, 0x60, 0, 0, 0, 0x40})->GetDriftFactor(), 0.0067298211);
  EXPECT_DOUBLE_EQ(UnitWithSoftware({0, 0, 0, 0, 0, 0})->GetDriftFactor(), 0.0067298211);
}
