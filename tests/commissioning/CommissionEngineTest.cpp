// The commissioning engine without windows, commissioning from the settings and from the plan:
// the counters, the refusals and their result lines, firmware first, and the log; fakes stand for the
// transfer, the address assigner, the unit control bytes, the timers and the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommissionEngineFixture.h"
#include "CommissionFakes.h"
#include "PlanFixture.h"
#include "commissioning/CommissionEngine.h"
#include "commissioning/CommissionLog.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "ui/AppNames.h"
#include "ui/AppOptions.h"

namespace {

using namespace commission_test;
using plan_test::UnitMac;

TEST_F(CommissionEngineTest, CountersMoveOnlyWhenTheTransferSucceeds) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgAutoName;
  options.m_AutoCfgBaseName = "Unit";
  options.m_AutoCfgLastNameCnt = 0;
  options.m_AutoCfgLastIp = 0x0A000000;  // the base 10.0.0.1 was enabled: last = base - 1
  CAccessPoint& first = Unit(5);
  CAccessPoint& second = Unit(6);

  env.transferOk = false;
  engine->OnStartCommission(first);
  ASSERT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(env.requests[0].m_Name, "Unit1");
  EXPECT_EQ(env.requests[0].m_IpAddress, "10.0.0.1");
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 0);
  EXPECT_EQ(options.m_AutoCfgLastIp, 0x0A000000);

  env.transferOk = true;
  engine->OnStartCommission(second);
  engine->OnStartCommission(first);
  ASSERT_EQ(env.requests.size(), 3u);
  EXPECT_EQ(env.requests[1].m_Name, "Unit1");
  EXPECT_EQ(env.requests[1].m_IpAddress, "10.0.0.1");
  EXPECT_EQ(env.requests[2].m_Name, "Unit2");
  EXPECT_EQ(env.requests[2].m_IpAddress, "10.0.0.2");
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 2);
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A000002u);
  EXPECT_EQ(env.requests[2].m_Role, kTransferRoleMaster);
  EXPECT_EQ(env.requests[2].m_ConfigFile, "ap.img");
  EXPECT_EQ(env.requests[2].m_Password, "secret");
  // The start byte goes out before every transfer, none is a refusal.
  EXPECT_EQ(Count("control 72"), 3u);
  EXPECT_EQ(Count("control 24"), 0u);
  EXPECT_EQ(env.events[0], "control 72");
  EXPECT_EQ(env.events[1], "transfer");
}

TEST_F(CommissionEngineTest, DhcpSendsNoAddressAndKeepsTheLastOne) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgDhcp | kAutoCfgKeepConfigName | kAutoCfgUserDefaults;
  options.m_AutoCfgLastIp = 7;
  CAccessPoint& unit = Unit(5, kModeClient);
  unit.m_software = {0x05, 0x79, 0, 0, 0, 0};  // takes user defaults
  engine->OnStartCommission(unit);
  ASSERT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(env.requests[0].m_IpAddress, "");
  EXPECT_EQ(env.requests[0].m_Name, "");  // the configuration's own name stays
  EXPECT_EQ(env.requests[0].m_OverrideFlags, 2);
  EXPECT_EQ(env.requests[0].m_Role, kTransferRoleUnit);
  EXPECT_EQ(env.requests[0].m_ConfigFile, "client.img");
  EXPECT_EQ(options.m_AutoCfgLastIp, 7);
}

