// Row texts of the unit tables, the sniffer's channel tables and the picker's device types.
#include <gtest/gtest.h>

#include <cstring>

#include <QTreeWidget>

#include "inspect/DeviceDlg.h"
#include "inspect/ScanTableDlg.h"
#include "inspect/SniffChannels.h"
#include "inspect/TableRows.h"
#include "model/AccessPoint.h"
#include "model/AddrEntry.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/PortEntry.h"
#include "model/ScanEntry.h"
#include "protocol/WireBytes.h"
#include "ui/OperationKinds.h"
#include "views/ListCfg.h"
#include "views/ViewsTestSupport.h"

namespace {

CMacAddr Mac(uint8_t a, uint8_t b) {
  const uint8_t bytes[CMacAddr::kSize] = {0x02, 0x5a, 0x0b, 0x1c, a, b};
  return CMacAddr(bytes);
}

// A unit of the document with one interface of that MAC.
CAccessPoint* AddUnit(CLumoraDoc& doc, const std::string& name, const CMacAddr& mac) {
  auto* unit = new CAccessPoint();
  unit->SetName(name);
  unit->SetKind(kUnitVardent);
  CHostIntf* intf = doc.FindHostIntf(mac, true);
  unit->AddInterface(intf);
  doc.AddAccessPoint(unit);
  return unit;
}

TEST(TableRowsTest, NodeAndClientRows) {
  CAccessPoint unit;
  CAddrEntry entry(&unit);
  entry.AttachInterface(Mac(0xAB, 0x01));
  entry.m_ip = CIpAddr(0x0AD5010Bu);
  entry.m_signal = -61;
  entry.m_age = 0xFFFFFFFFu;  // shown as the signed value the unit meant
  EXPECT_EQ(NodeRowTexts(entry), (std::vector<std::string>{"10.213.1.11", "02.5a.0b.1c.ab.01", "-1"}));
  EXPECT_EQ(ClientRowTexts(entry), (std::vector<std::string>{"10.213.1.11", "02.5a.0b.1c.ab.01", "-61", "-1"}));
}

TEST(TableRowsTest, ScanRowsByTheirSsidLengthCostAndOwner) {
  CLumoraDoc doc;
  CAccessPoint* self = AddUnit(doc, "self", Mac(0, 1));
  AddUnit(doc, "north", Mac(0, 2));
  struct Case {
    uint8_t ssidLength;
    uint16_t cost;
    CMacAddr bssid;
    std::string ssid, cost_text, owner;
  } cases[] = {
      {0, 12, Mac(0, 2), "", "12", "north"},
      {32, 0, Mac(0, 2), std::string(32, 'S'), "0", "north"},
      // A longer name than the field holds is kept as the unit sent it: the list says so.
      {33, 7, Mac(0, 9), "(invalid data)", "7", ""},
      {40, 0x7FFF, Mac(0, 9), "(invalid data)", "", ""},
      {5, 0x7FFE, Mac(0, 9), "SSSSS", "32766", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssid + "/" + c.cost_text);
    ScanRecord record{};
    std::memset(record.data() + kScanNameOffset, 'S', kScanMaxNameLength);
    record[kScanNameLengthOffset] = c.ssidLength;
    wire::Put16(record.data(), kScanCostOffset, c.cost);
    record[kScanChannelOffset] = 36;
    record[kScanRssiOffset] = static_cast<uint8_t>(-70);
    record[kScanHopCountOffset] = 2;
    wire::Put32(record.data(), kScanEntryTimerOffset, 9);
    CScanEntry entry(self);
    entry.SetRecord(record);
    entry.AttachInterface(c.bssid);
    const std::vector<std::string> texts = ScanRowTexts(entry);
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[1], c.owner);
    EXPECT_EQ(texts[2], c.cost_text);
    EXPECT_EQ(texts[3], "36");
    EXPECT_EQ(texts[4], c.ssid);
    EXPECT_EQ(texts[5], "-70");
    EXPECT_EQ(texts[6], "2");
    EXPECT_EQ(texts[7], "9");
  }
}

TEST(TableRowsTest, SsidTextByItsLengthByte) {
  const uint8_t field[40] = {'l', 'a', 'b'};
  EXPECT_EQ(ScanSsidText(field, 0), "");
  EXPECT_EQ(ScanSsidText(field, 3), "lab");
  EXPECT_EQ(ScanSsidText(field, 32), std::string("lab") + std::string(29, '\0'));
  EXPECT_EQ(ScanSsidText(field, 33), "(invalid data)");
  EXPECT_EQ(ScanSsidText(field, 40), "(invalid data)");
}

