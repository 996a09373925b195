// Device management without its window: the manual queue with max_ftp, cancel, the failure limit,
// the wait after a transfer, units that leave the list, the rows against the plan, the list's
// filters and sort keys and the schedule.
#include <memory>

#include "MgmtFakeHost.h"
#include "PlanFixture.h"
#include "commissioning/DeviceMgmt.h"
#include "model/UnitText.h"

using namespace plan_test;
using namespace mgmt_test;

namespace {

class DeviceMgmtTest : public CPlanTest {
 protected:
  void SetUp() override {
    CPlanTest::SetUp();
    mgmt = std::make_unique<CDeviceMgmt>(*doc, host);
    mgmt->Options().password = "admin";
    mgmt->Options().maxFtp = 2;
  }
  void TearDown() override {
    mgmt.reset();
    CPlanTest::TearDown();
  }
  // `count` units with rows that differ from their record in the configuration (mask 0x102).
  std::vector<DeviceMgmtRow*> MakeRows(int count, uint16_t mask = 0x102) {
    for (int i = 1; i <= count; ++i) {
      CAccessPoint& unit = AddUnit(static_cast<uint8_t>(i), "unit" + std::to_string(i));
      unit.m_msgVersion = 3;
      unit.m_msgOptVersion = 4;
      host.units.push_back(&unit);
    }
    mgmt->RefreshRows(Units(), true);
    std::vector<DeviceMgmtRow*> rows;
    for (CAccessPoint* unit : Units()) {
      DeviceMgmtRow* row = mgmt->FindRow(unit);
      row->Mask = mask;
      unit->m_deviceMgmtMatch = mask;  // as the document's match leaves it
      auto record = std::make_shared<MgmtPlanRecord>();
      record->configFile = "/plans/" + unit->GetName() + ".cfg";
      record->userDefaultFile = "/plans/ud.cfg";
      row->Record = record;
      rows.push_back(row);
    }
    return rows;
  }
  // The transfer of the unit completes, its wait ends and the next update request comes.
  void CompleteTransfer(CAccessPoint& unit, int kind = 0) {
    mgmt->OnTransferDone(&unit, kind);
    const int id = CDeviceMgmt::kWaitTimerBase + host.UnitIndex(unit);
    ASSERT_EQ(host.timers.count(id), 1u);
    mgmt->OnWaitTimer(id);
    mgmt->RequestUnitUpdate(unit);
  }
  std::vector<std::string> QueueLines() const {
    std::vector<std::string> out;
    for (const std::string& line : host.log) {
      for (const char* part : {"Start Manual", "Starting Updates", "Completed update", "still left", "No more devices",
                               "Cancelled", "Unable to"}) {
        if (line.find(part) != std::string::npos) {
          out.push_back(line);
          break;
        }
      }
    }
    return out;
  }

  CFakeMgmtHost host;
  std::unique_ptr<CDeviceMgmt> mgmt;
};

std::string Unit(int n, const std::string& text) {
  return " 00:0D:8D:12:34:0" + std::to_string(n) + " (unit" + std::to_string(n) + ") - " + text;
}

TEST_F(DeviceMgmtTest, MaxFtpTwoWithFiveUnits) {
  const std::vector<DeviceMgmtRow*> rows = MakeRows(5);
  ASSERT_EQ(mgmt->QueueRows(rows), 5u);
  mgmt->StartManualUpdates();
  EXPECT_EQ(host.transfers.size(), 2u);
  EXPECT_FALSE(mgmt->IsIdle());
  // Each unit that finishes starts the next queued one.
  for (int n = 1; n <= 5; ++n) CompleteTransfer(*units[static_cast<size_t>(n - 1)]);
  EXPECT_EQ(host.transfers.size(), 5u);
  const std::vector<std::string> expected = {
      "Start Manual Updates on selected Devices. (2 of 5)",
      Unit(1, "Starting Updates on device"),
      Unit(2, "Starting Updates on device"),
      Unit(1, "Completed update(s) on Device"),
      "Devices (3) still left to update. Start Next.",
      Unit(3, "Starting Updates on device"),
      Unit(2, "Completed update(s) on Device"),
      "Devices (2) still left to update. Start Next.",
      Unit(4, "Starting Updates on device"),
      Unit(3, "Completed update(s) on Device"),
      "Devices (1) still left to update. Start Next.",
      Unit(5, "Starting Updates on device"),
      Unit(4, "Completed update(s) on Device"),
      "No more devices to update.",
      Unit(5, "Completed update(s) on Device"),
  };
  EXPECT_EQ(QueueLines(), expected);
  // The controls came back once the queue was empty.
  EXPECT_EQ(host.ended, 1);
  EXPECT_TRUE(mgmt->IsIdle());
  EXPECT_EQ(mgmt->QueueLength(), 0u);
  for (DeviceMgmtRow* row : rows) {
    EXPECT_EQ(row->QueueState, 3);
    EXPECT_EQ(row->Mask, 0);
    EXPECT_EQ(row->Engine, nullptr);
    EXPECT_EQ(row->unit.Get()->m_mgmtRefresh, 1);
  }
}

TEST_F(DeviceMgmtTest, EnginesThatFinishAtOnceStartEachQueuedUnitOnce) {
  // Nothing to upload: every engine finishes during its start and starts the next queued unit
  // while the manual start still walks its first entries.
  const std::vector<DeviceMgmtRow*> rows = MakeRows(5, 0x100);
  mgmt->QueueRows(rows);
  mgmt->StartManualUpdates();
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(host.Lines(Unit(n, "Starting Updates on device")).size(), 1u) << n;
    EXPECT_EQ(host.Lines(Unit(n, "Completed update(s) on Device")).size(), 1u) << n;
  }
  EXPECT_EQ(mgmt->QueueLength(), 0u);
  EXPECT_EQ(host.ended, 1);
  EXPECT_FALSE(mgmt->IsUpdateRunning());
}

