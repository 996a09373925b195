// The main list over a document without a network: rows and cell texts of units built from info
// message bytes, sorting by each sort type and group by group, hiding and showing columns, the
// layout kept from one run to the next, the view-refresh pause, per-unit commands and printing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ViewsTestSupport.h"
#include "app/MainListText.h"
#include "app/MainListView.h"
#include "app/ToolRegistry.h"
#include "model/DocFixture.h"
#include "model/UnitText.h"
#include "support/LogCapture.h"
#include "ui/CommandIds.h"
#include "ui/Images.h"
#include "ui/ResCont.h"
#include "views/ListCfg.h"
#include "views/PdfTestSupport.h"
#include "views/SelectColumnsDlg.h"

namespace {

using doc_test::CFakeDocHost;
using info_fixture::CInfoBytes;

constexpr int kMainListResource = 133;

std::string MainLayoutText() {
  std::ifstream in(std::string(WMXQV_SOURCE_DIR) + "/resources/html/133.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The document's clear reaches the list at once, as the main frame passes it on.
class CViewHost : public CFakeDocHost {
 public:
  void UnitsCleared() override {
    CFakeDocHost::UnitsCleared();
    if (view != nullptr) view->OnUpdate(nullptr, kHintCleared, nullptr);
  }
  CMainListView* view = nullptr;
};

CInfoBytes Unit(int level, uint8_t last, const std::string& name) {
  CInfoBytes b = doc_test::Info(level, last);
  b.Fill(22, 32, 0).Name(name);
  return b;
}

class MainListTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", m_Scratch.Work().c_str(), 1);
    ::setenv("WMXQV_COMMON_APPDATA", m_Scratch.Work().c_str(), 1);
    NotificationQueue.Clear();
    m_Doc = std::make_unique<CLumoraDoc>(&m_Host);
    ASSERT_EQ(m_Layout.LoadWithUserDataFromText(MainLayoutText(), kMainListResource), 1);
    ASSERT_TRUE(m_Res.Load(WMXQV_PROGRAM_RCC));
    ASSERT_TRUE(m_Res.SetResourceHandle());  // the unit menus come from the library
    m_Images = std::make_unique<CImages>(m_Res);
  }
  void TearDown() override {
    m_Host.view = nullptr;
    m_View.reset();
    m_Doc.reset();
    NotificationQueue.Clear();
  }

  CMainListView& View() {
    if (!m_View) {
      m_View = std::make_unique<CMainListView>(m_Doc.get(), &m_Layout, m_Images.get());
      m_View->resize(1200, 600);
      m_Host.view = m_View.get();
    }
    return *m_View;
  }

  // An adapter of this computer, as the network enters it.
  CHostIntf* AddAdapter(uint8_t last) {
    const uint8_t mac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, last};
    m_Doc->AddHostIntf(std::make_unique<CHostIntf>(CMacAddr(mac)));
    CHostIntf* record = m_Doc->FindHostIntf(CMacAddr(mac), false);
    record->SetLocalFlag(true);
    const uint8_t ip[4] = {192, 168, last, 1};
    const uint8_t mask[4] = {255, 255, 255, 0};
    record->SetAddresses(CIpAddr(ip), CIpAddr(mask), CIpAddr());
    m_Doc->GetAccessPoint(0)->AddInterface(record);
    NotificationQueue.Push({record, kNotifyMissOrInterface});
    return record;
  }

  // A unit whose info message was received on the adapters.
  CAccessPoint* AddUnit(const CInfoBytes& bytes, std::vector<CHostIntf*> seenBy) {
    CAccessPoint* unit = m_Doc->OnResponse(doc_test::InfoMsg(bytes));
    EXPECT_NE(unit, nullptr);
    if (unit == nullptr) return nullptr;
    for (CHostIntf* adapter : seenBy) unit->GetFirstInterface()->AddSighting(adapter);
    return unit;
  }

  // `count` units "unit100", "unit101" and on, received on the adapter.
  std::vector<CAccessPoint*> AddNamedUnits(int count, CHostIntf* adapter) {
    std::vector<CAccessPoint*> units;
    for (int i = 0; i < count; ++i) {
      units.push_back(AddUnit(Unit(7, static_cast<uint8_t>(i), "unit" + std::to_string(100 + i)), {adapter}));
    }
    return units;
  }

  void Drain() { View().OnUpdate(nullptr, kHintUnitChanged, nullptr); }

