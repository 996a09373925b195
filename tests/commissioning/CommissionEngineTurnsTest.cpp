// The commissioning engine's turns: results that come later, one unit at a time in the order they
// asked, the moment before the start byte, units removed or forgotten meanwhile, the per-unit
// dialog's turn, and units another tool holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommissionEngineFixture.h"
#include "CommissionFakes.h"
#include "PlanFixture.h"
#include "commissioning/CommissionEngine.h"
#include "commissioning/CommissionLog.h"
#include "operations/UnitClaims.h"
#include "platform/Profile.h"
#include "ui/AppNames.h"
#include "ui/AppOptions.h"

namespace {

using namespace commission_test;

// The program's profile in `folder` for the test's time, never the user's own: the counters a test
// stores must not overwrite those of the technician who runs it.
class CScratchProfile {
 public:
  explicit CScratchProfile(const std::string& folder) {
    if (const char* old = ::getenv("XDG_CONFIG_HOME")) m_Old = old;
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    platform::SetProfileRegistryKey(kCompanyName);
    platform::SetProfileAppName(kProgramTitle);
  }
  ~CScratchProfile() {
    platform::SetProfileRegistryKey("");
    if (m_Old) {
      ::setenv("XDG_CONFIG_HOME", m_Old->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }
  CScratchProfile(const CScratchProfile&) = delete;
  CScratchProfile& operator=(const CScratchProfile&) = delete;

 private:
  std::optional<std::string> m_Old;
};

// Transfers run behind the window: their results come after the call that started them. Units are
// commissioned one at a time in the order they asked, so a failed unit uses up nothing.
TEST_F(CommissionEngineTest, ResultsArriveLaterAndUnitsAskingMeanwhileTakeTheirTurnWithDistinctNames) {
  AutoNamesFrom(0, 0x0A000000);
  auto [first, second, third] = ThreeAsk();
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
  const CounterTake shown5 = engine->ProposeCounters(b);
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

// The per-unit dialog's transfer withdrawn while it waits for its turn (Cancel): the unit's own
// commissioning step, which gave the dialog its place, is still queued in its place and runs once
// the dialog is closed; a unit never asked again would wait until commissioning is switched off.
TEST_F(CommissionEngineTest, ADialogTransferWithdrawnWhileWaitingLeavesTheUnitQueued) {
  AutoNamesFrom(4, 0x0A000064);
  auto [a, queued, after] = ThreeAsk();
  engine->SetUnitDialogOpen(true);
  std::string why;
  ASSERT_TRUE(engine->QueueDialogTransfer(queued, [](CAccessPoint&, const CounterTake&) { FAIL(); }, {}, why)) << why;
  EXPECT_EQ(engine->UnitsWaiting(), 2u);  // the dialog's transfer stands for the unit's step
  engine->WithdrawDialogTransfer(queued);
  EXPECT_TRUE(engine->IsWaiting(queued));
  EXPECT_EQ(engine->UnitsWaiting(), 2u);
  env.FinishNext(true);
  EXPECT_EQ(env.requests.size(), 1u);  // nothing starts while the dialog is open
  engine->SetUnitDialogOpen(false);
  ASSERT_EQ(env.requests.size(), 2u);
  EXPECT_EQ(env.requests[1].m_Unit, &queued);  // in the order the units asked
  EXPECT_EQ(env.requests[1].m_Name, "Unit6");
  env.FinishNext(true);
  ASSERT_EQ(env.requests.size(), 3u);
  EXPECT_EQ(env.requests[2].m_Unit, &after);
  env.FinishNext(true);
  EXPECT_EQ(ClaimedUnits(), 0u);
}

// The settings dialog goes (Clear All, or closed) while a transfer is in flight: its engine retires.
// A result that comes all the same (the unit had confirmed its image before the cancel reached the
// transfer) uses its name and address up, in the profile too; a new engine, opened meanwhile, starts
// nothing on the same counters until that result is in, and its unit then gets the next name.
TEST_F(CommissionEngineTest, ARetiredEnginesResultStillCountsAndTheNextEngineWaitsForIt) {
  const CScratchProfile profile(scratch);
  AutoNamesFrom(4, 0x0A000064);
  CAccessPoint& a = Unit(5);
  CAccessPoint& b = Unit(6);
  auto first = std::make_shared<CCommissionEngine>(options, env, *log);
  first->OnStartCommission(a);
  ASSERT_EQ(env.requests.size(), 1u);
  first->ForgetUnits();
  const std::weak_ptr<CCommissionEngine> retired = first;
  CCommissionEngine::Retire(std::move(first));
  ASSERT_FALSE(retired.expired());  // kept until its result is in

  auto second = std::make_shared<CCommissionEngine>(options, env, *log);
  EXPECT_EQ(second->ProposeCounters(b).name, "Unit6");
  second->OnStartCommission(b);
  EXPECT_EQ(env.requests.size(), 1u);
  EXPECT_TRUE(second->IsWaiting(b));
  EXPECT_EQ(second->UnderWayText(), "Under way: unit5 (00:0D:8D:12:34:05); 1 unit waits");

  env.FinishNext(true);
  EXPECT_TRUE(retired.expired());
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 5);
  EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), 0x0A000065u);
  EXPECT_EQ(platform::GetProfileInt("AutoCfg", "last_name_cnt", 0), 5u);
  EXPECT_EQ(platform::GetProfileInt("AutoCfg", "last_ip", 0), 0x0A000065u);
  ASSERT_EQ(env.requests.size(), 2u);
  EXPECT_EQ(env.requests[1].m_Unit, &b);
  EXPECT_EQ(env.requests[1].m_Name, "Unit6");
  EXPECT_EQ(env.requests[1].m_IpAddress, "10.0.0.102");
  env.FinishNext(false);
  EXPECT_EQ(options.m_AutoCfgLastNameCnt, 5);  // a failure uses nothing up
  EXPECT_EQ(platform::GetProfileInt("AutoCfg", "last_name_cnt", 0), 5u);

