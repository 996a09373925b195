// The configuration update without its windows: the request made from the dialog's values, the
// multi-unit rows in hop order, the product and network-type checks and the run's count.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/ImageBuilders.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/AddressCheck.h"
#include "operations/ConfigUpdate.h"
#include "support/FakeUnitModelHost.h"

namespace {

class ConfigUpdateTest : public ::testing::Test {
 protected:
  // A unit at 10.0.0.<n> in `mode`, `hops` from the wired network, that takes every request and
  // keeps a channel given with its configuration.
  CAccessPoint* Unit(uint8_t n, uint8_t mode = 2, uint8_t hops = 1, const std::string& product = "WMX2") {
    auto unit = std::make_unique<CAccessPoint>();
    unit->SetUnitOwner(&owner);
    unit->SetFeatureMask(0xFFFFFFFFu);
    unit->SetName("ap" + std::to_string(n));
    const uint8_t mac[] = {0x00, 0x11, 0x22, 0x33, 0x44, n};
    owner.Intf(CMacAddr(mac));
    unit->AddInterfaceByMac(CMacAddr(mac));
    unit->GetFirstInterface()->SetIp(CIpAddr(0x0A000000u + n));
    unit->m_mode = mode;
    unit->m_hops = hops;
    unit->m_product = product;
    unit->m_channel = static_cast<uint8_t>(30 + n);
    unit->m_msgVersion = 3;
    unit->m_msgOptVersion = 3;
    unit->m_software = {0x05, 0x80, 0, 0, 0, 0};
    units.push_back(std::move(unit));
    return units.back().get();
  }

  CFakeUnitModelHost owner;
  std::vector<std::unique_ptr<CAccessPoint>> units;
};

TEST_F(ConfigUpdateTest, RequestTakesTheDialogsValuesAndTheUnitsRole) {
  ConfigUpdateValues values;
  values.m_ConfigFile = "/cfg/a.img";
  values.m_FirmwareFile = "/fw/b.cmb";
  values.m_Password = "pw";
  values.m_Name = "north";
  values.m_IpAddress = "10.0.0.77";
  values.m_Channel = 149;
  values.m_IncludeFirmware = true;
  values.m_UseDhcp = true;
  values.m_MaintainChannel = true;
  values.m_SetUserDefaults = true;
  values.m_SaveOnly = true;

  const struct {
    uint8_t mode;
    uint16_t firmwareBit;
    uint8_t role;
  } cases[] = {{6, kTransferFirmwareMaster, kTransferRoleMaster}, {2, kTransferFirmware, kTransferRoleUnit}};
  for (const auto& c : cases) {
    CAccessPoint* unit = Unit(static_cast<uint8_t>(c.mode + 1), c.mode);
    const ConfigTransferRequest r = MakeConfigUpdateRequest(*unit, values);
    EXPECT_EQ(r.m_Unit.Get(), unit);
    EXPECT_EQ(r.m_Flags, kTransferDhcp | c.firmwareBit | kTransferChannelOverride) << int(c.mode);
    EXPECT_EQ(r.m_Role, c.role);
    EXPECT_EQ(r.m_Name, "north");
    EXPECT_EQ(r.m_IpAddress, "10.0.0.77");
    EXPECT_EQ(r.m_Channel, "149");
    EXPECT_EQ(r.m_Password, "pw");
    EXPECT_EQ(r.m_ConfigFile, "/cfg/a.img");
    EXPECT_EQ(r.m_FirmwareFile, "/fw/b.cmb");
    EXPECT_TRUE(r.m_TxPower.empty());
    EXPECT_EQ(r.m_OverrideFlags, kOverrideSetUserDefaults | kOverrideSaveOnly);
  }
  // Learning the name number sends no name, whatever the edit showed.
  values.m_LearnNameNumber = true;
  values.m_IncludeFirmware = false;
  const ConfigTransferRequest r = MakeConfigUpdateRequest(*Unit(9), values);
  EXPECT_TRUE(r.m_Name.empty());
  EXPECT_EQ(r.m_OverrideFlags, kOverrideSetUserDefaults | kOverrideLearnNameNumber | kOverrideSaveOnly);
  EXPECT_EQ(r.m_Flags & (kTransferFirmware | kTransferFirmwareMaster), 0);
}

TEST_F(ConfigUpdateTest, RowsGoFurthestUnitFirst) {
  const std::vector<CAccessPoint*> picked = {Unit(1, 2, 1), Unit(3, 2, 3), Unit(2, 2, 2)};
  const std::vector<UpdateUnitRow> rows = BuildUpdateRows(picked);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].m_Name, "ap3");
  EXPECT_EQ(rows[1].m_Name, "ap2");
  EXPECT_EQ(rows[2].m_Name, "ap1");
  EXPECT_EQ(rows[0].m_IpAddress, "10.0.0.3");
  EXPECT_EQ(rows[0].m_Hops, 3);
}