  std::vector<const CMainListRow*> Rows() { return View().Model()->RowsInOrder(); }
  // The names of the rows in display order.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const CMainListRow* row : Rows()) names.push_back(row->m_Cells[kColName]);
    return names;
  }
  const CMainListRow* RowOfMac(const std::string& mac) {
    for (const CMainListRow* row : Rows()) {
      if (row->m_Cells[kColMac] == mac) return row;
    }
    return nullptr;
  }
  void Select(const std::vector<const CMainListRow*>& rows) {
    View().selectionModel()->clearSelection();
    for (const CMainListRow* row : rows) {
      View().selectionModel()->select(View().Model()->IndexOf(row),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  CViewsScratch m_Scratch;
  CListCfg m_Layout;
  CResCont m_Res;
  std::unique_ptr<CImages> m_Images;
  CViewHost m_Host;
  std::unique_ptr<CLumoraDoc> m_Doc;
  std::unique_ptr<CMainListView> m_View;
};

}  // namespace

TEST(MainListText, NumberFormats) {
  const std::pair<uint64_t, const char*> grouped[] = {
      {0, "0"}, {8, "8"}, {999, "999"}, {1000, "1,000"}, {8000, "8,000"}, {1234567, "1,234,567"}, {1000000, "1,000,000"},
      {100000, "100,000"}, {UINT64_MAX, "18,446,744,073,709,551,615"},
  };
  for (const auto& [value, text] : grouped) EXPECT_EQ(FormatGrouped(value), text) << value;
  EXPECT_EQ(FormatDuration(0), "0d,00h,00m,00s");
  EXPECT_EQ(FormatDuration(86400 + 3600 + 60 + 1), "1d,01h,01m,01s");
  EXPECT_EQ(FormatDuration(12 * 86400 + 23 * 3600 + 59 * 60 + 59), "12d,23h,59m,59s");
}

TEST_F(MainListTest, RowsOfTheProgramItsAdaptersAndTheirUnits) {
  CHostIntf* a = AddAdapter(1);
  CHostIntf* b = AddAdapter(2);
  AddUnit(Unit(7, 0x10, "master-one"), {a});
  AddUnit(Unit(1, 0x11, "basic-one"), {a, b});
  AddUnit(Unit(8, 0x12, "nobody-saw-me"), {});
  Drain();

  const std::vector<const CMainListRow*> rows = Rows();
  // The program's row, adapter 2 (the later root goes just below the program's row) with its
  // unit, adapter 1 with its two units; the unit nobody saw has no row.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0]->m_pNode, nullptr);
  EXPECT_EQ(rows[0]->m_Cells[kColType], "This Utility");
  EXPECT_EQ(rows[1]->m_Cells[kColMac], "02:00:00:00:00:02");
  EXPECT_EQ(rows[1]->m_Cells[kColType], "Local Interface");
  EXPECT_EQ(rows[1]->m_Cells[kColIp], "192.168.2.1");
  EXPECT_EQ(rows[1]->m_Cells[kColMask], "255.255.255.0");
  EXPECT_EQ(rows[1]->m_Cells[kColGateway], "");
  EXPECT_EQ(rows[2]->m_Cells[kColName], "basic-one");
  EXPECT_EQ(rows[3]->m_Cells[kColMac], "02:00:00:00:00:01");
  EXPECT_EQ(Names()[4] + "," + Names()[5], "basic-one,master-one");  // inserted as first child each
  EXPECT_EQ(RowOfMac("00:11:22:33:44:12"), nullptr);
  // The icons follow the type: the program's row, an adapter and a master.
  EXPECT_EQ(rows[0]->m_Image, m_Images->GetIcon(6));
  EXPECT_EQ(rows[1]->m_Image, m_Images->GetIcon(9));
  EXPECT_EQ(rows[5]->m_Image, m_Images->GetIconForTypeOrDefault(6));
  // The selection starts on the program's row, which stands for this computer.
  EXPECT_EQ(View().GetSelectedDevices(), std::vector<CAccessPoint*>{m_Doc->GetAccessPoint(0)});
}

TEST_F(MainListTest, CellTextsByColumnRule) {
  CHostIntf* a = AddAdapter(1);
  const CInfoBytes master = Unit(7, 0x20, "m")
                                .Ssid("Plant")
                                .Flags(0x04)
                                .Associations(5)
                                .Bridges(2)
                                .U16(106, 1000)
                                .U16(108, 154)
                                .U8(119, 11)
                                .U8(130, 40)
                                .U8(131, 3)
                                .UpTime(86400 + 3600 + 60 + 1)
                                .Product("WMX2-AP")
                                .Text(178, "img-1.2");
  const CInfoBytes repeater = Unit(7, 0x21, "r")
                                  .Mode(7)
                                  .StateByte(0x13)  // linked, legacy rate mode
                                  .Master({0x00, 0x11, 0x22, 0x33, 0x44, 0x20})
                                  .Hops(2)
                                  .Rssi(60)
                                  .Ssid("Plant")
                                  .U8(119, 6)
                                  .U8(130, 20)
                                  .U8(132, 108)
                                  .Flags(0x10)
                                  .U32(142, 3725);
  const CInfoBytes slave = Unit(8, 0x22, "s")
                               .Mode(5)
                               .StateByte(0x43)  // linked, HT rate mode
                               .Master({0x00, 0x11, 0x22, 0x33, 0x44, 0x20})
                               .Hops(2)
                               .U8(133, 7)
                               .Flags(0x20)
                               .U32(212, 1234)
                               .U32(216, 56789);
  const CInfoBytes firstHop = Unit(7, 0x23, "f")
                                  .Mode(5)
                                  .StateByte(0x03)
                                  .Master({0x00, 0x11, 0x22, 0x33, 0x44, 0x20})
                                  .Hops(1);
  const CInfoBytes basic = Unit(1, 0x24, "b");
  for (const CInfoBytes* bytes : {&master, &repeater, &slave, &firstHop, &basic}) AddUnit(*bytes, {a});
  // A slave reports hops 1 only while its master is its parent: the table below wants a first hop.
  m_Doc->FindAccessPointByName("f")->SetHopCount(1);
  Drain();

  struct Case {
    const char* mac;
    int column;
    const char* text;
  } cases[] = {
      {"00:11:22:33:44:20", kColType, "Master"},
      {"00:11:22:33:44:20", kColSsid, "Plant (hidden)"},
      {"00:11:22:33:44:21", kColSsid, "Plant "},
      {"00:11:22:33:44:20", kColRssi, ""},  // a master is no child
      {"00:11:22:33:44:21", kColRssi, "-40"},
      {"00:11:22:33:44:20", kColHops, "1"},
      {"00:11:22:33:44:21", kColHops, "2"},
      {"00:11:22:33:44:20", kColMaster, ""},
      {"00:11:22:33:44:21", kColMaster, "00:11:22:33:44:20"},
      {"00:11:22:33:44:23", kColMaster, ""},  // linked, but a first hop
      {"00:11:22:33:44:20", kColClients, "3"},
      {"00:11:22:33:44:20", kColBridges, "2"},
      {"00:11:22:33:44:20", kColTxThroughput, "8,000"},
      {"00:11:22:33:44:20", kColRxThroughput, "1,232"},
      {"00:11:22:33:44:20", kColChannel, "11, 40MHz"},
      {"00:11:22:33:44:21", kColChannel, "6, 20MHz"},
      {"00:11:22:33:44:20", kColStp, "Disabled"},
      {"00:11:22:33:44:21", kColStp, "STP"},
      {"00:11:22:33:44:22", kColStp, "Enabled"},
      {"00:11:22:33:44:20", kColLinkTime, ""},  // only repeaters
      {"00:11:22:33:44:21", kColLinkTime, "0d,01h,02m,05s"},
      {"00:11:22:33:44:20", kColTxRate, ""},  // a master shows no rate
      {"00:11:22:33:44:21", kColTxRate, "54 Mb/s"},
      {"00:11:22:33:44:22", kColTxRate, "MCS7"},
      {"00:11:22:33:44:20", kColRetries, "3"},
      {"00:11:22:33:44:20", kColUpTime, "1d,01h,01m,01s"},
      {"00:11:22:33:44:21", kColUpTime, ""},
      {"00:11:22:33:44:20", kColProduct, "WMX2-AP"},
      {"00:11:22:33:44:20", kColImageVersion, "img-1.2"},
      {"00:11:22:33:44:20", kColTxPackets, ""},  // level 8 only
      {"00:11:22:33:44:22", kColTxPackets, "1234"},
      {"00:11:22:33:44:22", kColRxPackets, "56789"},
      {"00:11:22:33:44:22", kColMisses, "0"},
      {"00:11:22:33:44:24", kColIp, "10.0.0.36"},
      {"00:11:22:33:44:24", kColSsid, ""},  // level 1: no radio columns
      {"00:11:22:33:44:24", kColChannel, ""},
      {"00:11:22:33:44:24", kColMisses, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mac) + " column " + std::to_string(c.column));
    const CMainListRow* row = RowOfMac(c.mac);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->m_Cells[static_cast<size_t>(c.column)], c.text);
  }
  // The model shows the same texts.
  const CMainListRow* row = RowOfMac("00:11:22:33:44:20");
  EXPECT_EQ(View().Model()->IndexOf(row, kColTxThroughput).data().toString(), "8,000");
}