  // A retired engine without transfers in flight goes at once, and a unit in the moment before its
  // start byte is let go.
  env.timersDeferred = true;
  auto third = std::make_shared<CCommissionEngine>(options, env, *log);
  third->OnStartCommission(a);
  EXPECT_EQ(UnitTransferHolder(plan_test::UnitMac(5)), kToolAutoCommissioning);
  const std::weak_ptr<CCommissionEngine> gone = third;
  CCommissionEngine::Retire(std::move(third));
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(UnitTransferHolder(plan_test::UnitMac(5)), "");
  env.RunLater();
  EXPECT_EQ(env.requests.size(), 2u);
  EXPECT_EQ(ClaimedUnits(), 0u);
}

// As many units as the list holds ask at once: they queue in a moment, also while a window shows
// how many wait (a unit's step behind the per-unit dialog's transfer for it is not counted twice).
TEST_F(CommissionEngineTest, AFullListOfUnitsAskingAtOnceQueuesInAMoment) {
  options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgDhcp;
  env.deferred = true;
  std::string shownText;
  engine->SetChangeListener(this, [&] { shownText = engine->UnderWayText(); });
  constexpr int kUnits = 5000;  // the most units the list holds
  std::vector<CAccessPoint*> asking;
  for (int i = 0; i < kUnits; ++i) {
    units.push_back(std::make_unique<CAccessPoint>());
    CAccessPoint& unit = *units.back();
    unit.SetUnitOwner(&unitHost);
    const uint8_t mac[] = {0x00, 0x0D, 0x8D, 0x13, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
    CHostIntf* intf = unitHost.Intf(CMacAddr(mac));
    intf->SetIp(CIpAddr(0x0A010000u + static_cast<uint32_t>(i)));
    unit.AddInterface(intf);
    unit.SetKind(kUnitVardent);
    unit.SetName("u" + std::to_string(i));
    unit.m_mode = kModeMaster;
    unit.m_configSignature = 0x99;
    asking.push_back(&unit);
  }
  const auto start = std::chrono::steady_clock::now();
  for (CAccessPoint* unit : asking) engine->OnStartCommission(*unit);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(engine->TransfersInFlight(), 1u);
  EXPECT_EQ(shownText, "Under way: u0 (00:0D:8D:13:00:00); 4999 units wait");
  // The per-unit dialog for a unit that waits: it stands for the unit's step.
  engine->SetUnitDialogOpen(true);
  std::string why;
  ASSERT_TRUE(engine->QueueDialogTransfer(*asking[7], [](CAccessPoint&, const CounterTake&) {}, {}, why)) << why;
  EXPECT_EQ(engine->UnitsWaiting(), 4999u);
  engine->ForgetUnits();
  env.FinishNext(false);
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

}  // namespace