TEST_F(CommissionEngineTest, RefusalWritesOneResultLineSendsTheFailureByteAndIsNotAskedAgain) {
  const struct {
    const char* what;
    std::function<void(CAccessPoint&)> arrange;
    const char* text;
    bool box;
  } cases[] = {
      {"same configuration", [this](CAccessPoint& u) { env.configVersion = u.m_configSignature; },
       "Commissioning cannot proceed. Config File same as current", false},
      {"no access-point configuration", [this](CAccessPoint&) { options.m_AutoCfgConfigFileAp.clear(); },
       "Commissioning cannot proceed. No Access Point Config has been specified! Please update the settings.", true},
      {"bad firmware header", [this](CAccessPoint&) { options.m_AutoCfgFwImageAp = "bad.img"; },
       "Commissioning cannot proceed. F/W file specified has a bad header", true},
      {"broken configuration", [this](CAccessPoint&) { env.configError = "no header"; },
       "Commissioning cannot proceed. Error parsing Config file - no header", false},
  };
  uint8_t last = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    options.m_AutoCfgConfigFileAp = "ap.img";
    options.m_AutoCfgFwImageAp.clear();
    env.configVersion = 0x1234;
    env.configError.clear();
    env.events.clear();
    env.boxes.clear();
    CAccessPoint& unit = Unit(last++);
    c.arrange(unit);
    engine->OnStartCommission(unit);
    engine->OnStartCommission(unit);  // asked again while its last result is still the refusal
    EXPECT_TRUE(env.requests.empty());
    EXPECT_EQ(Count("control 72"), 0u);
    EXPECT_EQ(Count("control 24"), 2u);
    const std::string result = ResultFile(unit);
    EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 1);
    EXPECT_NE(result.find("12/14/26 12:00:00:  - " + std::string(c.text) + "\n"), std::string::npos) << result;
    EXPECT_EQ(unit.m_commissionResult, kCommissionRefused);
    EXPECT_EQ(unit.m_commissionRequested, 1);  // not asked for again
    EXPECT_EQ(env.boxes.size(), c.box ? 2u : 0u);
  }
}

TEST_F(CommissionEngineTest, FirmwareFirstThenItsWaitThenAtMostThreeRounds) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgUserDefaults;
  options.m_AutoCfgFwImageAp = "fw.img";
  env.firmwareVersion = "5.9.0";
  CAccessPoint& unit = Unit(5);
  unit.m_software = {0x05, 0x78, 0, 0, 0, 0};  // not above 05 78: no user defaults
  for (int round = 1; round <= kMaxFirmwareFirstRounds; ++round) {
    unit.m_commissionRequested = 1;
    engine->OnStartCommission(unit);
    ASSERT_EQ(env.timers.size(), static_cast<size_t>(round));
    EXPECT_EQ(env.timers.back(), std::make_pair(kTimerFirmwareWait + 1, kFirmwareWaitMs));
    engine->OnTimer(kTimerFirmwareWait + 1);
    EXPECT_EQ(unit.m_commissionRequested, 0);
  }
  EXPECT_EQ(Count("ftp fw.img"), 3u);
  EXPECT_TRUE(env.requests.empty());
  // The firmware did not help: the unit is refused instead of being sent it once more.
  unit.m_commissionRequested = 1;
  engine->OnStartCommission(unit);
  EXPECT_EQ(Count("ftp fw.img"), 3u);
  EXPECT_EQ(Count("control 24"), 1u);
  EXPECT_NE(ResultFile(unit).find("doesn't support Functionality"), std::string::npos);
}

TEST_F(CommissionEngineTest, FirmwareAlreadyRunningIsLeftOutOfTheRequest) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgDhcp | kAutoCfgFirmwareAps | kAutoCfgChannelOverride;
  options.m_AutoCfgFwImageAp = "fw.img";
  env.firmwareVersion = "5.0.1";  // what the unit runs
  CAccessPoint& unit = Unit(5);
  engine->OnStartCommission(unit);
  ASSERT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(env.requests[0].m_FirmwareFile, "");
  EXPECT_EQ(env.requests[0].m_Flags & kAutoCfgFirmwareAps, 0);
  // A unit that cannot take a channel override gets none.
  EXPECT_EQ(env.requests[0].m_Flags & kAutoCfgChannelOverride, 0);
  EXPECT_EQ(env.requests[0].m_Channel, "");
}

