// The commissioning engine without windows: fakes stand for the transfer, the address assigner,
// the unit control bytes, the timers and the clock; the log and result files go to a scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CommissionFakes.h"
#include "PlanFixture.h"
#include "commissioning/CommissionEngine.h"
#include "commissioning/CommissionLog.h"
#include "model/IpAssignerIntf.h"
#include "network/IpInterface.h"
#include "operations/UnitClaims.h"
#include "ui/AppOptions.h"

namespace {

using plan_test::CPlanTest;
using plan_test::ReadFile;
using namespace commission_test;

class CommissionEngineTest : public CPlanTest {
 protected:
  void SetUp() override {
    CPlanTest::SetUp();
    outDir = scratch + "/out";
    std::filesystem::create_directories(outDir);
    env.now = Day(2026, 12, 14);
    options.m_AutoCfgOutDir = outDir;
    options.m_AutoCfgPassword = "secret";
    options.m_AutoCfgConfigFile = "client.img";
    options.m_AutoCfgConfigFileAp = "ap.img";
    options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgTempIp;
    log = std::make_unique<CCommissionLog>([this] { return env.now; }, [this](const std::string& l) { shown.push_back(l); },
                                           [this](const std::string& p) { openFailures.push_back(p); });
    log->SetFolder(outDir);
    log->SetComputerName("bench");
    engine = std::make_unique<CCommissionEngine>(options, env, *log);
  }

  CAccessPoint& Unit(uint8_t last, uint8_t mode = kModeMaster) {
    CAccessPoint& unit = AddUnit(last, "unit" + std::to_string(last), mode);
    unit.m_uncommissioned = 1;
    unit.m_commissionRequested = 1;
    unit.m_imageVer = "5.0.1";
    unit.m_configSignature = 0x99;
    env.units.push_back(&unit);
    return unit;
  }
  std::string ResultFile(const CAccessPoint& unit) const {
    return ReadFile(outDir + "/" + CCommissionLog::ResultFileName(unit));
  }
  size_t Count(const std::string& event) const { return std::count(env.events.begin(), env.events.end(), event); }
  // Zero touch with names "Unit<n>" and static addresses from the counters given; transfers end when
  // the test finishes them.
  void AutoNamesFrom(int lastName, uint32_t lastIp) {
    options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgAutoName;
    options.m_AutoCfgBaseName = "Unit";
    options.m_AutoCfgLastNameCnt = lastName;
    options.m_AutoCfgLastIp = static_cast<int>(lastIp);
    env.deferred = true;
  }

  CAppOptions options;
  FakeEnv env;
  std::string outDir;
  std::vector<std::string> shown;
  std::vector<std::string> openFailures;
  std::unique_ptr<CCommissionLog> log;
  std::unique_ptr<CCommissionEngine> engine;
};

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

// Transfers run behind the window: their results come after the call that started them. Units are
// commissioned one at a time in the order they asked, so a failed unit uses up nothing.
TEST_F(CommissionEngineTest, ResultsArriveLaterAndUnitsAskingMeanwhileTakeTheirTurnWithDistinctNames) {
  AutoNamesFrom(0, 0x0A000000);
  CAccessPoint& first = Unit(5);
  CAccessPoint& second = Unit(6);
  CAccessPoint& third = Unit(7);

  engine->OnStartCommission(first);
  engine->OnStartCommission(second);
  engine->OnStartCommission(third);
  // A unit whose commissioning is under way or waiting is not started again, by either trigger.
  engine->OnStartCommission(first);
  engine->OnCsvCommission(second);
  ASSERT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(engine->TransfersInFlight(), 1u);
  EXPECT_EQ(engine->UnitsWaiting(), 2u);
  EXPECT_TRUE(engine->IsTransferring(first));
  EXPECT_TRUE(engine->IsWaiting(second));
  EXPECT_EQ(Count("control 72"), 1u);
  EXPECT_EQ(env.requests[0].m_Name, "Unit1");
  EXPECT_EQ(env.requests[0].m_IpAddress, "10.0.0.1");
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 0);  // nothing is used up before the result
  EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](const std::string& line) {
    return line.find("Start Commissioning device (unit6") != std::string::npos;
  }));

  // The first fails: it used nothing, and the second gets its name and address.
  env.FinishNext(false);
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 0);
  EXPECT_FALSE(engine->IsTransferring(first));
  ASSERT_EQ(env.requests.size(), 2u);
  EXPECT_EQ(env.requests[1].m_Unit, &second);
  EXPECT_EQ(env.requests[1].m_Name, "Unit1");
  EXPECT_EQ(env.requests[1].m_IpAddress, "10.0.0.1");
  // The result arriving after the call advances the counters, and the next unit goes on.
  env.FinishNext(true);
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 1);
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A000001u);
  ASSERT_EQ(env.requests.size(), 3u);
  EXPECT_EQ(env.requests[2].m_Unit, &third);
  EXPECT_EQ(env.requests[2].m_Name, "Unit2");
  EXPECT_EQ(env.requests[2].m_IpAddress, "10.0.0.2");
  env.FinishNext(true);
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 2);
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A000002u);
  EXPECT_EQ(engine->TransfersInFlight(), 0u);
  EXPECT_EQ(engine->UnitsWaiting(), 0u);
}

