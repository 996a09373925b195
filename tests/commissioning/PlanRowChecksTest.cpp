// Both plans say which row is wrong. The management plan's validation gives a record whose
// MacAddr is no MAC address (a pair that is no hex number, dashes, a wrong length), whose TxPower
// gives no value a unit can take, or that puts a static address on a wildcard row an error code
// naming the field: it matches no unit, the other records do. The commissioning plan keeps a row
// whose MacAddr names no unit (empty, a spreadsheet's empty row, a note, 14 characters, a "5G" pair)
// with the zero MAC: it matches no unit, is named once in the log as the plan loads, and the plan
// is enabled and resumed all the same.
#include <string>
#include <vector>

#include "PlanFixture.h"
#include "commissioning/PlanRowChecks.h"
#include "commissioning/PlanText.h"

#ifdef WMXQV_TOOL_REGISTRY
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <chrono>
#include <functional>

#include "AutoCfgDialogFixture.h"
#include "commissioning/AutoCfgSettings.h"
#include "model/AutoCfgBits.h"
#include "support/StoringFtpServer.h"
#endif

using namespace plan_test;

namespace {

class PlanRowChecksTest : public CPlanTest {};

const std::string kMacHint = " is not a MAC address (12 hexadecimal digits, or six pairs of them joined by ':')";
const std::string kTxPowerHint = " is not a limit a unit can take (-1 for none, 0 for No Limit, up to 254)";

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
      {"TxPower N/A", "000D8D123405,AP,WMX2,Monitor,,,N/A", kMgmtRowTxPower, "TxPower \"N/A\" is not a number", 0},
      {"TxPower letters", "000D8D123405,AP,WMX2,Monitor,,,abc", kMgmtRowTxPower, "TxPower \"abc\" is not a number",
       0},
      {"TxPower below -1", "000D8D123405,AP,WMX2,Monitor,,,-7", kMgmtRowTxPower, "TxPower \"-7\"" + kTxPowerHint, 0},
      {"TxPower past a byte", "000D8D123405,AP,WMX2,Monitor,,,255", kMgmtRowTxPower, "TxPower \"255\"" + kTxPowerHint,
       0},
      {"a static address on a wildcard row", "*,AP,WMX2,Monitor,10.0.0.5,false,", kMgmtRowWildcardStaticIp,
       "IPAddr \"10.0.0.5\" with UsingDCHP false is one static address for every unit of a wildcard row: a wildcard "
       "row must use DHCP",
       0},
      {"an empty MacAddr is still the zero MAC", ",AP,WMX2,Monitor,,,", 2, "MAC address is not valid", 0},
      {"TxPower 0 is no limit", "000D8D123405,AP,WMX2,Monitor,,,0", 0, "", 0},
      {"TxPower -1 sets none", "000D8D123405,AP,WMX2,Monitor,,,-1", 0, "", kMgmtTxPowerNotSet},
      {"TxPower with its unit", "000D8D123405,AP,WMX2,Monitor,,,5 dBm", 0, "", 5},
      {"TxPower with a fraction reads its number", "000D8D123405,AP,WMX2,Monitor,,,5.5", 0, "", 5},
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

// A record with an error matches no unit (the MAC that a "5G" pair reads as is another unit's); a
// TxPower the plans read as a number ("-1" none, "5 dBm" 5) leaves the record matching.
TEST_F(PlanRowChecksTest, OnlyTheRecordsWithErrorsMatchNoUnit) {
  CAccessPoint& unit = AddUnit(5, "north");
  unit.m_countryCode = "E";
  unit.m_txPwrLmt = 12;
  const struct Case {
    const char* row;  // MacAddr,Mode,DevType,Operation,TxPower
    bool matches;
    uint16_t mask;
  } cases[] = {
      {"000D8D123405,AP,WMX2,Monitor,-1", true, 0},
      {"000D8D123405,AP,WMX2,Monitor,5 dBm", true, 0x110},
      {"000D8D123405,AP,WMX2,Monitor,12", true, 0},
      {"000D8D123405,AP,WMX2,Monitor,abc", false, 0},
      {"000D8D12345G,AP,WMX2,Monitor,", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    std::string message;
    ASSERT_EQ(doc->LoadMgmtCsv(MakeFile("mgmt.csv", std::string("MacAddr,Mode,DevType,Operation,TxPower\n") + c.row + "\n"),
                               "", message),
              0);
    doc->ValidateMgmtRecords();
    uint16_t mask = 0;
    std::string match;
    EXPECT_EQ(doc->CompareWithConfigRecord(unit, mask, match) != nullptr, c.matches) << match;
    EXPECT_EQ(mask, c.mask);
  }
}

// The commissioning plan keeps every row: one whose MacAddr names no unit has the zero MAC, says
// why by its number, and no unit finds it, neither the unit its text would misread as nor any other.
TEST_F(PlanRowChecksTest, TheCommissioningPlanKeepsRowsThatMatchNoUnit) {
  const std::string path = MakeFile("plan.csv",
                                    "MacAddr,UnitName,IPAddr\n"
                                    "000D8D123401,first,\n"
                                    "000D8D12345G,misread,\n"
                                    "00-0D-8D-12-34-03,dashes,\n"
                                    ",none,\n"
                                    ",,\n"
                                    "0D:8D:12:34:05,fourteen,\n"
                                    "Planned by the site survey,,\n"
                                    "00:0D:8D:12:34:04,fourth,\n");
  std::string message;
  ASSERT_EQ(doc->LoadConfigCsv(path, "", "", "", message), 0);
  IConfigPlan& plan = doc->GetConfigPlan();
  EXPECT_EQ(plan.GetRowCount(), 8u);
  const std::string none = "; the row matches no unit";
  const std::vector<std::string> expected = {
      "Row 2: MacAddr \"000D8D12345G\"" + kMacHint + none,
      "Row 3: MacAddr \"00-0D-8D-12-34-03\"" + kMacHint + none,
      "Row 4: MacAddr is empty" + none,
      "Row 5: MacAddr is empty" + none,
      "Row 6: MacAddr \"0D:8D:12:34:05\"" + kMacHint + none,
      "Row 7: MacAddr \"Planned by the site survey\"" + kMacHint + none,
  };
  EXPECT_EQ(plan.GetUnmatchedRows(), expected);
  EXPECT_TRUE(plan.HasRow(UnitMac(1)));
  EXPECT_TRUE(plan.HasRow(UnitMac(4)));
  EXPECT_FALSE(plan.HasRow(UnitMac(5)));  // "5G" reads as 05
  EXPECT_FALSE(plan.HasRow(CMacAddr()));
  ASSERT_TRUE(plan.FindByMac(UnitMac(4)).has_value());
  EXPECT_EQ(plan.FindByMac(UnitMac(4))->row, 8);
  // A plan whose rows all name units has none to tell.
  ASSERT_EQ(doc->LoadConfigCsv(MakeFile("good.csv", "MacAddr\n000D8D123401\n"), "", "", "", message), 0);
  EXPECT_TRUE(plan.GetUnmatchedRows().empty());
}

// A plan row carries no mask, and its configuration may put the unit in a subnet of any size: its
// static address is refused only in 0.0.0.0/8, 224.0.0.0/4 and 240.0.0.0/4 (255.255.255.255 with
// it), never as the network or broadcast address of some subnet.
TEST(PlanRowAddress, OnlyAddressesNoSubnetCanHoldAreRefused) {
  const struct Case {
    const char* ip;
    std::string problem;  // "" when it goes
  } cases[] = {
      {"10.0.0.0", ""},
      {"10.0.0.255", ""},
      {"192.168.1.0", ""},
      {"172.16.255.255", ""},
      {"223.255.255.255", ""},
      {"1.0.0.0", ""},
      {"", ""},
      {"0.0.0.0", "The IPAddr 0.0.0.0 is no address: a unit cannot use it"},
      {"0.1.2.3", "The IPAddr 0.1.2.3 lies in 0.0.0.0/8, which names no host: a unit cannot use it"},
      {"224.0.0.9", "The IPAddr 224.0.0.9 is a multicast (group) address: a unit cannot use it as its own"},
      {"239.255.255.255", "The IPAddr 239.255.255.255 is a multicast (group) address: a unit cannot use it as its own"},
      {"240.0.0.1", "The IPAddr 240.0.0.1 lies in the reserved range from 240.0.0.0: a unit cannot use it"},
      {"255.255.255.255", "The IPAddr 255.255.255.255 is the broadcast address of every network: a unit cannot use it"},
      {"10.0.0.", "The IPAddr \"10.0.0.\" is not an IPv4 address: type four numbers from 0 to 255 separated by dots (for "
                  "example 192.168.1.20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ip);
    EXPECT_EQ(plan_check::AddressProblem(c.ip), c.problem);
  }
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
// The settings dialog and its engine on the real transfers, the units' FTP servers on loopback: a
// plan with rows that match no unit and rows whose own values no unit can take.
class PlanRowsInUseTest : public autocfg_test::AutoCfgDialogTest {
 protected:
  // Unit 5 (the fixture's), 6 and 7 at 127.85.0.<n>.
  void SetUp() override {
    AutoCfgDialogTest::SetUp();
    for (uint8_t last : {6, 7}) AddUnit(last, "unit" + std::to_string(last));
    for (const auto& unit : units) {
      const uint8_t last = unit->GetFirstInterface()->GetMac().Bytes()[5];
      unit->GetFirstInterface()->SetIp(CIpAddr(0x7F550000u | last));
      unit->m_uncommissioned = 1;
    }
    options.m_AutoCfgPassword = "pw";
    options.m_AutoCfgConfigFileAp = autocfg_test::kMasterConfig;
  }
  CAccessPoint& Unit(uint8_t last) {
    for (const auto& unit : units) {
      if (unit->GetFirstInterface()->GetMac() == plan_test::UnitMac(last)) return *unit;
    }
    return *units.front();
  }
  std::string LogOf(CAutoCfgSettings& dialog) {
    return Control<QPlainTextEdit>(dialog, CAutoCfgSettings::kIdLog)->toPlainText().toStdString();
  }
  // Runs the window's events until `done` or 10 s have passed.
  static bool RunUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
  }
};

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A spreadsheet's empty row, a MAC of 14 characters and a planned unit: the plan is enabled, and
// taken up again by a program started anew with it stored; each row that matches no unit is named
// once in the log, and the planned unit is commissioned. A row whose ConfigFile is a text file and
// a static row for 255.255.255.255 leave only their own units uncommissioned, each with its line.
TEST_F(PlanRowsInUseTest, RowsThatMatchNoUnitOrCannotBeSentLeaveTheOtherUnitsCommissioned) {
  support::CStoringFtpServer planned("127.85.0.5");
  support::CStoringFtpServer text("127.85.0.6");
  support::CStoringFtpServer broadcast("127.85.0.7");
  if (!planned.Ok() || !text.Ok() || !broadcast.Ok()) GTEST_SKIP() << "port 21 needs root";
  const std::string notes = MakeFile("notes.txt", "Configuration to follow.\n");
  const std::string master = autocfg_test::kMasterConfig;
  const std::string plan = MakeFile("plan.csv", "MacAddr,UnitName,IPAddr,UsingDCHP,Mode,ConfigFile\n"
                                                ",,,,,\n"
                                                "0D:8D:12:34:05,Fourteen,,,AP," + master + "\n"
                                                "000D8D123405,North,,,AP," + master + "\n"
                                                "000D8D123406,Text,,,AP," + notes + "\n"
                                                "000D8D123407,Broadcast,255.255.255.255,No,AP," + master + "\n");
  const struct Path {
    const char* what;
    std::function<std::unique_ptr<CAutoCfgSettings>()> open;
  } paths[] = {
      {"Enable",
       [&] {
         options.m_AutoCfgDlgOptions = kAutoCfgTempIp | kAutoCfgCsvBased;
         auto dialog = std::make_unique<CAutoCfgSettings>(Units(), options, doc.get());
         EXPECT_TRUE(dialog->OnInitDialog());
         Control<QLineEdit>(*dialog, CAutoCfgSettings::kIdPlan)->setText(QString::fromStdString(plan));
         dialog->OnEnable();
         return dialog;
       }},
      // The program started anew: a fresh document, the plan stored by the Enable before.
      {"a restart with the plan stored",
       [&] {
         doc = std::make_unique<CLumoraDoc>(&host);
         options.m_AutoCfgDlgOptions = kAutoCfgTempIp | kAutoCfgCsvBased | kAutoCfgEnabled;
         auto dialog = std::make_unique<CAutoCfgSettings>(Units(), options, doc.get());
         EXPECT_TRUE(dialog->OnInitDialog());
         return dialog;
       }},
  };
  int uploads = 0;
  for (const Path& path : paths) {
    SCOPED_TRACE(path.what);
    boxes.clear();
    std::unique_ptr<CAutoCfgSettings> dialog = path.open();
    ASSERT_TRUE(dialog->IsActive()) << (boxes.empty() ? "" : boxes.back());
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_TRUE(doc->GetCommissioningFlags().csvBased);
    EXPECT_EQ(plan_test::ReadFile(doc->GetStoredConfigPath()), plan_test::ReadFile(plan));
    std::string log = LogOf(*dialog);
    EXPECT_EQ(Occurrences(log, "Row 1: MacAddr is empty; the row matches no unit"), 1u) << log;
    EXPECT_EQ(Occurrences(log, "Row 2: MacAddr \"0D:8D:12:34:05\"" + kMacHint + "; the row matches no unit"), 1u) << log;
    EXPECT_EQ(Occurrences(log, "the row matches no unit"), 2u) << log;

    dialog->OnCsvCommission(Unit(5));
    ++uploads;
    ASSERT_TRUE(RunUntil([&] { return planned.Stored() == uploads && dialog->Engine().TransfersInFlight() == 0; }))
        << LogOf(*dialog);
    dialog->OnCsvCommission(Unit(6));
    dialog->OnCsvCommission(Unit(7));
    log = LogOf(*dialog);
    EXPECT_EQ(Occurrences(log, "Row 4 (00:0D:8D:12:34:06): ConfigFile \"" + notes + "\" is no configuration image: "),
              1u)
        << log;
    EXPECT_EQ(Occurrences(log, "Row 5 (00:0D:8D:12:34:07): The IPAddr 255.255.255.255 is the broadcast address of "
                               "every network: a unit cannot use it; the unit is not commissioned"),
              1u)
        << log;
    EXPECT_EQ(text.Received(), 0);
    EXPECT_EQ(broadcast.Received(), 0);
    dialog->OnDisable();
  }
}
#endif

}  // namespace