// Clear All or an import while updates run: before the records are freed, the running updates end
// (their units' flags cleared), the queue and the rows go; afterwards nothing of device management
// touches a freed unit, its end included.
TEST_F(DeviceMgmtTest, UnitsRemovedEndTheUpdatesAndNothingTouchesAFreedUnit) {
  const std::vector<DeviceMgmtRow*> rows = MakeRows(4);
  mgmt->QueueRows(rows);
  mgmt->StartManualUpdates();
  mgmt->OnTransferDone(units[0].get(), 0);  // its 15 s wait runs
  ASSERT_EQ(host.timers.count(CDeviceMgmt::kWaitTimerBase), 1u);
  host.ended = 0;
  EXPECT_EQ(mgmt->UnitsRemoved(), 2);
  EXPECT_TRUE(host.Logged("The device list is cleared: (2) running update(s) ended."));
  for (const auto& unit : units) {
    EXPECT_EQ(unit->m_mgmtPending, 0);
    EXPECT_EQ(unit->m_mgmtAwaitingTransfer, 0);
  }
  EXPECT_TRUE(host.timers.empty());
  EXPECT_TRUE(mgmt->Rows().empty());
  EXPECT_EQ(mgmt->QueueLength(), 0u);
  EXPECT_FALSE(mgmt->IsUpdateRunning());
  EXPECT_EQ(host.ended, 1);

  // The records go; rows made again (a new discovery) and then freed once more, with an update
  // running: device management's end touches none of them.
  units.clear();
  host.units.clear();
  const std::vector<DeviceMgmtRow*> again = MakeRows(1);
  mgmt->RequestUnitUpdate(*units[0]);
  ASSERT_NE(again[0]->Engine, nullptr);
  units.clear();
  EXPECT_EQ(again[0]->unit.Get(), nullptr);
  mgmt->RescanMonitorRows();
  mgmt->RescanCommissionRows();
  mgmt.reset();
}

// A manual update with a unit that has no usable address: that unit fails with the reason and the
// queue goes on; the controls come back at the end.
TEST_F(DeviceMgmtTest, AManualUpdateOfAUnitWithoutAddressFailsItAndGoesOn) {
  const std::vector<DeviceMgmtRow*> rows = MakeRows(2);
  units[0]->GetFirstInterface()->SetIp(CIpAddr());
  mgmt->Options().maxFtp = 1;
  mgmt->QueueRows(rows);
  mgmt->StartManualUpdates();
  EXPECT_TRUE(host.Logged(Unit(1, CUnitUpdate::kAssignFirst)));
  EXPECT_TRUE(host.Logged(Unit(1, "Unable to perform update(s) on Device")));
  EXPECT_EQ(rows[0]->Notes, CUnitUpdate::kAssignFirst);
  EXPECT_EQ(rows[0]->QueueState, 3);
  ASSERT_NE(rows[1]->Engine, nullptr);
  CompleteTransfer(*units[1]);
  EXPECT_TRUE(host.Logged(Unit(2, "Completed update(s) on Device")));
  EXPECT_EQ(mgmt->QueueLength(), 0u);
  EXPECT_EQ(host.ended, 1);
  EXPECT_FALSE(mgmt->IsUpdateRunning());
}