TEST_F(MainListTest, SortsByEachSortTypeAndFlipsOnASecondClick) {
  CHostIntf* a = AddAdapter(1);
  // Names, MACs, addresses and throughputs each in another order.
  AddUnit(Unit(7, 0x0a, "bravo").Ip({10, 0, 0, 10}).U16(106, 150), {a});
  AddUnit(Unit(7, 0x02, "Alpha").Ip({10, 0, 0, 9}).U16(106, 124), {a});
  AddUnit(Unit(7, 0x1b, "charlie").Ip({10, 0, 0, 2}).U16(106, 1000), {a});
  Drain();

  struct Case {
    int column;
    std::vector<std::string> ascending;  // unit names under the adapter
  } cases[] = {
      {kColName, {"Alpha", "bravo", "charlie"}},           // text, without regard to case
      {kColTxThroughput, {"Alpha", "bravo", "charlie"}},   // numbers: 992 < 1,200 < 8,000
      {kColIp, {"charlie", "Alpha", "bravo"}},              // dotted decimal: .2 < .9 < .10
      {kColMac, {"Alpha", "bravo", "charlie"}},             // dotted hex: 02 < 0A < 1B
  };
  auto unitNames = [this] {
    const std::vector<std::string> names = Names();
    return std::vector<std::string>(names.begin() + 2, names.end());
  };
  auto reversed = [](std::vector<std::string> names) { return std::vector<std::string>(names.rbegin(), names.rend()); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    View().OnHeaderItemClick(c.column);
    EXPECT_EQ(m_Layout.UserSortColumns()[0], c.column);
    EXPECT_TRUE(m_Layout.IsModified());
    EXPECT_EQ(View().header()->sortIndicatorSection(), c.column);
    // A new column sorts ascending; the name column was the primary key already and flips.
    const bool ascending = m_Layout.UserSortDirections()[0] == kSortAscending;
    EXPECT_EQ(ascending, c.column != kColName);
    EXPECT_EQ(unitNames(), ascending ? c.ascending : reversed(c.ascending));
    View().OnHeaderItemClick(c.column);
    EXPECT_EQ(unitNames(), ascending ? reversed(c.ascending) : c.ascending);
    View().OnHeaderItemClick(c.column);
    EXPECT_EQ(unitNames(), ascending ? c.ascending : reversed(c.ascending));
  }
}

TEST_F(MainListTest, EachAdaptersUnitsAreSortedOnTheirOwn) {
  CHostIntf* a = AddAdapter(1);
  CHostIntf* b = AddAdapter(2);
  AddUnit(Unit(7, 0x31, "delta"), {a});
  AddUnit(Unit(7, 0x32, "alpha"), {b});
  AddUnit(Unit(7, 0x33, "echo"), {a, b});
  AddUnit(Unit(7, 0x34, "bravo"), {a});
  AddUnit(Unit(7, 0x35, "zulu"), {b});
  Drain();  // sorted by the layout's first key, the name, ascending
  const std::vector<std::string> expected = {
      m_Doc->GetAccessPoint(0)->GetName(), m_Doc->GetAccessPoint(0)->GetName(), "alpha", "echo", "zulu",
      m_Doc->GetAccessPoint(0)->GetName(), "bravo", "delta", "echo"};
  EXPECT_EQ(Names(), expected);
  // The program's row and the adapters keep their places, whatever the direction.
  View().OnHeaderItemClick(kColName);
  const std::vector<const CMainListRow*> rows = Rows();
  EXPECT_EQ(rows[0]->m_pNode, nullptr);
  EXPECT_EQ(rows[1]->m_Cells[kColMac], "02:00:00:00:00:02");
  EXPECT_EQ(rows[5]->m_Cells[kColMac], "02:00:00:00:00:01");
  EXPECT_EQ(Names()[2], "zulu");
  EXPECT_EQ(Names()[6], "echo");
}

