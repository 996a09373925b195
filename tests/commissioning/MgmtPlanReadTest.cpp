// The management plan ("MgmtConfig.csv") read from files: plans accepted and refused with the
// document's messages, the values of every column, and the validation of the records read.
#include "PlanFixture.h"

using namespace plan_test;

namespace {

using Fields = std::vector<CCommissionCsv::CsvField>;

// These tests feed management plans to the reader and check what comes out. Most go through the
// document, which loads or refuses a whole file, reports a message, sets its changed flag and then
// holds the records. The column tests hand name and value pairs straight to the record parser, and
// the line-end test loads two plans side by side without the document. Loading and judging are
// separate steps: a row with bad content still becomes a record, and only the validation, run
// after a load, gives it a result code and text.
class MgmtPlanReadTest : public CPlanTest {
 protected:
  // Asks the document afresh on every call and returns the list by value, so a list taken before a
  // load does not follow that load.
  std::vector<MgmtPlanRecordPtr> Records() { return doc->GetMgmtPlan().Records(); }
};

// A header of `columns` names, the first "MacAddr", and one row as wide.
std::string WidePlan(size_t columns) {
  // "MacAddr" counts as one of the columns, so the loop starts at 1: WidePlan(20) adds Extra1 to
  // Extra19 and is accepted, WidePlan(21) is one name too wide.
  std::string header = "MacAddr";
  std::string row = "000D8D123401";
  for (size_t i = 1; i < columns; ++i) {
    header += ",Extra" + std::to_string(i);
    row += ",x";
  }
  return header + "\n" + row + "\n";
}

TEST_F(MgmtPlanReadTest, PlansAcceptedAndRefusedWithTheirMessages) {
  struct Case {
    const char* what;
    std::string text;  // empty: no file
    int result;
    // Compared only when the load returns 0; a refused load has no count of its own.
    size_t records;
  };
  // Result 0 does not mean that rows were read: a header alone, or 21 columns, loads as a plan of
  // 0 records. A malformed line stops the reading without failing it, so of the three rows around
  // b'q only the first is kept and the good "*,c" after it is not reached. What refuses a plan is
  // a file that cannot be read or a first line without a comma.
  const Case cases[] = {
      {"two rows", "MacAddr,UnitName\n000D8D123401,a\n*,b\n", 0, 2},
      {"CRLF line ends", "MacAddr,UnitName\r\n000D8D123401,a\r\n*,b\r\n", 0, 2},
      {"20 columns", WidePlan(20), 0, 1},
      {"21 columns end the plan at once", WidePlan(21), 0, 0},
      {"a header only", "MacAddr,UnitName\n", 0, 0},
      {"a malformed line ends the rows", "MacAddr,UnitName\n000D8D123401,a\n000D8D123402,b'q\n*,c\n", 0, 1},
      {"a record of any content is kept", "MacAddr,UnitName\nnot a mac,x\n,\n", 0, 2},
      {"no comma in the first line", "MacAddr\n000D8D123401\n", 1, 0},
      {"no file", "", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.text.empty() ? scratch + "/missing.csv" : MakeFile("mgmt.csv", c.text);
    std::string message;
    // Cleared for each case, or the flag set by an earlier accepted plan would hide a refused load
    // that wrongly sets it.
    doc->SetMgmtPlanChanged(false);
    EXPECT_EQ(doc->LoadMgmtCsv(path, "", message), c.result);
    EXPECT_EQ(doc->IsMgmtPlanChanged(), c.result == 0);
    if (c.result == 0) {
      EXPECT_EQ(message, "Loaded Mgmt CSV File (" + path + ") - " + std::to_string(c.records) + " records");
      // Not checked for a refused plan, because the document then still holds the records of the
      // case before.
      EXPECT_EQ(Records().size(), c.records);
    } else {
      EXPECT_EQ(message, "Unable to Mgmt Load CSV file - " + path);
    }
  }
}

TEST_F(MgmtPlanReadTest, AFailedLoadKeepsThePlanAndTheStoredPlanReloads) {
  std::string message;
  ASSERT_EQ(doc->LoadMgmtCsv(MakeFile("a.csv", "MacAddr,UnitName\n000D8D123401,a\n*,b\n"), "", message), 0);
  // "junk" has no comma, so the load is refused and the two records of a.csv must survive it.
  EXPECT_EQ(doc->LoadMgmtCsv(MakeFile("b.csv", "junk\n"), "", message), 1);
  EXPECT_EQ(Records().size(), 2u);

  ASSERT_EQ(doc->StoreMgmtCsv(scratch + "/a.csv"), 0);
  // Deleting the stored plan also empties the records in use, so the plan has to be stored again
  // before it can be reloaded.
  doc->DeleteStoredMgmtCsv();
  EXPECT_TRUE(Records().empty());
  ASSERT_EQ(doc->StoreMgmtCsv(scratch + "/a.csv"), 0);
  // Cleared so that the check below proves that the reload itself marks the plan as changed.
  doc->SetMgmtPlanChanged(false);
  ASSERT_EQ(doc->LoadStoredMgmtCsv("", message), 0);
  EXPECT_TRUE(doc->IsMgmtPlanChanged());
  EXPECT_EQ(Records().size(), 2u);
}

TEST_F(MgmtPlanReadTest, ColumnValues) {
  struct Case {
    const char* what;
    // The order of the pairs matters, as it stands for the order of the columns in the file:
    // TxPower is judged by the Mode read so far.
    Fields fields;
    std::function<void(const MgmtPlanRecord&)> check;
  };
  // Values are mostly matched without regard to case, and an unknown one falls back to a default
  // instead of failing: "stop" becomes Monitor, "wmx3" becomes device type 0. UserDfltFlags keeps
  // the low 8 bits, so 259 (256 + 3) gives 3. A MAC address that cannot be read leaves a zero
  // address.
  const Case cases[] = {
      {"* is a wildcard", {{"MacAddr", "*"}},
       [](const MgmtPlanRecord& r) {
         EXPECT_TRUE(r.wildcard);
         EXPECT_TRUE(r.mac.IsZero());
       }},
      {"' *' is neither", {{"MacAddr", " *"}},
       [](const MgmtPlanRecord& r) {
         // Only the exact text "*" makes a wildcard. A zero address alone does not tell one, since
         // unreadable text gives zero too; code must look at the wildcard flag.
         EXPECT_FALSE(r.wildcard);
         EXPECT_TRUE(r.mac.IsZero());
       }},
      {"** is neither", {{"MacAddr", "**"}},
       [](const MgmtPlanRecord& r) {
         EXPECT_FALSE(r.wildcard);
         EXPECT_TRUE(r.mac.IsZero());
       }},
      {"12 hex digits", {{"MacAddr", "000d8d123401"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.mac, UnitMac(1)); }},
      {"17 characters", {{"MacAddr", "00:0D:8D:12:34:01"}},
       [](const MgmtPlanRecord& r) {
         EXPECT_EQ(r.mac, UnitMac(1));
         // The text is kept as written beside the parsed address, which lets validation quote it.
         EXPECT_EQ(r.macText, "00:0D:8D:12:34:01");
       }},
      {"dots and commas separate too", {{"MacAddr", "00.0D.8D.12.34.01"}},
       [](const MgmtPlanRecord& r) { EXPECT_EQ(r.mac, UnitMac(1)); }},
      {"14 characters", {{"MacAddr", "0D:8D:12:34:01"}}, [](const MgmtPlanRecord& r) { EXPECT_TRUE(r.mac.IsZero()); }},
      {"16 characters", {{"MacAddr", "00:0D:8D:12:34:1"}}, [](const MgmtPlanRecord& r) { EXPECT_TRUE(r.mac.IsZero()); }},
      {"channel 0, letters or empty", {{"Channel", "0"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.channel, ""); }},
      {"channel letters", {{"Channel", "six"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.channel, ""); }},
      {"channel with leading blanks", {{"Channel", "  6"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.channel, "  6"); }},
      {"UsingDCHP No with an address", {{"UsingDCHP", "No"}, {"IPAddr", "10.0.0.9"}},
       [](const MgmtPlanRecord& r) {
         // A fixed address needs both No or false and a non-empty IPAddr; the next two cases fail
         // one condition each and stay on DHCP.
         EXPECT_FALSE(r.dhcp);
         EXPECT_EQ(r.ip, "10.0.0.9");
         EXPECT_EQ(r.ipAddr, CIpAddr(0x0A000009u));
       }},
      {"UsingDCHP false without an address", {{"UsingDCHP", "FALSE"}, {"IPAddr", ""}},
       [](const MgmtPlanRecord& r) { EXPECT_TRUE(r.dhcp); }},
      {"UsingDCHP anything else", {{"UsingDCHP", "off"}, {"IPAddr", "10.0.0.9"}},
       [](const MgmtPlanRecord& r) { EXPECT_TRUE(r.dhcp); }},
      {"TxPower after an access-point Mode", {{"Mode", "AccessPoint"}, {"TxPower", "5"}},
       [](const MgmtPlanRecord& r) { EXPECT_EQ(r.txPower, 5); }},
      {"TxPower 0 is no limit", {{"Mode", "ap"}, {"TxPower", "0"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.txPower, 0); }},
      {"TxPower before Mode", {{"TxPower", "5"}, {"Mode", "AccessPoint"}},
       [](const MgmtPlanRecord& r) {
         // The mode was still unset when TxPower was read, so the 5 is dropped although the row
         // ends up as an access point. "Not set" differs from 0, which means no limit.
         EXPECT_EQ(r.txPower, kMgmtTxPowerNotSet);
         EXPECT_EQ(r.mode, kMgmtModeAccessPoint);
       }},
      {"TxPower of a client", {{"Mode", "Client"}, {"TxPower", "5"}},
       [](const MgmtPlanRecord& r) { EXPECT_EQ(r.txPower, kMgmtTxPowerNotSet); }},
      {"Mode synonyms: Master", {{"Mode", "MASTER"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.mode, 2); }},
      {"Mode synonyms: Bridging Client", {{"Mode", "Bridging Client"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.mode, 1); }},
      {"Mode synonyms: cli", {{"Mode", "cli"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.mode, 1); }},
      {"Mode bridge is not set", {{"Mode", "bridge"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.mode, 0); }},
      {"Operation with a blank inside", {{"Operation", "com mission"}},
       [](const MgmtPlanRecord& r) { EXPECT_EQ(r.operation, kMgmtCommission); }},
      {"Operation Both", {{"Operation", "BOTH"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.operation, kMgmtBoth); }},
      {"Operation unknown", {{"Operation", "stop"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.operation, kMgmtMonitor); }},
      {"Operation absent", {}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.operation, kMgmtMonitor); }},
      {"DevType WMX", {{"DevType", "WMX"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.deviceType, kMgmtDevWmx2); }},
      {"DevType wmx2", {{"DevType", "wmx2"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.deviceType, kMgmtDevWmx2); }},
      {"DevType Dobk", {{"DevType", "Dobk"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.deviceType, kMgmtDevDobk); }},
      {"DevType other", {{"DevType", "wmx3"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.deviceType, 0); }},
      {"UserDfltFlags low 8 bits", {{"UserDfltFlags", "259"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.userDefaultFlags, 3); }},
      {"UserDfltFlags without digits", {{"UserDfltFlags", "x"}}, [](const MgmtPlanRecord& r) { EXPECT_EQ(r.userDefaultFlags, 0); }},
      {"yes/true columns", {{"AutoAssignIP", "Yes"}, {"NameAutoInc", "TRUE"}, {"IPAutoInc", "1"}},
       [](const MgmtPlanRecord& r) {
         EXPECT_TRUE(r.autoAssignIp);
         EXPECT_TRUE(r.nameAutoInc);
         // "1" is not taken as yes; these columns know only yes and true.
         EXPECT_FALSE(r.ipAutoInc);
       }},
      {"texts", {{"UnitName", "n"}, {"SSID", "s"}, {"CommissionSSID", "c"}, {"ConfigFile", "a.cfg"},
                 {"FWFile", "f.img"}, {"UserDfltFile", "u.cfg"}},
       [](const MgmtPlanRecord& r) {
         EXPECT_EQ(r.name, "n");
         EXPECT_EQ(r.ssid, "s");
         EXPECT_EQ(r.commissionSsid, "c");
         EXPECT_EQ(r.configFile, "a.cfg");
         EXPECT_EQ(r.fwFile, "f.img");
         EXPECT_EQ(r.userDefaultFile, "u.cfg");
         // Parsing leaves the match and result fields at their starting values; validation fills
         // in the result.
         EXPECT_FALSE(r.matched);
         EXPECT_EQ(r.resultCode, 0);
       }},
      {"names in another case are ignored", {{"unitname", "n"}, {"mode", "ap"}},
       [](const MgmtPlanRecord& r) {
         // Column names are case-sensitive, unlike the values: "mode" is skipped although "ap"
         // would be a valid mode.
         EXPECT_EQ(r.name, "");
         EXPECT_EQ(r.mode, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(CCommissionCsv::ParseRecord(c.fields));
  }
}

TEST_F(MgmtPlanReadTest, LinesEndingInCrlfOrLfReadAlike) {
  // DevType stands last on purpose: a carriage return left on the line would stick to it, giving a
  // type that is not known.
  const std::string lf =
      "MacAddr,UnitName,Mode,TxPower,Operation,DevType\n000D8D123401,North,AP,9,Both,WMX2\n*,,Client,,Monitor,DOBK\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  CCommissionCsv a, b;
  ASSERT_TRUE(a.Load(MakeFile("lf.csv", lf)));
  ASSERT_TRUE(b.Load(MakeFile("crlf.csv", crlf)));
  ASSERT_EQ(a.Records().size(), 2u);
  ASSERT_EQ(b.Records().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const MgmtPlanRecord& x = *a.Records()[i];
    const MgmtPlanRecord& y = *b.Records()[i];
    EXPECT_EQ(x.macText, y.macText);
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.mode, y.mode);
    EXPECT_EQ(x.txPower, y.txPower);
    EXPECT_EQ(x.operation, y.operation);
    EXPECT_EQ(x.deviceType, y.deviceType);
  }
  // Fixed values as well, since two plans misread in the same way would still agree with each
  // other.
  EXPECT_EQ(a.Records()[0]->txPower, 9);
  EXPECT_EQ(b.Records()[1]->deviceType, kMgmtDevDobk);
  // The header line must lose its carriage return too, or the last column would not be found by
  // name.
  EXPECT_EQ(b.GetHeader().back(), "DevType");
}

TEST_F(MgmtPlanReadTest, ValidationOfTheRecordsRead) {
  // The host answers for these files by name, so none exists on disk. The client file has mode 1
  // and the access-point file mode 2; broken.img reports an error whose text must reach the row's
  // result.
  host.files["client.cfg"] = {0, "", "", 1, 8, 0x1234};
  host.files["ap.cfg"] = {0, "", "", 2, 8, 0x5678};
  host.files["fw.img"] = {0, "", "v8", 0, 8};
  host.files["broken.img"] = {1, "bad header", "", 0, 0, 0};
  // The first row is valid and each other row has one fault, so the expected codes do not depend
  // on which check runs first.
  const std::string path = MakeFile("mgmt.csv",
                                    "MacAddr,Mode,DevType,Operation,ConfigFile,FWFile\n"
                                    "000D8D123401,Client,WMX2,Monitor,client.cfg,fw.img\n"
                                    "000D8D123402,,WMX2,Monitor,client.cfg,\n"
                                    "bad,Client,WMX2,Monitor,client.cfg,\n"
                                    "*,AP,,Monitor,ap.cfg,\n"
                                    "*,AP,WMX2,Commission,,\n"
                                    "000D8D123406,AP,WMX2,Both,ap.cfg,broken.img\n"
                                    "*,AP,WMX2,Both,client.cfg,\n");
  std::string message;
  // The load succeeds in spite of the six faulty rows.
  ASSERT_EQ(doc->LoadMgmtCsv(path, "", message), 0);
  // The count covers the rows examined, the valid one included, not the faults, of which there are
  // six.
  EXPECT_EQ(doc->ValidateMgmtRecords(), 7);
  // One entry for each row, in file order; code 0 with an empty text is a row that passed.
  const std::vector<std::pair<int, std::string>> expected = {
      {0, ""},
      {1, "Mode field must be set"},
      {kMgmtRowMacText, "MacAddr \"bad\" is not a MAC address (12 hexadecimal digits, or six pairs of them joined by ':')"},
      {13, "Device Type not set!"},
      {12, "Config file error - Must be specified for Commissioning row"},
      {3, "F/W file error - bad header"},
      {5, "Mgmt Config file error - Mode not AP "},
  };
  const auto records = Records();
  // Stops the test on a different count, as the loop indexes both lists together.
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i]->resultCode, expected[i].first);
    EXPECT_EQ(records[i]->resultText, expected[i].second);
  }
  // Validation also copies what it learned from the files into the record: the firmware version
  // from fw.img, the signature from client.cfg.
  EXPECT_EQ(records[0]->fwVersion, "v8");
  EXPECT_EQ(records[0]->configSignature, 0x1234u);
}

}  // namespace