TEST_F(DeviceMgmtTest, CancelRemovesOnlyWaitingUnits) {
  const std::vector<DeviceMgmtRow*> rows = MakeRows(5);
  mgmt->QueueRows(rows);
  mgmt->StartManualUpdates();
  EXPECT_EQ(mgmt->CancelPending(), 3);
  EXPECT_TRUE(host.Logged(Unit(3, "Cancelled Update")));
  EXPECT_TRUE(host.Logged("Cancelled Updates on (3) Units."));
  EXPECT_NE(rows[0]->Engine, nullptr);
  EXPECT_NE(rows[1]->Engine, nullptr);
  // The batch runs on while a unit it started is still being updated: busy, Update held.
  EXPECT_TRUE(mgmt->IsUpdateRunning());
  EXPECT_FALSE(mgmt->IsIdle());
  CompleteTransfer(*units[0]);
  EXPECT_EQ(rows[0]->QueueState, 3);
  EXPECT_EQ(host.ended, 0);  // one still running
  EXPECT_TRUE(mgmt->IsUpdateRunning());
  EXPECT_FALSE(mgmt->IsIdle());
  CompleteTransfer(*units[1]);
  EXPECT_EQ(host.ended, 1);
  EXPECT_FALSE(mgmt->IsUpdateRunning());
  EXPECT_TRUE(mgmt->IsIdle());
  EXPECT_EQ(host.transfers.size(), 2u);  // the cancelled units never started
  EXPECT_EQ(rows[2]->Engine, nullptr);
}

// A manual batch owns its queue until its last unit ends. Updates that do not belong to it (an
// automatic request, one without a plan row) neither take its queued units nor end it, and a second
// batch cannot replace its queue: never more than max_ftp of its units at once.
TEST_F(DeviceMgmtTest, OnlyTheRunningBatchTakesUnitsFromItsQueue) {
  const std::vector<DeviceMgmtRow*> rows = MakeRows(6);
  rows[5]->Record = nullptr;
  const std::vector<DeviceMgmtRow*> batch(rows.begin(), rows.begin() + 4);
  // Unit 5 is updated automatically, unit 6 asks without a plan row.
  mgmt->RequestUnitUpdate(*units[4]);
  ASSERT_NE(rows[4]->Engine, nullptr);
  mgmt->QueueRows(batch);
  mgmt->StartManualUpdates();
  ASSERT_EQ(host.transfers.size(), 3u);  // unit 5's, then units 1 and 2
  const auto started = [&] {
    int n = 0;
    for (const DeviceMgmtRow* row : batch) n += row->Engine != nullptr ? 1 : 0;
    return n;
  };
  // A second batch while the first runs changes nothing.
  EXPECT_EQ(mgmt->QueueRows({rows[5]}), 0u);
  EXPECT_EQ(mgmt->QueueLength(), 4u);
  EXPECT_EQ(rows[5]->QueueState, 0);
  // The automatic update ends: no queued unit starts on its account.
  CompleteTransfer(*units[4]);
  EXPECT_TRUE(host.Logged(Unit(5, "Completed update(s) on Device")));
  EXPECT_EQ(started(), 2);
  EXPECT_FALSE(host.Logged("still left to update"));
  // An automatic request without a plan row ends nothing of the batch.
  mgmt->RequestUnitUpdate(*units[5]);
  EXPECT_TRUE(host.Logged(Unit(6, "Unable to Update device : no matching valid row in CSV!")));
  EXPECT_TRUE(mgmt->IsUpdateRunning());
  EXPECT_EQ(host.ended, 0);
  EXPECT_EQ(mgmt->QueueLength(), 4u);
  // The batch's own units go on two at a time until its queue is done.
  for (int n = 1; n <= 4; ++n) {
    EXPECT_LE(started(), 2) << n;
    CompleteTransfer(*units[static_cast<size_t>(n - 1)]);
  }
  EXPECT_EQ(host.ended, 1);
  EXPECT_FALSE(mgmt->IsUpdateRunning());
}

// Busy while anything of device management runs, whatever the modes: a unit's update started
// automatically, or a transfer queued for it that has not ended (an overrides upload the update did
// not wait for).
TEST_F(DeviceMgmtTest, BusyWhileAnUpdateOrATransferRuns) {
  const std::vector<DeviceMgmtRow*> rows = MakeRows(1);
  mgmt->Options().operatingMode = 1;
  mgmt->Options().commOperatingMode = 1;
  EXPECT_TRUE(mgmt->IsIdle());
  mgmt->RequestUnitUpdate(*units[0]);
  ASSERT_NE(rows[0]->Engine, nullptr);
  EXPECT_FALSE(mgmt->IsUpdateRunning());  // no batch
  EXPECT_TRUE(mgmt->IsBusy());
  EXPECT_FALSE(mgmt->IsIdle());
  EXPECT_EQ(mgmt->RunningUpdates(), 1);
  CompleteTransfer(*units[0]);
  ASSERT_EQ(rows[0]->Engine, nullptr);
  host.pending = true;
  EXPECT_TRUE(mgmt->IsBusy());
  EXPECT_FALSE(mgmt->IsIdle());
  host.pending = false;
  EXPECT_TRUE(mgmt->IsIdle());
}