TEST_F(MainListTest, AnUpdateSortsOnceWhenItChangedTheSortColumn) {
  CHostIntf* a = AddAdapter(1);
  CAccessPoint* unit = AddUnit(Unit(7, 0x40, "kilo"), {a});
  AddUnit(Unit(7, 0x41, "lima"), {a});
  Drain();  // sorted by name, ascending
  const int sorts = View().SortCount();

  // The same text in the sort column: no sort.
  NotificationQueue.Push({unit->GetFirstInterface(), kNotifyInfoMessage});
  Drain();
  EXPECT_EQ(View().SortCount(), sorts);

  unit->SetName("mike");
  NotificationQueue.Push({unit->GetFirstInterface(), kNotifyInfoMessage});
  NotificationQueue.Push({unit->GetFirstInterface(), kNotifyInfoMessage});
  Drain();
  EXPECT_EQ(View().SortCount(), sorts + 1);
  EXPECT_EQ(Names().back(), "mike");
  EXPECT_FALSE(View().IsResortPending());
  // Replies of other kinds do not touch the rows.
  unit->SetName("alpha");
  NotificationQueue.Push({unit->GetFirstInterface(), 7});
  Drain();
  EXPECT_EQ(Names().back(), "mike");
}

// A drain of many notifications changes the texts of the rows in place: the view keeps its
// rows, expansion and selection, and a changed sort text still moves its row. Only a drain that
// adds a row resets the model, and the selection is taken over.
TEST_F(MainListTest, LargeDrainUpdatesTextsInPlaceAndResetsOnlyForNewRows) {
  CHostIntf* a = AddAdapter(1);
  constexpr int kUnits = static_cast<int>(CMainListView::kBulkDrainThreshold) + 20;
  const std::vector<CAccessPoint*> units = AddNamedUnits(kUnits, a);
  Drain();
  ASSERT_EQ(Rows().size(), static_cast<size_t>(kUnits) + 2);
  CMainListModel& model = *View().Model();
  int resets = 0;
  int changes = 0;
  QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
  const CMainListRow* adapterRow = RowOfMac(FormatMac(a->GetMac().Bytes()));
  ASSERT_NE(adapterRow, nullptr);
  const CMainListRow* first = RowOfMac(FormatMac(units[0]->GetFirstInterface()->GetMac().Bytes()));
  const CMainListRow* fifth = RowOfMac(FormatMac(units[4]->GetFirstInterface()->GetMac().Bytes()));
  Select({first, fifth});

  units[0]->SetName("zulu");
  units[1]->SetName("unit101b");
  for (CAccessPoint* unit : units) NotificationQueue.Push({unit->GetFirstInterface(), kNotifyInfoMessage});
  Drain();
  EXPECT_EQ(resets, 0);
  EXPECT_GT(changes, 0);
  EXPECT_EQ(Names().back(), "zulu");
  EXPECT_EQ(model.data(model.IndexOf(first, kColName)).toString(), "zulu");
  EXPECT_EQ(Names()[2], "unit101b");
  EXPECT_TRUE(View().isExpanded(model.IndexOf(adapterRow)));
  std::vector<const CMainListRow*> selected;
  for (const QModelIndex& index : View().selectionModel()->selectedRows()) selected.push_back(model.RowOf(index));
  std::sort(selected.begin(), selected.end());
  std::vector<const CMainListRow*> expected = {first, fifth};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(selected, expected);

  CAccessPoint* late = AddUnit(Unit(7, 0xF0, "alpha"), {a});
  for (CAccessPoint* unit : units) NotificationQueue.Push({unit->GetFirstInterface(), kNotifyInfoMessage});
  Drain();
  EXPECT_EQ(resets, 1);
  ASSERT_EQ(Rows().size(), static_cast<size_t>(kUnits) + 3);
  EXPECT_EQ(Names()[2], "alpha");
  EXPECT_NE(RowOfMac(FormatMac(late->GetFirstInterface()->GetMac().Bytes())), nullptr);
  EXPECT_TRUE(View().isExpanded(model.IndexOf(adapterRow)));
  EXPECT_EQ(View().selectionModel()->selectedRows().size(), 2);
}

