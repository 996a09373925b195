// What the four tables share: archive output, reading archives, row references that outlive a
// refill, identity of rows, and a walk over held rows through a refill.
#include <gtest/gtest.h>

#include <string>

#include "Common/Serialize/XmlOutDoc.h"
#include "Common/Serialize/MemFile.h"
#include "model/TableFixture.h"
#include "model/TableTestUnit.h"

namespace {
using namespace table_fixture;

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n";

class TableFamilyTest : public ::testing::Test {
 protected:
  TestUnits units;
  CAccessPoint& unit = units.Add({0x00, 0x30, 0x1A, 0, 0, 1});
};

TEST_F(TableFamilyTest, AddressTableArchiveBytes) {
  ASSERT_TRUE(unit.m_addrTable.UpdateFromResponse(AddrReplyBytes(
      2, {Station({0x00, 0x1B, 0x2C, 0xAD, 0x4E, 0x5F}, {Tlv(40, {2}), Tlv(41, {0xC4}), Tlv(21, {60, 0, 0, 0}),
                                                        Tlv(51, {192, 168, 1, 20}), Tlv(16, {9})})})));
  CMemFile file;
  {
    CXmlOutDoc out(&file);
    unit.m_addrTable.Write(out, 0);
  }
  EXPECT_EQ(file.m_Data, kDeclaration +
                             "<addressTable>\n"
                             "<address>\n"
                             "\t<BSSID>00.1b.2c.ad.4e.5f</BSSID>\n"
                             "\t<Type>client</Type>\n"
                             "\t<IP>192.168.1.20</IP>\n"
                             "\t<signal>-60</signal>\n"
                             "\t<throughput>0</throughput>\n"
                             "\t<age>60</age>\n"
                             "\t<authenticated>0</authenticated>\n"
                             "\t<associated>0</associated>\n"
                             "</address>\n"
                             "</addressTable>\n");
}

TEST_F(TableFamilyTest, EventRowsArchiveTheirTimesAndData) {
  unit.m_eventTable.ProcessResponse(
      EventReplyBytes(0, 300, 300, {EventRecordBytes(12, 300, 1, 2, {0xAB, 0xCD, 0xEF, 0x01})}));
  CMemFile file;
  {
    CXmlOutDoc out(&file);
    unit.m_eventTable.Write(out, 0);
  }
  // No clock sample yet: offset 0, so the PC time is the unit's 10,000,020 ticks.
  EXPECT_EQ(file.m_Data, kDeclaration +
                             "<eventTable>\n"
                             "<event>\n"
                             "\t<ID>12</ID>\n"
                             "\t<SeqNum>300</SeqNum>\n"
                             "\t<TimeHigh>0</TimeHigh>\n"
                             "\t<TimeLow>10000020</TimeLow>\n"
                             "\t<Data>ABCDEF01</Data>\n"
                             "</event>\n"
                             "</eventTable>\n");
}

TEST_F(TableFamilyTest, EmptyTablesWriteNoNode) {
  CMemFile file;
  {
    CXmlOutDoc out(&file);
    unit.m_addrTable.Write(out);
    unit.m_scanTable.Write(out);
    unit.m_portTable.Write(out);
    unit.m_eventTable.Write(out);
  }
  EXPECT_EQ(file.m_Data, kDeclaration);
}

TEST_F(TableFamilyTest, ReadingArchivesAddsRowsWithoutEmptying) {
  CMemDeviceIn in({{"address",
                    {{"bssid", "00:1b:2c:3d:4e:5f"}, {"TYPE", "CLIENT"}, {"ip", "10,0,0,7"}, {"Signal", "-70"},
                     {"throughput", "54"}, {"age", "12x"}, {"authenticated", "1"}, {"associated", "1"}}},
                   {"address", {{"BSSID", "00.1b.2c.3d.4e.60"}, {"type", "ethernet"}}}});
  unit.m_addrTable.Read(in);
  ASSERT_EQ(unit.m_addrTable.GetCount(), 2u);
  const CAddrEntry* first = unit.m_addrTable.GetEntryList()[0];
  EXPECT_EQ(first->GetMac(), Mac({0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
  EXPECT_EQ(first->GetPeerInterface(), units.host.Intf({0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
  EXPECT_EQ(first->m_nodeType, 2);
  EXPECT_EQ(first->m_ip.ToString(), "10.0.0.7");
  EXPECT_EQ(first->m_signal, -70);
  EXPECT_EQ(first->m_throughput, 54u);
  EXPECT_EQ(first->m_age, 12u);
  EXPECT_EQ(first->m_authenticated, 1);
  EXPECT_EQ(first->m_associated, 1);
  EXPECT_EQ(unit.m_addrTable.GetEntryList()[1]->m_nodeType, 1);

  // Event rows are read past and not kept.
  CMemDeviceIn events({{"event", {{"ID", "12"}, {"SeqNum", "4"}}}});
  unit.m_eventTable.Read(events);
  EXPECT_EQ(unit.m_eventTable.GetCount(), 0u);
}

TEST_F(TableFamilyTest, AHeldRowOutlivesARefill) {
  Scan s;
  s.bssid = {0x00, 0x30, 0x1A, 0, 0, 0x21};
  s.name = "plant";
  ASSERT_TRUE(unit.m_scanTable.UpdateFromResponse(ScanReplyBytes({s}), 1));
  std::vector<CRefPtr<CScanEntry>> held = unit.m_scanTable.GetEntryRefs();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0]->GetRefCount(), 2);

  ASSERT_TRUE(unit.m_scanTable.UpdateFromResponse(ScanReplyBytes({s}), 2));
  EXPECT_EQ(held[0]->GetRefCount(), 1);  // the table let go; the dialog's reference remains
  EXPECT_EQ(held[0]->GetName(), "plant");
  EXPECT_EQ(held[0]->GetScanTime(), 1);

  // Same MAC, another object: not the held row.
  EXPECT_FALSE(unit.m_scanTable.Contains(held[0].get()));
  EXPECT_TRUE(unit.m_scanTable.Contains(unit.m_scanTable.GetEntryList()[0]));
  EXPECT_EQ(unit.m_scanTable.GetEntryList()[0]->GetMac(), held[0]->GetMac());

  CScanEntry copy(&unit);
  copy.Assign(*held[0]);
  EXPECT_EQ(copy.GetRecord(), held[0]->GetRecord());
  EXPECT_EQ(copy.GetPeerInterface(), held[0]->GetPeerInterface());
}

TEST_F(TableFamilyTest, AWalkOverHeldRowsSeesOneWholeTableThroughARefill) {
  // A table is refilled where it is read, on the model's thread: a walk that lets a reply in (a
  // window's nested event loop) goes on over the rows it took, never half of each.
  const auto reply = [](uint32_t cost) {
    std::vector<Port> ports;
    for (uint8_t i = 0; i < 8; ++i) {
      Port p;
      p.mac = {0x00, 0x30, 0x1A, 0, 1, i};
      p.pathCost = cost;
      ports.push_back(p);
    }
    return PortReplyBytes(ports);
  };
  ASSERT_TRUE(unit.m_portTable.UpdateFromResponse(reply(1000)));
  uint32_t costs = 0;
  size_t walked = 0;
  for (const CRefPtr<CPortEntry>& row : unit.m_portTable.GetEntryRefs()) {
    if (walked++ == 3) {
      ASSERT_TRUE(unit.m_portTable.UpdateFromResponse(reply(2000)));
    }
    costs += row->GetPathCost();
  }
  EXPECT_EQ(walked, 8u);
  EXPECT_EQ(costs, 8000u);
  costs = 0;
  unit.m_portTable.ForEach([&](CPortEntry& row) { costs += row.GetPathCost(); });
  EXPECT_EQ(costs, 16000u);
}

}  // namespace