TEST_F(DeviceMgmtTest, ARowWithoutRecordDoesNotStallTheQueue) {
  const std::vector<DeviceMgmtRow*> rows = MakeRows(3);
  rows[1]->Record = nullptr;
  mgmt->Options().maxFtp = 1;
  mgmt->QueueRows(rows);
  mgmt->StartManualUpdates();
  CompleteTransfer(*units[0]);
  EXPECT_TRUE(host.Logged(Unit(2, "Unable to Update device : no matching valid row in CSV!")));
  EXPECT_NE(rows[2]->Engine, nullptr);
  CompleteTransfer(*units[2]);
  EXPECT_EQ(mgmt->QueueLength(), 0u);
  EXPECT_EQ(host.ended, 1);
}

TEST_F(DeviceMgmtTest, TheWaitAfterATransfer) {
  const std::vector<DeviceMgmtRow*> rows = MakeRows(1, 0x10A);
  CAccessPoint& unit = *units[0];
  unit.m_software = {0x06, 0, 0, 0, 0, 0};
  mgmt->RequestUnitUpdate(unit);
  ASSERT_EQ(host.transfers.size(), 1u);
  EXPECT_EQ(unit.m_mgmtAwaitingTransfer, 1);
  mgmt->OnTransferDone(&unit, 0);
  EXPECT_TRUE(host.Logged(Unit(1, "Config Download completed for device")));
  EXPECT_EQ(host.timers[CDeviceMgmt::kWaitTimerBase], 15000);
  EXPECT_EQ(unit.m_mgmtAwaitingTransfer, 0);
  // A request before the wait is over does not continue the engine.
  mgmt->RequestUnitUpdate(unit);
  EXPECT_FALSE(host.Logged("Continue update(s)"));
  mgmt->OnWaitTimer(CDeviceMgmt::kWaitTimerBase);
  EXPECT_TRUE(host.timers.empty());
  mgmt->RequestUnitUpdate(unit);
  EXPECT_TRUE(host.Logged(Unit(1, "Continue update(s) on Device")));
  EXPECT_EQ(host.transfers.size(), 2u);  // the user defaults
  // A timer of an index without a unit is ignored.
  EXPECT_TRUE(mgmt->OnWaitTimer(CDeviceMgmt::kWaitTimerBase + 40));
}

TEST_F(DeviceMgmtTest, FailureCountThreeGetsOneMoreAttempt) {
  const std::vector<DeviceMgmtRow*> rows = MakeRows(1, 0x10A);
  CAccessPoint& unit = *units[0];
  unit.m_software = {0x06, 0, 0, 0, 0, 0};
  unit.m_mgmtFailures = 3;
  mgmt->RequestUnitUpdate(unit);
  EXPECT_EQ(unit.m_mgmtFailures, 4);
  ASSERT_NE(rows[0]->Engine, nullptr);
  // The last attempt is carried on to its end.
  CompleteTransfer(unit);
  EXPECT_EQ(host.transfers.size(), 2u);
  mgmt->OnTransferFailed(&unit, 0);
  EXPECT_TRUE(host.Logged(Unit(1, "Config Download failed for device")));
  EXPECT_TRUE(host.Logged("Max number of failures reached (4)"));
  EXPECT_EQ(rows[0]->Notes, "FTP Download Failed!!");
  EXPECT_EQ(rows[0]->Engine, nullptr);
  EXPECT_EQ(unit.m_mgmtFailures, 5);
  mgmt->RequestUnitUpdate(unit);
  EXPECT_EQ(rows[0]->Notes, CDeviceMgmt::kMaxFailures);
  EXPECT_EQ(rows[0]->Engine, nullptr);
  EXPECT_EQ(host.transfers.size(), 2u);
}