// A unit named again with nothing new in its row is not told to the view, in a small drain and
// in a large one; a row whose text changed is told, alone.
TEST_F(MainListTest, OnlyRowsWhoseTextChangedAreToldToTheView) {
  CHostIntf* a = AddAdapter(1);
  constexpr int kUnits = static_cast<int>(CMainListView::kBulkDrainThreshold) + 20;
  const std::vector<CAccessPoint*> units = AddNamedUnits(kUnits, a);
  Drain();
  CMainListModel& model = *View().Model();
  std::vector<const CMainListRow*> told;
  QObject::connect(&model, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex&) { told.push_back(model.RowOf(from)); });
  const CMainListRow* second = RowOfMac(FormatMac(units[1]->GetFirstInterface()->GetMac().Bytes()));
  ASSERT_NE(second, nullptr);

  for (int round = 0; round < 2; ++round) {
    for (CAccessPoint* unit : units) NotificationQueue.Push({unit->GetFirstInterface(), kNotifyInfoMessage});
    Drain();
    EXPECT_TRUE(told.empty()) << round;
  }
  // Small drains: the unchanged unit is not told, the changed one is, once.
  units[1]->SetName("unit101b");
  NotificationQueue.Push({units[0]->GetFirstInterface(), kNotifyInfoMessage});
  NotificationQueue.Push({units[1]->GetFirstInterface(), kNotifyInfoMessage});
  Drain();
  EXPECT_EQ(told, std::vector<const CMainListRow*>{second});
  EXPECT_EQ(model.data(model.IndexOf(second, kColName)).toString(), "unit101b");
  told.clear();
  NotificationQueue.Push({units[1]->GetFirstInterface(), kNotifyInfoMessage});
  Drain();
  EXPECT_TRUE(told.empty());
  // A large drain with one change tells the view; its row has the new text.
  units[2]->SetName("unit102b");
  for (CAccessPoint* unit : units) NotificationQueue.Push({unit->GetFirstInterface(), kNotifyInfoMessage});
  Drain();
  EXPECT_FALSE(told.empty());
  EXPECT_EQ(RowOfMac(FormatMac(units[2]->GetFirstInterface()->GetMac().Bytes()))->m_Cells[kColName], "unit102b");
}

TEST_F(MainListTest, ANodeWhoseParentHasNoRowGoesBelowTheProgramsRow) {
  CHostIntf* a = AddAdapter(1);
  CAccessPoint* unit = AddUnit(Unit(7, 0x50, "orphan"), {a});
  Drain();
  TreeViewNode missingParent{a, nullptr, 1};  // never shown
  TreeViewNode node{unit->GetFirstInterface(), &missingParent, 2};
  View().InsertNode(&node);
  const std::vector<const CMainListRow*> rows = Rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0]->m_pNode, nullptr);
  EXPECT_EQ(rows[1]->m_pNode, &node);
  EXPECT_EQ(View().Model()->TopLevelCount(), 3);
  View().DeleteNode(&node);
  EXPECT_EQ(View().Model()->FindRow(&node), nullptr);
}

// The layout's widths are turned into pixels of the list's font, so that a MAC and an IPv4 address
// fit their columns as the layout gives them; with the auto-size option on, every shown column fits
// its heading and what its rows show.
TEST_F(MainListTest, AMacAndAnAddressFitTheLayoutsWidthsAndAutoSizeFitsEveryColumn) {
  const int digit = QFontMetrics(QApplication::font("QTreeView")).horizontalAdvance(QLatin1Char('0'));
  ASSERT_EQ(m_Layout.LoadWithUserDataFromText(MainLayoutText(), kMainListResource, digit), 1);
  CHostIntf* a = AddAdapter(1);
  AddUnit(Unit(8, 0x20, "WIDE NAME WWWWWWWWWWWWWWWWWWWWW"), {a});  // 31 characters, as wide as they come
  Drain();
  ASSERT_NE(RowOfMac("00:11:22:33:44:20"), nullptr);
  QHeaderView* header = View().header();
  const QFontMetrics metrics(View().font());
  // The width a column needs to show its rows' texts whole.
  const auto needed = [this](int column) {
    return static_cast<const QAbstractItemView&>(View()).sizeHintForColumn(column);
  };
  EXPECT_GE(header->sectionSize(kColMac), needed(kColMac));
  EXPECT_GE(header->sectionSize(kColIp), needed(kColIp));
  EXPECT_GT(header->sectionSize(kColMac), metrics.horizontalAdvance("DD:DD:DD:DD:DD:DD"));
  EXPECT_GT(header->sectionSize(kColIp), metrics.horizontalAdvance("255.255.255.255"));
  EXPECT_LT(header->sectionSize(kColName), needed(kColName));  // the long name is cut

  CViewsUiHost host;
  host.m_AutoSize = true;
  Drain();
  for (int c = 0; c < kMainListColumnCount; ++c) {
    if (header->isSectionHidden(c)) continue;
    EXPECT_GE(header->sectionSize(c), needed(c)) << c;
    EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << c;
  }
  EXPECT_TRUE(header->isSectionHidden(kColGateway));  // a hidden column stays hidden
}

TEST_F(MainListTest, HidingAndShowingColumns) {
  View();
  QHeaderView* header = View().header();
  // Hidden by the layout: the gateway.
  EXPECT_TRUE(header->isSectionHidden(kColGateway));
  EXPECT_FALSE(View().IsColumnShown(kColGateway));
  View().ShowColumn(kColGateway, true);
  EXPECT_FALSE(header->isSectionHidden(kColGateway));
  EXPECT_EQ(header->sectionSize(kColGateway), 100);

  header->resizeSection(kColName, 210);
  View().ShowColumn(kColName, false);
  EXPECT_TRUE(header->isSectionHidden(kColName));
  View().ShowColumn(kColName, true);
  EXPECT_EQ(header->sectionSize(kColName), 210);

  // The column dialog: unchecking the type hides exactly that column.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<CSelectColumnsDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->CheckList()->item(kColType)->text(), "Type");
    dialog->CheckList()->item(kColType)->setCheckState(Qt::Unchecked);
    dialog->accept();
  });
  View().SelectColumns();
  for (int c = 0; c < kMainListColumnCount; ++c) {
    if (c == kColType) {
      EXPECT_TRUE(header->isSectionHidden(c));
    } else {
      EXPECT_EQ(header->isSectionHidden(c), !m_Layout.IsShownByDefault(c) && c != kColGateway) << c;
    }
  }
  // Back to the definition.
  View().ResetColumns();
  EXPECT_FALSE(header->isSectionHidden(kColType));
  EXPECT_TRUE(header->isSectionHidden(kColGateway));
}

