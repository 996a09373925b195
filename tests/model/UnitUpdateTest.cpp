// How a unit record takes in info messages: update, validation, restarts, commissioning state and
// the triggers, miss counting and the hop count through parents.
#include <gtest/gtest.h>

#include <memory>

#include "model/AccessPoint.h"
#include "support/FakeUnitModelHost.h"
#include "support/InfoFixture.h"
#include "support/LogCapture.h"

using info_fixture::CInfoBytes;
using info_fixture::MakeInfo;

namespace {

const CMacAddr kMac = [] {
  const uint8_t b[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  return CMacAddr(b);
}();

class UnitUpdateTest : public ::testing::Test {
 protected:
  CLogCapture m_Log;

  // The document's path for a message: the record of its MAC exists and has taken its addresses.
  std::unique_ptr<CAccessPoint> NewUnit(const CInfoBytes& b) {
    CHostIntf* intf = host.Intf(CMacAddr(b.data() + 6));
    intf->SetFromInfo(b.data(), b.size());
    return std::make_unique<CAccessPoint>(b.data(), b.size(), &host);
  }
  // A known unit: snapshot, update, validate, restore or trigger.
  bool Apply(CAccessPoint& unit, const CInfoBytes& b) {
    CAccessPoint snapshot;
    unit.Accept(snapshot);
    unit.UpdateFromInfo(b.data(), b.size(), false);
    if (!unit.IsValid()) {
      unit.Assign(snapshot);
      return false;
    }
    unit.ApplyBootIdentity();
    unit.RunInfoTriggers();
    return true;
  }

  CFakeUnitModelHost host;
};

TEST_F(UnitUpdateTest, NewUnitTakesItsInterfaceAndFields) {
  CInfoBytes b = MakeInfo(7);
  b.RadioSoftware({0x05, 0x77, 0, 0, 0, 0}).AnnouncedFeatures(0x00000200).Product("WMX2-JP").UpTime(99);
  auto unit = NewUnit(b);
  ASSERT_TRUE(unit->IsValid());
  EXPECT_EQ(unit->GetKind(), kUnitVardent);
  EXPECT_EQ(unit->GetInfoLevel(), 7);
  ASSERT_EQ(unit->GetInterfaceCount(), 1u);
  EXPECT_EQ(unit->GetFirstInterface()->GetHost(), unit.get());
  EXPECT_EQ(unit->GetIp().ToString(), "10.0.0.5");
  EXPECT_EQ(unit->GetName(), "unit");
  EXPECT_EQ(unit->GetPort(), 800u);
  EXPECT_FALSE(unit->IsLocalInterface());
  // The announced mask, with the kinds that come with kind 9.
  EXPECT_EQ(unit->GetFeatureMask(), 0x007D2200u);
  EXPECT_EQ(unit->m_countryCode, "JP");
  EXPECT_EQ(unit->m_changedForMgmt, 1);
  EXPECT_NE(unit->GetHandle(), 0u);
}

TEST_F(UnitUpdateTest, MessageFromAMacWithoutRecordIsThisComputer) {
  const CInfoBytes b = MakeInfo(2);
  CAccessPoint unit(b.data(), b.size(), &host);
  EXPECT_TRUE(unit.IsLocalInterface());
  EXPECT_EQ(unit.GetInterfaceCount(), 0u);
  EXPECT_EQ(unit.GetKind(), kUnitUtility);
}

TEST_F(UnitUpdateTest, UtilityKeepsItsMaskAndBootIdentity) {
  CInfoBytes b = MakeInfo(2);
  b.U32(65, 0x608).U32(77, 0x11111111).U32(81, 0x22222222);
  auto unit = NewUnit(b);
  EXPECT_EQ(unit->GetFeatureMask(), 0x608u | 0x7D2000u);
  EXPECT_EQ(unit->GetBootIdentity(), 0x2222222211111111ull);
  CInfoBytes basic = MakeInfo(1);
  ASSERT_TRUE(Apply(*unit, basic));
  EXPECT_EQ(unit->GetBootIdentity(), 0u);
}

TEST_F(UnitUpdateTest, RssiFromSignalCodeOrItsOwnByte) {
  CInfoBytes ext = MakeInfo(3);
  ext.SignalCode(30);  // 30 * 8 + 20 = 260, kept in 8 bits
  EXPECT_EQ(NewUnit(ext)->m_rssi, 4);
  CInfoBytes ext2 = MakeInfo(4);
  ext2.SignalCode(30).Rssi(61);
  EXPECT_EQ(NewUnit(ext2)->m_rssi, 61);
}

TEST_F(UnitUpdateTest, LevelNeverFallsWhileKnown) {
  CInfoBytes ext4 = MakeInfo(7);
  ext4.AnnouncedFeatures(0x00000021);
  auto unit = NewUnit(ext4);
  CInfoBytes ext = MakeInfo(3);
  ext.RadioSoftware({0x05, 0x77, 0, 0, 0, 0});
  ASSERT_TRUE(Apply(*unit, ext));
  EXPECT_EQ(unit->GetInfoLevel(), 7);
  EXPECT_EQ(unit->GetFeatureMask(), 0x21u);  // still the announced mask, not the version's
}

TEST_F(UnitUpdateTest, VersionMaskBelowExt4AndForTrains) {
  CInfoBytes ext3 = MakeInfo(5);
  ext3.RadioSoftware({0x04, 0x27, 0x16, 0x06, 0x00, 0x05}).AnnouncedFeatures(0xFFFFFFFF);
  EXPECT_EQ(NewUnit(ext3)->GetFeatureMask(), 0x000F018Fu);
  CInfoBytes train = MakeInfo(6, {2, 2, 2, 2, 2, 2});
  train.RadioSoftware({0x05, 0x10, 0x05, 0x10, 0, 0});
  // kinds 5-9 and 13 by version; kind 9 brings 16, 18-22 as well
  EXPECT_EQ(NewUnit(train)->GetFeatureMask(), 0x007F23EFu);
}

TEST_F(UnitUpdateTest, RestartMakesSettingsAndSignaturesStale) {
  CInfoBytes first = MakeInfo(7);
  first.UpTime(5000);
  auto unit = NewUnit(first);
  EXPECT_TRUE(host.timers.empty());
  CInfoBytes second = MakeInfo(7);
  second.UpTime(30);
  ASSERT_TRUE(Apply(*unit, second));
  EXPECT_TRUE(unit->IsRestarted(0));
  EXPECT_EQ(unit->m_settingsStale, 1);
  EXPECT_EQ(unit->m_signaturesWanted, 1);
  ASSERT_EQ(host.timers.size(), 1u);
  EXPECT_EQ(host.timers[0].id, 109u);
  EXPECT_EQ(host.timers[0].ms, 350u);
}

TEST_F(UnitUpdateTest, RestartTests) {
  struct Case {
    uint32_t prev, up, limit;
    bool restarted, recent;
  } cases[] = {
      {0, 0, 120, false, true},      // below ext4: never restarted, always recent
      {5000, 30, 0, true, true},
      {5000, 30, 20, false, false},
      {0, 100, 120, false, true},    // first ext4 message, young unit
      {0, 500, 120, false, false},
      {100, 200, 120, false, false},
  };
  for (const Case& c : cases) {
    CAccessPoint unit;
    unit.m_prevUpTime = c.prev;
    unit.m_upTime = c.up;
    EXPECT_EQ(unit.IsRestarted(c.limit), c.restarted) << c.prev << " " << c.up;
    EXPECT_EQ(unit.IsRecentRestart(c.limit), c.recent) << c.prev << " " << c.up;
  }
}

TEST_F(UnitUpdateTest, MonitorModeRestartStartsAnUpdate) {
  host.flags.mgmtMonitorMode = true;
  host.mgmtDialogOpen = true;
  host.monitorRowMatches = true;
  CInfoBytes first = MakeInfo(7);
  first.UpTime(5000);
  auto unit = NewUnit(first);
  host.units = {unit.get()};
  CInfoBytes second = MakeInfo(7);
  second.UpTime(30);
  ASSERT_TRUE(Apply(*unit, second));
  ASSERT_EQ(host.mgmtLog.size(), 1u);
  EXPECT_EQ(host.mgmtLog[0], "Restart detected on Device (00:11:22:33:44:55), start update!");
  ASSERT_EQ(host.posts.size(), 1u);
  EXPECT_EQ(host.posts[0].message, 0x407u);
}

TEST_F(UnitUpdateTest, CommissionStateByMessageVersion) {
  struct Case {
    uint8_t version, optVersion;
    uint32_t flags;
    bool uncommissioned;
  } cases[] = {
      {3, 5, 0x60000000, false}, {3, 5, 0x20000000, true}, {3, 4, 0x60000000, true},
      {3, 3, 0x00000000, false}, {2, 5, 0x20000000, false}, {3, 6, 0x20000000, true},
  };
  for (const Case& c : cases) {
    CInfoBytes b = MakeInfo(7);
    b.MsgVersions(c.version, c.optVersion).Flags(c.flags);
    auto unit = NewUnit(b);
    EXPECT_EQ(unit->m_uncommissioned != 0, c.uncommissioned) << int(c.version) << "/" << int(c.optVersion);
  }
  // newly: only on the first message that makes the unit uncommissioned
  CInfoBytes b = MakeInfo(7);
  b.MsgVersions(3, 5).Flags(0x20000000);
  CAccessPoint unit;
  unit.SetUnitOwner(&host);
  host.Intf(kMac);
  unit.UpdateFromInfo(b.data(), b.size(), true);
  EXPECT_FALSE(unit.UpdateCommissionState());  // already uncommissioned by the update itself
  unit.m_uncommissioned = 0;
  EXPECT_TRUE(unit.UpdateCommissionState());
}

TEST_F(UnitUpdateTest, FactoryDefaultNeedsNameAndSsid) {
  CInfoBytes ext = MakeInfo(3);
  ext.Fill(22, 33, 0).Name("WMX2Repeater").Ssid("Network1");
  auto radio = NewUnit(ext);
  EXPECT_EQ(radio->m_factoryDefault, 1);
  EXPECT_EQ(radio->m_uncommissioned, 1);
  CInfoBytes basic = MakeInfo(1, {1, 1, 1, 1, 1, 1});
  basic.Fill(22, 33, 0).Name("WMX2Repeater");
  auto basicUnit = NewUnit(basic);
  EXPECT_EQ(basicUnit->m_factoryDefault, 0);
  EXPECT_EQ(basicUnit->m_uncommissioned, 0);
}

TEST_F(UnitUpdateTest, ValidationNormalisesAndRejects) {
  struct Case {
    const char* what;
    int level;
    uint8_t mode, hops, state;
    bool masterIsSelf;
    bool valid;
    uint8_t wantMode, wantHops, wantState;
    bool wantMasterCleared;
  } cases[] = {
      {"unknown mode, far", 3, 9, 3, 4, false, false, 7, 3, 4, false},
      {"unknown mode, near", 3, 9, 1, 4, false, false, 6, 1, 4, true},
      {"hops 0 become 1", 3, 6, 0, 4, false, true, 6, 1, 4, true},
      {"AP is first hop", 3, 2, 4, 4, false, true, 2, 1, 4, true},
      {"client capped at 2", 3, 1, 5, 4, false, true, 1, 2, 4, false},
      {"own master", 3, 1, 2, 4, true, true, 1, 1, 4, true},
      {"repeater not first", 3, 7, 1, 4, false, true, 7, 2, 4, false},
      {"slave not first", 3, 5, 1, 4, false, true, 5, 2, 4, false},
      {"bad state", 3, 7, 2, 9, false, true, 7, 2, 0, false},
      {"train keeps state", 6, 7, 2, 9, false, true, 7, 2, 9, false},
  };
  for (const Case& c : cases) {
    CInfoBytes b = MakeInfo(c.level);
    b.Mode(c.mode).Hops(c.hops).StateByte(c.state);
    if (c.masterIsSelf) b.Master({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    else b.Master({0x00, 0x0A, 0, 0, 0, 1});
    auto unit = NewUnit(b);
    EXPECT_EQ(unit->IsValid(), c.valid) << c.what;
    EXPECT_EQ(unit->m_mode, c.wantMode) << c.what;
    EXPECT_EQ(unit->m_hops, c.wantHops) << c.what;
    EXPECT_EQ(unit->m_connState, c.wantState) << c.what;
    EXPECT_EQ(unit->m_masterMac.IsZero(), c.wantMasterCleared) << c.what;
  }
}

TEST_F(UnitUpdateTest, ValidationOfLevelInterfacesAndCounters) {
  CInfoBytes b = MakeInfo(3);
  b.Associations(2).Bridges(5);
  auto unit = NewUnit(b);
  EXPECT_TRUE(unit->IsValid());
  EXPECT_EQ(unit->m_bridges, 2);

  CAccessPoint empty;  // no interface, level 0
  EXPECT_FALSE(empty.IsValid());
  EXPECT_TRUE(LogContains(m_Log, "AP doesn't have 1 interface (0)."));
  EXPECT_TRUE(LogContains(m_Log, "AP has invalid data level (0)."));
  EXPECT_EQ(empty.GetInfoLevel(), 1);
}

TEST_F(UnitUpdateTest, RemoteScanFlagFromRangesAndHosts) {
  host.remoteScan.ranges = {{0x0A000001, 0x0A000004}, {0x0A000009, 0}};
  host.remoteScan.hosts = {0, 0x0A000007};
  struct Case {
    uint8_t last;
    bool inList;
  } cases[] = {{3, true}, {5, false}, {7, true}, {9, true}, {10, false}, {0, false}};
  uint8_t n = 0;
  for (const Case& c : cases) {
    CInfoBytes b = MakeInfo(3, {0, 0, 0, 0, 0, ++n});
    // 0: a unit without an address is not named by a host name that is not resolved.
    b.Ip({c.last == 0 ? uint8_t{0} : uint8_t{10}, 0, 0, c.last});
    auto unit = NewUnit(b);
    ASSERT_TRUE(unit->IsValid());
    EXPECT_EQ(unit->IsRemoteScan(), c.inList) << int(c.last);
  }
}

TEST_F(UnitUpdateTest, FailedUpdateRestoresTheSnapshotFieldsOnly) {
  CInfoBytes first = MakeInfo(7);
  first.Fill(22, 33, 0).Name("north").Mode(7).Hops(2).UpTime(5000);
  auto unit = NewUnit(first);
  ASSERT_TRUE(unit->IsValid());
  CInfoBytes bad = MakeInfo(7);
  bad.Fill(22, 33, 0).Name("south").Mode(9).Hops(3).UpTime(7000).Flags(0x400);
  EXPECT_FALSE(Apply(*unit, bad));
  EXPECT_EQ(unit->GetName(), "north");
  EXPECT_EQ(unit->m_mode, 7);
  EXPECT_EQ(unit->m_hops, 2);
  EXPECT_EQ(unit->m_upTime, 7000u);     // ext4 fields are not restored
  EXPECT_EQ(unit->m_prevUpTime, 5000u);
  EXPECT_EQ(unit->m_flags, 0x400u);
}

TEST_F(UnitUpdateTest, CommissioningTriggersOnlyAfterValidation) {
  host.flags.autoCommissioningActive = true;
  host.flags.zeroTouch = true;
  host.autoDialogOpen = true;
  CInfoBytes first = MakeInfo(7);
  first.MsgVersions(3, 5).Flags(0x20000000);
  auto unit = NewUnit(first);
  ASSERT_TRUE(unit->IsValid());
  unit->RunInfoTriggers();  // fresh: no auto-commissioning
  host.units = {unit.get()};
  EXPECT_TRUE(host.posts.empty());

  CInfoBytes invalid = first;
  invalid.Mode(9);
  EXPECT_FALSE(Apply(*unit, invalid));
  unit->RunInfoTriggers();  // a stray call after a failed validation triggers nothing either
  EXPECT_TRUE(host.posts.empty());
  EXPECT_TRUE(host.commissioningLog.empty());

  // Without validation nothing fires.
  unit->UpdateFromInfo(first.data(), first.size(), false);
  unit->RunInfoTriggers();
  EXPECT_TRUE(host.posts.empty());

  ASSERT_TRUE(Apply(*unit, first));
  ASSERT_EQ(host.posts.size(), 1u);
  EXPECT_EQ(host.posts[0].message, 0x404u);
  ASSERT_EQ(host.commissioningLog.size(), 1u);
  EXPECT_EQ(host.commissioningLog[0], "Proceed to Commission Unit (00:11:22:33:44:55), IP (10.0.0.5)");
  // once per unit
  ASSERT_TRUE(Apply(*unit, first));
  EXPECT_EQ(host.posts.size(), 1u);
}

TEST_F(UnitUpdateTest, ZeroTouchWithoutAddressAsksForOne) {
  host.flags.autoCommissioningActive = true;
  host.flags.zeroTouch = true;
  host.autoDialogOpen = true;
  CInfoBytes b = MakeInfo(7);
  b.MsgVersions(3, 5).Flags(0x20000000).Ip({0, 0, 0, 0});
  auto unit = NewUnit(b);
  ASSERT_TRUE(Apply(*unit, b));
  EXPECT_TRUE(host.posts.empty());
  ASSERT_EQ(host.commissioningLog.size(), 1u);
  EXPECT_EQ(host.commissioningLog[0],
            "This Uncommissioned Unit doesn't have an IP address. Please Assign one first! (00:11:22:33:44:55)");
  // Said once per unit, however many info messages it sends in that state.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Apply(*unit, b));
  EXPECT_EQ(host.commissioningLog.size(), 1u);
  // Again after its state changed: commissioning reset (Disable), or the unit had an address.
  unit->ResetCommissionState();
  ASSERT_TRUE(Apply(*unit, b));
  EXPECT_EQ(host.commissioningLog.size(), 2u);
  host.flags.zeroTouch = false;
  CInfoBytes addressed = b;
  addressed.Ip({10, 0, 0, 5});
  host.Intf(kMac)->SetFromInfo(addressed.data(), addressed.size());
  ASSERT_TRUE(Apply(*unit, addressed));
  host.flags.zeroTouch = true;
  host.Intf(kMac)->SetFromInfo(b.data(), b.size());
  ASSERT_TRUE(Apply(*unit, b));
  ASSERT_TRUE(Apply(*unit, b));
  EXPECT_EQ(host.commissioningLog.size(), 3u);
  EXPECT_TRUE(host.posts.empty());
}

TEST_F(UnitUpdateTest, MissesMakeAUnitLostAndAnAnswerBringsItBack) {
  CAccessPoint unit;
  EXPECT_FALSE(unit.CountMiss());  // not asked: no miss
  for (int window = 1; window <= 6; ++window) {
    unit.SetAwaitingAnswer();
    EXPECT_TRUE(unit.CountMiss());
    EXPECT_EQ(unit.GetMissCount(), window);
    EXPECT_EQ(unit.IsLost(), window > 5) << window;
  }
  unit.SetAwaitingAnswer();
  unit.ClearPending();
  EXPECT_EQ(unit.GetMissCount(), 0);
  EXPECT_FALSE(unit.IsAwaitingAnswer());
  EXPECT_FALSE(unit.IsLost());
}

TEST_F(UnitUpdateTest, ClientHopCountResolvesThroughItsParent) {
  CInfoBytes clientMsg = MakeInfo(3, {0, 0, 0, 0, 0, 2});
  clientMsg.Mode(1).Hops(2).Master({0, 0, 0, 0, 0, 1});
  auto client = NewUnit(clientMsg);
  ASSERT_TRUE(client->IsValid());
  host.units = {client.get()};
  EXPECT_EQ(client->GetHopCount(), 2);
  EXPECT_FALSE(client->GetHopDisplayFlag());

  CInfoBytes repeaterMsg = MakeInfo(3, {0, 0, 0, 0, 0, 1});
  repeaterMsg.Mode(7).Hops(3);
  auto repeater = NewUnit(repeaterMsg);
  host.units.push_back(repeater.get());
  EXPECT_EQ(client->GetHopCount(), 4);
  EXPECT_TRUE(client->GetHopDisplayFlag());

  // Another master MAC in the next message makes it resolve again.
  CInfoBytes moved = clientMsg;
  moved.Master({0, 0, 0, 0, 0, 9});
  ASSERT_TRUE(Apply(*client, moved));
  EXPECT_FALSE(client->GetHopDisplayFlag());
}

TEST_F(UnitUpdateTest, HopCountWalkStopsOnACycle) {
  // Three clients naming each other in a ring (trains skip the validation that breaks a self loop).
  std::vector<std::unique_ptr<CAccessPoint>> ring;
  for (uint8_t i = 1; i <= 3; ++i) {
    CInfoBytes b = MakeInfo(3, {0, 0, 0, 0, 0, i});
    b.Mode(1).Hops(i).Master({0, 0, 0, 0, 0, static_cast<uint8_t>(i % 3 + 1)});
    ring.push_back(NewUnit(b));
    host.units.push_back(ring.back().get());
  }
  for (uint8_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ring[i]->GetHopCount(), i + 1);
    EXPECT_FALSE(ring[i]->GetHopDisplayFlag());
  }
  // A client hanging off the ring stops too.
  CInfoBytes tail = MakeInfo(3, {0, 0, 0, 0, 0, 7});
  tail.Mode(1).Hops(2).Master({0, 0, 0, 0, 0, 1});
  auto leaf = NewUnit(tail);
  EXPECT_EQ(leaf->GetHopCount(), 2);

  // A train client that is its own parent.
  CInfoBytes self = MakeInfo(6, {0, 0, 0, 0, 0, 8});
  self.Mode(1).Hops(2).Master({0, 0, 0, 0, 0, 8});
  auto train = NewUnit(self);
  host.units.push_back(train.get());
  EXPECT_EQ(train->GetHopCount(), 2);
}

TEST_F(UnitUpdateTest, CountryFromProduct) {
  struct Case {
    const char* product;
    const char* code;
  } cases[] = {
      {"WMX2-5G-a ", "A"}, {"JP", "JP"}, {"WMX2-jp", "JP"}, {"WMX2-XX", ""}, {"", ""}, {"WMX2-", ""},
  };
  for (const Case& c : cases) {
    CAccessPoint unit;
    unit.m_product = c.product;
    EXPECT_EQ(unit.SetCountryFromProduct(), *c.code != 0) << c.product;
    EXPECT_EQ(unit.m_countryCode, c.code) << c.product;
  }
  CAccessPoint unit;
  EXPECT_FALSE(unit.LookupKeyedValue(36));
  unit.m_product = "x-E";
  unit.SetCountryFromProduct();
  EXPECT_TRUE(unit.LookupKeyedValue(36));
  EXPECT_FALSE(unit.LookupKeyedValue(165));
}

TEST_F(UnitUpdateTest, DestroyedUnitLeavesItsInterfaces) {
  CHostIntf* intf;
  {
    auto unit = NewUnit(MakeInfo(3));
    intf = unit->GetFirstInterface();
    EXPECT_EQ(intf->GetHost(), unit.get());
  }
  EXPECT_EQ(intf->GetHost(), nullptr);
}

}  // namespace