// The moment before the start byte is a timer, not a pause of the window: the unit counts as under
// way meanwhile, and switching off during it sends nothing.
TEST_F(CommissionEngineTest, TheMomentBeforeTheStartByteIsATimer) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgDhcp;
  env.timersDeferred = true;
  CAccessPoint& unit = Unit(5);
  CAccessPoint& other = Unit(6);
  engine->OnStartCommission(unit);
  EXPECT_EQ(env.later, std::vector<uint32_t>{500});
  EXPECT_TRUE(env.events.empty());
  EXPECT_TRUE(engine->IsTransferring(unit));
  engine->OnStartCommission(other);
  EXPECT_EQ(engine->UnitsWaiting(), 1u);
  env.RunLater();  // the unit's start byte and transfer; the other's turn comes after its result
  EXPECT_EQ(env.events, (std::vector<std::string>{"control 72", "transfer"}));
  env.RunLater();  // the other's moment
  EXPECT_EQ(env.requests.size(), 2u);
  EXPECT_EQ(env.requests[1].m_Unit, &other);

  engine->OnStartCommission(unit);  // a second round, switched off during the moment
  engine->ForgetUnits();
  env.RunLater();
  EXPECT_EQ(env.requests.size(), 2u);
  EXPECT_EQ(Count("control 72"), 2u);
  EXPECT_EQ(engine->TransfersInFlight(), 0u);
}

// A unit freed (Clear All) before its result comes: the result touches nothing of it, and the engine
// goes on; an engine gone before the result hears nothing.
TEST_F(CommissionEngineTest, AUnitRemovedBeforeItsResultIsNotTouched) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgUserDefaults;
  options.m_AutoCfgFwImageAp = "fw.img";
  env.firmwareVersion = "5.9.0";
  env.deferred = true;
  CAccessPoint& unit = Unit(5);
  unit.m_software = {0x05, 0x78, 0, 0, 0, 0};  // firmware first
  engine->OnStartCommission(unit);
  EXPECT_EQ(Count("ftp fw.img"), 1u);
  EXPECT_TRUE(env.timers.empty());  // the restart wait starts once the upload is over
  env.units.clear();
  units.clear();
  env.FinishNext(true);
  EXPECT_TRUE(env.timers.empty());
  EXPECT_EQ(engine->TransfersInFlight(), 0u);
  EXPECT_EQ(shown.back().substr(19), "Completed Firmware Update on AP unit5\r\n");

  // A plan unit's failure is logged with the texts taken when it started.
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgCsvBased;
  CAccessPoint& planned = Unit(6);
  AutoCfgCsvRow row;
  row.mac = plan_test::UnitMac(6);
  row.name = "North";
  row.mode = kPlanModeClient;
  env.plan.push_back(row);
  engine->OnCsvCommission(planned);
  ASSERT_EQ(env.pending.size(), 1u);
  env.units.clear();
  units.clear();
  env.FinishNext(false);
  EXPECT_EQ(shown.back().substr(19), "Unable to configure Uncommissioned device (unit6 - 00:0D:8D:12:34:06)");

  // A unit freed while it waits for its turn is skipped.
  CAccessPoint& waiting = Unit(8);
  row.mac = plan_test::UnitMac(8);
  env.plan.push_back(row);
  CAccessPoint& last = Unit(7);
  row.mac = plan_test::UnitMac(7);
  env.plan.push_back(row);
  engine->OnCsvCommission(last);
  engine->OnCsvCommission(waiting);
  EXPECT_EQ(engine->UnitsWaiting(), 1u);
  env.units.erase(env.units.end() - 2);
  units.erase(units.end() - 2);
  env.FinishNext(true);
  EXPECT_EQ(engine->UnitsWaiting(), 0u);
  EXPECT_TRUE(env.pending.empty());
  engine->OnCsvCommission(last);
  ASSERT_EQ(env.pending.size(), 1u);
  const size_t lines = shown.size();
  engine.reset();
  EXPECT_TRUE(env.controls.back()->IsCancelled());
  env.FinishNext(false);
  EXPECT_EQ(shown.size(), lines);
}