TEST_F(ConfigUpdateTest, MixedProductsOrNetworkTypesAreRefused) {
  std::string error;
  EXPECT_EQ(PickConfigUpdateUnits({Unit(1), Unit(2), Unit(3)}, error).size(), 3u);
  EXPECT_TRUE(error.empty());

  PickConfigUpdateUnits({Unit(4, 2, 1, "WMX2"), Unit(5, 2, 1, "DOBK"), Unit(6, 2, 1, "WMX2")}, error);
  EXPECT_NE(error.find("A mix of Product Types"), std::string::npos);
  EXPECT_NE(error.find("WMX2 , DOBK are different products"), std::string::npos) << error;

  PickConfigUpdateUnits({Unit(7, 2), Unit(8, 7)}, error);
  EXPECT_EQ(error.rfind("A mix of Network Types", 0), 0u) << error;
}

TEST_F(ConfigUpdateTest, RunCountsOnlyConfirmedTransfersAndSkipsUnsupportedUnits) {
  CAccessPoint* old = Unit(4, 2, 1);
  old->m_msgVersion = 2;  // cannot keep a channel: skipped even without maintain channel
  const std::vector<UpdateUnitRow> rows = BuildUpdateRows({Unit(1, 2, 1), Unit(2, 2, 2), Unit(3, 2, 3), old});
  ConfigUpdateValues values;
  values.m_ConfigFile = "/cfg/a.img";
  values.m_LearnNameNumber = true;

  std::vector<std::string> order;
  std::vector<std::string> log;
  const auto succeed = [&](const ConfigTransferRequest& r) {
    order.push_back(r.m_IpAddress + "/" + r.m_Channel + "/" + r.m_Name);
    return 1;
  };
  EXPECT_EQ(RunConfigUpdates(rows, values, nullptr, succeed, [&](const std::string& l) { log.push_back(l); }), 3);
  EXPECT_EQ(order, (std::vector<std::string>{"10.0.0.3/33/", "10.0.0.2/32/", "10.0.0.1/31/"}));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("This AP ap4(10.0.0.4) - maintain channel overridenot supported"), std::string::npos);

  // Anything but a confirmed transfer is a failure, a negative result included.
  int call = 0;
  const auto mixed = [&](const ConfigTransferRequest&) { return ++call == 1 ? 1 : (call == 2 ? 0 : -1); };
  EXPECT_EQ(RunConfigUpdates(rows, values, nullptr, mixed, [](const std::string&) {}), 1);

  // Set user defaults on firmware that has none: logged and skipped.
  values.m_SetUserDefaults = true;
  rows[0].m_Unit.Get()->m_software = {0x05, 0x77, 0, 0, 0, 0};
  log.clear();
  EXPECT_EQ(RunConfigUpdates(rows, values, nullptr, succeed, [&](const std::string& l) { log.push_back(l); }), 2);
  EXPECT_NE(log[0].find("This AP ap3(10.0.0.3) - User Defaults not supported by this F/W"), std::string::npos);

  EXPECT_EQ(ConfigUpdateSummary(0, 0), "Configuration Updates completed.\n Success on 0 out of 0 APs\n");
}

// A cancelled transfer never counts, whatever it returned; a row whose unit is gone (Clear All during
// the run) is logged and skipped, never sent.
TEST_F(ConfigUpdateTest, CancelledTransfersAndGoneUnitsNeverCount) {
  auto gone = std::make_unique<CAccessPoint>();
  std::vector<UpdateUnitRow> rows = BuildUpdateRows({Unit(1, 2, 1), Unit(2, 2, 2)});
  UpdateUnitRow lost = rows.front();
  lost.m_Unit = CUnitRef(gone.get());
  lost.m_Name = "lost";
  gone.reset();
  rows.insert(rows.begin(), lost);
  ConfigUpdateValues values;
  values.m_ConfigFile = "/cfg/a.img";
  std::vector<std::string> log;
  CConfigUpdateRun run;
  run.Start(rows, values, nullptr, [&](const std::string& l) { log.push_back(l); });
  ConfigTransferRequest request;
  TransferUnitFacts facts;
  ASSERT_TRUE(run.Next(request, facts));
  EXPECT_EQ(facts.m_Name, "ap2");
  run.Finish(1, /*cancelled=*/true);
  ASSERT_TRUE(run.Next(request, facts));
  EXPECT_EQ(facts.m_Name, "ap1");
  EXPECT_EQ(facts.m_Address, "10.0.0.1");
  run.Finish(1, false);
  EXPECT_FALSE(run.Next(request, facts));
  EXPECT_EQ(run.Successes(), 1);
  EXPECT_EQ(run.Rows(), 3);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("This AP lost("), std::string::npos) << log[0];
}