// The document asks for an update at every announcement while one runs. An ask raised while the
// update waits for its transfer can be taken after that transfer failed and ended the update: it
// starts nothing (no empty update that "completes" and forgets the failures), so a failing unit
// gets its attempts up to the limit and no more.
TEST_F(DeviceMgmtTest, AnAskRaisedDuringAFailedUpdateStartsNothingAfterIt) {
  const std::vector<DeviceMgmtRow*> rows = MakeRows(1, 0x102);
  CAccessPoint& unit = *units[0];
  for (int attempt = 1; attempt <= 6; ++attempt) {
    // The unit restarts and is matched again.
    unit.m_deviceMgmtMatch = rows[0]->Mask;
    mgmt->RequestUnitUpdate(unit);
    if (attempt > CUnitUpdate::kFailureLimit + 1) {
      EXPECT_EQ(rows[0]->Notes, CDeviceMgmt::kMaxFailures);
      continue;
    }
    ASSERT_NE(rows[0]->Engine, nullptr) << attempt;
    EXPECT_EQ(unit.m_mgmtAwaitingTransfer, 1);
    // An announcement while the transfer runs raises an ask; the failure is taken first.
    const uint32_t raised = mgmt->RequestStamp(unit);
    mgmt->OnTransferFailed(&unit, 0);
    EXPECT_EQ(rows[0]->Engine, nullptr);
    EXPECT_EQ(unit.m_deviceMgmtMatch, 0);
    // Every other time the list's refresh hands the row's mask back to the unit before the ask is
    // taken: the ask is still the ended update's.
    if (attempt % 2 == 0) mgmt->CopyMonitorFlags();
    mgmt->RequestUnitUpdate(unit, raised);
    EXPECT_EQ(rows[0]->Engine, nullptr) << attempt;
    // An ask raised now for a unit with no work in its mask starts nothing either.
    unit.m_deviceMgmtMatch = 0;
    unit.m_mgmtPending = 1;
    mgmt->RequestUnitUpdate(unit);
    EXPECT_EQ(rows[0]->Engine, nullptr) << attempt;
    if (attempt <= CUnitUpdate::kFailureLimit) {
      EXPECT_EQ(unit.m_mgmtPending, 0);
    }
    // The last attempt raised the count past the limit before it began.
    EXPECT_EQ(unit.m_mgmtFailures, attempt <= CUnitUpdate::kFailureLimit ? attempt : attempt + 1) << attempt;
  }
  EXPECT_EQ(host.Lines("Starting Updates on device").size(), static_cast<size_t>(CUnitUpdate::kFailureLimit + 1));
  EXPECT_EQ(host.Lines("Unable to perform update(s) on Device").size(),
            static_cast<size_t>(CUnitUpdate::kFailureLimit + 1));
  EXPECT_FALSE(host.Logged("Completed update(s) on Device"));
  EXPECT_EQ(host.transfers.size(), static_cast<size_t>(CUnitUpdate::kFailureLimit + 1));
}

// A record whose own name the unit cannot take fails each automatic update as one failure, like an
// upload that could not be queued: the unit gets its attempts up to the failure limit, the last one
// among them, each with the line naming the row and the field, and is then refused.
TEST_F(DeviceMgmtTest, ARecordRefusedAtItsSendCountsOneFailurePerAttempt) {
  const std::vector<DeviceMgmtRow*> rows = MakeRows(1, 0x120);
  rows[0]->Record->name = std::string(40, 'n');
  rows[0]->Record->row = 3;
  CAccessPoint& unit = *units[0];
  const std::string refusal = "Row 3 (00:0D:8D:12:34:01): UnitName \"" + std::string(40, 'n') + "\"";
  const int attempts = CUnitUpdate::kFailureLimit + 1;
  for (int attempt = 1; attempt <= attempts + 2; ++attempt) {
    SCOPED_TRACE(attempt);
    unit.m_deviceMgmtMatch = rows[0]->Mask;  // the unit restarts and is matched again
    mgmt->RequestUnitUpdate(unit);
    EXPECT_EQ(rows[0]->Engine, nullptr);
    if (attempt <= attempts) {
      EXPECT_EQ(rows[0]->Notes.rfind(refusal, 0), 0u) << rows[0]->Notes;
      // The last attempt raised the count past the limit before it began.
      EXPECT_EQ(unit.m_mgmtFailures, attempt < attempts ? attempt : attempt + 1);
    } else {
      EXPECT_EQ(rows[0]->Notes, CDeviceMgmt::kMaxFailures);
    }
  }
  EXPECT_EQ(host.Lines("Starting Updates on device").size(), static_cast<size_t>(attempts));
  EXPECT_EQ(host.Lines(refusal).size(), static_cast<size_t>(attempts));
  EXPECT_EQ(host.Lines("Max number of failures reached (4)").size(), 1u);
  EXPECT_TRUE(host.transfers.empty());
}

