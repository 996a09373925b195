// Matching units to the management plan: a unit's own record before wildcard records, the tests of
// SSID, device family, mode and channel, the messages, and records that stay whole while the plan
// is reloaded on another thread.

#include "PlanFixture.h"

using namespace plan_test;

namespace {

constexpr uint8_t kBridgeClass = 11;  // hardware class of the bridge-class (DOBK) family

class MgmtPlanMatchTest : public CPlanTest {
 protected:
  // A unit in country "E" (channels 1-13 and 36-64), SSID "factory", of the WMX2 family.
  CAccessPoint& Unit(uint8_t last, uint8_t mode = kModeAp) {
    CAccessPoint& unit = AddUnit(last, "unit" + std::to_string(last), mode);
    unit.m_countryCode = "E";
    unit.m_ssid = "factory";
    return unit;
  }
};

struct MatchCase {
  const char* what;
  std::string rows;  // below the header
  std::function<void(CAccessPoint&)> setUp;
  int record;        // index of the record found, -1 none
  std::string message;
  int notedRecord;   // the record whose resultText holds the refusal, -1 none
};

constexpr const char* kHeader = "MacAddr,Operation,Mode,DevType,SSID,CommissionSSID,Channel\n";

void RunCases(MgmtPlanMatchTest& test, CCommissionCsv& plan, const std::string& path, CAccessPoint& unit,
              const std::vector<MatchCase>& cases, bool commission) {
  const std::vector<uint8_t> baseSoftware(unit.m_software.begin(), unit.m_software.end());
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary) << kHeader << c.rows;
    ASSERT_TRUE(plan.Load(path));
    unit.m_ssid = "factory";
    unit.m_mode = kModeAp;
    std::copy(baseSoftware.begin(), baseSoftware.end(), unit.m_software.begin());
    if (c.setUp) c.setUp(unit);
    // A record the validation refused never matches.
    for (const MgmtPlanRecordPtr& r : plan.Records()) {
      if (r->macText == "err") r->resultCode = 4;
    }
    std::string message = "stale";
    const MgmtPlanRecordPtr found =
        commission ? plan.MatchForCommission(unit, message) : plan.MatchForConfig(unit, message);
    EXPECT_EQ(message, c.message);
    if (c.record < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_LT(static_cast<size_t>(c.record), plan.Records().size());
      EXPECT_EQ(found, plan.Records()[c.record]);
    }
    for (size_t i = 0; i < plan.Records().size(); ++i) {
      const bool noted = static_cast<int>(i) == c.notedRecord;
      EXPECT_EQ(plan.Records()[i]->resultText, noted ? c.message : "") << "record " << i;
    }
  }
}

TEST_F(MgmtPlanMatchTest, CommissioningRows) {
  CAccessPoint& unit = Unit(1);
  const auto bridge = [](CAccessPoint& u) { u.m_software[4] = kBridgeClass; };
  const std::vector<MatchCase> cases = {
      {"own row", "*,Commission,,,,,\n000D8D123401,Commission,,,,factory,6\n", nullptr, 1,
       "Individual Commissioning Match found", -1},
      {"own row of Both", "000D8D123401,Both,,,,,\n", nullptr, 0, "Individual Commissioning Match found", -1},
      {"a monitor row does not commission", "000D8D123401,Monitor,,,,,\n", nullptr, -1, "", -1},
      {"a wrong CommissionSSID blocks the wildcard", "000D8D123401,Commission,,,,other,\n*,Commission,,,,,\n",
       nullptr, -1, "Matching CSV record doesn't have correct commissioning SSID", 0},
      {"own row of the other family", "000D8D123401,Commission,,DOBK,,,\n*,Commission,,,,,\n", nullptr, -1,
       "Commission Matching CSV record doesn't have correct Device Type!", 0},
      {"own row with a channel the country lacks", "000D8D123401,Commission,,,,,149\n", nullptr, -1,
       "Matching CSV record doesn't have valid Channel(149) for this product's country", 0},
      {"an error row never matches", "err,Commission,,,,,\n000D8D123401,Commission,,,,,\n", nullptr, 1,
       "Individual Commissioning Match found", -1},
      {"wildcards: wrong CommissionSSID and family skipped",
       "*,Commission,,,,other,\n*,Commission,,DOBK,,,\n*,Both,,WMX2,,factory,\n", nullptr, 2,
       "Wildcard Commissioning Match found", -1},
      {"a bridge-class unit takes the DOBK wildcard", "*,Commission,,WMX2,,,\n*,Commission,,DOBK,,,\n", bridge, 1,
       "Wildcard Commissioning Match found", -1},
      {"the first fitting wildcard's channel decides",
       "*,Commission,,,,,165\n*,Commission,,,,,6\n", nullptr, -1,
       "Matching wildcard CSV record doesn't have valid Channel(165) for this product's country", 0},
      {"no row at all", "000D8D123402,Commission,,,,,\n", nullptr, -1, "", -1},
  };
  CCommissionCsv plan;
  RunCases(*this, plan, scratch + "/match.csv", unit, cases, true);

  // The unit's own record is marked as matched; a wildcard record is not.
  std::string message;
  std::ofstream(scratch + "/m.csv") << kHeader << "000D8D123401,Commission,,,,,\n*,Commission,,,,,\n";
  ASSERT_TRUE(plan.Load(scratch + "/m.csv"));
  plan.MatchForCommission(unit, message);
  EXPECT_TRUE(plan.Records()[0]->matched);
  plan.MatchForCommission(Unit(2), message);
  EXPECT_EQ(message, "Wildcard Commissioning Match found");
  EXPECT_FALSE(plan.Records()[1]->matched);
}