// At its turn a row is judged by who holds its address, not by how its line reads. A holder that was
// not in a warning accepted at Start skips the row: a unit that answered at Start (no question then)
// and is lost from the list by the row's turn as it restarts, or another host the ARP cache now
// shows at the address. A holder accepted at Start lets the row go though its name changed (so its
// line reads otherwise), but not once it answers again: a listed unit that answers at the address
// would share it with the row's unit. A run started without the accepted holders judges none.
TEST_F(ConfigUpdateTest, ARowIsSkippedAtItsTurnForALiveUnitOrAHolderNotAcceptedAtStart) {
  CAccessPoint* moving = Unit(1);
  CAccessPoint* holder = Unit(2);
  CAccessPoint* ontoLost = Unit(3);
  CAccessPoint* lost = Unit(4);
  CAccessPoint* ontoArp = Unit(5);
  owner.units = {moving, holder, ontoLost, lost, ontoArp};
  for (CAccessPoint* unit : owner.units) unit->GetFirstInterface()->SetMask(CIpAddr(0xFFFFFF00u));
  lost->SetMissCount(kMaxMissedReplies + 1);
  ASSERT_TRUE(lost->IsLost());
  const auto arpAt = [](uint8_t last) {
    CArpRow row;
    row.address = CIpAddr(0x0A00003Cu);  // 10.0.0.60
    row.inUse = true;
    const uint8_t mac[] = {0x02, 0, 0, 0, 0, last};
    row.mac = CMacAddr(mac);
    return row;
  };
  std::vector<CArpRow> arp = {arpAt(0x0A)};
  SetArpCacheReader([&] { return arp; });
  std::vector<UpdateUnitRow> rows = BuildUpdateRows({moving, ontoLost, ontoArp});
  rows[0].m_IpAddress = "10.0.0.2";   // the holder's, which answers at Start
  rows[1].m_IpAddress = "10.0.0.4";   // the lost unit's: asked about at Start
  rows[2].m_IpAddress = "10.0.0.60";  // a host in the ARP cache: asked about at Start
  ConfigUpdateValues values;
  values.m_ConfigFile = "/cfg/a.img";
  const UpdateRowQuestion asked = UpdateRowWarnings(rows, values);
  ASSERT_EQ(asked.warnings.size(), 2u);
  EXPECT_NE(asked.warnings[0].find("10.0.0.4 is held by the unit ap4"), std::string::npos) << asked.warnings[0];
  EXPECT_NE(asked.warnings[1].find("10.0.0.60 is in use: the PC's ARP cache shows it at 02:00:00:00:00:0A"),
            std::string::npos)
      << asked.warnings[1];
  holder->SetMissCount(kMaxMissedReplies + 1);  // restarting by the row's turn
  lost->SetName("ap4-old");                     // its warning would read otherwise now

  // A part of each skip line, and whether the line says the holder was never asked about: a listed
  // unit that answers at the address is refused outright, accepted at Start or not.
  struct Skip {
    const char* part;
    bool notAsked;
  };
  struct Case {
    const char* what;
    bool judged;
    uint8_t arpMac;    // the host the ARP cache shows at 10.0.0.60 at the rows' turn
    bool lostAnswers;  // the lost unit answers again by its row's turn
    std::vector<std::string> sent;
    std::vector<Skip> skipped;
  } cases[] = {
      {"same holders", true, 0x0A, false, {"10.0.0.4", "10.0.0.60"},
       {{"Row 1 (ap1): The IP address 10.0.0.2 is held by the unit ap2, which the list shows as lost", true}}},
      {"another host in the ARP cache", true, 0x0B, false, {"10.0.0.4"},
       {{"10.0.0.2 is held by the unit ap2", true},
        {"Row 3 (ap5): 10.0.0.60 is in use: the PC's ARP cache shows it at 02:00:00:00:00:0B.", true}}},
      {"the accepted unit answers again", true, 0x0A, true, {"10.0.0.60"},
       {{"10.0.0.2 is held by the unit ap2", true},
        {"Row 2 (ap3): The IP address 10.0.0.4 is held by the unit ap4-old: two hosts cannot share one address.",
         false}}},
      {"not judged", false, 0x0B, false, {"10.0.0.2", "10.0.0.4", "10.0.0.60"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arp = {arpAt(c.arpMac)};
    lost->SetMissCount(c.lostAnswers ? 0 : kMaxMissedReplies + 1);
    std::vector<std::string> log;
    CConfigUpdateRun run;
    run.Start(rows, values, nullptr, [&](const std::string& l) { log.push_back(l); });
    if (c.judged) run.AskedAtStart(asked.holders);
    std::vector<std::string> sent;
    ConfigTransferRequest request;
    TransferUnitFacts facts;
    while (run.Next(request, facts)) {
      sent.push_back(request.m_IpAddress);
      run.Finish(1, false);
    }
    EXPECT_EQ(sent, c.sent);
    ASSERT_EQ(log.size(), c.skipped.size());
    for (size_t i = 0; i < log.size(); ++i) {
      EXPECT_NE(log[i].find(c.skipped[i].part), std::string::npos) << log[i];
      EXPECT_EQ(log[i].find("It was not asked about at Start.") != std::string::npos, c.skipped[i].notAsked)
          << log[i];
      EXPECT_NE(log[i].find("The row is skipped."), std::string::npos) << log[i];
    }
  }
  SetArpCacheReader({});
  owner.units.clear();
}

// Without a configuration image a transfer sends no name or address, so nothing of a row is judged:
// Start has nothing to ask, and at its turn every row goes to the transfer (which reports that it
// had no image). With an image the same rows are refused or asked about.
TEST_F(ConfigUpdateTest, WithoutAConfigImageNoRowIsJudged) {
  CAccessPoint* named = Unit(1);
  CAccessPoint* ontoLive = Unit(2);
  CAccessPoint* typo = Unit(3);
  CAccessPoint* ontoLost = Unit(4);
  CAccessPoint* live = Unit(8);
  CAccessPoint* lost = Unit(9);
  lost->SetMissCount(kMaxMissedReplies + 1);
  owner.units = {named, ontoLive, typo, ontoLost, live, lost};
  std::vector<UpdateUnitRow> rows = BuildUpdateRows({named, ontoLive, typo, ontoLost});
  rows[0].m_Name = std::string(40, 'n');  // longer than a unit can hold
  rows[1].m_IpAddress = "10.0.0.8";       // the live unit's
  rows[2].m_IpAddress = "10.0.0.300";     // no address
  rows[3].m_IpAddress = "10.0.0.9";       // the lost unit's: a question
  const struct {
    const char* config;
    size_t warnings;
    size_t sent;
  } cases[] = {{"/cfg/a.img", 1, 1}, {"", 0, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    ConfigUpdateValues values;
    values.m_ConfigFile = c.config;
    const UpdateRowQuestion asked = UpdateRowWarnings(rows, values);
    EXPECT_EQ(asked.warnings.size(), c.warnings);
    std::vector<std::string> log;
    CConfigUpdateRun run;
    run.Start(rows, values, nullptr, [&](const std::string& l) { log.push_back(l); });
    run.AskedAtStart(asked.holders);
    std::vector<std::string> sent;
    ConfigTransferRequest request;
    TransferUnitFacts facts;
    while (run.Next(request, facts)) {
      sent.push_back(request.m_IpAddress);
      run.Finish(0, false);
    }
    EXPECT_EQ(sent.size(), c.sent);
    EXPECT_EQ(log.size(), 4 - c.sent);  // one skip line for each row refused
  }
  owner.units.clear();
}

TEST_F(ConfigUpdateTest, OldSoftwareIsAskedAboutDhcp) {
  CAccessPoint* unit = Unit(1);
  unit->m_software = {0x05, 0x61, 0xFF, 0, 0, 0};
  EXPECT_TRUE(NeedsDhcpQuestion(*unit));
  unit->m_software = {0x05, 0x62, 0, 0, 0, 0};
  EXPECT_FALSE(NeedsDhcpQuestion(*unit));
  unit->m_flags = 0x200;
  EXPECT_TRUE(unit->HasFeatureBit9());
}

}  // namespace