TEST_F(CommissionEngineTest, PlanRowGivesTheRequestAndAVanishedRowIsLogged) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgCsvBased | kAutoCfgFirmwareClients;
  options.m_AutoCfgFwImage = "client-fw.img";
  CAccessPoint& unit = Unit(5);
  AutoCfgCsvRow row;
  row.mac = plan_test::UnitMac(5);
  row.name = "North";
  row.dhcp = false;
  row.ip = "10.0.0.77";
  row.channel = "36";
  row.mode = kPlanModeClient;
  env.plan.push_back(row);
  engine->OnCsvCommission(unit);
  ASSERT_EQ(env.requests.size(), 1u);
  const ConfigTransferRequest& r = env.requests[0];
  EXPECT_EQ(r.m_Name, "North");
  EXPECT_EQ(r.m_IpAddress, "10.0.0.77");
  EXPECT_EQ(r.m_Channel, "36");
  EXPECT_EQ(r.m_ConfigFile, "client.img");
  EXPECT_EQ(r.m_FirmwareFile, "client-fw.img");
  EXPECT_EQ(r.m_Flags, kTransferFirmware | kTransferChannelOverride);
  EXPECT_EQ(r.m_Role, kTransferRoleUnit);
  EXPECT_EQ(options.m_AutoCfgMode, 1);

  // The plan was reloaded without the unit's row before the request was taken.
  env.plan.clear();
  engine->OnCsvCommission(unit);
  EXPECT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(shown.back().substr(19), "Unable to configure Uncommissioned device (unit5 - 00:0D:8D:12:34:05)");
}

// The firmware a plan row brings (its own, or the settings' for its role) is checked as its
// transfer would start: a file that is no firmware image sends nothing and is logged with its path.
TEST_F(CommissionEngineTest, PlanRowFirmwareThatIsNoImageSendsNothing) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgCsvBased | kAutoCfgFirmwareClients;
  const struct Case {
    const char* rowFirmware;
    const char* settingsFirmware;
    bool sent;
  } cases[] = {{"bad.img", "", false}, {"", "bad.img", false}, {"fw.img", "bad.img", true}};
  uint8_t last = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rowFirmware) + "/" + c.settingsFirmware);
    options.m_AutoCfgFwImage = c.settingsFirmware;
    const uint8_t id = last++;
    CAccessPoint& unit = Unit(id);
    AutoCfgCsvRow row;
    row.mac = UnitMac(id);
    row.fwFile = c.rowFirmware;
    row.mode = kPlanModeClient;
    env.plan = {row};
    env.requests.clear();
    shown.clear();
    engine->OnCsvCommission(unit);
    EXPECT_EQ(env.requests.size(), c.sent ? 1u : 0u);
    if (c.sent) continue;
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2].substr(19),
              "Commissioning cannot proceed. F/W file specified has a bad header (bad.img): bad");
    EXPECT_EQ(shown.back().substr(19), "Unable to configure Uncommissioned device (" + unit.GetName() + " - " +
                                           UnitMacText(unit) + ")");
  }
}