TEST(TableRowsTest, PortRowNamesTheUnitOfItsPeerMac) {
  CLumoraDoc doc;
  CAccessPoint* self = AddUnit(doc, "self", Mac(0, 1));
  AddUnit(doc, "north", Mac(0, 2));
  AddUnit(doc, "east", Mac(0, 3));
  struct Case {
    CMacAddr peer;
    std::string peerName, peerText;
  } cases[] = {
      // The row's own interface is north's; the unit shown is the one at the other end.
      {Mac(0, 3), "east", "02:5A:0B:1C:00:03"},
      {Mac(0xEE, 0xEE), "", "02:5A:0B:1C:EE:EE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peerText);
    PortRecord record{};
    std::memcpy(record.data() + kPortMacOffset, Mac(0, 2).Bytes(), CMacAddr::kSize);
    record[kPortNumOffset] = 1;
    record[kPortStateOffset] = 4;
    record[kPortRoleOffset] = 1;
    const uint8_t bridge[8] = {0x80, 0, 0x02, 0x5a, 0x0b, 0x1c, 0, 2};
    std::memcpy(record.data() + kPortDesigBridgeOffset, bridge, sizeof bridge);
    std::memcpy(record.data() + kPortPeerMacOffset, c.peer.Bytes(), CMacAddr::kSize);
    CPortEntry entry(self);
    entry.SetRecord(record);
    entry.AttachInterface(record.data() + kPortMacOffset);
    const std::vector<std::string> texts = PortRowTexts(entry);
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], "ethernet");
    EXPECT_EQ(texts[2], "80:00:02:5A:0B:1C:00:02");
    EXPECT_EQ(texts[3], "forwarding");
    EXPECT_EQ(texts[4], c.peerName);
    EXPECT_EQ(texts[5], c.peerText);
  }
}

TEST(TableRowsTest, ATableWindowLetsGoOfItsRowsBeforeTheUnitsGo) {
  CViewsScratch scratch;
  CLumoraDoc doc;
  CAccessPoint* self = AddUnit(doc, "self", Mac(0, 1));
  CAccessPoint* north = AddUnit(doc, "north", Mac(0, 2));
  for (CAccessPoint* unit : {self, north}) unit->SetFeatureMask(1u << kOpScanTable);
  ScanRecord record{};
  std::memcpy(record.data() + kScanBssidOffset, Mac(0, 2).Bytes(), CMacAddr::kSize);
  self->m_scanTable.AddRecord(record);
  CListCfg layout;
  ASSERT_EQ(layout.LoadWithUserDataFromText(CViewsScratch::Read(WMXQV_SOURCE_DIR "/resources/html/181.xml"), 181), 1);
  auto* dlg = new CScanTableDlg({self, north}, &layout);
  ASSERT_TRUE(dlg->OnInitDialog());
  ASSERT_EQ(dlg->GetList()->topLevelItemCount(), 1);
  const CScanEntry* entry = self->m_scanTable.GetEntryList()[0];
  EXPECT_EQ(entry->GetRefCount(), 2);  // the table's and the row's
  dlg->OnUnitsRemoved();
  EXPECT_EQ(dlg->GetList()->topLevelItemCount(), 0);
  EXPECT_EQ(entry->GetRefCount(), 1);
  EXPECT_EQ(dlg->GetUnitCount(), 0);
  delete dlg;
}

TEST(SniffChannelsTest, ChannelCodeBothWays) {
  EXPECT_EQ(ChannelCode(3, 5180), 29756);
  EXPECT_EQ(ChannelCodeMHz(29756), 5180);
  EXPECT_EQ(ChannelCodeBandwidth(29756), 3);
  EXPECT_EQ(kSniffChannels.size(), 60u);
  int at5180 = -1;
  for (size_t i = 0; i < kSniffChannels.size(); ++i) {
    if (kSniffChannels[i].m_MHz == 5180) at5180 = static_cast<int>(i);
  }
  ASSERT_GE(at5180, 0);
  EXPECT_EQ(kSniffChannels[static_cast<size_t>(at5180)].m_Number, 36);
  EXPECT_EQ(SniffChannelText(kSniffChannels[static_cast<size_t>(at5180)]), "5180 MHz (channel 36)");
  EXPECT_EQ(SniffChannelText(kSniffChannels[52]), "4915 MHz (channel 183)");
}