TEST_F(MgmtPlanMatchTest, MonitoringRows) {
  CAccessPoint& unit = Unit(1);
  const auto client = [](CAccessPoint& u) { u.m_mode = kModeRepeater; };
  const std::vector<MatchCase> cases = {
      {"own row of an access point", "000D8D123401,Monitor,AP,,,,\n", nullptr, 0, "Individual Match found", -1},
      {"a master is an access point", "000D8D123401,Monitor,AP,,,,\n", [](CAccessPoint& u) { u.m_mode = kModeMaster; },
       0, "Individual Match found", -1},
      {"a repeater is a client", "000D8D123401,Monitor,Client,,,,\n", client, 0, "Individual Match found", -1},
      {"own monitor row of the wrong mode", "000D8D123401,Monitor,Client,,,,\n*,Monitor,AP,,,,\n", nullptr, -1,
       "Matching CSV record doesn't have valid mode", 0},
      {"own row of Both keeps a unit of the wrong mode", "000D8D123401,Both,Client,,,,\n", nullptr, 0,
       "Individual Match found", -1},
      {"own row without a mode", "000D8D123401,Monitor,,,,,\n", nullptr, -1,
       "Matching CSV record doesn't have valid mode", 0},
      {"own row of the other family", "000D8D123401,Monitor,AP,DOBK,,,\n", nullptr, -1,
       "Matching CSV record doesn't have correct Device Type!", 0},
      {"own row with a channel the country lacks", "000D8D123401,Monitor,AP,,,,149\n", nullptr, -1,
       "Matching CSV record doesn't have valid Channel(149) for this product's country", 0},
      {"the SSID of an own row is not consulted", "000D8D123401,Monitor,AP,,elsewhere,,\n", nullptr, 0,
       "Individual Match found", -1},
      {"a commission row does not monitor", "000D8D123401,Commission,AP,,,,\n", nullptr, -1, "", -1},
      {"wildcards: SSID, family and mode skipped",
       "*,Monitor,AP,,other,,\n*,Monitor,AP,DOBK,,,\n*,Monitor,Client,,,,\n*,Both,AP,,factory,,11\n", nullptr, 3,
       "Wildcard Match found", -1},
      {"a wildcard's channel the country lacks", "*,Monitor,AP,,,,149\n*,Monitor,AP,,,,\n", nullptr, -1,
       "Matching wildcard CSV record doesn't have valid Channel(149) for this product's country", 0},
      {"an error row never matches", "err,Monitor,AP,,,,\n*,Monitor,AP,,,,\n", nullptr, 1, "Wildcard Match found", -1},
      {"a unit without a country takes no channel", "*,Monitor,AP,,,,6\n",
       [](CAccessPoint& u) { u.m_countryCode.clear(); }, -1,
       "Matching wildcard CSV record doesn't have valid Channel(6) for this product's country", 0},
  };
  CCommissionCsv plan;
  RunCases(*this, plan, scratch + "/match.csv", unit, cases, false);
  unit.m_countryCode = "E";

  // Matched is set for an own record, also one refused after the mode test, and for a wildcard.
  std::string message;
  std::ofstream(scratch + "/m.csv") << kHeader << "000D8D123401,Monitor,AP,DOBK,,,\n*,Monitor,AP,,,,\n";
  ASSERT_TRUE(plan.Load(scratch + "/m.csv"));
  unit.m_mode = kModeAp;
  EXPECT_EQ(plan.MatchForConfig(unit, message), nullptr);
  EXPECT_TRUE(plan.Records()[0]->matched);
  EXPECT_NE(plan.MatchForConfig(Unit(2), message), nullptr);
  EXPECT_TRUE(plan.Records()[1]->matched);
}

TEST_F(MgmtPlanMatchTest, TheDocumentComparesWithTheMatchedRecord) {
  CAccessPoint& unit = Unit(1);
  unit.m_channel = 6;
  std::string message;
  ASSERT_EQ(doc->LoadMgmtCsv(MakeFile("mgmt.csv", std::string(kHeader) + "000D8D123401,Both,AP,WMX2,,,11\n"), "",
                             message),
            0);
  uint16_t mask = 0;
  std::string match;
  const MgmtPlanRecordPtr r = doc->CompareWithConfigRecord(unit, mask, match);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(match, "Individual Match found");
  EXPECT_EQ(mask, 0x101);
  EXPECT_EQ(doc->CompareWithCommissionRecord(unit, mask, match), r);
  EXPECT_EQ(mask, 0x201);
}

// A record handed out (a device-management row keeps its record) stays whole after the plan was
// reloaded or cleared, though it is no longer in the plan.
TEST_F(MgmtPlanMatchTest, RecordsStayWholeWhenThePlanIsReloaded) {
  CAccessPoint& unit = Unit(1);
  const std::string path =
      MakeFile("mgmt.csv", std::string(kHeader) + "000D8D123401,Both,AP,,,,6\n*,Both,AP,,,,\n");
  std::string message;
  ASSERT_EQ(doc->LoadMgmtCsv(path, "", message), 0);
  uint16_t mask = 0;
  std::string match;
  const MgmtPlanRecordPtr kept = doc->CompareWithConfigRecord(unit, mask, match);
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(doc->LoadMgmtCsv(path, "", message), 0);
  EXPECT_NE(doc->CompareWithConfigRecord(unit, mask, match), kept);
  doc->DeleteStoredMgmtCsv();
  EXPECT_TRUE(doc->GetMgmtPlan().Records().empty());
  EXPECT_EQ(kept->channel, "6");
  EXPECT_TRUE(kept->matched);
}

}  // namespace