// A plan row's own values are checked as its unit's transfer would start: a ConfigFile that is no
// configuration image, a UnitName the unit cannot hold and, on a static row, an IPAddr no unit can
// use leave that unit uncommissioned with one line naming the row and the field. It is not asked
// for again; the next unit's row goes on. The settings' own configuration, a DHCP row's address,
// what a unit can hold and what the unit reports of itself (its own name or address) pass; a row
// carries no mask, so no address is judged against the unit's netmask.
TEST_F(CommissionEngineTest, PlanRowValuesTheUnitCannotTakeLeaveOnlyThatUnitUncommissioned) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgCsvBased;
  const struct Case {
    const char* what;
    std::function<void(AutoCfgCsvRow&)> change;
    std::string line;  // after "Row 3 (<mac>): "; empty when the transfer starts
    std::function<void(CAccessPoint&)> unitHas = nullptr;  // what the unit reports of itself
  } cases[] = {
      {"a ConfigFile that is no image", [](AutoCfgCsvRow& r) { r.configFile = "notes.txt"; },
       "ConfigFile \"notes.txt\" is no configuration image: not an image"},
      {"a name past 32 bytes", [](AutoCfgCsvRow& r) { r.name = std::string(33, 'n'); },
       "UnitName \"" + std::string(33, 'n') + "\" is 33 bytes long: a unit holds at most 32"},
      {"a name with a tab", [](AutoCfgCsvRow& r) { r.name = "North\tEast"; },
       "UnitName \"North\tEast\" holds a control character (byte 0x09), which a unit cannot take"},
      {"a static 255.255.255.255", [](AutoCfgCsvRow& r) { r.ip = "255.255.255.255"; },
       "The IPAddr 255.255.255.255 is the broadcast address of every network: a unit cannot use it"},
      {"a static 0.0.0.0", [](AutoCfgCsvRow& r) { r.ip = "0.0.0.0"; },
       "The IPAddr 0.0.0.0 is no address: a unit cannot use it"},
      {"a static multicast address", [](AutoCfgCsvRow& r) { r.ip = "224.0.0.9"; },
       "The IPAddr 224.0.0.9 is a multicast (group) address: a unit cannot use it as its own"},
      {"a static address in the reserved range", [](AutoCfgCsvRow& r) { r.ip = "240.0.0.9"; },
       "The IPAddr 240.0.0.9 lies in the reserved range from 240.0.0.0: a unit cannot use it"},
      // The row carries no mask: its configuration may put the unit in a larger subnet.
      {"the broadcast address of the unit's /24", [](AutoCfgCsvRow& r) { r.ip = "10.0.0.255"; }, ""},
      {"the network address of the unit's /24", [](AutoCfgCsvRow& r) { r.ip = "10.0.0.0"; }, ""},
      {"an address cut short", [](AutoCfgCsvRow& r) { r.ip = "10.0.0."; },
       "The IPAddr \"10.0.0.\" is not an IPv4 address: type four numbers from 0 to 255 separated by dots (for "
       "example 192.168.1.20)"},
      {"a 32-byte name", [](AutoCfgCsvRow& r) { r.name = std::string(32, 'n'); }, ""},
      {"a name in UTF-8", [](AutoCfgCsvRow& r) { r.name = "Sörby"; }, ""},
      {"a DHCP row's address is not sent", [](AutoCfgCsvRow& r) {
         r.dhcp = true;
         r.ip = "255.255.255.255";
       }, ""},
      {"the settings' configuration", [](AutoCfgCsvRow& r) { r.configFile.clear(); }, ""},
      {"the unit's own name, a tab in it", [](AutoCfgCsvRow& r) { r.name = "Own\tName"; }, "",
       [](CAccessPoint& u) { u.SetName("Own\tName"); }},
      {"the unit's own address", [](AutoCfgCsvRow& r) { r.ip = "10.0.0.255"; }, "",
       [](CAccessPoint& u) { u.GetFirstInterface()->SetIp(CIpAddr(0x0A0000FFu)); }},
  };
  env.badConfig = "notes.txt";
  uint8_t last = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t id = last++;
    CAccessPoint& unit = Unit(id);
    unit.GetFirstInterface()->SetMask(CIpAddr(0xFFFFFF00u));
    if (c.unitHas) c.unitHas(unit);
    AutoCfgCsvRow row;
    row.row = 3;
    row.mac = UnitMac(id);
    row.name = "North";
    row.dhcp = false;
    row.ip = "10.0.0.77";
    row.configFile = "row.img";
    c.change(row);
    env.plan = {row};
    env.requests.clear();
    shown.clear();
    engine->OnCsvCommission(unit);
    EXPECT_EQ(unit.m_commissionRequested, 1);  // not asked for again
    if (c.line.empty()) {
      ASSERT_EQ(env.requests.size(), 1u);
      EXPECT_EQ(env.requests[0].m_ConfigFile, row.configFile.empty() ? "ap.img" : row.configFile);
      continue;
    }
    EXPECT_TRUE(env.requests.empty());
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2].substr(19),
              "Row 3 (" + UnitMacText(unit) + "): " + c.line + "; the unit is not commissioned");
    EXPECT_EQ(shown.back().substr(19), "Unable to configure Uncommissioned device (" + unit.GetName() + " - " +
                                           UnitMacText(unit) + ")");
  }
}