TEST_F(MainListTest, TheLayoutIsSavedAtExitAndTakenBackAtTheNextStart) {
  {
    CListCfg layout;
    ASSERT_EQ(layout.LoadWithUserDataFromText(MainLayoutText(), kMainListResource), 1);
    CMainListView view(m_Doc.get(), &layout, m_Images.get());
    view.header()->resizeSection(kColName, 222);
    view.header()->moveSection(view.header()->visualIndex(kColIp), 0);
    view.ShowColumn(kColSsid, false);
    view.OnHeaderItemClick(kColMac);
    view.OnHeaderItemClick(kColMac);
  }  // the view reads its columns back, the layout writes them
  const std::string profile = CViewsScratch::Read(m_Scratch.Profile());
  EXPECT_NE(profile.find("[MainDisplay_sortcol]"), std::string::npos) << profile;

  CListCfg layout;
  ASSERT_EQ(layout.LoadWithUserDataFromText(MainLayoutText(), kMainListResource), 1);
  EXPECT_TRUE(layout.VersionMatches());
  CMainListView view(m_Doc.get(), &layout, m_Images.get());
  EXPECT_EQ(view.header()->sectionSize(kColName), 222);
  EXPECT_EQ(view.header()->logicalIndex(0), kColIp);
  EXPECT_TRUE(view.header()->isSectionHidden(kColSsid));
  EXPECT_EQ(layout.UserSortColumns()[0], kColMac);
  EXPECT_EQ(layout.UserSortDirections()[0], kSortDescending);
  EXPECT_EQ(view.header()->sortIndicatorSection(), kColMac);
  // The secondary key of the definition (the address) stays.
  EXPECT_EQ(layout.UserSortColumns()[1], kColIp);
}

TEST_F(MainListTest, ClickingASecondaryKeysColumnKeepsAStoredLayoutThatLoads) {
  {
    CListCfg layout;
    ASSERT_EQ(layout.LoadWithUserDataFromText(MainLayoutText(), kMainListResource), 1);
    CMainListView view(m_Doc.get(), &layout, m_Images.get());
    view.OnHeaderItemClick(kColIp);  // the definition's second key
    EXPECT_EQ(layout.UserSortColumns()[0], kColIp);
    EXPECT_EQ(layout.UserSortColumns()[1], -1);
  }
  CListCfg layout;
  ASSERT_EQ(layout.LoadWithUserDataFromText(MainLayoutText(), kMainListResource), 1);
  EXPECT_EQ(layout.UserSortColumns()[0], kColIp);
}

TEST_F(MainListTest, ChangesWaitInTheDocumentUntilTheListPullsThem) {
  CHostIntf* a = AddAdapter(1);
  Drain();
  ASSERT_EQ(Rows().size(), 2u);

  // A unit answers: the document posts one "units changed" and the list shows nothing yet.
  m_Host.posts.clear();
  CAccessPoint* unit = AddUnit(Unit(7, 0x60, "late"), {a});
  ASSERT_EQ(m_Host.posts.size(), 1u);
  EXPECT_EQ(m_Host.posts[0].unit, unit);
  EXPECT_EQ(Rows().size(), 2u);

  // The frame's refresh: the list pulls what changed.
  Drain();
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_EQ(NotificationQueue.Size(), 0u);

  // Clearing the document is shown at once.
  m_Doc->ClearAll();
  EXPECT_EQ(m_Host.cleared, 1);
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_EQ(View().TreeData().GetNodeCount(), 0u);
}

TEST_F(MainListTest, DeactivatedListKeepsNoRowsAndActivatingRebuildsThem) {
  CHostIntf* a = AddAdapter(1);
  CHostIntf* b = AddAdapter(2);
  AddUnit(Unit(7, 0x70, "one"), {a, b});
  Drain();
  ASSERT_EQ(Rows().size(), 5u);
  View().Deactivate();
  EXPECT_EQ(Rows().size(), 0u);
  AddUnit(Unit(7, 0x71, "two"), {b});
  Drain();  // detached: nothing
  EXPECT_EQ(Rows().size(), 0u);
  View().Activate();
  EXPECT_EQ(Rows().size(), 6u);
  EXPECT_EQ(Rows()[0]->m_pNode, nullptr);
}

TEST_F(MainListTest, PerUnitCommandsGoToTheDispatcherWithTheSelectedUnits) {
  CLogCapture log;
  CHostIntf* a = AddAdapter(1);
  CHostIntf* b = AddAdapter(2);
  CAccessPoint* both = AddUnit(Unit(7, 0x80, "both"), {a, b});
  Drain();
  std::vector<const CMainListRow*> rows;
  for (const CMainListRow* row : Rows()) {
    if (row->m_Cells[kColName] == "both") rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 2u);
  Select(rows);
  EXPECT_EQ(View().GetSelectedDevices(), (std::vector<CAccessPoint*>{both, both}));

  View().OnDeviceCommand(32783);
  EXPECT_TRUE(LogContains(log, "Operation 3 (properties) for 2 unit(s)"));
  log.Clear();
  View().OnAllTables();
  for (const char* kind : {"Operation 5 ", "Operation 6 ", "Operation 7 ", "Operation 8 "}) {
    EXPECT_TRUE(LogContains(log, kind)) << kind;
  }
  View().selectionModel()->clearSelection();
  log.Clear();
  View().OnDeviceCommand(32920);
  EXPECT_TRUE(LogContains(log, "Operation 22 (device management) for 0 unit(s)"));
}

