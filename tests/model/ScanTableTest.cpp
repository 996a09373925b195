// The scan list filled from scan replies, the alternate-path rules, and the name length bound.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/ScanTable.h"
#include "model/TableFixture.h"
#include "model/TableTestUnit.h"
#include "support/LogCapture.h"

namespace {
using namespace table_fixture;

const std::vector<uint8_t> kApMac = {0x00, 0x30, 0x1A, 0, 0, 0x21};

class ScanTableTest : public ::testing::Test {
 protected:
  CLogCapture m_Log;
  ScanTableTest() {
    unit.m_mode = kModeRepeater;
    unit.m_ssid = "plant";
  }
  Scan GoodRow() const {
    Scan s;
    s.bssid = kApMac;
    s.name = "plant";
    return s;
  }

  TestUnits units;
  CAccessPoint& unit = units.Add({0x00, 0x30, 0x1A, 0, 0, 1});
  CScanTable& table = unit.m_scanTable;
};

TEST_F(ScanTableTest, FillsFromAMultiRecordReply) {
  Scan a = GoodRow();
  Scan b = GoodRow();
  b.bssid = {0x00, 0x30, 0x1A, 0, 0, 0x22};
  b.name = "other";
  b.rssi = -80;
  Scan c = GoodRow();
  c.bssid = {0x00, 0x30, 0x1A, 0, 0, 0x23};
  c.cost = kScanCostNoPath;
  ASSERT_TRUE(table.UpdateFromResponse(ScanReplyBytes({a, b, c}), 1700000000));
  ASSERT_EQ(table.GetCount(), 3u);
  EXPECT_EQ(table.GetAlternatePathCount(), 1u);

  const std::vector<CScanEntry*> rows = table.GetEntryList();
  EXPECT_EQ(rows[0]->GetMac(), CMacAddr(kApMac.data()));
  EXPECT_EQ(rows[0]->GetPeerInterface(), units.host.Intf(CMacAddr(kApMac.data())));
  EXPECT_EQ(rows[0]->GetName(), "plant");
  EXPECT_EQ(rows[0]->GetChannel(), 36);
  EXPECT_EQ(rows[0]->GetScanTime(), 1700000000);
  EXPECT_TRUE(rows[0]->IsAlternatePath());
  EXPECT_EQ(rows[1]->GetName(), "other");
  EXPECT_EQ(rows[1]->GetRssi(), -80);
  EXPECT_FALSE(rows[1]->IsAlternatePath());
  EXPECT_EQ(rows[2]->GetCost(), kScanCostNoPath);
  EXPECT_FALSE(rows[2]->IsAlternatePath());
}

TEST_F(ScanTableTest, ACountThatDoesNotMatchThePayloadLeavesTheTable) {
  ASSERT_TRUE(table.UpdateFromResponse(ScanReplyBytes({GoodRow()}), 1));
  Bytes reply = ScanReplyBytes({GoodRow(), GoodRow(), GoodRow()});
  Put16(reply, 18, 275);
  m_Log.Clear();
  EXPECT_FALSE(table.UpdateFromResponse(reply, 2));
  EXPECT_EQ(m_Log.Items().size(), 1u);
  reply = ScanReplyBytes({GoodRow(), GoodRow()});
  reply.resize(reply.size() - 1);  // the payload length promises more than arrived
  EXPECT_FALSE(table.UpdateFromResponse(reply, 2));
  EXPECT_FALSE(table.UpdateFromResponse(Bytes(12, 0), 2));
  ASSERT_EQ(table.GetCount(), 1u);
  EXPECT_EQ(table.GetEntryList()[0]->GetScanTime(), 1);
}

TEST_F(ScanTableTest, AReplyWithoutRecordsEmptiesTheTableAndKeepsTheCount) {
  ASSERT_TRUE(table.UpdateFromResponse(ScanReplyBytes({GoodRow()}), 1));
  ASSERT_EQ(table.GetAlternatePathCount(), 1u);
  ASSERT_TRUE(table.UpdateFromResponse(ScanReplyBytes({}), 2));
  EXPECT_EQ(table.GetCount(), 0u);
  EXPECT_EQ(table.GetAlternatePathCount(), 1u);
}

TEST_F(ScanTableTest, AlternatePathRules) {
  struct Case {
    const char* what;
    std::function<void(Scan&, CAccessPoint& unit, TestUnits& units)> change;
    bool alternate;
  };
  const std::initializer_list<uint8_t> parentMac = {0x00, 0x30, 0x1A, 0, 0, 0x31};
  const Case cases[] = {
      {"a usable parent", [](Scan&, CAccessPoint&, TestUnits&) {}, true},
      {"unit in master mode", [](Scan&, CAccessPoint& u, TestUnits&) { u.m_mode = kModeMaster; }, false},
      {"no path (cost 0x7FFF)", [](Scan& s, CAccessPoint&, TestUnits&) { s.cost = 0x7FFF; }, false},
      {"one status bit only", [](Scan& s, CAccessPoint&, TestUnits&) { s.status = 1; }, false},
      {"no path to the root", [](Scan& s, CAccessPoint&, TestUnits&) { s.rootPath = 0; }, false},
      {"another network name", [](Scan& s, CAccessPoint&, TestUnits&) { s.name = "plantX"; }, false},
      {"the unit's current parent",
       [&](Scan& s, CAccessPoint& u, TestUnits& all) {
         all.Add(parentMac);
         u.m_masterMac = Mac(parentMac);
         s.bssid = parentMac;
       },
       false},
      {"the unit itself",
       [](Scan& s, CAccessPoint&, TestUnits&) { s.bssid = {0x00, 0x30, 0x1A, 0, 0, 1}; }, false},
      {"a child of the unit",
       [&](Scan& s, CAccessPoint&, TestUnits& all) {
         all.Add(parentMac).m_masterMac = Mac({0x00, 0x30, 0x1A, 0, 0, 1});
         s.bssid = parentMac;
       },
       false},
      {"another known unit",
       [&](Scan& s, CAccessPoint&, TestUnits& all) {
         all.Add(parentMac);
         s.bssid = parentMac;
       },
       true},
      {"hop count other than parameter 145",
       [](Scan& s, CAccessPoint& u, TestUnits&) { u.m_param145 = 3; }, false},
      {"hop count equal to parameter 145",
       [](Scan& s, CAccessPoint& u, TestUnits&) {
         u.m_param145 = 3;
         s.hops = 3;
       },
       true},
      {"MAC not in the parameter 139 list",
       [](Scan&, CAccessPoint& u, TestUnits&) {
         u.m_param138 = 1;
         u.m_param139 = {Mac({1, 2, 3, 4, 5, 6})};
       },
       false},
      {"MAC in the parameter 139 list",
       [](Scan&, CAccessPoint& u, TestUnits&) {
         u.m_param138 = 1;
         u.m_param139 = {Mac({1, 2, 3, 4, 5, 6}), CMacAddr(kApMac.data())};
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestUnits all;
    CAccessPoint& u = all.Add({0x00, 0x30, 0x1A, 0, 0, 1});
    u.m_mode = kModeRepeater;
    u.m_ssid = "plant";
    Scan s = GoodRow();
    c.change(s, u, all);
    ASSERT_TRUE(u.m_scanTable.UpdateFromResponse(ScanReplyBytes({s}), 1));
    EXPECT_EQ(u.m_scanTable.GetAlternatePathCount(), c.alternate ? 1u : 0u);
    EXPECT_EQ(u.m_scanTable.GetEntryList()[0]->IsAlternatePath(), c.alternate);
  }
}

TEST_F(ScanTableTest, AnOverLongNameLengthIsKeptAsSentButNeverReadPastTheField) {
  Scan s = GoodRow();
  s.name = std::string(32, 'n');
  s.nameLength = 200;  // a unit that reports more than the field holds
  ASSERT_TRUE(table.UpdateFromResponse(ScanReplyBytes({s}), 1));
  CScanEntry* row = table.GetEntryList()[0];
  // Kept as the unit sent it, so the scan list can say that the name is invalid.
  EXPECT_EQ(row->GetNameLength(), 200u);
  EXPECT_FALSE(row->IsValid());
  EXPECT_EQ(row->GetName(), std::string(32, 'n'));

  CMemDeviceIn in({{"scan", {{"BSSID", "00:30:1a:00:00:21"}, {"SSID", std::string(40, 'x')}, {"Hops", "4"},
                             {"Cost", "32767"}, {"unknown", "1"}, {"scan_time", "-5"}}}});
  table.Clear();
  table.Read(in);
  ASSERT_EQ(table.GetCount(), 1u);
  row = table.GetEntryList()[0];
  EXPECT_EQ(row->GetNameLength(), 32u);
  EXPECT_EQ(row->GetName(), std::string(32, 'x'));
  EXPECT_EQ(row->GetHopCount(), 4);
  EXPECT_EQ(row->GetCost(), 0x7FFF);
  EXPECT_EQ(row->GetScanTime(), -5);
  EXPECT_EQ(row->GetMac(), CMacAddr(kApMac.data()));
}

}  // namespace