// A result file that cannot be written is logged with its path and the system's reason, and the
// unit's result is not taken as written: the next refusal tries the file again.
TEST_F(CommissionEngineTest, AResultFileThatCannotBeWrittenIsToldAndTriedAgain) {
  options.m_AutoCfgConfigFileAp.clear();  // every master is refused
  CAccessPoint& unit = Unit(5);
  const std::string folder = outDir + "/results";
  log->SetFolder(folder);  // not there yet
  const std::string path = folder + "/" + CCommissionLog::ResultFileName(unit);
  EXPECT_EQ(log->WriteCommissionResult(unit, kCommissionRefused, "first"), 0);
  EXPECT_NE(unit.m_commissionResult, kCommissionRefused);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().substr(19), "Unable to write the result file " + path + " - No such file or directory");
  std::filesystem::create_directories(folder);
  engine->OnStartCommission(unit);
  EXPECT_EQ(unit.m_commissionResult, kCommissionRefused);
  const std::string written = ReadFile(path);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
  EXPECT_NE(written.find("No Access Point Config has been specified"), std::string::npos) << written;
}

// Settings-based numbering stays in the subnet of the base address and never wraps. The subnet is
// one for every unit: the one the first open adapter whose subnet (under a usable mask) holds the
// base address makes of it; the units' own netmasks play no part. A unit whose next address would be
// that subnet's broadcast address, lie past it, past 255.255.255.255 or where no unit can have one
// is refused with the reason (a box once for the same numbering, a line and a result for every
// unit), and the counters stay where they are. With no adapter holding the base there is no end of
// a subnet: only the addresses no subnet can hold are refused.
TEST_F(CommissionEngineTest, NumberingStaysInTheSubnetOfTheBaseAndSaysWhenItIsUsedUp) {
  using Adapters = std::vector<std::pair<CIpAddr, CIpAddr>>;
  const CIpAddr k24(0xFFFFFF00u);
  const CIpAddr k16(0xFFFF0000u);
  const struct Case {
    const char* what;
    const char* base;
    uint32_t last;  // the last address handed out
    Adapters adapters;
    uint32_t unitMask;  // every unit's own netmask
    std::vector<std::string> given;  // the addresses of three units in turn ("" refused)
    const char* refusal;
  } cases[] = {
      {"the adapter's /24, the units on /16", "10.0.0.253", 0x0A0000FC, {{CIpAddr(0x0A000001u), k24}}, 0xFFFF0000,
       {"10.0.0.253", "10.0.0.254", ""},
       "Commissioning cannot proceed. The IP addresses of the subnet 10.0.0.0/24 are used up: the next one, "
       "10.0.0.255, is its broadcast address. Please set a new base IP address in the settings."},
      {"the adapter's /16 goes on past .255, the units on /24", "10.0.0.254", 0x0A0000FD,
       {{CIpAddr(0x0A000001u), k16}}, 0xFFFFFF00, {"10.0.0.254", "10.0.0.255", "10.0.1.0"}, ""},
      // The first open adapter that holds the base under a usable mask: not one of another subnet or
      // with a mask that leaves no hosts, and not a later one.
      {"the first adapter holding the base", "10.0.0.254", 0x0A0000FD,
       {{CIpAddr(0x0A000009u), CIpAddr(0xFFFFFFFFu)},
        {CIpAddr(0xC0A80101u), k24},
        {CIpAddr(0x0A000001u), k16},
        {CIpAddr(0x0A000002u), k24}},
       0xFFFFFF00, {"10.0.0.254", "10.0.0.255", "10.0.1.0"}, ""},
      {"a base past which the subnet ends", "10.0.1.7", 0x0A0001FF, {{CIpAddr(0x0A000101u), k24}}, 0xFFFFFF00,
       {"", "", ""},
       "Commissioning cannot proceed. The IP addresses of the subnet 10.0.1.0/24 from the base address 10.0.1.7 are "
       "used up: the next one, 10.0.2.0, lies outside it. Please set a new base IP address in the settings."},
      {"no adapter holds the base: no end of a subnet", "10.0.0.253", 0x0A0000FC, {{CIpAddr(0xC0A80101u), k24}},
       0xFFFFFF00, {"10.0.0.253", "10.0.0.254", "10.0.0.255"}, ""},
      {"no adapter holds the base: no multicast address", "223.255.255.254", 0xDFFFFFFD, {}, 0xFFFFFF00,
       {"223.255.255.254", "223.255.255.255", ""},
       "Commissioning cannot proceed. The next IP address 224.0.0.0 is a multicast (group) address: a unit cannot "
       "use it as its own. Please set a new base IP address in the settings."},
      {"no wrap", "0.0.0.0", 0xFFFFFFFF, {}, 0, {"", "", ""},
       "Commissioning cannot proceed. The IP addresses are used up: none follows 255.255.255.255. Please set a new "
       "base IP address in the settings."},
  };
  uint8_t last = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch;  // static addresses
    options.m_AutoCfgIpAddress = c.base;
    options.m_AutoCfgLastIp = static_cast<int>(c.last);
    env.adapters = c.adapters;
    env.requests.clear();
    env.boxes.clear();
    std::vector<std::string> given;
    for (int i = 0; i < 3; ++i) {
      CAccessPoint& unit = Unit(last++);
      unit.GetFirstInterface()->SetMask(CIpAddr(c.unitMask));
      const size_t before = env.requests.size();
      engine->OnStartCommission(unit);
      given.push_back(env.requests.size() > before ? env.requests.back().m_IpAddress : std::string());
      if (given.back().empty()) {
        EXPECT_NE(ResultFile(unit).find(c.refusal), std::string::npos) << ResultFile(unit);
        EXPECT_EQ(shown.back().substr(19), c.refusal);
      }
    }
    EXPECT_EQ(given, c.given);
    const size_t refused = std::count(given.begin(), given.end(), std::string());
    EXPECT_EQ(env.boxes.size(), refused == 0 ? 0u : 1u);
    if (refused != 0) {
      EXPECT_EQ(env.boxes[0], c.refusal);
    }
  }
}

