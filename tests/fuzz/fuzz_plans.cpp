// Fuzz target: a plan file chosen by the user, read as the commissioning plan ("Config.csv") and as
// the device-management plan ("MgmtConfig.csv") through the document, and what is built on the
// records: the document's validation against the files they name, the match of six units (own
// records, wildcards, SSIDs, families, modes and channels), device management's rows, list texts
// and update queue. The CSV splitting itself has a target of its own (fuzz_csv).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "commissioning/AutoCfgCsv.h"
#include "commissioning/CommissionCsv.h"
#include "commissioning/DeviceMgmt.h"
#include "commissioning/UnitUpdate.h"
#include "model/AccessPoint.h"
#include "model/DocHost.h"
#include "model/HostIntf.h"
#include "model/ImageTargets.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "support/FakeUnitModelHost.h"

namespace {

[[noreturn]] void Broken() { __builtin_trap(); }
void Check(bool condition) {
  if (!condition) Broken();
}

// The image checks answer by the file's name: "ap*" an access-point configuration, "cli*" a
// client's, "dobk*" a bridge's, "fw*" a firmware of the radios, "bad*" an unreadable file.
class CPlanHost : public IDocHost {
 public:
  std::unique_ptr<IConfigPlan> CreateConfigPlan() override { return std::make_unique<CAutoCfgCsv>(); }
  std::unique_ptr<IMgmtPlan> CreateMgmtPlan() override {
    return std::make_unique<CCommissionCsv>([](const std::string&, const std::string&) {});
  }
  int ChkFWFileVer(std::string& error, const std::string& path, std::string& version, uint32_t& platform) override {
    if (path.rfind("bad", 0) == 0) {
      error = "cannot read " + path;
      return 1;
    }
    version = "3.4.0";
    platform = path.rfind("dobk", 0) == 0 ? kPlatformDobk : kPlatformWmx2;
    return 0;
  }
  int ChkConfigFile(std::string& error, const std::string& path, uint32_t& mode, uint32_t& platform) override {
    if (path.rfind("bad", 0) == 0) {
      error = "cannot read " + path;
      return 1;
    }
    mode = path.rfind("cli", 0) == 0 ? kFileModeClient : kFileModeAp;
    platform = path.rfind("dobk", 0) == 0 ? kPlatformDobk : kPlatformWmx2;
    return 0;
  }
  int ChkConfigFileVer(std::string& error, const std::string& path, uint32_t& version) override {
    version = static_cast<uint32_t>(path.size()) + 1;
    return 0;
  }
};

class CMgmtHost : public IDeviceMgmtHost {
 public:
  void WriteLog(const std::string&, bool) override {}
  void StartTimer(int, int) override {}
  void StopTimer(int) override {}
  bool QueueFirmware(CAccessPoint&, const std::string&, const std::string&) override { return true; }
  bool QueueConfig(const ConfigTransferRequest&, std::string&) override { return true; }
  bool QueueOverrides(const ConfigTransferRequest&, std::string&) override { return true; }
  int AllocTempIp(CAccessPoint&) override { return 0; }
  int UnitIndex(const CAccessPoint& unit) override {
    const auto it = std::find(units.begin(), units.end(), &unit);
    return it == units.end() ? -1 : static_cast<int>(it - units.begin());
  }
  CAccessPoint* UnitAt(int index) override {
    return index >= 0 && static_cast<size_t>(index) < units.size() ? units[static_cast<size_t>(index)] : nullptr;
  }
  std::vector<CAccessPoint*> units;
};

struct SFixture {
  std::string folder;
  std::string planPath;
  CPlanHost host;
  CFakeUnitModelHost unitHost;
  std::unique_ptr<CLumoraDoc> doc;
};

// One document for the whole run, its files in a scratch folder; it is never destroyed.
SFixture& Fixture() {
  static SFixture* fixture = [] {
    auto* f = new SFixture;
    f->folder = fuzz_scratch::MakeFolder("plans");
    f->planPath = f->folder + "/plan.csv";
    ::setenv("XDG_CONFIG_HOME", (f->folder + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (f->folder + "/data").c_str(), 1);
    ::setenv("WMXQV_COMMON_APPDATA", (f->folder + "/common").c_str(), 1);
    f->doc = std::make_unique<CLumoraDoc>(&f->host);
    return f;
  }();
  return *fixture;
}

struct SUnitSpec {
  uint8_t mac[6];
  uint8_t mode;
  const char* ssid;
  const char* country;
  bool bridge;
  bool uncommissioned;
};

// The units of the tests' and the lab's plans.
constexpr SUnitSpec kUnits[] = {
    {{0x00, 0x0D, 0x8D, 0x12, 0x34, 0x01}, kModeAp, "factory", "E", false, false},
    {{0x00, 0x0D, 0x8D, 0x12, 0x34, 0x02}, kModeClient, "plant", "E", false, true},
    {{0x00, 0x0D, 0x8D, 0x12, 0x34, 0x03}, kModeMaster, "yard", "US", true, false},
    {{0x02, 0x5A, 0x00, 0x00, 0x00, 0x01}, kModeRepeater, "plant", "", false, false},
    {{0x02, 0x5A, 0x00, 0x00, 0x00, 0x06}, kModeAp, "factory", "E", false, true},
    {{0x02, 0x5A, 0x05, 0x00, 0x00, 0x21}, kModeClient, "", "E", true, true},
};

std::vector<std::unique_ptr<CAccessPoint>> MakeUnits(CFakeUnitModelHost& owner) {
  std::vector<std::unique_ptr<CAccessPoint>> units;
  uint8_t last = 1;
  for (const SUnitSpec& s : kUnits) {
    auto unit = std::make_unique<CAccessPoint>();
    unit->SetUnitOwner(&owner);
    CHostIntf* intf = owner.Intf(CMacAddr(s.mac));
    intf->SetIp(CIpAddr(0x0A000000u | last++));
    unit->AddInterface(intf);
    unit->SetKind(kUnitVardent);
    unit->SetName("unit" + std::to_string(last));
    unit->m_mode = s.mode;
    unit->m_ssid = s.ssid;
    unit->m_countryCode = s.country;
    unit->m_channel = 6;
    unit->m_uncommissioned = s.uncommissioned ? 1 : 0;
    unit->m_msgVersion = 3;
    unit->m_msgOptVersion = 4;
    if (s.bridge) unit->m_software[4] = 11;  // the bridge-class hardware
    units.push_back(std::move(unit));
  }
  return units;
}

bool InPlan(IMgmtPlan& plan, const MgmtPlanRecordPtr& record) {
  const auto& records = plan.Records();
  return std::find(records.begin(), records.end(), record) != records.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SFixture& f = Fixture();
  CLumoraDoc& doc = *f.doc;
  {
    std::ofstream out(f.planPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<std::unique_ptr<CAccessPoint>> units = MakeUnits(f.unitHost);
  std::vector<CAccessPoint*> list;
  for (const auto& unit : units) list.push_back(unit.get());

  // ---- the commissioning plan ----
  std::string message;
  if (doc.LoadConfigCsv(f.planPath, "", "default.cfg", "default.cmb", message) == 0) {
    CAutoCfgCsv& plan = static_cast<CAutoCfgCsv&>(doc.GetConfigPlan());
    const std::vector<AutoCfgCsvRow> rows = plan.GetRows();
    Check(rows.size() == plan.GetRowCount());
    for (const AutoCfgCsvRow& row : rows) {
      // A row without an address always takes one by DHCP; an empty file name is the default.
      Check(!row.ip.empty() || row.dhcp);
      Check(!row.configFile.empty() && !row.fwFile.empty());
      Check(row.mode == kPlanModeAccessPoint || row.mode == kPlanModeClient);
      Check(row.fileFlags == kPlanValueNotSet || (row.fileFlags >= 0 && row.fileFlags <= 0xFF));
    }
    for (CAccessPoint* unit : list) {
      const CMacAddr mac = unit->GetFirstInterface()->GetMac();
      const std::optional<AutoCfgCsvRow> row = plan.FindByMac(mac);
      Check(row.has_value() == doc.HasCommissioningPlanRow(mac));
      if (row) Check(row->mac == mac);
    }
  }

  // ---- the management plan, its validation and the matches ----
  if (doc.LoadMgmtCsv(f.planPath, "", message) != 0) return 0;
  IMgmtPlan& plan = doc.GetMgmtPlan();
  const size_t count = plan.Records().size();
  const int lastFailed = doc.ValidateMgmtRecords();
  Check(lastFailed >= 0 && static_cast<size_t>(lastFailed) <= count);
  for (const MgmtPlanRecordPtr& r : plan.Records()) {
    Check(!r->ip.empty() || r->dhcp);
    Check(r->wildcard == (r->macText == "*"));
    // A transmit limit is an access point's.
    Check(r->txPower == kMgmtTxPowerNotSet || r->mode == kMgmtModeAccessPoint);
    Check(r->resultCode >= 0 && r->resultCode <= 22);
    Check(r->resultCode == 0 || !r->resultText.empty());
  }
  for (CAccessPoint* unit : list) {
    for (const bool commission : {true, false}) {
      std::string match = "stale";
      uint16_t mask = 0;
      const MgmtPlanRecordPtr record = commission ? doc.CompareWithCommissionRecord(*unit, mask, match)
                                                  : doc.CompareWithConfigRecord(*unit, mask, match);
      if (record == nullptr) {
        Check(mask == 0);
        continue;
      }
      // Only records of the plan match, and only those the validation let through.
      Check(InPlan(plan, record));
      Check(record->resultCode == 0);
      Check(!match.empty());
    }
  }
  for (const MgmtPlanRecordPtr& r : plan.Records()) {
    for (int column = 0; column < 16; ++column) (void)CDeviceMgmt::PlanCellText(*r, column);
    (void)CUnitUpdate::TxPowerText(r->txPower);
    (void)CUnitUpdate::UserDefaultsFlagsByte(r->userDefaultFlags);
  }

  // Device management's rows against the plan, their texts and a manual update of every row.
  CMgmtHost mgmtHost;
  mgmtHost.units = list;
  {
    CDeviceMgmt mgmt(doc, mgmtHost);
    mgmt.Options().password = "admin";
    mgmt.Options().commPassword = "admin";
    mgmt.RefreshRows(list, true);
    mgmt.RescanMonitorRows();
    mgmt.RescanCommissionRows();
    std::vector<DeviceMgmtRow*> rows;
    for (const auto& row : mgmt.Rows()) {
      Check(row->unit.Get() != nullptr);
      for (int column = 0; column < 16; ++column) (void)mgmt.CellText(*row, column);
      for (int view = 0; view < 4; ++view) (void)CDeviceMgmt::ShownInView(*row, view);
      if (row->Record != nullptr) rows.push_back(row.get());
    }
    mgmt.QueueRows(rows);
    mgmt.StartManualUpdates();
    for (CAccessPoint* unit : list) {
      mgmt.OnTransferDone(unit, 0);
      mgmt.OnTransferFailed(unit, 1);
    }
    mgmt.CancelPending();
  }
  doc.DeleteStoredMgmtCsv();
  NotificationQueue.Clear();
  return 0;
}
