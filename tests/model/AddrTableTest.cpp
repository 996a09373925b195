// The address table filled from address replies: station records with their TLVs, the purge by
// node type, malformed and truncated replies, and the addresses stations may give their records.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/AddrTable.h"
#include "model/TableFixture.h"
#include "model/TableTestUnit.h"
#include "protocol/TableReplies.h"
#include "support/LogCapture.h"

namespace {
using namespace table_fixture;

const std::initializer_list<uint8_t> kClientMac = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x01};
const std::initializer_list<uint8_t> kNodeMac = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x02};

// A wireless client with every TLV, and an ethernet node with a few.
Bytes ClientStation() {
  // Multi-byte values go low byte first: TLV 21 holds 0x2C, 0x01, 0, 0, which is 0x012C = 300, and
  // TLV 15 holds 0x0140. The expectations in the first test depend on these bytes.
  return Station(kClientMac, {Tlv(40, {2}), Tlv(41, {0xC9}), Tlv(21, {0x2C, 0x01, 0, 0}),
                              Tlv(51, {10, 0, 0, 9}), Tlv(15, {0x40, 0x01}), Tlv(16, {7}),
                              Tlv(59, {1}), Tlv(60, {2}), Tlv(61, {3})});
}
Bytes EthernetStation() { return Station(kNodeMac, {Tlv(40, {1}), Tlv(21, {5, 0, 0, 0})}); }

// Linear search by MAC that gives the first match, or null when the table has no such row, so
// callers check the result before reading fields.
const CAddrEntry* RowOf(const CAddrTable& table, const CMacAddr& mac) {
  for (const CAddrEntry* row : table.GetEntryList()) {
    if (row->GetMac() == mac) return row;
  }
  return nullptr;
}

class AddrTableTest : public ::testing::Test {
 protected:
  CLogCapture m_Log;
  // Declaration order matters: unit and table are references initialised from the members above
  // them, so units must come first.
  TestUnits units;
  CAccessPoint& unit = units.Add({0x00, 0x30, 0x1A, 0, 0, 1});
  CAddrTable& table = unit.m_addrTable;
};

TEST_F(AddrTableTest, FillsFromAMultiRecordReply) {
  ASSERT_TRUE(table.UpdateFromResponse(AddrReplyBytes(3, {ClientStation(), EthernetStation()})));
  ASSERT_EQ(table.GetCount(), 2u);
  EXPECT_EQ(table.GetClientCount(), 1u);
  EXPECT_EQ(table.GetEthernetCount(), 1u);

  const CAddrEntry* client = RowOf(table, Mac(kClientMac));
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->GetOwner(), &unit);
  EXPECT_EQ(client->m_nodeType, 2);
  // TLV 41 is read as a signed byte: 0xC9 is 201, and 201 - 256 = -55.
  EXPECT_EQ(client->m_signal, -55);
  EXPECT_EQ(client->m_age, 300u);
  // 0x0140 is 320, and dropping the low five bits leaves 10.
  EXPECT_EQ(client->m_tlv15, 0x0140 >> 5);
  EXPECT_EQ(client->m_tlv16, 7);
  EXPECT_EQ(client->m_tlv59, 1);
  EXPECT_EQ(client->m_tlv60, 2);
  EXPECT_EQ(client->m_tlv61, 3);
  EXPECT_EQ(client->m_ip.ToString(), "10.0.0.9");
  EXPECT_EQ(client->m_throughput, 0u);
  // The row is keyed by the document's record of the MAC, which took the station's address.
  ASSERT_NE(client->GetPeerInterface(), nullptr);
  EXPECT_EQ(client->GetPeerInterface(), units.host.Intf(kClientMac));
  EXPECT_EQ(client->GetPeerInterface()->GetIp().ToString(), "10.0.0.9");
  // No unit was added with this MAC, so the row has an interface record but no access point.
  EXPECT_EQ(client->GetAccessPoint(), nullptr);

  const CAddrEntry* node = RowOf(table, Mac(kNodeMac));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_nodeType, 1);
  EXPECT_EQ(node->m_age, 5u);
  // This station sent no TLV 51, so the address stays at zero.
  EXPECT_EQ(node->m_ip.ToString(), "0.0.0.0");
}

TEST_F(AddrTableTest, AReplyReplacesOnlyTheNodeTypesItCovers) {
  ASSERT_TRUE(table.UpdateFromResponse(AddrReplyBytes(3, {ClientStation(), EthernetStation()})));
  // The first argument is a mask of node types: 1 for ethernet, 2 for clients, 3 for both. An
  // empty reply with mask 2 therefore still purges the clients.
  ASSERT_TRUE(table.UpdateFromResponse(AddrReplyBytes(2, {})));  // clients, none left
  ASSERT_EQ(table.GetCount(), 1u);
  EXPECT_NE(RowOf(table, Mac(kNodeMac)), nullptr);
  EXPECT_EQ(table.GetClientCount(), 0u);
  EXPECT_EQ(table.GetEthernetCount(), 1u);

  ASSERT_TRUE(table.UpdateFromResponse(AddrReplyBytes(1, {EthernetStation()})));  // refill, no duplicate
  EXPECT_EQ(table.GetCount(), 1u);
}