// The counters never hand out an address a unit on the network holds already (Last IP set back, or
// a unit of an earlier run): the unit is refused with the reason and the counters stay. The box comes
// once for the same refusal, and again when it comes back after the counters gave an address.
TEST_F(CommissionEngineTest, TheCountersNeverGiveAnAddressAUnitHolds) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch;  // static addresses
  options.m_AutoCfgIpAddress = "10.0.0.1";
  CAccessPoint& holder = Unit(20);
  unitHost.units = {&holder};
  const std::string refusal =
      "Commissioning cannot proceed. The next IP address 10.0.0.20 is held by the unit unit20: two hosts cannot "
      "share one address. Please set a new base IP address in the settings.";
  const struct Step {
    uint32_t last;      // Last IP as the technician left it
    const char* given;  // "" refused
    size_t boxes;       // boxes shown so far
  } steps[] = {{0x0A000013, "", 1}, {0x0A000013, "", 1}, {0x0A000014, "10.0.0.21", 1}, {0x0A000013, "", 2}};
  uint8_t next = 30;
  env.boxes.clear();
  for (const Step& step : steps) {
    SCOPED_TRACE(next);
    const std::string given = CommissionWithLastIp(next++, step.last);
    EXPECT_EQ(given, step.given);
    if (given.empty()) {
      const CAccessPoint& unit = *unitHost.units.back();
      EXPECT_NE(ResultFile(unit).find(refusal), std::string::npos) << ResultFile(unit);
      EXPECT_EQ(options.m_AutoCfgLastIp, static_cast<int>(step.last));
    }
    ASSERT_EQ(env.boxes.size(), step.boxes);
    EXPECT_EQ(env.boxes.back(), refusal);
  }
  unitHost.units.clear();
}

