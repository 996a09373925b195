// Both plans say which row is wrong: a MacAddr that is no MAC address (a pair that is no hex
// number, dashes, a wrong length), a TxPower that is no limit, a static address on a wildcard row.
// The management plan's validation refuses such records with the field named; the commissioning
// plan refuses such rows by number, they match no unit, and Enable refuses a plan that has them.
#include <string>
#include <vector>

#include "PlanFixture.h"
#include "commissioning/PlanText.h"

#ifdef WMXQV_TOOL_REGISTRY
#include <QLineEdit>

#include "AutoCfgDialogFixture.h"
#include "commissioning/AutoCfgSettings.h"
#include "model/AutoCfgBits.h"
#endif

using namespace plan_test;

namespace {

class PlanRowChecksTest : public CPlanTest {};

const std::string kMacHint = " is not a MAC address (12 hexadecimal digits, or six pairs of them joined by ':')";

TEST_F(PlanRowChecksTest, TheManagementPlanRefusesRowsItWouldMisreadNamingTheField) {
  const struct Case {
    const char* what;
    const char* row;  // MacAddr,Mode,DevType,Operation,IPAddr,UsingDCHP,TxPower
    int code;
    std::string text;
    int txPower;  // of a valid record
  } cases[] = {
      {"a pair that is no hex number", "000D8D12345G,AP,WMX2,Monitor,,,", kMgmtRowMacText,
       "MacAddr \"000D8D12345G\"" + kMacHint, 0},
      {"dashes", "00-0D-8D-12-34-05,AP,WMX2,Monitor,,,", kMgmtRowMacText, "MacAddr \"00-0D-8D-12-34-05\"" + kMacHint, 0},
      {"13 digits", "000D8D1234050,AP,WMX2,Monitor,,,", kMgmtRowMacText, "MacAddr \"000D8D1234050\"" + kMacHint, 0},
      {"a separated pair that is no hex number", "00:0D:8D:12:34:5G,AP,WMX2,Monitor,,,", kMgmtRowMacText,
       "MacAddr \"00:0D:8D:12:34:5G\"" + kMacHint, 0},
      {"TxPower N/A", "000D8D123405,AP,WMX2,Monitor,,,N/A", kMgmtRowTxPower,
       "TxPower \"N/A\" is not a limit from 0 (No Limit) to 254", 0},
      {"TxPower letters", "000D8D123405,AP,WMX2,Monitor,,,abc", kMgmtRowTxPower,
       "TxPower \"abc\" is not a limit from 0 (No Limit) to 254", 0},
      {"TxPower negative", "000D8D123405,AP,WMX2,Monitor,,,-7", kMgmtRowTxPower,
       "TxPower \"-7\" is not a limit from 0 (No Limit) to 254", 0},
      {"TxPower past a byte", "000D8D123405,AP,WMX2,Monitor,,,255", kMgmtRowTxPower,
       "TxPower \"255\" is not a limit from 0 (No Limit) to 254", 0},
      {"TxPower with a fraction", "000D8D123405,AP,WMX2,Monitor,,,5.5", kMgmtRowTxPower,
       "TxPower \"5.5\" is not a limit from 0 (No Limit) to 254", 0},
      {"a static address on a wildcard row", "*,AP,WMX2,Monitor,10.0.0.5,false,", kMgmtRowWildcardStaticIp,
       "IPAddr \"10.0.0.5\" with UsingDCHP false is one static address for every unit of a wildcard row: a wildcard "
       "row must use DHCP",
       0},
      {"an empty MacAddr is still the zero MAC", ",AP,WMX2,Monitor,,,", 2, "MAC address is not valid", 0},
      {"TxPower 0 is no limit", "000D8D123405,AP,WMX2,Monitor,,,0", 0, "", 0},
      {"TxPower 254", "000D8D123405,AP,WMX2,Monitor,,,254", 0, "", 254},
      {"lower case and dots", "00.0d.8d.12.34.05,AP,WMX2,Monitor,,,12", 0, "", 12},
      {"a wildcard row with DHCP and an address", "*,AP,WMX2,Monitor,10.0.0.5,true,", 0, "", kMgmtTxPowerNotSet},
      {"TxPower of a client row is not read", "000D8D123405,Client,WMX2,Monitor,,,abc", 0, "", kMgmtTxPowerNotSet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path =
        MakeFile("mgmt.csv", std::string("MacAddr,Mode,DevType,Operation,IPAddr,UsingDCHP,TxPower\n") + c.row + "\n");
    std::string message;
    ASSERT_EQ(doc->LoadMgmtCsv(path, "", message), 0);
    EXPECT_EQ(doc->ValidateMgmtRecords(), c.code == 0 ? 0 : 1);
    const MgmtPlanRecord& r = *doc->GetMgmtPlan().Records().at(0);
    EXPECT_EQ(r.resultCode, c.code);
    EXPECT_EQ(r.resultText, c.text);
    if (c.code == 0) {
      EXPECT_EQ(r.txPower, c.txPower);
    }
  }
}

// A refused record matches no unit: the MAC that a "5G" pair reads as is another unit's.
TEST_F(PlanRowChecksTest, ARefusedManagementRowMatchesNoUnit) {
  CAccessPoint& unit = AddUnit(5, "north");
  unit.m_countryCode = "E";
  std::string message;
  ASSERT_EQ(doc->LoadMgmtCsv(MakeFile("mgmt.csv", "MacAddr,Mode,DevType,Operation\n000D8D12345G,AP,WMX2,Monitor\n"),
                             "", message),
            0);
  doc->ValidateMgmtRecords();
  uint16_t mask = 0;
  std::string match;
  EXPECT_EQ(doc->CompareWithConfigRecord(unit, mask, match), nullptr);
  EXPECT_EQ(mask, 0);
}

// The commissioning plan: a row whose MacAddr is no MAC address is refused by its number and
// field, and no unit finds it, neither the unit its text would misread as nor any other.
TEST_F(PlanRowChecksTest, TheCommissioningPlanRefusesRowsByNumberAndTheyMatchNoUnit) {
  const std::string path = MakeFile("plan.csv",
                                    "MacAddr,UnitName\n"
                                    "000D8D123401,first\n"
                                    "000D8D12345G,misread\n"
                                    "00-0D-8D-12-34-03,dashes\n"
                                    ",none\n"
                                    "00:0D:8D:12:34:04,fourth\n");
  std::string message;
  ASSERT_EQ(doc->LoadConfigCsv(path, "", "", "", message), 0);
  IConfigPlan& plan = doc->GetConfigPlan();
  EXPECT_EQ(plan.GetRowCount(), 5u);
  const std::vector<std::string> expected = {
      "Row 2: MacAddr \"000D8D12345G\"" + kMacHint,
      "Row 3: MacAddr \"00-0D-8D-12-34-03\"" + kMacHint,
      "Row 4: MacAddr is empty",
  };
  EXPECT_EQ(plan.GetRowRefusals(), expected);
  EXPECT_TRUE(plan.HasRow(UnitMac(1)));
  EXPECT_TRUE(plan.HasRow(UnitMac(4)));
  EXPECT_FALSE(plan.HasRow(UnitMac(5)));  // "5G" reads as 05
  EXPECT_FALSE(plan.HasRow(CMacAddr()));
  // A plan without faulty rows has none to tell.
  ASSERT_EQ(doc->LoadConfigCsv(MakeFile("good.csv", "MacAddr\n000D8D123401\n"), "", "", "", message), 0);
  EXPECT_TRUE(plan.GetRowRefusals().empty());
}

TEST_F(PlanRowChecksTest, ALongListOfFaultyRowsIsCutForTheMessageBox) {
  std::vector<std::string> rows;
  for (int i = 1; i <= 13; ++i) rows.push_back("Row " + std::to_string(i) + ": bad");
  const std::string text = plan_text::JoinRowMessages(rows);
  EXPECT_EQ(text.rfind("Row 1: bad\nRow 2: bad\n", 0), 0u);
  EXPECT_NE(text.find("Row 10: bad\n... and 3 more row(s)"), std::string::npos) << text;
  EXPECT_EQ(text.find("Row 11"), std::string::npos);
  EXPECT_EQ(plan_text::JoinRowMessages({"Row 4: bad"}), "Row 4: bad");
}

#ifdef WMXQV_TOOL_REGISTRY
class PlanEnableTest : public autocfg_test::AutoCfgDialogTest {};

// CSV-based commissioning is not switched on with a plan that has refused rows: the box names them.
TEST_F(PlanEnableTest, EnableRefusesAPlanWithRowsThatNameNoUnit) {
  options.m_AutoCfgDlgOptions = kAutoCfgTempIp | kAutoCfgCsvBased;
  options.m_AutoCfgPassword = "secret";
  options.m_AutoCfgConfigFileAp = autocfg_test::kMasterConfig;
  const std::string plan = MakeFile("plan.csv", "MacAddr,UnitName\n000D8D123405,North\n000D8D12340G,South\n");
  options.m_AutoCfgCsvConfig = plan;
  CAutoCfgSettings dialog(Units(), options, doc.get());
  ASSERT_TRUE(dialog.OnInitDialog());
  dialog.findChild<QLineEdit*>("ctl1260")->setText(QString::fromStdString(plan));
  boxes.clear();
  dialog.OnEnable();
  EXPECT_FALSE(dialog.IsActive());
  EXPECT_FALSE(doc->GetCommissioningFlags().csvBased);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), ": Auto Commissioning, not enabled!\nCSV file failed to be parsed!\nRow 2: MacAddr "
                          "\"000D8D12340G\"" + kMacHint);
}
#endif

}  // namespace