TEST_F(DeviceMgmtTest, AFailedTransferStartsTheNextQueuedUnit) {
  const std::vector<DeviceMgmtRow*> rows = MakeRows(2);
  mgmt->Options().maxFtp = 1;
  mgmt->QueueRows(rows);
  mgmt->StartManualUpdates();
  mgmt->OnTransferFailed(units[0].get(), 0);
  EXPECT_EQ(rows[0]->Notes, "FTP Download Failed!!");
  EXPECT_TRUE(host.Logged(Unit(1, "Unable to perform update(s) on Device")));
  EXPECT_NE(rows[1]->Engine, nullptr);
  // A late failure for a finished update changes nothing.
  mgmt->OnTransferFailed(units[0].get(), 2);
  EXPECT_EQ(host.Lines("Unable to perform").size(), 1u);
  EXPECT_TRUE(host.Logged(Unit(1, "UserDefaults Download failed for device")));
}

TEST_F(DeviceMgmtTest, AnOverrideUpdateWaitsForItsTransfer) {
  const std::vector<DeviceMgmtRow*> rows = MakeRows(1, 0x101);
  rows[0]->Record->channel = "11";
  CAccessPoint& unit = *units[0];
  mgmt->RequestUnitUpdate(unit);
  ASSERT_EQ(host.transfers.size(), 1u);
  EXPECT_EQ(host.transfers[0].kind, 'O');
  // Not finished before the override transfer's result.
  mgmt->RequestUnitUpdate(unit);
  EXPECT_NE(rows[0]->Engine, nullptr);
  mgmt->OnTransferFailed(&unit, 2);
  EXPECT_EQ(rows[0]->Notes, "FTP Download Failed!!");
  EXPECT_FALSE(host.Logged("Completed update(s)"));
}

// A plan with one monitoring record for unit 1 and a commissioning record for unit 2.
TEST_F(DeviceMgmtTest, RowsAgainstThePlan) {
  CAccessPoint& monitored = AddUnit(1, "unit1");
  monitored.m_countryCode = "E";
  monitored.m_channel = 6;
  CAccessPoint& fresh = AddUnit(2, "unit2");
  fresh.m_countryCode = "E";
  fresh.m_uncommissioned = 1;
  CAccessPoint& stranger = AddUnit(3, "unit3");
  stranger.m_countryCode = "E";
  std::string message;
  ASSERT_EQ(doc->LoadMgmtCsv(MakeFile("mgmt.csv", "MacAddr,Operation,Mode,DevType,SSID,CommissionSSID,Channel\n"
                                                  "000D8D123401,Monitor,AP,WMX2,,,11\n"
                                                  "000D8D123402,Both,AP,WMX2,,,11\n"),
                             "", message),
            0);
  mgmt->RefreshRows(Units(), true);
  // A second refresh finds each unit's row again instead of adding one.
  const size_t rowCount = mgmt->Rows().size();
  mgmt->RefreshRows(Units(), true);
  EXPECT_EQ(mgmt->Rows().size(), rowCount);
  EXPECT_TRUE(mgmt->RescanMonitorRows());
  mgmt->RescanCommissionRows();
  EXPECT_FALSE(doc->IsMgmtPlanChanged());
  const DeviceMgmtRow* a = mgmt->FindRow(&monitored);
  const DeviceMgmtRow* b = mgmt->FindRow(&fresh);
  const DeviceMgmtRow* c = mgmt->FindRow(&stranger);
  for (const CAccessPoint* unit : {&monitored, &fresh, &stranger}) {
    ASSERT_NE(mgmt->FindRow(unit), nullptr);
    EXPECT_EQ(mgmt->FindRow(unit)->unit.Get(), unit);
  }
  EXPECT_EQ(a->Mask, 0x101);
  EXPECT_EQ(a->PlanChannel, 11);
  EXPECT_EQ(mgmt->CellText(*a, 1), "11 (6)");
  EXPECT_TRUE(mgmt->MonitorRowsDiffer());
  EXPECT_TRUE(CDeviceMgmt::ShownInView(*a, CDeviceMgmt::kViewDifferences));
  // An uncommissioned unit is never in the differences view, whatever its monitoring record says.
  EXPECT_FALSE(CDeviceMgmt::ShownInView(*b, CDeviceMgmt::kViewDifferences));
  EXPECT_TRUE(CDeviceMgmt::ShownInView(*b, CDeviceMgmt::kViewCommissioning));
  EXPECT_EQ(b->Mask & 0x200, 0x200);
  EXPECT_EQ(c->NoMonitorRecord, 1);
  EXPECT_EQ(c->Notes, "No matching Monitoring entry in CSV File!");
  EXPECT_TRUE(CDeviceMgmt::ShownInView(*c, CDeviceMgmt::kViewUnmatched));
  // The row keeps its record whole when the plan is cleared.
  const MgmtPlanRecordPtr kept = a->Record;
  doc->DeleteStoredMgmtCsv();
  EXPECT_EQ(a->Record, kept);
  EXPECT_EQ(a->Record->channel, "11");
  // The document's match hands the mask to the unit.
  monitored.m_changedForMgmt = 1;
  ASSERT_EQ(doc->LoadMgmtCsv(MakeFile("mgmt2.csv", "MacAddr,Operation,Mode,DevType,SSID,CommissionSSID,Channel\n"
                                                   "000D8D123401,Monitor,AP,WMX2,,,11\n"),
                             "", message),
            0);
  EXPECT_EQ(mgmt->MatchMonitorRow(monitored), 0x101);
  EXPECT_EQ(monitored.m_deviceMgmtMatch, 0x101);
  EXPECT_EQ(monitored.m_changedForMgmt, 0);
  EXPECT_EQ(mgmt->MatchMonitorRow(fresh), 0);
}