// The counters pass over an address that only units the list shows as lost hold, without asking (a
// dead radio's, or one restarting after an update, which comes back with it): the unit gets the next
// free one, the log names what was skipped, and the counters go on from there. A unit that answers
// still stops the numbering at its address.
TEST_F(CommissionEngineTest, TheCountersSkipALostUnitsAddressWithoutAsking) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch;  // static addresses
  options.m_AutoCfgIpAddress = "10.0.0.1";
  CAccessPoint& dead20 = Unit(20);
  CAccessPoint& dead21 = Unit(21);
  CAccessPoint& live23 = Unit(23);
  for (CAccessPoint* lost : {&dead20, &dead21}) lost->SetMissCount(kMaxMissedReplies + 1);
  unitHost.units = {&dead20, &dead21, &live23};
  const struct Step {
    uint32_t last;         // Last IP before the unit's turn
    const char* given;     // "" refused
    uint32_t lastAfter;    // Last IP after it
    const char* skipped;   // a skip line the log shows ("" none)
  } steps[] = {
      {0x0A000013, "10.0.0.22", 0x0A000016,
       "The next IP address 10.0.0.20 is held by the unit unit20, which the list shows as lost: skipped."},
      {0x0A000016, "", 0x0A000016, ""},  // 10.0.0.23: the live unit's
      {0x0A000014, "10.0.0.22", 0x0A000016,
       "The next IP address 10.0.0.21 is held by the unit unit21, which the list shows as lost: skipped."},
  };
  uint8_t next = 30;
  for (const Step& step : steps) {
    SCOPED_TRACE(next);
    shown.clear();
    env.boxes.clear();
    const std::string given = CommissionWithLastIp(next++, step.last);
    EXPECT_EQ(given, step.given);
    EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), step.lastAfter);
    if (given.empty()) {
      ASSERT_EQ(env.boxes.size(), 1u);
      EXPECT_NE(env.boxes[0].find("10.0.0.23 is held by the unit unit23: two hosts"), std::string::npos)
          << env.boxes[0];
      continue;
    }
    EXPECT_TRUE(env.boxes.empty()) << env.boxes[0];
    const bool told = std::any_of(shown.begin(), shown.end(), [&](const std::string& line) {
      return line.find(step.skipped) != std::string::npos;
    });
    EXPECT_TRUE(told) << step.skipped;
  }
  unitHost.units.clear();
}

// A generated name grows with its number: the first one the unit could not hold whole (33 bytes
// here) is refused with the reason instead of reaching the unit cut, and the counters stay.
TEST_F(CommissionEngineTest, AGeneratedNameTheUnitCannotHoldIsRefused) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgDhcp | kAutoCfgAutoName;
  const std::string base(30, 'N');
  options.m_AutoCfgBaseName = base;
  options.m_AutoCfgLastNameCnt = 98;
  engine->OnStartCommission(Unit(5));
  ASSERT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(env.requests[0].m_Name, base + "99");
  CAccessPoint& next = Unit(6);
  engine->OnStartCommission(next);
  EXPECT_EQ(env.requests.size(), 1u);
  const std::string refusal = "Commissioning cannot proceed. The generated unit name \"" + base +
                              "100\" is 33 bytes long: a unit holds at most 32. Please set another base name in "
                              "the settings.";
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0], refusal);
  EXPECT_NE(ResultFile(next).find(refusal), std::string::npos);
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 99);
}