TEST_F(MainListTest, CommandsAreEnabledBySelectionUnitAndImport) {
  CHostIntf* a = AddAdapter(1);
  CAccessPoint* unit = AddUnit(Unit(7, 0x90, "u"), {a});
  AddUnit(Unit(7, 0x91, "v"), {a});
  Drain();
  // Properties (3), event log (9), configuration update (14) and two tables (7, 8).
  unit->SetFeatureMask((1u << 3) | (1u << 9) | (1u << 14) | (1u << 7) | (1u << 8));
  Select({RowOfMac("00:11:22:33:44:90")});
  struct Case {
    uint32_t command;
    bool enabled;
  } one[] = {
      {32783, true},  {32781, false}, {32807, true}, {32865, true}, {32876, true},
      {32896, true},  {32917, false}, {32845, true},  {32879, true}, {32890, true},
  };
  for (const Case& c : one) EXPECT_EQ(View().OnUpdateDeviceCommand(c.command), c.enabled) << c.command;
  // Ping is refused for this computer only.
  unit->SetFeatureMask(1u << 10);
  EXPECT_TRUE(View().OnUpdateDeviceCommand(32845));
  Select({View().Model()->OwnRow()});
  m_Doc->GetAccessPoint(0)->SetFeatureMask(1u << 10);
  EXPECT_FALSE(View().OnUpdateDeviceCommand(32845));

  View().selectionModel()->clearSelection();
  EXPECT_TRUE(View().OnUpdateDeviceCommand(32896));
  EXPECT_FALSE(View().OnUpdateDeviceCommand(32783));
  Select({RowOfMac("00:11:22:33:44:90"), RowOfMac("00:11:22:33:44:91")});
  EXPECT_TRUE(View().OnUpdateDeviceCommand(32783));
  EXPECT_FALSE(View().OnUpdateDeviceCommand(32917));

  // With an imported file shown the units are not on the network: the twelve kinds that act on
  // live units are disabled (configuration update among them), reading ones such as the
  // properties stay as the selection makes them.
  m_Doc->SetImportFileName("site.xml");
  EXPECT_FALSE(View().OnUpdateDeviceCommand(32876));
  EXPECT_TRUE(View().OnUpdateDeviceCommand(32783));
  for (uint32_t blocked : {32779u, 32840u, 32789u, 32845u, 32851u, 32865u, 32876u, 32887u, 32889u, 32909u, 32912u,
                           32920u}) {
    EXPECT_FALSE(View().OnUpdateDeviceCommand(blocked)) << blocked;
  }

  // The per-unit menu follows the same rules, without commissioning progress.
  std::unique_ptr<QMenu> menu(View().CreateUnitMenu(CMainListView::kUnitMenu));
  ASSERT_NE(menu, nullptr);
  bool progress = false;
  for (QAction* action : menu->actions()) {
    if (action->data().toUInt() == 32917) progress = true;
    if (action->data().toUInt() == 32783) {
      EXPECT_TRUE(action->isEnabled());
    }
    if (action->data().toUInt() == 32876) {
      EXPECT_FALSE(action->isEnabled());
    }
  }
  EXPECT_FALSE(progress);
}

TEST_F(MainListTest, TheProductionTestWantsThreeUnits) {
  CBoxRecorder boxes;
  CHostIntf* a = AddAdapter(1);
  AddUnit(Unit(7, 0xa0, "m"), {a});
  AddUnit(Unit(7, 0xa1, "r"), {a});
  AddUnit(Unit(1, 0xa2, "basic"), {a});
  Drain();
  View().selectionModel()->clearSelection();
  EXPECT_FALSE(View().OnProductionTest());  // two units of level 3 and up
  ASSERT_EQ(boxes.m_Texts.size(), 1u);
  EXPECT_EQ(boxes.m_Texts[0], "3 units must be selected. A Master, Reference Repeater, and Repeater Under Test");
  AddUnit(Unit(7, 0xa3, "u"), {a});
  Drain();
  EXPECT_TRUE(View().OnProductionTest());
  // Exactly three selected, one of them a basic unit: the refusal names it instead of asking for
  // three units.
  Select({RowOfMac("00:11:22:33:44:A0"), RowOfMac("00:11:22:33:44:A1"), RowOfMac("00:11:22:33:44:A2")});
  EXPECT_FALSE(View().OnProductionTest());
  ASSERT_EQ(boxes.m_Texts.size(), 2u);
  EXPECT_EQ(boxes.m_Texts[1].find("3 units must be selected"), std::string::npos) << boxes.m_Texts[1];
  EXPECT_NE(boxes.m_Texts[1].find("do not report: basic"), std::string::npos) << boxes.m_Texts[1];
}