TEST_F(AddrTableTest, AMalformedRecordEndsTheReplyAndEarlierRecordsStay) {
  struct Case {
    const char* what;
    std::function<Bytes()> bad;
  };
  const Case cases[] = {
      {"unknown TLV id", [] { return Station(kNodeMac, {Tlv(40, {1}), Tlv(99, {1})}); }},
      {"TLV 41 with a value length of 2", [] { return Station(kNodeMac, {Tlv(41, {1, 2})}); }},
      {"TLV cut by the record's TLV length",
       [] {
         Bytes b = Station(kNodeMac, {Tlv(21, {1, 2, 3, 4})});
         // Offset 6 follows the six MAC bytes and holds the record's TLV length. Eight head bytes
         // plus the 4 promised here give the 12 bytes kept below.
         Put16(b, 6, 4);  // the record ends inside the TLV's value
         b.resize(12);
         return b;
       }},
      {"TLV length beyond the reply",
       [] {
         Bytes b = Station(kNodeMac, {Tlv(40, {1})});
         // The station that follows adds far fewer than 200 bytes, so the length cannot be met.
         Put16(b, 6, 200);
         return b;
       }},
      {"a lone TLV id byte", [] { return Station(kNodeMac, {Bytes{40}}); }},
      {"fewer bytes than a record head", [] { return Bytes{0x00, 0x1B, 0x2C}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table.Clear();
    m_Log.Clear();
    // The bad record sits between two good ones: the first must be kept, while the last must not
    // appear because decoding stops before it.
    const Bytes reply = AddrReplyBytes(3, {ClientStation(), c.bad(), EthernetStation()});
    ::AddrReply decoded;
    EXPECT_EQ(DecodeAddrReply(reply, decoded), EReplyDecode::kPartial);
    // A partial reply counts as accepted, unlike the refused ones in the next test.
    EXPECT_TRUE(table.UpdateFromResponse(reply));
    ASSERT_EQ(table.GetCount(), 1u);
    EXPECT_NE(RowOf(table, Mac(kClientMac)), nullptr);
    // The direct decode and the update both ran since the log was cleared, so one entry is the
    // total for both calls.
    EXPECT_EQ(m_Log.Items().size(), 1u);  // logged once
  }
}

TEST_F(AddrTableTest, RefusedRepliesChangeNothing) {
  // The table is filled first with a mask of 3, so a purge made before the reply was checked would
  // show up as a lost row.
  ASSERT_TRUE(table.UpdateFromResponse(AddrReplyBytes(3, {ClientStation(), EthernetStation()})));
  struct Case {
    const char* what;
    Bytes reply;
  };
  Bytes shortPayload = Header(2, 0, 0, 1);
  // The payload starts at offset 20, so a last byte at 23 makes it 4 bytes long.
  Put8(shortPayload, 23, 0);
  SetPayloadLength(shortPayload);  // 4 bytes: shorter than the fixed part
  Bytes truncated = AddrReplyBytes(3, {ClientStation()});
  truncated.resize(truncated.size() - 3);  // the payload length promises more than arrived
  const Case cases[] = {
      {"payload shorter than the fixed part", shortPayload},
      {"fewer bytes than the payload length", truncated},
      {"shorter than a header", Bytes(10, 0)},
      {"empty", Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_Log.Clear();
    EXPECT_FALSE(table.UpdateFromResponse(c.reply));
    EXPECT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(m_Log.Items().size(), 1u);
  }
}

TEST_F(AddrTableTest, ARadioKeepsItsOwnAddress) {
  const std::initializer_list<uint8_t> radioMac = {0x00, 0x30, 0x1A, 0, 0, 9};
  const std::initializer_list<uint8_t> pcMac = {0x00, 0x30, 0x1A, 0, 0, 8};
  // The fixture's own unit is units[0], which makes this radio units[1] and the next one units[2].
  units.Add(radioMac, kUnitVardent, 0x0A000001);
  units.Add(pcMac, kUnitUtility, 0x0A000002);
  ASSERT_TRUE(table.UpdateFromResponse(AddrReplyBytes(1, {
      Station(radioMac, {Tlv(40, {1}), Tlv(51, {10, 0, 0, 5})}),
      Station(pcMac, {Tlv(40, {1}), Tlv(51, {10, 0, 0, 6})}),
  })));
  EXPECT_EQ(units.host.Intf(radioMac)->GetIp().ToString(), "10.0.0.1");
  EXPECT_EQ(units.host.Intf(pcMac)->GetIp().ToString(), "10.0.0.6");  // not a radio: takes it
  const CAddrEntry* radioRow = RowOf(table, Mac(radioMac));
  ASSERT_NE(radioRow, nullptr);
  // The row still shows what the reply said, even though the interface record kept its own
  // address.
  EXPECT_EQ(radioRow->m_ip.ToString(), "10.0.0.5");
  EXPECT_EQ(radioRow->GetAccessPoint(), units.units[1].get());
}

}  // namespace
