// Writing the current units as a management plan: the exact file for a fixed set of units, fields
// that hold commas, quotes and apostrophes reading back whole, and the cases that write nothing.
#include <filesystem>
#include <fstream>

#include "FileLimits.h"
#include "PlanFixture.h"

using namespace plan_test;

namespace {

constexpr uint32_t kDhcpFlag = 0x200;  // information flag: the unit takes its address by DHCP
constexpr uint8_t kBridgeClass = 11;

class MgmtPlanWriteTest : public CPlanTest {
 protected:
  // An access point, a DHCP client whose name holds a comma, a bridge-class master without a TX
  // limit, a repeater (mode 7 writes "Client") with quotes and an apostrophe in its name, and a
  // unit that is no radio.
  void AddFixedUnits() {
    CAccessPoint& ap = AddUnit(1, "North AP", kModeAp);
    ap.m_channel = 36;
    ap.m_ssid = "plant";
    ap.m_txPwrLmt = 17;
    CAccessPoint& client = AddUnit(2, "Pump, east", kModeClient);
    client.m_flags = kDhcpFlag;
    client.m_channel = 36;
    client.m_ssid = "plant";
    client.m_txPwrLmt = 9;
    CAccessPoint& bridge = AddUnit(3, "Yard bridge", kModeMaster);
    bridge.m_software[4] = kBridgeClass;
    bridge.m_channel = 149;
    bridge.m_ssid = "yard";
    CAccessPoint& repeater = AddUnit(4, "Joe's \"relay\"", kModeRepeater);
    repeater.m_channel = 40;
    repeater.m_ssid = "plant";
    CAccessPoint& peer = AddUnit(5, "utility", kModeAp);
    peer.SetKind(kUnitUtility);
  }
};

TEST_F(MgmtPlanWriteTest, CurrentUnitsGiveTheExactPlanFile) {
  AddFixedUnits();
  const std::string path = scratch + "/MgmtConfig.csv";
  CCommissionCsv plan;
  EXPECT_EQ(plan.Save(Units(), path), 4);
  EXPECT_EQ(ReadFile(path), ReadFile(std::string(WMXQV_SOURCE_DIR) + "/tests/commissioning/golden/MgmtConfig.csv"));
}

TEST_F(MgmtPlanWriteTest, AWrittenPlanReadsBackWhole) {
  AddFixedUnits();
  const std::string path = scratch + "/saved.csv";
  ASSERT_EQ(CCommissionCsv().Save(Units(), path), 4);
  CCommissionCsv plan;
  ASSERT_TRUE(plan.Load(path));
  ASSERT_EQ(plan.Records().size(), 4u);
  const MgmtPlanRecord& client = *plan.Records()[1];
  EXPECT_EQ(client.name, "Pump, east");
  EXPECT_EQ(client.mac, UnitMac(2));
  EXPECT_TRUE(client.dhcp);
  EXPECT_EQ(client.ip, "10.0.0.2");
  EXPECT_EQ(client.mode, kMgmtModeClient);
  EXPECT_EQ(client.channel, "");
  EXPECT_EQ(client.ssid, "plant");
  EXPECT_EQ(client.operation, kMgmtMonitor);
  EXPECT_EQ(client.deviceType, kMgmtDevWmx2);
  const MgmtPlanRecord& bridge = *plan.Records()[2];
  EXPECT_EQ(bridge.deviceType, kMgmtDevDobk);
  EXPECT_EQ(bridge.mode, kMgmtModeAccessPoint);
  EXPECT_EQ(bridge.txPower, 0);
  EXPECT_EQ(bridge.channel, "149");
  EXPECT_FALSE(bridge.dhcp);
  const MgmtPlanRecord& repeater = *plan.Records()[3];
  EXPECT_EQ(repeater.name, "Joe's \"relay\"");
  EXPECT_EQ(repeater.mode, kMgmtModeClient);
  EXPECT_EQ(repeater.txPower, kMgmtTxPowerNotSet);
}

// Names and SSIDs come from the network: one that a spreadsheet would take for a formula is
// written with a leading apostrophe (no field of the file starts with = + - @), and the plan reads
// back with the units' own texts.
TEST_F(MgmtPlanWriteTest, NamesThatLookLikeFormulasAreWrittenAsText) {
  const std::vector<std::string> names = {"=1+2", "+SUM(A1)", "-2", "@cmd", "plain-name"};
  uint8_t last = 1;
  for (const std::string& name : names) {
    CAccessPoint& unit = AddUnit(last++, name, kModeAp);
    unit.m_ssid = name == "plain-name" ? "=HYPERLINK(\"x\")" : "plant";
  }
  const std::string path = scratch + "/saved.csv";
  ASSERT_EQ(CCommissionCsv().Save(Units(), path), 5);
  const std::string file = ReadFile(path);
  // Every field of every line, its blank and opening quote left off.
  for (size_t start = 0; start < file.size();) {
    size_t end = file.find_first_of(",\n", start);
    if (end == std::string::npos) end = file.size();
    std::string field = file.substr(start, end - start);
    field.erase(0, field.find_first_not_of(" \""));
    EXPECT_TRUE(field.empty() || std::string("=+-@").find(field[0]) == std::string::npos) << field;
    start = end + 1;
  }
  EXPECT_NE(file.find("'=1+2"), std::string::npos) << file;
  CCommissionCsv plan;
  ASSERT_TRUE(plan.Load(path));
  ASSERT_EQ(plan.Records().size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(plan.Records()[i]->name, names[i]);
  EXPECT_EQ(plan.Records()[4]->ssid, "=HYPERLINK(\"x\")");
}

TEST_F(MgmtPlanWriteTest, NothingToWriteOrNowhereToWriteIt) {
  // No radio among the units: no file, 0 records.
  AddUnit(5, "utility").SetKind(kUnitUtility);
  const std::string path = scratch + "/none.csv";
  EXPECT_EQ(CCommissionCsv().Save(Units(), path), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  // The document's own list holds only this computer.
  EXPECT_EQ(doc->SaveDevicesAsMgmtCsv(path), 0);
  EXPECT_FALSE(std::filesystem::exists(path));

  // A file that cannot be opened: the message, and a failure apart from "nothing to write".
  AddUnit(1, "North AP");
  const std::string bad = scratch + "/no/such/folder/plan.csv";
  std::vector<std::string> shown;
  CCommissionCsv plan([&](const std::string& text, const std::string& caption) { shown.push_back(caption + ": " + text); });
  EXPECT_EQ(plan.Save(Units(), bad), CCommissionCsv::kSaveFailed);
  EXPECT_EQ(shown, std::vector<std::string>{"Write Error: Not able to open file for writing - " + bad + "\n\n"});
}

// A disk that fills while the plan is written: the write is told and the old plan stays whole, with
// nothing else left in its folder.
TEST_F(MgmtPlanWriteTest, AFullDiskKeepsTheOldPlanWhole) {
  for (int n = 1; n <= 20; ++n) AddUnit(static_cast<uint8_t>(n), "unit" + std::to_string(n));
  const std::string folder = scratch + "/plans";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/units.csv";
  const std::string old = "MacAddr,UnitName\n000D8D123401,kept\n";
  std::ofstream(path) << old;
  std::vector<std::string> shown;
  CCommissionCsv plan([&](const std::string& text, const std::string& caption) { shown.push_back(caption + ": " + text); });
  int saved = 0;
  {
    file_limits::CFileSizeLimit full(256);
    saved = plan.Save(Units(), path);
  }
  EXPECT_EQ(saved, CCommissionCsv::kSaveFailed);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Write Error: Not able to write file - " + path + " (", 0), 0u) << shown[0];
  EXPECT_EQ(ReadFile(path), old);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
  // With room on the disk the same plan replaces the old one.
  EXPECT_EQ(CCommissionCsv().Save(Units(), path), 20);
  EXPECT_NE(ReadFile(path).find("unit20"), std::string::npos);
}

TEST_F(MgmtPlanWriteTest, OperationsOutsideTheThreeLeaveTheirColumnOut) {
  MgmtPlanRecord r;
  r.operation = 5;
  const auto columns = CCommissionCsv::RecordColumns(r);
  ASSERT_EQ(columns.size(), 14u);
  EXPECT_EQ(columns.back().first, "DevType");
  r.operation = kMgmtBoth;
  EXPECT_EQ(CCommissionCsv::RecordColumns(r).back().second, "Both");
}

}  // namespace
