// The per-unit update engine as a table of masks and firmware: which uploads it queues, in which
// order, when it waits, and how it ends.
#include <functional>
#include <memory>
#include <string>

#include "MgmtFakeHost.h"
#include "PlanFixture.h"
#include "commissioning/UnitUpdate.h"

using namespace plan_test;
using namespace mgmt_test;

namespace {

// The engine's owner: log and queue go to the fake host.
class CFakeOwner : public IUnitUpdateOwner {
 public:
  explicit CFakeOwner(CFakeMgmtHost& host) : m_Host(host) {}
  void WriteUpdateLog(const std::string& text) override { m_Host.WriteLog(text, true); }
  bool QueueFirmware(CAccessPoint& unit, const std::string& path, const std::string& password) override {
    return m_Host.QueueFirmware(unit, path, password);
  }
  bool QueueConfig(const ConfigTransferRequest& request, std::string& error) override {
    return m_Host.QueueConfig(request, error);
  }
  bool QueueOverrides(const ConfigTransferRequest& request, std::string& error) override {
    return m_Host.QueueOverrides(request, error);
  }
  int AllocTempIp(CAccessPoint& unit) override { return m_Host.AllocTempIp(unit); }

 private:
  // The host is held by reference, so it must outlive this owner. The fixture below keeps that
  // rule by declaring the host first.
  CFakeMgmtHost& m_Host;
};

class UnitUpdateTest : public CPlanTest {
 protected:
  // The defaults are a unit whose firmware takes overrides; the mask table shows that dropping
  // optVersion from 4 to 3 is enough to have them refused. Other tests lean on these defaults, so
  // changing them changes what those tests prove.
  CAccessPoint& Unit(uint16_t mask, uint8_t msgVersion = 3, uint8_t optVersion = 4) {
    CAccessPoint& unit = AddUnit(1, "unit1");
    unit.m_deviceMgmtMatch = mask;
    unit.m_msgVersion = msgVersion;
    unit.m_msgOptVersion = optVersion;
    return unit;
  }
  // Gives every field a valid value so that a test changes only what it is about. The user
  // defaults flags, the row and the DHCP setting stay as MgmtPlanRecord leaves them, and tests
  // that need them set them.
  MgmtPlanRecordPtr Record() {
    auto r = std::make_shared<MgmtPlanRecord>();
    r->name = "planned";
    r->channel = "11";
    r->configFile = "/plans/a.cfg";
    r->fwFile = "/plans/fw.img";
    r->userDefaultFile = "/plans/ud.cfg";
    r->txPower = 10;
    r->mode = kMgmtModeAccessPoint;
    r->ip = "10.0.0.1";
    return r;
  }
  // Init comes first so that the one engine of the fixture can be started repeatedly, each time
  // for the unit just built. The text is filled by the engine with the reason when the start
  // fails.
  int Start(CAccessPoint& unit, const MgmtPlanRecordPtr& record, std::string& text) {
    engine.Init(&unit);
    return engine.Start("secret", record, &owner, text);
  }