// A comparison that finds no difference (here: no plan record is left for the unit) takes back the
// update mask an earlier one handed to the unit, so its next restart or announcement starts
// nothing; an update that runs, or that waits for the unit to get an address, keeps the mask it was
// asked with and runs to its end.
TEST_F(DeviceMgmtTest, AComparisonWithoutDifferenceTakesBackTheUpdateMaskUnlessAnUpdateRuns) {
  enum EUpdate { kNone, kRunning, kWaitingForAddress };
  struct Case {
    const char* what;
    bool commission;  // an uncommissioned unit and its commissioning comparison, else monitoring
    bool pass;        // the window's periodic pass compares; else the document's match for the unit
    EUpdate update;
  } cases[] = {
      {"monitoring, the document's match", false, false, kNone},
      {"monitoring, the periodic pass", false, true, kNone},
      {"commissioning, the document's match", true, false, kNone},
      {"commissioning, the periodic pass", true, true, kNone},
      {"monitoring, the document's match, update running", false, false, kRunning},
      {"monitoring, the periodic pass, update running", false, true, kRunning},
      {"commissioning, the document's match, update running", true, false, kRunning},
      {"commissioning, the periodic pass, update running", true, true, kRunning},
      {"monitoring, the document's match, update waiting for an address", false, false, kWaitingForAddress},
      {"commissioning, the periodic pass, update waiting for an address", true, true, kWaitingForAddress},
  };
  uint8_t last = 0x40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CAccessPoint& unit = AddUnit(++last, "unit");
    unit.m_msgVersion = 3;
    unit.m_msgOptVersion = 4;
    unit.m_uncommissioned = c.commission ? 1 : 0;
    host.units.push_back(&unit);
    mgmt->RefreshRows({&unit}, true);
    DeviceMgmtRow& row = *mgmt->FindRow(&unit);
    const uint16_t bit = c.commission ? kMgmtMatchCommission : kMgmtMatchMonitor;
    const uint16_t mask = bit | kUpdateConfig;
    row.Mask = mask;
    unit.m_deviceMgmtMatch = mask;  // as the comparison that found the difference left it
    auto record = std::make_shared<MgmtPlanRecord>();
    record->configFile = "/plans/unit.cfg";
    row.Record = record;
    if (c.update == kRunning) {
      mgmt->RequestUnitUpdate(unit);
      ASSERT_NE(row.Engine, nullptr);
    }
    if (c.update == kWaitingForAddress) unit.m_mgmtPending = 1;

    if (c.pass) {
      unit.m_changedForMgmt = 1;
      mgmt->RescanMonitorRows();
      mgmt->RescanCommissionRows();
      if (c.commission) {
        mgmt->CopyCommissionFlags();
      } else {
        mgmt->CopyMonitorFlags();
      }
    } else if (c.commission) {
      mgmt->MatchCommissionRow(unit);
    } else {
      mgmt->MatchMonitorRow(unit);
    }
    EXPECT_EQ(row.Mask, 0);
    EXPECT_EQ(unit.m_deviceMgmtMatch, c.update == kNone ? 0 : mask);
    if (c.update == kRunning) {
      CompleteTransfer(unit);
      EXPECT_EQ(row.Engine, nullptr);
      EXPECT_TRUE(host.Logged(" " + FormatMac(UnitMac(last).Bytes()) + " (unit) - Completed update(s) on Device"));
    }
  }
}

TEST_F(DeviceMgmtTest, TxPowerCell) {
  DeviceMgmtRow row;
  row.TxPower = 0;
  EXPECT_EQ(mgmt->TxPowerCellText(row), "No Limit");
  row.TxPower = 12;
  row.Mask = 0x1;
  EXPECT_EQ(mgmt->TxPowerCellText(row), "12");  // the option is off
  mgmt->Options().txPowerEnabled = 1;
  mgmt->Options().txPower = 0;
  EXPECT_EQ(mgmt->TxPowerCellText(row), "No Limit (12)");
  mgmt->Options().txPower = 20;
  EXPECT_EQ(mgmt->TxPowerCellText(row), "20 (12)");
  row.UserDfltSignature = 0xFFFFFFFFu;
  EXPECT_EQ(mgmt->CellText(row, 9), "Not Avail");
  row.BridgeClass = 1;
  EXPECT_EQ(mgmt->CellText(row, 14), "DOBK");
}

