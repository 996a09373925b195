// The port table filled from port replies, the root-bridge rule and the port record's archive form.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Common/Base/TreeOut.h"
#include "model/PortTable.h"
#include "model/TableFixture.h"
#include "model/TableTestUnit.h"
#include "support/LogCapture.h"

namespace {
using namespace table_fixture;

// Keeps the values of the nodes written, for reading them back.
class CValueRecorder : public ITreeOut {
 public:
  int GetKind() override { return 1; }
  int BeginNode(const char* name, int level) override {
    elements.push_back({name, {}});
    return level;
  }
  int EndNode(int level) override { return level; }
  void Value(const char* name, const char* text) override { elements.back().values.emplace_back(name, text); }
  void Buffer(const char* name, const uint8_t*, size_t) override { Value(name, "(buffer)"); }
  std::vector<Element> elements;
};

Port PortOf(uint8_t last, uint8_t number, uint8_t roles) {
  Port p;
  p.mac = {0x00, 0x30, 0x1A, 0, 1, last};
  p.number = number;
  p.roles = roles;
  return p;
}

class PortTableTest : public ::testing::Test {
 protected:
  CLogCapture m_Log;
  TestUnits units;
  CAccessPoint& unit = units.Add({0x00, 0x30, 0x1A, 0, 0, 1});
  CPortTable& table = unit.m_portTable;
};

TEST_F(PortTableTest, FillsFromAMultiRecordReplyAndFindsTheRootBridge) {
  ASSERT_TRUE(table.UpdateFromResponse(PortReplyBytes({PortOf(1, 1, 2), PortOf(2, 3, 4), PortOf(3, 4, 6)})));
  ASSERT_EQ(table.GetCount(), 3u);
  EXPECT_TRUE(table.IsRootBridge());  // designated and alternate ports only
  const CPortEntry* first = table.GetEntryList()[0];
  EXPECT_EQ(first->GetMac(), Mac({0x00, 0x30, 0x1A, 0, 1, 1}));
  EXPECT_EQ(first->GetPortNumber(), 1);
  EXPECT_EQ(first->GetState(), 4);
  EXPECT_EQ(first->GetPathCost(), 1000u);

  ASSERT_TRUE(table.UpdateFromResponse(PortReplyBytes({PortOf(1, 1, 2), PortOf(2, 2, 1)})));
  EXPECT_EQ(table.GetCount(), 2u);
  EXPECT_FALSE(table.IsRootBridge());  // one root port
}

TEST_F(PortTableTest, AReplyWithoutRecordsEmptiesTheTableAndKeepsTheFlag) {
  ASSERT_TRUE(table.UpdateFromResponse(PortReplyBytes({PortOf(1, 1, 2)})));
  ASSERT_TRUE(table.IsRootBridge());
  ASSERT_TRUE(table.UpdateFromResponse(PortReplyBytes({})));
  EXPECT_EQ(table.GetCount(), 0u);
  EXPECT_TRUE(table.IsRootBridge());
}

TEST_F(PortTableTest, ARecordPastTheReceivedBytesEndsTheReading) {
  Bytes reply = PortReplyBytes({PortOf(1, 1, 1), PortOf(2, 1, 2), PortOf(3, 1, 2)});
  reply.resize(reply.size() - 1);
  m_Log.Clear();
  ASSERT_TRUE(table.UpdateFromResponse(reply));
  EXPECT_EQ(table.GetCount(), 2u);
  EXPECT_FALSE(table.IsRootBridge());
  EXPECT_EQ(m_Log.Items().size(), 1u);

  Bytes huge = PortReplyBytes({});
  Put16(huge, 16, 0xFFFF);  // a count with nothing behind it
  EXPECT_TRUE(table.UpdateFromResponse(huge));
  EXPECT_EQ(table.GetCount(), 0u);
  EXPECT_FALSE(table.UpdateFromResponse(Bytes(19, 0)));
}

TEST_F(PortTableTest, ArchiveFormSurvivesAWriteAndRead) {
  Port p = PortOf(7, 5, 4);
  p.state = 2;
  ASSERT_TRUE(table.UpdateFromResponse(PortReplyBytes({p})));
  CValueRecorder out;
  table.Write(out);
  ASSERT_EQ(out.elements.size(), 2u);
  EXPECT_EQ(out.elements[0].name, "portTable");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"port_mac", "00:30:1A:00:01:07"},
      {"port_num", "child (5)"},
      {"port_state", "listening"},
      {"port_type", "alternate"},
      {"peer_port_state", "3"},
      {"peer_mac", "A0:A1:A2:A3:A4:A5"},
      {"path_cost", "1000"},
      {"desig_root", "80:81:82:83:84:85:86:87"},
      {"desig_cost", "200"},
      {"desig_bridge", "00:10:20:30:40:50:60:70"},
      {"desig_port", "32770"},
      {"negot_state", "1"},
  };
  EXPECT_EQ(out.elements[1].values, expected);

  CPortTable copy(&unit);
  CMemDeviceIn in({out.elements[1]});
  copy.Read(in);
  ASSERT_EQ(copy.GetCount(), 1u);
  EXPECT_EQ(copy.GetEntryList()[0]->GetRecord(), table.GetEntryList()[0]->GetRecord());
  EXPECT_EQ(copy.GetEntryList()[0]->GetMac(), table.GetEntryList()[0]->GetMac());
}

}  // namespace