  // Members are built in this order and destroyed in reverse: the owner binds to the host, and the
  // engine is handed the owner's address in Start, so neither is left pointing at something
  // already gone.
  CFakeMgmtHost host;
  CFakeOwner owner{host};
  CUnitUpdate engine;
};

struct MaskCase {
  const char* what;
  uint16_t mask;
  uint8_t msgVersion;
  uint8_t optVersion;
  int result;                // of Start
  // One letter per transfer in queue order: F for firmware, C for a configuration, O for
  // overrides. An empty string means that nothing may be queued.
  std::string queued;        // kinds of the transfers queued by Start
  // Compared without the DHCP bit, and not compared at all when the first transfer is firmware, so
  // the 0 in those rows is only a filler.
  uint16_t transferFlags;    // of the first configuration or override transfer
  std::string failureText;   // for a failed start
};

TEST_F(UnitUpdateTest, MasksAndFirmwareDecideTheUploads) {
  // The masks combine bits: 0x2 configuration, 0x4 firmware, 0x1 channel, 0x10 power, 0x20 name.
  // So 0x15 is firmware plus channel and power overrides. On old firmware 0x11 fails at once, but
  // 0x15 must queue the firmware and leave the overrides for later, since the new image may take
  // them. 0x6 must give a single C, with the firmware carried as flags of that transfer.
  const std::vector<MaskCase> cases = {
      {"firmware alone", 0x4, 3, 4, CUnitUpdate::kWaiting, "F", 0, ""},
      {"configuration with firmware: one transfer", 0x6, 3, 4, CUnitUpdate::kWaiting, "C",
       kTransferFirmware | kTransferFirmwareMaster | kTransferChannelOverride | kTransferPowerOverride, ""},
      {"overrides on old firmware", 0x11, 3, 3, CUnitUpdate::kFailed, "", 0,
       "These settings are not supported for the current F/W"},
      {"overrides on old firmware, firmware due: firmware first", 0x15, 3, 3, CUnitUpdate::kWaiting, "F", 0, ""},
      {"overrides the firmware takes", 0x11, 3, 4, CUnitUpdate::kWaiting, "O",
       kTransferChannelOverride | kTransferPowerOverride, ""},
      {"name override", 0x20, 3, 4, CUnitUpdate::kWaiting, "O", kTransferNameOverride, ""},
      {"nothing to do", 0x100, 3, 4, CUnitUpdate::kSucceeded, "", 0, ""},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Host and units live as long as the fixture, so both are emptied for each row; otherwise the
    // kinds collected below would include the transfers of earlier rows.
    host.transfers.clear();
    units.clear();
    CAccessPoint& unit = Unit(c.mask, c.msgVersion, c.optVersion);
    std::string text;
    EXPECT_EQ(Start(unit, Record(), text), c.result);
    std::string kinds;
    for (const QueuedTransfer& t : host.transfers) kinds += t.kind;
    EXPECT_EQ(kinds, c.queued);
    // The emptiness test guards the index for the rows that queue nothing.
    if (!host.transfers.empty() && host.transfers[0].kind != 'F') {
      EXPECT_EQ(host.transfers[0].request.m_Flags & ~kTransferDhcp, c.transferFlags);
    }
    // The text starts empty for each row, so this also proves that a start which does not fail
    // leaves it untouched.
    EXPECT_EQ(text, c.failureText);
  }
}

TEST_F(UnitUpdateTest, FirmwareAloneFinishesAtTheNextContinuation) {
  CAccessPoint& unit = Unit(0x4);
  std::string text;
  ASSERT_EQ(Start(unit, Record(), text), CUnitUpdate::kWaiting);
  EXPECT_EQ(host.transfers[0].path, "/plans/fw.img");
  EXPECT_EQ(host.transfers[0].request.m_Password, "secret");
  // Once the upload is queued the engine holds it as pending and has already dropped the firmware
  // bit from its flags. That is what keeps the next continuation from queueing the same image
  // again.
  EXPECT_TRUE(engine.GetPendingTransfer());
  EXPECT_EQ(engine.GetFlags() & kUpdateFirmware, 0);
  // The fake host runs no transfer, so the test plays the owner's part: it clears the pending
  // transfer as after a finished upload and then continues the engine.
  engine.ClearPendingTransfer();
  EXPECT_EQ(engine.Continue(text), CUnitUpdate::kSucceeded);
  EXPECT_EQ(host.transfers.size(), 1u);
  EXPECT_TRUE(host.Logged(" 00:0D:8D:12:34:01 (unit1) - Uploading FW file - /plans/fw.img"));
}

// Mask 0xA asks for two uploads to one unit. They must go one after the other: the user defaults
// are queued only by the continuation after the configuration, never together with it.
TEST_F(UnitUpdateTest, ConfigurationThenUserDefaults) {
  CAccessPoint& unit = Unit(0x2 | 0x8);
  unit.m_software = {0x06, 0x00, 0, 0, 0, 0};  // takes user defaults
  MgmtPlanRecordPtr record = Record();
  record->userDefaultFlags = 3;
  std::string text;
  ASSERT_EQ(Start(unit, record, text), CUnitUpdate::kWaiting);
  ASSERT_EQ(host.transfers.size(), 1u);
  // All checks through this reference come before the next Continue, because queueing a second
  // transfer could move the elements it refers to.
  const ConfigTransferRequest& config = host.transfers[0].request;
  EXPECT_EQ(config.m_ConfigFile, "/plans/a.cfg");
  EXPECT_EQ(config.m_TxPower, "B");  // a limit of 10 goes as eleven in hexadecimal
  EXPECT_EQ(config.m_Channel, "11");
  EXPECT_EQ(config.m_Name, "planned");
  EXPECT_EQ(config.m_IpAddress, "10.0.0.1");
  EXPECT_EQ(config.m_OverrideFlags, 0);
  engine.ClearPendingTransfer();
  ASSERT_EQ(engine.Continue(text), CUnitUpdate::kWaiting);
  ASSERT_EQ(host.transfers.size(), 2u);
  const ConfigTransferRequest& defaults = host.transfers[1].request;
  EXPECT_EQ(defaults.m_ConfigFile, "/plans/ud.cfg");
  // The record's flags 3 shifted left by two give 0x0C, and together with the constant bits 0x12
  // that makes 0x1E.
  EXPECT_EQ(defaults.m_OverrideFlags, 0x1E);
  // Exact equality: the channel, power, name and firmware flags must not leak from the
  // configuration transfer into this one.
  EXPECT_EQ(defaults.m_Flags, kTransferDhcp);
  EXPECT_TRUE(defaults.m_Name.empty());
  // The log shows the record's own value 3, not the byte 0x1E that is sent.
  EXPECT_TRUE(host.Logged("Uploading User Defaults file - /plans/ud.cfg, flags - 3"));
  engine.ClearPendingTransfer();
  EXPECT_EQ(engine.Continue(text), CUnitUpdate::kSucceeded);
}

TEST_F(UnitUpdateTest, TxPowerTextAndUserDefaultsFlags) {
  EXPECT_EQ(CUnitUpdate::TxPowerText(10), "B");
  // The text is the limit plus one in hexadecimal, so 0, which stands for no limit, goes as 1, and
  // 30 goes as 31, which is 1F.
  EXPECT_EQ(CUnitUpdate::TxPowerText(0), "1");
  EXPECT_EQ(CUnitUpdate::TxPowerText(30), "1F");
  EXPECT_EQ(CUnitUpdate::UserDefaultsFlagsByte(3), 0x1E);
  // With no flags the constant bits 0x12 remain. Flag 1 adds 0x04 for 0x16, flag 2 adds 0x08 for
  // 0x1A, and both give the 0x1E above.
  EXPECT_EQ(CUnitUpdate::UserDefaultsFlagsByte(0), 0x12);
  EXPECT_EQ(CUnitUpdate::UserDefaultsFlagsByte(1), 0x16);
  EXPECT_EQ(CUnitUpdate::UserDefaultsFlagsByte(2), 0x1A);
}

TEST_F(UnitUpdateTest, NoLimitIsLoggedAsText) {
  CAccessPoint& unit = Unit(0x10);
  MgmtPlanRecordPtr record = Record();
  record->txPower = 0;
  std::string text;
  ASSERT_EQ(Start(unit, record, text), CUnitUpdate::kWaiting);
  // The unit is sent "1" for a limit of 0, while the log must spell the meaning out instead of
  // showing either number.
  EXPECT_EQ(host.transfers[0].request.m_TxPower, "1");
  EXPECT_TRUE(host.Logged("     tx power limit - No Limit"));
}

TEST_F(UnitUpdateTest, UserDefaultsOnOldFirmware) {
  // The message versions are the same as in the test where user defaults go through; only the
  // m_software bytes are not set here. Support for user defaults therefore does not follow from
  // the versions that decide about overrides.
  CAccessPoint& unit = Unit(0x8);
  MgmtPlanRecordPtr record = Record();
  record->userDefaultFlags = 1;
  std::string text;
  EXPECT_EQ(Start(unit, record, text), CUnitUpdate::kFailed);
  EXPECT_EQ(text, "The User Default Config is not supported for the current F/W");
  EXPECT_TRUE(host.transfers.empty());
}

TEST_F(UnitUpdateTest, UnknownStateEnds) {
  CAccessPoint& unit = Unit(0x2);
  engine.Init(&unit);
  std::string text;
  // The start is needed for its side effects: it gives the engine the owner through which the
  // error line below is written.
  engine.Start("secret", Record(), &owner, text);
  engine.SetState(9);
  engine.ClearPendingTransfer();
  engine.Step();
  EXPECT_TRUE(host.Logged("Device Mgmt : error unknown state 9"));
  // State 0 is where an ended update rests, here as after a failure. An unknown state must lead
  // there rather than leave the engine stuck.
  EXPECT_EQ(engine.GetState(), 0);
}

TEST_F(UnitUpdateTest, NoAddressFailsTheUnitAtOnce) {
  CAccessPoint& unit = Unit(0x2 | 0x4);
  unit.GetFirstInterface()->SetIp(CIpAddr(0u));
  std::string text;
  // Configuration with firmware needs the address: nothing would ever continue the update (a
  // manual update gets no further request), so it ends with the reason and the queue goes on.
  EXPECT_EQ(Start(unit, Record(), text), CUnitUpdate::kFailed);
  EXPECT_EQ(text, CUnitUpdate::kAssignFirst);
  // The reason is returned in the text and also written to the log, exactly once.
  EXPECT_EQ(host.Lines(CUnitUpdate::kAssignFirst).size(), 1u);
  EXPECT_EQ(engine.GetState(), 0);
  EXPECT_TRUE(host.transfers.empty());
  // Without the kUpdateAutoAssign bit in the mask the engine must not ask for a temporary address
  // on its own.
  EXPECT_EQ(host.tempIpRequests, 0);
}

TEST_F(UnitUpdateTest, AutoAssignAsksForATemporaryAddressAndGoesOnOnceItCame) {
  CAccessPoint& unit = Unit(0x4 | kUpdateAutoAssign);
  unit.GetFirstInterface()->SetIp(CIpAddr(0u));
  std::string text;
  // An address that cannot be asked for ends the update.
  EXPECT_EQ(Start(unit, Record(), text), CUnitUpdate::kFailed);
  EXPECT_EQ(text, CUnitUpdate::kNoTempIp);
  EXPECT_EQ(host.tempIpRequests, 1);

  host.tempIpStarts = true;
  // The result is kRunning and not kWaiting, because no transfer is pending: the engine is between
  // steps until the address appears.
  EXPECT_EQ(Start(unit, Record(), text), CUnitUpdate::kRunning);
  EXPECT_EQ(engine.GetState(), 5);
  EXPECT_EQ(engine.Continue(text), CUnitUpdate::kRunning);  // not there yet: asked again
  // The count runs over the whole test: one request from the failed start, one from the second
  // start and one from the continuation.
  EXPECT_EQ(host.tempIpRequests, 3);
  unit.GetFirstInterface()->SetIp(CIpAddr(0x0A000001u));
  EXPECT_EQ(engine.Continue(text), CUnitUpdate::kWaiting);
  ASSERT_EQ(host.transfers.size(), 1u);
  EXPECT_EQ(host.transfers[0].kind, 'F');
}

TEST_F(UnitUpdateTest, QueueRefusalsCountAsFailures) {
  host.refuseQueue = true;
  // The host's own reason, "no pool", appears only for configuration and overrides, whose queue
  // calls hand back an error text. QueueFirmware returns just a bool, so its line names the unit
  // instead.
  const std::vector<std::pair<uint16_t, std::string>> cases = {
      {0x4, "Upload F/W failed (00:0D:8D:12:34:01)"},
      {0x2, "Upload Config failed - no pool"},
      {0x20, "Upload Overrides failed - no pool"},
  };
  for (const auto& [mask, line] : cases) {
    SCOPED_TRACE(line);
    units.clear();
    CAccessPoint& unit = Unit(mask);
    // Three earlier failures make this refusal the fourth, the one that brings the message about
    // no further attempts.
    unit.m_mgmtFailures = 3;
    std::string text;
    EXPECT_EQ(Start(unit, Record(), text), CUnitUpdate::kFailed);
    EXPECT_EQ(text, line);
    EXPECT_EQ(unit.m_mgmtFailures, 4);
    EXPECT_TRUE(host.Logged("Max number of failures reached (4), this unit will not be reattempted (00:0D:8D:12:34:01)"));
  }
}

// The record's own name and static address are checked as the configuration or the name override
// would go: one the unit cannot take ends the update with one line naming the record's row and the
// field, queues nothing and counts one failure of the unit. The unit's own name, sent when the
// record has none, and a DHCP record's address are never checked.
TEST_F(UnitUpdateTest, RecordValuesTheUnitCannotTakeEndTheUpdate) {
  const struct Case {
    const char* what;
    uint16_t mask;
    // Applied to the finished record and unit just before the start, so a row states only how it
    // differs from a valid update.
    std::function<void(MgmtPlanRecord&, CAccessPoint&)> change;
    std::string line;  // after "Row 4 (00:0D:8D:12:34:01): "; empty when the upload is queued
  } cases[] = {
      {"a name past 32 bytes with the configuration", 0x2,
       [](MgmtPlanRecord& r, CAccessPoint&) { r.name = std::string(40, 'n'); },
       "UnitName \"" + std::string(40, 'n') + "\" is 40 bytes long: a unit holds at most 32"},
      {"a name with a line end as an override", 0x20, [](MgmtPlanRecord& r, CAccessPoint&) { r.name = "North\r"; },
       "UnitName \"North\r\" holds a control character (byte 0x0D), which a unit cannot take"},
      {"a static 255.255.255.255", 0x2, [](MgmtPlanRecord& r, CAccessPoint&) { r.ip = "255.255.255.255"; },
       "The IPAddr 255.255.255.255 is the broadcast address of every network: a unit cannot use it"},
      {"a static address in the reserved range", 0x2, [](MgmtPlanRecord& r, CAccessPoint&) { r.ip = "240.0.0.1"; },
       "The IPAddr 240.0.0.1 lies in the reserved range from 240.0.0.0: a unit cannot use it"},
      // A record carries no mask: the unit's netmask does not judge it.
      {"the network address of the unit's subnet", 0x2, [](MgmtPlanRecord& r, CAccessPoint&) { r.ip = "10.0.0.0"; },
       ""},
      {"the unit's own long name", 0x2,
       [](MgmtPlanRecord& r, CAccessPoint& unit) {
         r.name.clear();
         unit.SetName(std::string(40, 'u'));
       },
       ""},
      {"a record naming the unit's own long name and its address", 0x2,
       [](MgmtPlanRecord& r, CAccessPoint& unit) {
         unit.SetName(std::string(40, 'u'));
         unit.GetFirstInterface()->SetIp(CIpAddr(0x0A000000u));  // the subnet's network address
         r.name = unit.GetName();
         r.ip = "10.0.0.0";
       },
       ""},
      {"a DHCP record's address", 0x2,
       [](MgmtPlanRecord& r, CAccessPoint&) {
         r.dhcp = true;
         r.ip = "255.255.255.255";
       },
       ""},
      {"an address for a name override only", 0x20, [](MgmtPlanRecord& r, CAccessPoint&) { r.ip = "0.0.0.0"; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.transfers.clear();
    units.clear();
    CAccessPoint& unit = Unit(c.mask);
    unit.GetFirstInterface()->SetMask(CIpAddr(0xFFFFFF00u));
    MgmtPlanRecordPtr record = Record();
    record->row = 4;
    c.change(*record, unit);
    std::string text;
    const int result = Start(unit, record, text);
    if (c.line.empty()) {
      EXPECT_EQ(result, CUnitUpdate::kWaiting);
      ASSERT_EQ(host.transfers.size(), 1u);
      // Shows which name travels: the record's if it has one, else the unit's own, even at 40
      // bytes.
      EXPECT_EQ(host.transfers[0].request.m_Name, record->name.empty() ? unit.GetName() : record->name);
      continue;
    }
    const std::string line = "Row 4 (00:0D:8D:12:34:01): " + c.line + "; the unit is not updated";
    EXPECT_EQ(result, CUnitUpdate::kFailed);
    EXPECT_EQ(text, line);
    EXPECT_EQ(engine.GetResultCode(), CUnitUpdate::kCodeRecordRefused);
    EXPECT_TRUE(host.transfers.empty());
    // The log is not emptied between rows, but each refused row has a line of its own, so the
    // count stays at one.
    EXPECT_EQ(host.Lines(line).size(), 1u);
    EXPECT_EQ(unit.m_mgmtFailures, 1);
  }
}

TEST_F(UnitUpdateTest, DownloadFailedEndsTheUpdate) {
  CAccessPoint& unit = Unit(0x2);
  std::string text;
  ASSERT_EQ(Start(unit, Record(), text), CUnitUpdate::kWaiting);
  engine.OnDownloadFailed();
  EXPECT_EQ(unit.m_mgmtFailures, 1);
  EXPECT_EQ(engine.GetState(), 0);
  // The code names the upload that was under way when the failure came in, here the configuration.
  EXPECT_EQ(engine.GetResultCode(), CUnitUpdate::kCodeConfigFailed);
  EXPECT_TRUE(host.Logged(" - Download Failed"));
}

}  // namespace
