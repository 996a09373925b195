// The commissioning plan ("Config.csv"): the rows read from plan files, the document's load
// messages with the real row counts, and finding a unit's row; the stored copies of both plans.
#include <filesystem>
#include <functional>

#include "FileLimits.h"
#include "PlanFixture.h"

using namespace plan_test;

namespace {

using Fields = std::vector<CAutoCfgCsv::CsvField>;

// Every documented column, twelve of them.
constexpr const char* kFullHeader =
    "MacAddr,UnitName,Channel,UsingDCHP,IPAddr,ConfigFile,FWFile,Mode,UserDfltFile,FileFlags,SSID,TxPower\n";

class ConfigPlanTest : public CPlanTest {};

TEST_F(ConfigPlanTest, PlansAcceptedAndRefusedWithTheirMessages) {
  struct Case {
    const char* what;
    std::string text;  // empty: no file at all
    int result;
    int records;
  };
  const Case cases[] = {
      {"every documented column", std::string(kFullHeader) +
                                      "000D8D123401,a,6,no,10.0.0.1,a.cfg,a.img,AP,u.cfg,3,plant,17\n"
                                      "000D8D123402,b,,,,,,Client,,,,\n",
       0, 2},
      {"CRLF line ends", "MacAddr,UnitName,IPAddr\r\n000D8D123401,a,10.0.0.1\r\n000D8D123402,b,\r\n", 0, 2},
      {"a header and no rows", "MacAddr,UnitName\n", 0, 0},
      {"an empty file", "", 0, 0},
      {"rows wider than the header", "MacAddr,UnitName\n000D8D123401,a,x,y,z,w,v,u,t,s,r,q,p\n", 0, 1},
      {"a malformed line ends the rows", "MacAddr,UnitName\n000D8D123401,a\n000D8D123402,b'x\n000D8D123403,c\n", 0,
       1},
      {"no file", "", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path =
        c.result == 1 && c.text.empty() ? scratch + "/missing.csv" : MakeFile("plan.csv", c.text);
    std::string message;
    EXPECT_EQ(doc->LoadConfigCsv(path, "password", "", "", message), c.result);
    if (c.result == 0) {
      EXPECT_EQ(message, "Loaded CSV File (" + path + ") - " + std::to_string(c.records) + " records");
    } else {
      EXPECT_EQ(message, "Unable to Load CSV file - " + path);
    }
  }
}

TEST_F(ConfigPlanTest, DocumentedColumnsGiveTheRowFields) {
  const std::string path = MakeFile(
      "plan.csv", std::string(kFullHeader) +
                      "00:0D:8D:12:34:01, North AP, 36, No, 10.0.0.1, ap.cfg, ap.img, Access Point, ud.cfg, 259, "
                      "plant, 17\n");
  CAutoCfgCsv plan;
  ASSERT_TRUE(plan.Load(path, "default.cfg", "default.img"));
  ASSERT_EQ(plan.GetRowCount(), 1u);
  const std::optional<AutoCfgCsvRow> row = plan.FindByMac(UnitMac(1));
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->macText, "00:0D:8D:12:34:01");
  EXPECT_EQ(row->name, "North AP");
  EXPECT_EQ(row->channel, "36");
  EXPECT_FALSE(row->dhcp);
  EXPECT_EQ(row->ip, "10.0.0.1");
  EXPECT_EQ(row->configFile, "ap.cfg");
  EXPECT_EQ(row->fwFile, "ap.img");
  EXPECT_EQ(row->mode, kPlanModeAccessPoint);
  EXPECT_EQ(row->userDefaultFile, "ud.cfg");
  EXPECT_EQ(row->fileFlags, 3);  // 8 bits of 259
  EXPECT_EQ(row->ssid, "plant");
  EXPECT_EQ(row->txPower, 17);
  EXPECT_EQ(plan.GetHeader().size(), 12u);
}

TEST_F(ConfigPlanTest, RowValues) {
  struct Case {
    const char* what;
    Fields fields;
    // expected
    bool macZero;
    bool dhcp;
    int mode;
    std::string channel;
    std::string configFile;
  };
  const Case cases[] = {
      {"12 hex digits", {{"MacAddr", "000D8D123401"}}, false, true, 2, "", "d.cfg"},
      {"17 characters with colons", {{"MacAddr", "00:0D:8D:12:34:01"}}, false, true, 2, "", "d.cfg"},
      {"14 characters", {{"MacAddr", "0D:8D:12:34:01"}}, true, true, 2, "", "d.cfg"},
      {"MacAddr in another case is no MAC", {{"macaddr", "000D8D123401"}}, true, true, 2, "", "d.cfg"},
      {"No with an address: static", {{"UsingDCHP", "No"}, {"IPAddr", "10.0.0.5"}}, true, false, 2, "", "d.cfg"},
      {"FALSE with an address: static", {{"UsingDCHP", "FALSE"}, {"IPAddr", "10.0.0.5"}}, true, false, 2, "", "d.cfg"},
      {"false without an address: DHCP", {{"UsingDCHP", "false"}}, true, true, 2, "", "d.cfg"},
      {"Access Point", {{"Mode", "Access Point"}}, true, true, 2, "", "d.cfg"},
      {"Repeater", {{"Mode", "Repeater"}}, true, true, 1, "", "d.cfg"},
      {"CLI", {{"Mode", "CLI"}}, true, true, 1, "", "d.cfg"},
      {"bridge leaves access point", {{"Mode", "bridge"}}, true, true, 2, "", "d.cfg"},
      {"channel N/A", {{"Channel", "N/A"}}, true, true, 2, "", "d.cfg"},
      {"channel 0", {{"Channel", "0"}}, true, true, 2, "", "d.cfg"},
      {"channel 11", {{"Channel", "11"}}, true, true, 2, "11", "d.cfg"},
      {"an empty file keeps the default", {{"ConfigFile", ""}}, true, true, 2, "", "d.cfg"},
      {"a file replaces the default", {{"ConfigFile", "x.cfg"}}, true, true, 2, "", "x.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AutoCfgCsvRow row = CAutoCfgCsv::ParseRow(c.fields, "d.cfg", "d.img");
    EXPECT_EQ(row.mac.IsZero(), c.macZero);
    if (!c.macZero) {
      EXPECT_EQ(row.mac, UnitMac(1));
    }
    EXPECT_EQ(row.dhcp, c.dhcp);
    EXPECT_EQ(row.mode, c.mode);
    EXPECT_EQ(row.channel, c.channel);
    EXPECT_EQ(row.configFile, c.configFile);
    EXPECT_EQ(row.fwFile, "d.img");
    EXPECT_EQ(row.txPower, kPlanValueNotSet);
    EXPECT_EQ(row.fileFlags, kPlanValueNotSet);
  }
}

TEST_F(ConfigPlanTest, FindingAUnitsRow) {
  const std::string path = MakeFile("plan.csv",
                                    "MacAddr,UnitName\n"
                                    "000D8D123401,first\n"
                                    "00:0D:8D:12:34:02,other\n"
                                    "00:0D:8D:12:34:01,second\n"
                                    "0D:8D:12:34:03,short\n");
  std::string message;
  ASSERT_EQ(doc->LoadConfigCsv(path, "", "", "", message), 0);
  IConfigPlan& plan = doc->GetConfigPlan();
  // Two rows of one MAC: the later one.
  ASSERT_TRUE(plan.FindByMac(UnitMac(1)).has_value());
  EXPECT_EQ(plan.FindByMac(UnitMac(1))->name, "second");
  EXPECT_TRUE(doc->HasCommissioningPlanRow(UnitMac(2)));
  EXPECT_FALSE(doc->HasCommissioningPlanRow(UnitMac(3)));
  EXPECT_FALSE(plan.FindByMac(UnitMac(3)).has_value());

  // A plan that cannot be read leaves the rows as they were; a new one replaces them.
  EXPECT_EQ(doc->LoadConfigCsv(scratch + "/missing.csv", "", "", "", message), 1);
  EXPECT_EQ(plan.GetRowCount(), 4u);
  ASSERT_EQ(doc->LoadConfigCsv(MakeFile("other.csv", "MacAddr\n000D8D123403\n"), "", "", "", message), 0);
  EXPECT_EQ(plan.GetRowCount(), 1u);
  EXPECT_FALSE(plan.FindByMac(UnitMac(1)).has_value());
  EXPECT_TRUE(plan.HasRow(UnitMac(3)));
}

// A line the reader cannot split (an apostrophe that is no escape, as in a name like St. Mary's)
// ends the load with the rows before it; the table says which line it was and how many lines were
// left unread, for both plans, and a whole file says nothing.
TEST_F(ConfigPlanTest, ALineThatStopsTheLoadIsNamedWithWhatWasNotRead) {
  const std::string text =
      "MacAddr,UnitName,SSID\n"
      "000D8D123401,North,plant\n"
      "000D8D123402,Ward,plant\n"
      "000D8D123403,St. Mary's,plant\n"
      "000D8D123404,East,plant\n"
      "\n"
      "000D8D123405,West,plant\n";
  const std::string path = MakeFile("plan.csv", text);
  std::string message;
  ASSERT_EQ(doc->LoadConfigCsv(path, "", "", "", message), 0);
  EXPECT_EQ(doc->GetConfigPlan().GetRowCount(), 2u);
  PlanLoadStop stop = doc->GetConfigPlan().GetLoadStop();
  EXPECT_EQ(stop.line, 4);
  EXPECT_EQ(stop.unread, 3);  // the line itself and the two lines with text after it
  EXPECT_EQ(stop.Describe(), "Line 4 of the CSV file could not be read: it and the 2 line(s) after it were not loaded.");

  ASSERT_EQ(doc->LoadMgmtCsv(path, "", message), 0);
  EXPECT_EQ(doc->GetMgmtPlan().Records().size(), 2u);
  stop = doc->GetMgmtPlan().GetLoadStop();
  EXPECT_EQ(stop.line, 4);
  EXPECT_EQ(stop.unread, 3);

  // A record wider than the management plan takes stops it the same way.
  std::string wide = "MacAddr";
  std::string row = "000D8D123401";
  for (int i = 1; i <= 20; ++i) {
    wide += ",C" + std::to_string(i);
    row += ",x";
  }
  ASSERT_EQ(doc->LoadMgmtCsv(MakeFile("wide.csv", wide + "\n" + row + "\n" + row + "\n"), "", message), 0);
  EXPECT_EQ(doc->GetMgmtPlan().GetLoadStop().line, 2);
  EXPECT_EQ(doc->GetMgmtPlan().GetLoadStop().unread, 2);

  // Written as the reader wants it (the apostrophe doubled), the line reads whole.
  const std::string fixed = MakeFile("fixed.csv", "MacAddr,UnitName\n000D8D123403,St. Mary''s\n000D8D123404,East\n");
  ASSERT_EQ(doc->LoadConfigCsv(fixed, "", "", "", message), 0);
  EXPECT_FALSE(doc->GetConfigPlan().GetLoadStop().Stopped());
  EXPECT_EQ(doc->GetConfigPlan().FindByMac(UnitMac(3))->name, "St. Mary's");
  EXPECT_EQ(doc->GetConfigPlan().GetRowCount(), 2u);
}

TEST_F(ConfigPlanTest, StoredPlanReloadsWithItsRowCount) {
  const std::string path = MakeFile("chosen.csv", std::string(kFullHeader) + "000D8D123401,a,,,,,,,,,,\n");
  ASSERT_EQ(doc->StoreConfigCsv(path), 0);
  std::string message;
  ASSERT_EQ(doc->LoadStoredConfigCsv("", "", "", message), 0);
  EXPECT_EQ(message, "Loaded CSV File (" + doc->GetStoredConfigPath() + ") - 1 records");
  EXPECT_TRUE(doc->HasCommissioningPlanRow(UnitMac(1)));
}

// The stored copies of both plans are read at every start, so one is replaced only by a whole new
// copy: a copy the disk cut short (a full disk here, a power cut in the field) leaves the stored plan
// as it was, whole, and no half-written file beside it.
TEST_F(ConfigPlanTest, StoredPlanCopiesAreWrittenWholeOrNotAtAll) {
  const std::string before = MakeFile("before.csv", "MacAddr,UnitName,IPAddr,UsingDCHP,Mode,Operation,DevType\n"
                                                    "000D8D123401,North,10.0.0.77,No,AP,Monitor,WMX2\n");
  std::string after = "MacAddr,UnitName,IPAddr,UsingDCHP,Mode,Operation,DevType\n";
  for (int n = 1; n <= 40; ++n) {
    after += "000D8D1234" + std::to_string(10 + n) + ",Unit" + std::to_string(n) + ",10.0.0." +
             std::to_string(100 + n) + ",No,AP,Monitor,WMX2\n";
  }
  const std::string next = MakeFile("after.csv", after);
  const struct Plan {
    const char* what;
    std::function<int(const std::string&)> store;
    std::function<std::string()> stored;
    std::function<size_t()> reloaded;  // the rows of the stored plan read again
  } plans[] = {
      {"Config.csv", [&](const std::string& path) { return doc->StoreConfigCsv(path); },
       [&] { return doc->GetStoredConfigPath(); },
       [&] {
         std::string message;
         EXPECT_EQ(doc->LoadStoredConfigCsv("", "", "", message), 0);
         return doc->GetConfigPlan().GetRowCount();
       }},
      {"MgmtConfig.csv", [&](const std::string& path) { return doc->StoreMgmtCsv(path); },
       [&] { return doc->GetStoredMgmtPath(); },
       [&] {
         std::string message;
         EXPECT_EQ(doc->LoadStoredMgmtCsv("", message), 0);
         return doc->GetMgmtPlan().Records().size();
       }},
  };
  for (const Plan& plan : plans) {
    SCOPED_TRACE(plan.what);
    ASSERT_EQ(plan.store(before), 0);
    const std::string stored = plan.stored();
    const std::string folder = std::filesystem::path(stored).parent_path().string();
    {
      file_limits::CFileSizeLimit full(ReadFile(next).size() / 2);
      EXPECT_NE(plan.store(next), 0);
    }
    EXPECT_EQ(ReadFile(stored), ReadFile(before));
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(plan.reloaded(), 1u);
    ASSERT_EQ(plan.store(next), 0);
    EXPECT_EQ(ReadFile(stored), after);
    EXPECT_EQ(plan.reloaded(), 40u);
  }
}

}  // namespace