TEST(DeviceMgmtText, SortKeysAndViews) {
  struct SortCase {
    const char* a;
    const char* b;
    int column;
    bool after;
  };
  const std::vector<SortCase> cases = {
      {"10.0.0.10", "10.0.0.9", 3, true},  {"10.0.0.9", "10.0.0.10", 3, false}, {"11", "9", 1, true},
      {"9", "11", 1, false},               {"00:0D:8D:00:00:0A", "00:0D:8D:00:00:09", 5, true},
      {"alpha", "Beta", 0, false},         {"beta", "Alpha", 0, true},           {"same", "SAME", 4, false},
  };
  for (const SortCase& c : cases) {
    EXPECT_EQ(CDeviceMgmt::CompareItems(c.a, c.b, c.column), c.after) << c.a << " / " << c.b;
  }
  struct ViewCase {
    int32_t noRecord, uncommissioned;
    uint16_t mask;
    bool record;
    bool views[3];
  };
  const std::vector<ViewCase> views = {
      {0, 0, 0x102, true, {true, false, false}},
      {1, 0, 0, false, {false, true, false}},
      {0, 1, 0, true, {false, true, true}},
      {0, 1, 0x201, true, {false, false, true}},
      {0, 0, 0, true, {false, false, false}},
  };
  for (const ViewCase& v : views) {
    DeviceMgmtRow row;
    row.NoMonitorRecord = v.noRecord;
    row.Uncommissioned = v.uncommissioned;
    row.Mask = v.mask;
    if (v.record) row.Record = std::make_shared<MgmtPlanRecord>();
    for (int view = 0; view < 3; ++view) EXPECT_EQ(CDeviceMgmt::ShownInView(row, view), v.views[view]) << view;
    EXPECT_FALSE(CDeviceMgmt::ShownInView(row, CDeviceMgmt::kViewPlan));
  }
  MgmtPlanRecord wildcard;
  wildcard.wildcard = true;
  EXPECT_EQ(CDeviceMgmt::PlanCellText(wildcard, 5), "*");
  EXPECT_EQ(CDeviceMgmt::PlanCellText(wildcard, 10), "");
  MgmtPlanRecord own;
  own.mac = UnitMac(1);
  own.operation = kMgmtBoth;
  own.txPower = 0;
  EXPECT_EQ(CDeviceMgmt::PlanCellText(own, 10), "No matching Device found!!");
  EXPECT_EQ(CDeviceMgmt::PlanCellText(own, 12), "Both");
  EXPECT_EQ(CDeviceMgmt::PlanCellText(own, 2), "No Limit");
  EXPECT_EQ(CDeviceMgmt::PlanCellText(own, 5), "00:0D:8D:12:34:01");
}

TEST(DeviceMgmtSchedule, PastTimesMoveForward) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const std::time_t now = 1800000000;  // 2027-01-15 08:00:00
  const int64_t past = CDeviceMgmt::ToFileTime(now - 60);
  const int64_t future = CDeviceMgmt::ToFileTime(now + 3600);
  EXPECT_EQ(CDeviceMgmt::AdvanceSchedule(past, now), CDeviceMgmt::ToFileTime(now + 6 * 3600));
  EXPECT_EQ(CDeviceMgmt::AdvanceSchedule(future, now), future);
  bool wasPast = false;
  EXPECT_EQ(CDeviceMgmt::CheckScheduleChoice(past, now, wasPast), CDeviceMgmt::ToFileTime(now + 30 * 60));
  EXPECT_TRUE(wasPast);
  EXPECT_EQ(CDeviceMgmt::CheckScheduleChoice(future, now, wasPast), future);
  EXPECT_FALSE(wasPast);
  EXPECT_EQ(CDeviceMgmt::FormatSchedule(CDeviceMgmt::ToFileTime(now)), "15-01-2027 08:00:00");
  EXPECT_EQ(CDeviceMgmt::FromFileTime(CDeviceMgmt::ToFileTime(now)), now);
  // The stored value is the wall-clock reading: in another zone the same instant stores differently.
  ::setenv("TZ", "CET-1", 1);
  ::tzset();
  EXPECT_EQ(CDeviceMgmt::FormatSchedule(CDeviceMgmt::ToFileTime(now)), "15-01-2027 09:00:00");
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

}  // namespace
