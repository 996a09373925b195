// The document's plans: loading, the stored copies in the user's data folder and their failures,
// writing the units as a plan, validating management records and comparing a unit with its record.
#include <fstream>

#include "DocFixture.h"
#include "platform/Clock.h"

using namespace doc_test;

namespace {

class PlanStorageTest : public CDocTest {
 protected:
  std::string StoredFolder() const { return scratch + "/user/Vardent"; }
  std::string MakePlan(const std::string& name, const std::string& text) const {
    const std::string path = scratch + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  CFakeMgmtPlan& Mgmt() { return static_cast<CFakeMgmtPlan&>(doc->GetMgmtPlan()); }
};

TEST_F(PlanStorageTest, LoadMessages) {
  const std::string good = MakePlan("good.csv", "MacAddr,UnitName\n00:11:22:33:44:55,a\n*,b\n");
  const std::string bad = MakePlan("bad.csv", "not a plan\n");
  std::string message;
  EXPECT_EQ(doc->LoadMgmtCsv(good, "", message), 0);
  EXPECT_EQ(message, "Loaded Mgmt CSV File (" + good + ") - 2 records");
  EXPECT_TRUE(doc->IsMgmtPlanLoaded());
  EXPECT_TRUE(doc->IsMgmtPlanChanged());
  doc->SetMgmtPlanChanged(false);
  EXPECT_EQ(doc->LoadMgmtCsv(bad, "", message), 1);
  EXPECT_FALSE(doc->IsMgmtPlanChanged());
  EXPECT_EQ(message, "Unable to Mgmt Load CSV file - " + bad);
  EXPECT_EQ(doc->LoadConfigCsv(good, "", "", "", message), 0);
  EXPECT_EQ(message, "Loaded CSV File (" + good + ") - 2 records");
  EXPECT_EQ(doc->LoadConfigCsv(scratch + "/missing.csv", "", "", "", message), 1);
  EXPECT_EQ(message, "Unable to Load CSV file - " + scratch + "/missing.csv");
}

TEST_F(PlanStorageTest, StoredCopiesAndTheirFailures) {
  std::string message;
  EXPECT_EQ(doc->LoadStoredMgmtCsv("", message), 1);
  EXPECT_EQ(message, "Stored Mgmt CSV file doesn't exist");
  EXPECT_EQ(doc->LoadStoredConfigCsv("", "", "", message), 1);
  EXPECT_EQ(message, "Stored CSV file doesn't exist");

  const std::string good = MakePlan("good.csv", "MacAddr\n00:11:22:33:44:55\n");
  EXPECT_EQ(doc->StoreMgmtCsv(good), 0);
  EXPECT_EQ(doc->StoreConfigCsv(good), 0);
  EXPECT_EQ(doc->GetStoredMgmtPath(), StoredFolder() + "/MgmtConfig.csv");
  EXPECT_EQ(doc->GetStoredConfigPath(), StoredFolder() + "/Config.csv");
  doc->SetMgmtPlanChanged(false);
  EXPECT_EQ(doc->LoadStoredMgmtCsv("", message), 0);
  EXPECT_TRUE(doc->IsMgmtPlanChanged());
  EXPECT_EQ(Mgmt().records.size(), 1u);
  EXPECT_EQ(doc->LoadStoredConfigCsv("", "", "", message), 0);
  EXPECT_EQ(message, "Loaded CSV File (" + StoredFolder() + "/Config.csv) - 1 records");
  // Storing a file over its own stored copy changes nothing.
  EXPECT_EQ(doc->StoreMgmtCsv(doc->GetStoredMgmtPath()), 0);
  EXPECT_EQ(doc->LoadStoredMgmtCsv("", message), 0);

  // A copy that fails is a failure and leaves the stored plan as it was.
  EXPECT_EQ(doc->StoreMgmtCsv(scratch + "/missing.csv"), 1);
  EXPECT_EQ(doc->StoreConfigCsv(scratch + "/missing.csv"), 1);
  EXPECT_EQ(doc->LoadStoredMgmtCsv("", message), 0);

  // A stored plan that cannot be read is a failure for both plans.
  const std::string bad = MakePlan("bad.csv", "junk\n");
  EXPECT_EQ(doc->StoreMgmtCsv(bad), 0);
  EXPECT_EQ(doc->StoreConfigCsv(bad), 0);
  EXPECT_EQ(doc->LoadStoredMgmtCsv("", message), 1);
  EXPECT_EQ(message, "Stored Mgmt CSV file not able to load");
  EXPECT_EQ(doc->LoadStoredConfigCsv("", "", "", message), 1);
  EXPECT_EQ(message, "Stored CSV file not able to load");

  EXPECT_EQ(doc->DeleteStoredMgmtCsv(), 0);
  EXPECT_FALSE(std::filesystem::exists(StoredFolder() + "/MgmtConfig.csv"));
  EXPECT_TRUE(Mgmt().records.empty());
}

TEST_F(PlanStorageTest, SaveDevicesWritesEveryUnitWithThisComputer) {
  AddUnit(5);
  const std::string path = scratch + "/saved.csv";
  EXPECT_EQ(doc->SaveDevicesAsMgmtCsv(path), 2);
  bool ok = false;
  EXPECT_EQ(ReadPlanLines(path, ok).size(), 2u);
}

MgmtPlanRecord Row(int operation, int mode, int deviceType = kMgmtDevWmx2) {
  MgmtPlanRecord r;
  r.mac = Mac(5);
  r.operation = operation;
  r.mode = mode;
  r.deviceType = deviceType;
  r.configFile = "client.cfg";
  return r;
}

TEST_F(PlanStorageTest, ValidationOfManagementRecords) {
  host.files["client.cfg"] = {0, "", "", 1, 8, 0, 0x1234};
  host.files["ap.cfg"] = {0, "", "", 2, 8, 0, 0x5678};
  host.files["dobk.cfg"] = {0, "", "", 2, 11, 0, 1};
  host.files["fw11.img"] = {0, "", "v11", 0, 11};
  host.files["fw8.img"] = {0, "", "v8", 0, 8};
  host.files["broken"] = {1, "bad header", "", 0, 0, 0, 0};
  host.files["noversion.cfg"] = {0, "", "", 1, 8, 1};

  struct Case {
    const char* what;
    MgmtPlanRecord row;
    int code;
    const char* text;
  };
  auto with = [](MgmtPlanRecord r, auto change) {
    change(r);
    return r;
  };
  const Case cases[] = {
      {"valid monitor client", Row(1, 1), 0, ""},
      {"monitor without mode", Row(1, 0), 1, "Mode field must be set"},
      {"commission without mode passes step 2", Row(0, 0), 0, ""},
      {"zero MAC", with(Row(1, 1), [](auto& r) { r.mac = CMacAddr(); }), 2, "MAC address is not valid"},
      {"wildcard zero MAC", with(Row(1, 1), [](auto& r) { r.mac = CMacAddr(); r.wildcard = true; }), 0, ""},
      {"no device type", Row(1, 1, 0), 13, "Device Type not set!"},
      {"firmware broken", with(Row(1, 1), [](auto& r) { r.fwFile = "broken"; }), 3, "F/W file error - bad header"},
      {"WMX2 with platform 11 firmware", with(Row(1, 1), [](auto& r) { r.fwFile = "fw11.img"; }), 19,
       "F/W file error - target platform does not match DevType (WMX2) !"},
      {"DOBK with platform 8 firmware", with(Row(1, 1, 2), [](auto& r) { r.fwFile = "fw8.img"; }), 18,
       "F/W file error - target platform does not match DevType (DOBK) !"},
      {"config broken", with(Row(1, 1), [](auto& r) { r.configFile = "broken"; }), 4,
       "Mgmt Config file error - bad header"},
      {"AP row with client file", Row(1, 2), 5, "Mgmt Config file error - Mode not AP "},
      {"client row with AP file", with(Row(1, 1), [](auto& r) { r.configFile = "ap.cfg"; }), 6,
       "Mgmt Config file error - Mode not Client "},
      {"WMX2 row with DOBK file", with(Row(1, 2), [](auto& r) { r.configFile = "dobk.cfg"; }), 15,
       "Mgmt Config file error - DevType not correct (WMX2) !"},
      {"no version", with(Row(1, 1), [](auto& r) { r.configFile = "noversion.cfg"; }), 7, "Mgmt Config file error - "},
      {"commission without config", with(Row(0, 1), [](auto& r) { r.configFile.clear(); }), 12,
       "Config file error - Must be specified for Commissioning row"},
      {"commission without config, user defaults still checked",
       with(Row(0, 1), [](auto& r) { r.configFile.clear(); r.userDefaultFile = "broken"; }), 8,
       "User Default Config file error - bad header"},
      {"user defaults of the wrong mode on a commission row",
       with(Row(0, 1), [](auto& r) { r.userDefaultFile = "ap.cfg"; }), 0, ""},
      {"user defaults of the wrong mode on a monitor row",
       with(Row(1, 1), [](auto& r) { r.userDefaultFile = "ap.cfg"; }), 10,
       "User Default Config file error - Mode not Client "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mgmt().Set({c.row});
    EXPECT_EQ(doc->ValidateMgmtRecords(), c.code == 0 ? 0 : 1);
    EXPECT_EQ(Mgmt().records[0]->resultCode, c.code);
    EXPECT_EQ(Mgmt().records[0]->resultText, c.text);
  }
  // The version texts and signatures of a valid record.
  Mgmt().Set({with(Row(1, 1), [](auto& r) { r.fwFile = "fw8.img"; r.userDefaultFile = "client.cfg"; })});
  EXPECT_EQ(doc->ValidateMgmtRecords(), 0);
  EXPECT_EQ(Mgmt().records[0]->fwVersion, "v8");
  EXPECT_EQ(Mgmt().records[0]->configSignature, 0x1234u);
  EXPECT_EQ(Mgmt().records[0]->userDefaultSignature, 0x1234u);
  // Two failing records: the later one's number.
  Mgmt().Set({Row(1, 0), Row(1, 1), Row(1, 1, 0)});
  EXPECT_EQ(doc->ValidateMgmtRecords(), 3);
}

TEST_F(PlanStorageTest, CompareAUnitWithItsRecord) {
  CAccessPoint* unit = AddUnit(5);
  unit->m_channel = 6;
  unit->m_txPwrLmt = 20;
  auto record = std::make_shared<MgmtPlanRecord>(Row(2, 2));
  MgmtPlanRecord& r = *record;
  r.channel = "6";
  Mgmt().commissionMatch = record;
  Mgmt().configMatch = record;
  uint16_t mask = 0;
  std::string match;
  EXPECT_EQ(doc->CompareWithCommissionRecord(*unit, mask, match), record);
  EXPECT_EQ(mask, 0x201);
  EXPECT_EQ(match, "commission");
  EXPECT_EQ(doc->CompareWithConfigRecord(*unit, mask, match), record);
  EXPECT_EQ(mask, 0);
  r.channel = "11";
  r.txPower = 20;
  r.name = "other";
  r.configSignature = 7;
  r.userDefaultSignature = 9;
  r.fwVersion = "5.1";
  unit->m_fileSignatures.fill(0xFF);  // user-default signature still unknown
  doc->CompareWithConfigRecord(*unit, mask, match);
  EXPECT_EQ(mask, 0x1 | 0x2 | 0x4 | 0x20 | 0x100);
  unit->m_fileSignatures.fill(0);
  doc->CompareWithConfigRecord(*unit, mask, match);
  EXPECT_EQ(mask, 0x1 | 0x2 | 0x4 | 0x8 | 0x20 | 0x100);
  doc->CompareWithCommissionRecord(*unit, mask, match);
  EXPECT_EQ(mask, 0x1 | 0x2 | 0x4 | 0x10 | 0x200);
  Mgmt().configMatch = nullptr;
  EXPECT_EQ(doc->CompareWithConfigRecord(*unit, mask, match), nullptr);
  EXPECT_EQ(mask, 0);
}

TEST_F(PlanStorageTest, FileTimes) {
  const std::string path = MakePlan("timed.csv", "x");
  const int64_t when = platform::UnixTimeToFileTime(1700000000, 0);
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::from_sys(
                                             std::chrono::sys_seconds(std::chrono::seconds(1700000000))));
  int64_t time = 42;
  GetFileWriteTime(scratch + "/missing", time);
  EXPECT_EQ(time, 42);
  GetFileWriteTime(path, time);
  EXPECT_EQ(time, when);
  EXPECT_EQ(FormatFileTimeLocal(when), "11/14/2023  22:13");
}

}  // namespace