// The selection as a technician makes it: clicks, Ctrl-clicks and Select All over the tree, where a
// repeater seen by its access point as well as by the adapter has a row under each. The units
// counted are the units selected, each once, this computer's own rows not among them.
TEST_F(MainListTest, TheProductionTestCountsTheUnitsTheTechnicianSelected) {
  std::vector<std::vector<CAccessPoint*>> opened;
  CFrameCommands commands;
  commands.m_ProductionTest = [&](QWidget*, const std::vector<CAccessPoint*>& units) { opened.push_back(units); };
  ToolRegistry().AddFrameCommands(std::move(commands));
  CBoxRecorder boxes;
  CHostIntf* a = AddAdapter(1);
  CAccessPoint* north = AddUnit(Unit(8, 0xb0, "ap-north"), {a});
  CAccessPoint* east = AddUnit(Unit(7, 0xb1, "rep-east"), {a, north->GetFirstInterface()});
  CAccessPoint* south = AddUnit(Unit(7, 0xb2, "client-south"), {a});
  Drain();
  View().show();
  std::vector<const CMainListRow*> eastRows;
  for (const CMainListRow* row : Rows()) {
    if (row->m_Cells[kColMac] == "00:11:22:33:44:B1") eastRows.push_back(row);
  }
  ASSERT_EQ(eastRows.size(), 2u);  // under the adapter and under ap-north
  const auto click = [&](const CMainListRow* row, Qt::KeyboardModifiers modifiers) {
    const QRect rect = View().visualRect(View().Model()->IndexOf(row));
    QTest::mouseClick(View().viewport(), Qt::LeftButton, modifiers, rect.center());
  };
  const std::vector<CAccessPoint*> three = {north, east, south};
  const auto sorted = [](std::vector<CAccessPoint*> units) {
    std::sort(units.begin(), units.end());
    return units;
  };
  struct Case {
    const char* what;
    std::function<void()> select;
    bool opens;
  } cases[] = {
      {"a click and two Ctrl-clicks",
       [&] {
         click(RowOfMac("00:11:22:33:44:B0"), Qt::NoModifier);
         click(eastRows[1], Qt::ControlModifier);
         click(RowOfMac("00:11:22:33:44:B2"), Qt::ControlModifier);
       },
       true},
      {"the repeater in both its places",
       [&] {
         click(RowOfMac("00:11:22:33:44:B0"), Qt::NoModifier);
         click(eastRows[0], Qt::ControlModifier);
         click(eastRows[1], Qt::ControlModifier);
         click(RowOfMac("00:11:22:33:44:B2"), Qt::ControlModifier);
       },
       true},
      {"Select All, this computer's rows with the units",
       [&] {
         View().setFocus();
         QTest::keyClick(&View(), Qt::Key_A, Qt::ControlModifier);
       },
       true},
      {"two units, one of them in both its places",
       [&] {
         click(RowOfMac("00:11:22:33:44:B0"), Qt::NoModifier);
         click(eastRows[0], Qt::ControlModifier);
         click(eastRows[1], Qt::ControlModifier);
       },
       false},
  };
  for (const Case& c : cases) {
    opened.clear();
    boxes.m_Texts.clear();
    c.select();
    const bool ran = View().OnProductionTest();
    EXPECT_EQ(ran, c.opens) << c.what;
    if (c.opens) {
      ASSERT_EQ(opened.size(), 1u) << c.what;
      EXPECT_EQ(sorted(opened[0]), sorted(three)) << c.what;
      EXPECT_TRUE(boxes.m_Texts.empty()) << c.what;
    } else {
      EXPECT_TRUE(opened.empty()) << c.what;
      ASSERT_EQ(boxes.m_Texts.size(), 1u) << c.what;
      EXPECT_EQ(boxes.m_Texts[0], "3 units must be selected. A Master, Reference Repeater, and Repeater Under Test");
    }
  }
  ToolRegistry().Clear();
}

TEST_F(MainListTest, TheProductionDeviceOpensForTheOneSelectedUnitOrNone) {
  std::vector<CAccessPoint*> opened;
  std::vector<QWidget*> parents;
  CFrameCommands commands;
  commands.m_ProductionDevice = [&](QWidget* parent, CAccessPoint* unit) {
    parents.push_back(parent);
    opened.push_back(unit);
  };
  ToolRegistry().AddFrameCommands(std::move(commands));
  CHostIntf* a = AddAdapter(1);
  CAccessPoint* first = AddUnit(Unit(7, 0xc0, "first"), {a});
  AddUnit(Unit(7, 0xc1, "second"), {a});
  Drain();
  Select({RowOfMac("00:11:22:33:44:C0")});
  View().OnDeviceCommand(kCmdProductionDevice);
  Select({RowOfMac("00:11:22:33:44:C0"), RowOfMac("00:11:22:33:44:C1")});
  View().OnDeviceCommand(kCmdProductionDevice);
  View().selectionModel()->clearSelection();
  View().OnDeviceCommand(kCmdProductionDevice);
  ToolRegistry().Clear();
  EXPECT_EQ(opened, (std::vector<CAccessPoint*>{first, nullptr, nullptr}));
  EXPECT_EQ(parents, (std::vector<QWidget*>(3, &View())));
}

TEST_F(MainListTest, PrintsTheListToPdf) {
  CHostIntf* a = AddAdapter(1);
  for (int i = 0; i < 5; ++i) AddUnit(Unit(7, static_cast<uint8_t>(0xb0 + i), "printed-" + std::to_string(i)), {a});
  Drain();
  QTemporaryDir dir;
  const QString path = dir.filePath("list.pdf");
  ASSERT_TRUE(View().PrintToPdf(path.toStdString()));
  EXPECT_EQ(PdfPages(path), 1);
  const QString printed = PdfText(path);
  EXPECT_TRUE(printed.contains(CMainListView::kPrintTitle));
  for (const char* heading : {"Name", "MAC Address", "IP Address", "Up Time", "Image Version"}) {
    EXPECT_TRUE(printed.contains(heading)) << heading;
  }
  EXPECT_FALSE(printed.contains("Gateway"));  // hidden
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(printed.contains(QString("printed-%1").arg(i))) << i;
  EXPECT_TRUE(printed.contains("00:11:22:33:44:B4"));
}

TEST_F(MainListTest, ASortKeyOutsideTheLayoutEndsTheComparison) {
  CHostIntf* a = AddAdapter(1);
  AddUnit(Unit(7, 0xc1, "zz"), {a});
  AddUnit(Unit(7, 0xc0, "aa"), {a});
  // Keys the list changes in place may name a column the layout does not have.
  m_Layout.UserSortColumns()[0] = kMainListColumnCount + 3;
  Drain();
  View().SortNow();
  const std::vector<std::string> texts(kMainListColumnCount, "x");
  EXPECT_EQ(View().CompareTexts(texts, std::vector<std::string>(kMainListColumnCount, "y")), 0);
  EXPECT_FALSE(View().header()->isSortIndicatorShown());
  EXPECT_EQ(Rows().size(), 4u);
}