// The counters go to the profile as they advance; a profile that refuses the write is told in the
// log and in a box once, until a save works again.
TEST_F(CommissionEngineTest, CountersThatCannotBeSavedAreToldOnce) {
  ::setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
  platform::SetProfileRegistryKey(kCompanyName);
  platform::SetProfileAppName(kProgramTitle);
  bool writable = false;
  platform::SetRegistryWritableCheck([&writable](const std::string&) { return writable; });
  AutoNamesFrom(4, 0x0A000064);
  env.deferred = false;
  const std::string told =
      "Unable to save the commissioning counters to the profile (name counter 5, last address 10.0.0.101): a restart "
      "of the program could hand them out again.";
  const auto toldCount = [&] {
    return std::count_if(shown.begin(), shown.end(), [](const std::string& line) {
      return line.find("Unable to save the commissioning counters") != std::string::npos;
    });
  };
  engine->OnStartCommission(Unit(5));
  engine->OnStartCommission(Unit(6));
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 6);  // the run goes on with the counters it holds
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0], told);
  EXPECT_EQ(toldCount(), 1);
  EXPECT_EQ(platform::GetProfileInt("AutoCfg", "last_name_cnt", 0), 0u);
  // Saved again: the profile holds them, and a later failure is told anew.
  writable = true;
  engine->OnStartCommission(Unit(7));
  EXPECT_EQ(platform::GetProfileInt("AutoCfg", "last_name_cnt", 0), 7u);
  EXPECT_EQ(platform::GetProfileString("AutoCfg", "ip_address"), options.m_AutoCfgIpAddress);
  writable = false;
  engine->OnStartCommission(Unit(8));
  EXPECT_EQ(env.boxes.size(), 2u);
  EXPECT_EQ(toldCount(), 2);
  platform::SetRegistryWritableCheck(nullptr);
  platform::SetProfileRegistryKey("");
}

TEST_F(CommissionEngineTest, TheLogRollsOverToANewFileOnANewDay) {
  engine->AddLog("first");
  const std::string day1 = outDir + "/Commissioning_Log_bench_2026-12-14.txt";
  EXPECT_EQ(ReadFile(day1), "12/14/26 12:00:00: first\n");
  env.now = Day(2026, 12, 15, 0);
  engine->AddLog("second");
  engine->AddLog("plain", false);
  EXPECT_EQ(ReadFile(day1), "12/14/26 12:00:00: first\n");
  EXPECT_EQ(ReadFile(outDir + "/Commissioning_Log_bench_2026-12-15.txt"), "12/15/26 00:00:00: second\nplain\n");
  EXPECT_EQ(log->Day(), Day(2026, 12, 15).tm_yday);
  EXPECT_EQ(shown.size(), 3u);
  // A folder where no file can be made: every line is still shown, the failure told once.
  log->SetFolder(outDir + "/missing");
  env.now = Day(2026, 12, 16);
  for (const char* line : {"third", "fourth", "fifth"}) engine->AddLog(line);
  EXPECT_EQ(shown.back(), "12/16/26 12:00:00: fifth");
  ASSERT_EQ(openFailures.size(), 1u);
  EXPECT_EQ(openFailures[0], outDir + "/missing/Commissioning_Log_bench_2026-12-16.txt");
  // A folder chosen then that fails too is told as well; one that works takes the next lines.
  EXPECT_FALSE(log->MoveTo(outDir + "/also-missing"));
  engine->AddLog("sixth");
  EXPECT_EQ(openFailures.size(), 1u);  // MoveTo's own answer told it
  log->SetFolder(outDir + "/gone");
  engine->AddLog("seventh");
  EXPECT_EQ(openFailures.size(), 2u);
  EXPECT_TRUE(log->MoveTo(outDir));
  engine->AddLog("eighth");
  EXPECT_NE(ReadFile(outDir + "/Commissioning_Log_bench_2026-12-16.txt").find("eighth"), std::string::npos);
}

}  // namespace