// Switching commissioning off (or Clear All) cancels what is in flight: a transfer that noticed the
// cancel fails and uses nothing up; one whose upload had ended (the unit took the image) before the
// cancel keeps its success, and its name and address are used up. The units waiting are forgotten.
TEST_F(CommissionEngineTest, ForgettingTheUnitsCancelsTheTransfersInFlightButNotAResultThatCame) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgAutoName;
  options.m_AutoCfgBaseName = "Unit";
  options.m_AutoCfgLastNameCnt = 4;
  options.m_AutoCfgLastIp = 0x0A000009;
  env.deferred = true;
  CAccessPoint& unit = Unit(5);
  CAccessPoint& other = Unit(6);
  engine->OnStartCommission(unit);
  engine->OnStartCommission(other);
  EXPECT_EQ(env.requests.back().m_Name, "Unit5");
  EXPECT_EQ(engine->UnitsWaiting(), 1u);
  // The upload has ended (the thread that ran it says so); its result is on its way when
  // commissioning is switched off.
  env.controls.back()->MarkEnded();
  engine->ForgetUnits();
  EXPECT_FALSE(env.controls.back()->IsCancelled());  // a cancel after the end changes nothing
  EXPECT_EQ(engine->UnitsWaiting(), 0u);             // the units waiting start afresh
  // Listed until its result is in: the unit is not started twice meanwhile.
  engine->OnStartCommission(unit);
  EXPECT_EQ(env.requests.size(), 1u);
  env.FinishNext(true);
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 5);
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A00000Au);
  EXPECT_EQ(env.requests.size(), 1u);  // the unit that waited was forgotten
  // Enabled again: the next unit gets the next name and address, not the same ones.
  engine->OnStartCommission(other);
  ASSERT_EQ(env.requests.size(), 2u);
  EXPECT_EQ(env.requests.back().m_Name, "Unit6");
  EXPECT_EQ(env.requests.back().m_IpAddress, "10.0.0.11");
  // Cancelled while it ran: it fails with the cancel's text and uses nothing up.
  engine->ForgetUnits();
  EXPECT_TRUE(env.controls.back()->IsCancelled());
  env.FinishNext(false);
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 5);

  // A firmware upload cancelled says so in the log.
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgUserDefaults;
  options.m_AutoCfgFwImageAp = "fw.img";
  env.firmwareVersion = "5.9.0";
  unit.m_software = {0x05, 0x78, 0, 0, 0, 0};
  engine->OnStartCommission(unit);
  engine->ForgetUnits();
  env.FinishNext(false);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2].substr(19), "FTP returned Error : Transfer cancelled by the user.");
  EXPECT_EQ(ClaimedUnits(), 0u);
}