TEST(SniffChannelsTest, OfferedBandsAndBandwidthsFollowTheCapabilityBits) {
  struct Case {
    uint16_t caps;
    int current;
    size_t channels, bandwidths;
    int selectedMHz;
  } cases[] = {
      {0x0001 | 0x0400, 6, 14, 1, 2437},      // 2.4 GHz only, 20 MHz: channel 6 selected
      {0x0001, 99, 14, 0, 2412},              // no bandwidth offered; the first channel
      {0x0004 | 0x1E00, 5, 4, 4, 907},        // 900 MHz: its channel 5, not 2.4 GHz's
      {0x0002 | 0x0200, 36, 42, 1, 5180},     // 5 GHz and 4.9 GHz
      {kRadioCapsAll, 0, 60, 4, 907},
      {0, 6, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caps);
    const SniffChoices choices = OfferedSniffChoices(c.caps, c.current);
    EXPECT_EQ(choices.m_Channels.size(), c.channels);
    EXPECT_EQ(choices.m_Bandwidths.size(), c.bandwidths);
    if (c.channels == 0) {
      EXPECT_EQ(choices.m_SelectedChannel, -1);
      continue;
    }
    const int row = choices.m_Channels[static_cast<size_t>(choices.m_SelectedChannel)];
    EXPECT_EQ(kSniffChannels[static_cast<size_t>(row)].m_MHz, c.selectedMHz);
  }
}

TEST(SniffChannelsTest, ButtonsByState) {
  const SniffButtons idle = SniffButtonsFor(0, 0x5);
  EXPECT_STREQ(idle.m_MainText, "Start Sniffing");
  EXPECT_TRUE(idle.m_Ok && idle.m_Control && idle.m_Radio1 && idle.m_Settings);
  EXPECT_FALSE(idle.m_Radio2);
  const SniffButtons running = SniffButtonsFor(1, 0x7);
  EXPECT_STREQ(running.m_MainText, "Suspend");
  EXPECT_FALSE(running.m_Ok || running.m_Control || running.m_Radio1 || running.m_Radio2 || running.m_Settings);
  const SniffButtons suspended = SniffButtonsFor(2, 0x7);
  EXPECT_STREQ(suspended.m_MainText, "Resume");
  EXPECT_TRUE(suspended.m_Ok);
  EXPECT_FALSE(suspended.m_Settings);
}

TEST(DeviceRowsTest, TypeIconAndNameOfEachKindOfInterface) {
  CLumoraDoc doc;
  CHostIntf* local = doc.FindHostIntf(Mac(1, 1), true);
  local->SetLocalFlag(true);
  local->SetDescription("eth0");
  CHostIntf* bare = doc.FindHostIntf(Mac(1, 2), true);
  CHostIntf* named = doc.FindHostIntf(Mac(1, 3), true);
  named->SetDescription("printer");
  CAccessPoint* client = AddUnit(doc, "cl", Mac(1, 4));
  client->m_mode = kModeClient;
  client->m_flags = kFlagBridgingClient | kFlagMnat;
  CAccessPoint* uncommissioned = AddUnit(doc, "new", Mac(1, 5));
  uncommissioned->m_flags = kFlagBridgingClient;
  uncommissioned->m_uncommissioned = 1;
  CAccessPoint* master = AddUnit(doc, "m", Mac(1, 6));
  master->m_mode = kModeMaster;
  CAccessPoint* bridge = AddUnit(doc, "b", Mac(1, 7));
  bridge->m_mode = kModeRepeater;
  bridge->m_software = {5, 0x70, 0, 0, 0x0B, 0};
  CAccessPoint* utility = AddUnit(doc, "pc", Mac(1, 8));
  utility->SetKind(kUnitUtility);
  struct Case {
    const CHostIntf* intf;
    std::string type;
    int icon;
    std::string name;
  } cases[] = {
      {local, "Local Interface", 9, "eth0"},
      {bare, "Unknown Device", 8, ""},
      {named, "Unknown", 0, "printer"},
      {client->GetFirstInterface(), "MNAT Client", 12, "cl"},
      {uncommissioned->GetFirstInterface(), "Uncommissioned", 14, "new"},
      {master->GetFirstInterface(), "Master", 2, "m"},
      {bridge->GetFirstInterface(), "Bridge", 15, "b"},
      {utility->GetFirstInterface(), "Utility", 7, "pc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const DeviceRowKind kind = DeviceRowKindOf(*c.intf);
    EXPECT_EQ(kind.m_Type, c.type);
    EXPECT_EQ(kind.m_Icon, c.icon);
    EXPECT_EQ(kind.m_Name, c.name);
  }
}

}  // namespace