// The per-unit dialog while the engine's transfer is in flight: the engine starts none of its queued
// units while the dialog is open, the dialog's transfer takes its turn once the transfer under way
// has ended and takes the next name and address then, so two units never get the same ones, and the
// counters advance once for each. A dialog for a unit the engine has queued replaces the engine's
// step (one transfer reaches the unit); one for the unit under way is refused, the tool named.
TEST_F(CommissionEngineTest, PerUnitDialogTakesItsTurnAndTheNextNameAndAddress) {
  AutoNamesFrom(4, 0x0A000064);
  CAccessPoint& a = Unit(5);
  CAccessPoint& b = Unit(6);
  CAccessPoint& queued = Unit(7);
  engine->OnStartCommission(a);
  ASSERT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(env.requests[0].m_Name, "Unit5");
  EXPECT_EQ(UnitTransferHolder(plan_test::UnitMac(5)), kToolAutoCommissioning);
  engine->OnStartCommission(queued);
  EXPECT_EQ(engine->UnderWayText(), "Under way: unit5 (00:0D:8D:12:34:05); 1 unit waits");

  engine->SetUnitDialogOpen(true);
  // What the dialog shows: the next name and address once the transfer under way has used its own.
  const CounterTake shown5 = engine->ProposeCounters(b.GetName());
  EXPECT_EQ(shown5.name, "Unit6");
  EXPECT_EQ(shown5.address, "10.0.0.102");
  // The unit under way is refused, the tool named; nothing is queued.
  std::string why;
  EXPECT_FALSE(engine->QueueDialogTransfer(a, [](CAccessPoint&, const CounterTake&) { FAIL(); }, {}, why));
  EXPECT_NE(why.find("is in a transfer of Auto Commissioning"), std::string::npos) << why;

  std::vector<std::string> given;
  int ended = 0;
  auto dialogStart = [&](CAccessPoint& u, const CounterTake& take) {
    ConfigTransferRequest request;
    request.m_Unit = &u;
    request.m_Name = take.name;
    request.m_IpAddress = take.address;
    engine->StartDialogTransfer(u, request, take, [&](int, const std::string&) { ++ended; });
  };
  ASSERT_TRUE(engine->QueueDialogTransfer(b, dialogStart, {}, why)) << why;
  EXPECT_TRUE(engine->IsDialogWaiting(b));
  EXPECT_EQ(env.requests.size(), 1u);
  env.FinishNext(true);  // the engine's transfer to a succeeds; the dialog's turn comes, not the queued unit's
  ASSERT_EQ(env.requests.size(), 2u);
  EXPECT_EQ(env.requests[1].m_Unit, &b);
  EXPECT_EQ(env.requests[1].m_Name, "Unit6");
  EXPECT_EQ(env.requests[1].m_IpAddress, "10.0.0.102");
  EXPECT_EQ(UnitTransferHolder(plan_test::UnitMac(6)), kToolCommissioningProgress);
  env.FinishNext(true);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 6);
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A000066u);
  EXPECT_EQ(options.m_AutoCfgIpAddress, "10.0.0.103");
  EXPECT_EQ(env.requests.size(), 2u);  // the queued unit waits while the dialog is open

  // The dialog, still open, for the unit the engine has queued: the engine's step gives way.
  ASSERT_TRUE(engine->QueueDialogTransfer(queued, dialogStart, {}, why)) << why;
  ASSERT_EQ(env.requests.size(), 3u);
  EXPECT_EQ(env.requests[2].m_Name, "Unit7");
  EXPECT_EQ(engine->UnitsWaiting(), 0u);
  env.FinishNext(true);
  engine->SetUnitDialogOpen(false);
  EXPECT_EQ(env.requests.size(), 3u);  // one transfer reached the unit
  EXPECT_EQ(Count("control 72"), 1u);   // the dialog sends no start byte
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 7);
  EXPECT_EQ(ClaimedUnits(), 0u);
}

// A unit that another tool is transferring to waits (logged once, with the tool), the units behind
// it go on, and it takes its turn once that tool lets it go. Units waiting behind a transfer are
// logged once each with the unit they wait behind.
TEST_F(CommissionEngineTest, UnitsHeldElsewhereOrBehindATransferWaitAndSaySo) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgDhcp;
  env.deferred = true;
  CAccessPoint& held = Unit(5);
  CAccessPoint& free = Unit(6);
  CAccessPoint& later = Unit(7);
  std::string refusal;
  UnitClaimPtr other = ClaimUnitTransfer(held, "Device Management", refusal);
  ASSERT_TRUE(other);
  engine->OnStartCommission(held);
  engine->OnStartCommission(held);  // asked again: still one line
  EXPECT_TRUE(env.requests.empty());
  EXPECT_EQ(engine->UnitsWaiting(), 1u);
  auto lines = [&](const std::string& text) {
    return std::count_if(shown.begin(), shown.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  EXPECT_EQ(lines("unit5 (00:0D:8D:12:34:05) waits: it is in a transfer of Device Management."), 1);
  engine->OnStartCommission(free);
  ASSERT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(env.requests[0].m_Unit, &free);
  engine->OnStartCommission(later);
  engine->OnStartCommission(later);
  EXPECT_EQ(lines("unit7 (00:0D:8D:12:34:07) waits for its turn behind unit6 (00:0D:8D:12:34:06)."), 1);
  env.FinishNext(true);
  // The held unit is still held: the one behind it goes first.
  ASSERT_EQ(env.requests.size(), 2u);
  EXPECT_EQ(env.requests[1].m_Unit, &later);
  env.FinishNext(true);
  other->Release();
  env.RunFreed();
  ASSERT_EQ(env.requests.size(), 3u);
  EXPECT_EQ(env.requests[2].m_Unit, &held);
  env.FinishNext(true);
  EXPECT_EQ(engine->UnitsWaiting(), 0u);
  EXPECT_EQ(engine->UnderWayText(), "");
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

TEST_F(CommissionEngineTest, TemporaryHostsRunFromTheTopDownToSixteenThenStartAgain) {
  CAccessPoint& unit = Unit(5);
  std::vector<uint32_t> got;
  for (int i = 0; i < 240; ++i) got.push_back(engine->NextTempHostIndex(unit));
  EXPECT_EQ(got.front(), 254u);
  EXPECT_EQ(got[238], 16u);
  EXPECT_EQ(got[239], 254u);
  // The counter is the document's, not the engine's: an engine made afresh (the dialog opened
  // again) goes on where the last one left it.
  CCommissionEngine second(options, env, *log);
  EXPECT_EQ(second.NextTempHostIndex(unit), 253u);
  // A closed adapter hands out nothing once the counter must start again, and the counter does not
  // run below zero.
  env.ownHosts = CTempHostCounter();
  env.addressCount = 0;
  EXPECT_EQ(engine->NextTempHostIndex(unit), 0u);
  EXPECT_EQ(engine->NextTempHostIndex(unit), 0u);
  env.addressCount = 256;
  EXPECT_EQ(engine->NextTempHostIndex(unit), 254u);
  // A mask without host numbers, or with fewer than the lowest temporary host, is reported.
  for (const int64_t count : {int64_t{-1}, int64_t{kLowestTempHost}}) {
    env.ownHosts = CTempHostCounter();
    env.errors.clear();
    env.addressCount = count;
    EXPECT_EQ(engine->NextTempHostIndex(unit), 0u) << count;
    EXPECT_EQ(env.errors, std::vector<int>{kErrMaskUnusable}) << count;
  }
  // Without a document there is no counter: nothing is handed out.
  env.addressCount = 256;
  env.tempHosts = nullptr;
  EXPECT_EQ(engine->NextTempHostIndex(unit), 0u);
}

// Auto-commissioning and device management give factory-fresh units temporary addresses from the
// document's one counter: however their requests interleave, no two units are sent the same one.
TEST_F(CommissionEngineTest, BothToolsDrawTemporaryHostsFromTheDocumentsOneCounter) {
  TestApp();  // the adapter's sockets need one
  env.tempHosts = &doc->TempHosts();
  std::vector<int> managed;  // the host numbers of device management's set-IP requests
  host.makeAssigner = [this, &managed](CAccessPoint&) {
    auto assigner = std::make_unique<FakeAssigner>();
    assigner->hosts = &managed;
    assigner->check = &env.checkAnswer;
    return assigner;
  };
  // The adapter the units are seen on: a /24, as the engine's environment counts it too.
  CAdapterInfo info;
  info.address = CIpAddr(0x7F000001);
  info.mask = CIpAddr(0xFFFFFF00);
  const std::shared_ptr<CIpInterface> adapter = CIpInterface::Create(info, 0, nullptr, true);
  ASSERT_TRUE(adapter->IsOpen());

  // Units without an address ask in turn: one is auto-commissioned, the next managed.
  for (uint8_t last = 1; last <= 6; ++last) {
    CAccessPoint& unit = Unit(last);
    unit.GetFirstInterface()->SetIp(CIpAddr());
    unit.SetLocalInterface(adapter.get());
    if (last % 2 == 1) {
      engine->OnStartCommission(unit);
    } else {
      EXPECT_EQ(doc->AllocTempIp(unit), 1);
    }
  }
  EXPECT_EQ(env.assignedHosts, (std::vector<int>{254, 252, 250}));
  EXPECT_EQ(managed, (std::vector<int>{253, 251, 249}));

  // A whole round of the counter, drawn in turn, hands every host number out once.
  CAccessPoint& unit = *env.units.front();
  std::set<int> seen;
  for (int i = 0; i < 254 - 16 + 1; ++i) {
    const int number = i % 2 == 0 ? static_cast<int>(engine->NextTempHostIndex(unit)) : doc->NextHostNumber(unit);
    EXPECT_TRUE(seen.insert(number).second) << number;
  }
  EXPECT_EQ(*seen.begin(), 16);
  EXPECT_EQ(*seen.rbegin(), 254);
  for (CAccessPoint* u : env.units) u->SetLocalInterface(nullptr);
  adapter->Close();
}

TEST_F(CommissionEngineTest, UnaddressedUnitGetsATemporaryAddressAndIsCommissionedOnceItShowsIt) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgTempIp | kAutoCfgDhcp;
  CAccessPoint& unit = Unit(5);
  unit.GetFirstInterface()->SetIp(CIpAddr());
  engine->OnStartCommission(unit);
  EXPECT_EQ(env.assignedHosts, std::vector<int>{254});
  ASSERT_EQ(env.timers.size(), 1u);
  EXPECT_EQ(env.timers[0].first, kTimerTempIpSettings + 1);
  EXPECT_EQ(engine->AssignmentCount(), 1u);
  // A radio takes seconds to move and answers there only when asked: the assigner's own short wait
  // is over (3), yet the engine goes on asking the unit at its new address every second.
  const uint32_t perSecond = kTempIpAskEveryMs / kTempIpPollMs;
  env.checkAnswer = 3;
  for (uint32_t poll = 1; poll <= 4 * perSecond; ++poll) engine->OnTimer(kTimerTempIpSettings + 1);
  EXPECT_TRUE(env.requests.empty());
  EXPECT_EQ(engine->AssignmentCount(), 1u);
  EXPECT_EQ(env.asked, std::vector<std::string>(4, "10.0.0.254"));
  // The unit reports the address in an info message; only then does commissioning go on.
  unit.GetFirstInterface()->SetIp(CIpAddr(0x0A0000FEu));
  engine->OnTimer(kTimerTempIpSettings + 1);
  EXPECT_EQ(engine->AssignmentCount(), 0u);
  EXPECT_EQ(env.killed, std::vector<int>{kTimerTempIpSettings + 1});
  ASSERT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(Count("control 72"), 1u);
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& line) {
    return line.find("Proceed to Commission Unit (10.0.0.254) - 00:0D:8D:12:34:05") != std::string::npos;
  }));

  // A unit that never shows the address is given up after the whole wait, logged once.
  CAccessPoint& other = Unit(6);
  other.GetFirstInterface()->SetIp(CIpAddr());
  env.checkAnswer = 1;
  engine->OnCsvCommission(other);
  EXPECT_EQ(env.timers.back().first, kTimerTempIpCsv + 2);
  const uint32_t polls = kTempIpWaitMs / kTempIpPollMs;
  for (uint32_t poll = 1; poll < polls; ++poll) engine->OnTimer(kTimerTempIpCsv + 2);
  EXPECT_EQ(engine->AssignmentCount(), 1u);
  engine->OnTimer(kTimerTempIpCsv + 2);
  EXPECT_EQ(engine->AssignmentCount(), 0u);
  EXPECT_EQ(env.killed.back(), kTimerTempIpCsv + 2);
  EXPECT_EQ(shown.back().substr(19), "We were not able to temporarily assign an IP address for this device. Please check this before proceeding!!");
  // A poll whose assignment is gone (commissioning switched off) stops its timer.
  engine->OnCsvCommission(other);
  engine->ForgetUnits();
  engine->OnTimer(kTimerTempIpCsv + 2);
  EXPECT_EQ(env.killed.back(), kTimerTempIpCsv + 2);
  EXPECT_EQ(engine->AssignmentCount(), 0u);
  // Without the temporary-address option the unit is refused without a control byte.
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch;
  engine->OnStartCommission(other);
  EXPECT_EQ(env.boxes.back(), "AutoConfig cannot proceed. This unit does not have an IP address you must assign one first!");
  EXPECT_EQ(Count("control 24"), 0u);
}

// Units without an address that ask at once: each set-IP request goes out a moment later on a
// timer, and commissioning goes on a moment after the unit showed its address, on a timer too; the
// engine never pauses the window. Switched off during the moment, nothing goes out.
TEST_F(CommissionEngineTest, TemporaryAddressMomentsAreTimers) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgTempIp | kAutoCfgDhcp;
  env.timersDeferred = true;
  std::vector<CAccessPoint*> fresh;
  for (uint8_t last = 5; last < 10; ++last) {
    CAccessPoint& unit = Unit(last);
    unit.GetFirstInterface()->SetIp(CIpAddr());
    fresh.push_back(&unit);
    engine->OnStartCommission(unit);
  }
  EXPECT_EQ(env.later, std::vector<uint32_t>(5, 300));
  EXPECT_TRUE(env.assignedHosts.empty());  // nothing sent during the calls
  EXPECT_TRUE(env.timers.empty());
  env.RunLater();
  EXPECT_EQ(env.assignedHosts, (std::vector<int>{254, 253, 252, 251, 250}));
  ASSERT_EQ(env.timers.size(), 5u);
  // The first unit shows its address: the moment after it is a timer too.
  fresh[0]->GetFirstInterface()->SetIp(CIpAddr(0x0A0000FEu));
  engine->OnTimer(kTimerTempIpSettings + 1);
  EXPECT_EQ(env.later.back(), kTempIpShownMs);
  EXPECT_TRUE(env.requests.empty());
  env.RunLater();  // commissioning goes on: the start byte's moment
  env.RunLater();
  EXPECT_EQ(env.requests.size(), 1u);

  // Switched off during the moment before the request: nothing is sent.
  CAccessPoint& last = Unit(12);
  last.GetFirstInterface()->SetIp(CIpAddr());
  engine->OnStartCommission(last);
  engine->ForgetUnits();
  env.RunLater();
  EXPECT_EQ(env.assignedHosts.size(), 5u);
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

TEST_F(CommissionEngineTest, UnitTimersDecodeToTheirUnitAndTimer22TellsTheFrame) {
  CAccessPoint& unit = Unit(5);
  int base = 0;
  EXPECT_EQ(engine->DecodeUnitTimer(kTimerTempIpCsv + 1, base), &unit);
  EXPECT_EQ(base, kTimerTempIpCsv);
  EXPECT_EQ(engine->DecodeUnitTimer(kTimerFirmwareWait + 9, base), nullptr);  // no unit there
  EXPECT_EQ(engine->DecodeUnitTimer(0x8000, base), nullptr);
  CAccessPoint stranger;
  EXPECT_FALSE(engine->SetUnitTimer(stranger, kTimerFirmwareWait, 10));
  engine->OnTimer(kTimerActiveState);
  EXPECT_EQ(env.activeTold, 1);
  EXPECT_EQ(env.killed, std::vector<int>{kTimerActiveState});
}

}  // namespace
