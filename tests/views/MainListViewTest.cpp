// The main list over a document without a network: the number formats, the rows of the program, its
// adapters and their units with their cell texts, large drains that change texts in place, the rows
// the view is told of, and the list pulling the document's changes or standing deactivated.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "MainListFixture.h"
#include "model/UnitText.h"

namespace {

using namespace main_list_test;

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

// Units of every information level, with and without a gateway, and an interface nobody names answer
// round after round in every order: each row keeps showing its own values, never those of the row
// updated before it, whatever columns its kind leaves unwritten.
TEST_F(MainListTest, EachRowShowsOnlyItsOwnValuesWhateverRowWasUpdatedBefore) {
  CHostIntf* a = AddAdapter(1);
  const CInfoBytes full = Unit(8, 0x31, "HX-A1")
                              .Gateway({10, 213, 0, 254})
                              .Ssid("ALPHA-NET")
                              .StateByte(0x43)
                              .U8(119, 11)
                              .U8(130, 40)
                              .U8(131, 3)
                              .Flags(0x20)
                              .UpTime(3600)
                              .Product("WMX2-A")
                              .Text(178, "img-2.0")
                              .U32(212, 1234)
                              .U32(216, 5678);
  const CInfoBytes basic = Unit(1, 0x32, "HX-B1").Mask({0, 0, 0, 0}).Gateway({0, 0, 0, 0});
  const CInfoBytes utility = Unit(2, 0x33, "HX-U1").Gateway({0, 0, 0, 0});
  const CInfoBytes noGateway = Unit(7, 0x34, "HX-C1").Gateway({0, 0, 0, 0}).Ssid("CHARLIE").U8(119, 6);
  const std::vector<const CInfoBytes*> answers = {&full, &basic, &utility, &noGateway};
  for (const CInfoBytes* bytes : answers) AddUnit(*bytes, {a});
  // An interface the units saw that no unit stands for.
  const uint8_t strangerMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x35};
  m_Doc->AddHostIntf(std::make_unique<CHostIntf>(CMacAddr(strangerMac)));
  CHostIntf* stranger = m_Doc->FindHostIntf(CMacAddr(strangerMac), false);
  ASSERT_NE(stranger, nullptr);
  stranger->SetAddresses(CIpAddr(0x0A000063u), CIpAddr(), CIpAddr());
  stranger->AddSighting(a);
  NotificationQueue.Push({stranger, kNotifyMissOrInterface});
  Drain();

  // What each row showed when it was written afresh, before any other row was updated.
  std::map<std::string, std::vector<std::string>> own;
  for (const CMainListRow* row : Rows()) own[row->m_Cells[kColMac]] = row->m_Cells;
  ASSERT_EQ(own.size(), 7u);  // the program, the adapter, four units and the stranger

  struct Case {
    const char* mac;
    int column;
    const char* text;
  } cases[] = {
      {"00:11:22:33:44:31", kColSsid, "ALPHA-NET "},
      {"00:11:22:33:44:31", kColGateway, "10.213.0.254"},
      {"00:11:22:33:44:31", kColChannel, "11, 40MHz"},
      {"00:11:22:33:44:31", kColProduct, "WMX2-A"},
      {"00:11:22:33:44:31", kColTxPackets, "1234"},
      {"00:11:22:33:44:32", kColMask, ""},
      {"00:11:22:33:44:32", kColGateway, ""},
      {"00:11:22:33:44:32", kColSsid, ""},
      {"00:11:22:33:44:32", kColConnection, ""},
      {"00:11:22:33:44:32", kColChannel, ""},
      {"00:11:22:33:44:32", kColSecurity, ""},
      {"00:11:22:33:44:32", kColSoftware, ""},
      {"00:11:22:33:44:32", kColProduct, ""},
      {"00:11:22:33:44:32", kColTxPackets, ""},
      {"00:11:22:33:44:33", kColType, "Utility"},
      {"00:11:22:33:44:33", kColGateway, ""},
      {"00:11:22:33:44:33", kColSsid, ""},
      {"00:11:22:33:44:33", kColConnection, ""},
      {"00:11:22:33:44:33", kColChannel, ""},
      {"00:11:22:33:44:33", kColSecurity, ""},
      {"00:11:22:33:44:33", kColProduct, ""},
      {"00:11:22:33:44:34", kColSsid, "CHARLIE "},
      {"00:11:22:33:44:34", kColGateway, ""},
      {"00:11:22:33:44:34", kColChannel, "6, 0MHz"},
      {"00:11:22:33:44:34", kColProduct, ""},
      {"00:11:22:33:44:34", kColTxPackets, ""},
      {"00:11:22:33:44:34", kColRxPackets, ""},
      {"00:11:22:33:44:35", kColType, "Unknown"},
      {"00:11:22:33:44:35", kColName, "Unknown Device"},
      {"00:11:22:33:44:35", kColIp, "10.0.0.99"},
      {"00:11:22:33:44:35", kColGateway, ""},
      {"00:11:22:33:44:35", kColSsid, ""},
      {"00:11:22:33:44:35", kColMisses, ""},
      {"00:11:22:33:44:35", kColProduct, ""},
      {"02:00:00:00:00:01", kColGateway, ""},
      {"02:00:00:00:00:01", kColSsid, ""},
  };

  // Every row is updated right after every other one, a poll round each.
  const auto answer = [&](size_t which) {
    if (which < answers.size()) {
      AddUnit(*answers[which], {a});
    } else if (which == answers.size()) {
      NotificationQueue.Push({stranger, kNotifyMissOrInterface});
    } else {
      NotificationQueue.Push({a, kNotifyMissOrInterface});
    }
  };
  const size_t answering = answers.size() + 2;
  for (size_t before = 0; before < answering; ++before) {
    for (size_t after = 0; after < answering; ++after) {
      if (after == before) continue;
      SCOPED_TRACE(testing::Message() << "answers " << before << " then " << after);
      answer(before);
      answer(after);
      Drain();
      for (const CMainListRow* row : Rows()) {
        const std::string& mac = row->m_Cells[kColMac];
        ASSERT_EQ(own.count(mac), 1u) << mac;
        EXPECT_EQ(row->m_Cells, own[mac]) << row->m_Cells[kColName];
      }
      for (const Case& c : cases) {
        const CMainListRow* row = RowOfMac(c.mac);
        ASSERT_NE(row, nullptr) << c.mac;
        EXPECT_EQ(row->m_Cells[static_cast<size_t>(c.column)], c.text) << c.mac << " column " << c.column;
      }
    }
  }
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

// Counts the paint events of the widgets it watches.
class CPaintCounter : public QObject {
 public:
  void Watch(QWidget* widget) {
    widget->installEventFilter(this);
    m_Paints[widget] = 0;
  }
  int Paints(const QObject* widget) const { return m_Paints.at(widget); }
  int Total() const {
    int total = 0;
    for (const auto& [widget, paints] : m_Paints) total += paints;
    return total;
  }
  void Reset() {
    for (auto& [widget, paints] : m_Paints) paints = 0;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++m_Paints[watched];
    return false;
  }

 private:
  std::map<const QObject*, int> m_Paints;
};

// Runs the event loop until the watched widgets have had no paint for a while.
void SettlePaints(CPaintCounter& paints) {
  for (int round = 0; round < 100; ++round) {
    const int before = paints.Total();
    QTest::qWait(30);
    if (paints.Total() == before) return;
  }
}

// A large drain that only changed texts repaints the rows but does not lay the list out again, so
// the scroll bars are not repainted; a large drain that adds rows lays it out again.
TEST_F(MainListTest, ALargeDrainOfChangedTextsRepaintsTheRowsNotTheScrollBars) {
  CHostIntf* a = AddAdapter(1);
  constexpr int kUnits = static_cast<int>(CMainListView::kBulkDrainThreshold) + 20;
  const std::vector<CAccessPoint*> units = AddNamedUnits(kUnits, a);
  Drain();
  View().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&View()));
  CPaintCounter paints;
  paints.Watch(View().viewport());
  paints.Watch(View().verticalScrollBar());
  SettlePaints(paints);
  ASSERT_TRUE(View().verticalScrollBar()->isVisible());
  const int rangeBefore = View().verticalScrollBar()->maximum();
  ASSERT_GT(rangeBefore, 0);
  CMainListModel& model = *View().Model();
  const CMainListRow* last = RowOfMac(FormatMac(units.back()->GetFirstInterface()->GetMac().Bytes()));
  ASSERT_NE(last, nullptr);
  // The up times in sight: what the drain below changes is painted.
  View().scrollTo(model.IndexOf(RowOfMac(FormatMac(units.front()->GetFirstInterface()->GetMac().Bytes())), kColUpTime));
  SettlePaints(paints);

  paints.Reset();
  for (size_t i = 0; i < units.size(); ++i) {
    units[i]->m_upTime = 86400 + static_cast<uint32_t>(i);
    NotificationQueue.Push({units[i]->GetFirstInterface(), kNotifyInfoMessage});
  }
  Drain();
  SettlePaints(paints);
  EXPECT_GT(paints.Paints(View().viewport()), 0);
  EXPECT_EQ(paints.Paints(View().verticalScrollBar()), 0);
  EXPECT_EQ(model.data(model.IndexOf(last, kColUpTime)).toString().toStdString(),
            FormatDuration(86400 + kUnits - 1));

  // New rows: the list is laid out again and the scroll range grows.
  paints.Reset();
  for (int i = 0; i < 20; ++i) AddUnit(Unit(7, static_cast<uint8_t>(0xC0 + i), "late"), {a});
  for (CAccessPoint* unit : units) NotificationQueue.Push({unit->GetFirstInterface(), kNotifyInfoMessage});
  Drain();
  SettlePaints(paints);
  EXPECT_EQ(Rows().size(), static_cast<size_t>(kUnits) + 22);
  EXPECT_GT(View().verticalScrollBar()->maximum(), rangeBefore);
  EXPECT_GT(paints.Paints(View().verticalScrollBar()), 0);
  EXPECT_TRUE(View().isExpanded(model.IndexOf(RowOfMac(FormatMac(a->GetMac().Bytes())))));
}

// Paints as the view's own delegate does, and notes the columns of the cells it painted.
class CCellPaintRecorder : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    m_Columns.insert(index.column());
    ++m_Cells;
    QStyledItemDelegate::paint(painter, option, index);
  }
  void Reset() {
    m_Columns.clear();
    m_Cells = 0;
  }
  mutable std::set<int> m_Columns;
  mutable int m_Cells = 0;
};

// A drain paints again only the cells in sight whose texts changed: at a large site every unit's up
// time changes every round, and the rest of each row stays as it was.
TEST_F(MainListTest, ADrainPaintsOnlyTheCellsThatChanged) {
  CHostIntf* a = AddAdapter(1);
  constexpr int kUnits = static_cast<int>(CMainListView::kBulkDrainThreshold) + 20;
  const std::vector<CAccessPoint*> units = AddNamedUnits(kUnits, a);
  Drain();
  // Owned by the view, which may still paint after the test's end.
  CCellPaintRecorder& recorder = *new CCellPaintRecorder(&View());
  View().setItemDelegate(&recorder);
  for (const int column : {kColUpTime, kColName, kColIp}) View().setColumnHidden(column, false);
  View().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&View()));
  CPaintCounter paints;
  paints.Watch(View().viewport());
  CMainListModel& model = *View().Model();
  const auto upTimeOf = [&](const CAccessPoint* unit) {
    return model.IndexOf(RowOfMac(FormatMac(unit->GetFirstInterface()->GetMac().Bytes())), kColUpTime);
  };
  View().scrollTo(upTimeOf(units.front()));
  SettlePaints(paints);
  // A unit whose up time is in sight.
  CAccessPoint* shown = nullptr;
  for (CAccessPoint* unit : units) {
    if (View().viewport()->rect().contains(View().visualRect(upTimeOf(unit)))) {
      shown = unit;
      break;
    }
  }
  ASSERT_NE(shown, nullptr);

  struct Case {
    const char* what;
    bool all;  // every unit changes (a large drain) or only the one in sight
    std::function<void(CAccessPoint&, uint32_t)> change;
    std::set<int> painted;
  } cases[] = {
      {"up times of every unit", true, [](CAccessPoint& u, uint32_t i) { u.m_upTime = 86400 + i; }, {kColUpTime}},
      {"the up time of one unit", false, [](CAccessPoint& u, uint32_t i) { u.m_upTime = 2 * 86400 + i; }, {kColUpTime}},
      {"nothing new", true, [](CAccessPoint&, uint32_t) {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder.Reset();
    for (size_t i = 0; i < units.size(); ++i) {
      if (!c.all && units[i] != shown) continue;
      c.change(*units[i], static_cast<uint32_t>(i));
      NotificationQueue.Push({units[i]->GetFirstInterface(), kNotifyInfoMessage});
    }
    Drain();
    SettlePaints(paints);
    EXPECT_EQ(recorder.m_Columns, c.painted);
    EXPECT_EQ(recorder.m_Cells > 0, !c.painted.empty());
    if (c.all) {
      EXPECT_LE(recorder.m_Cells, View().viewport()->height() / std::max(1, View().sizeHintForRow(0)) + 2);
    }
  }
  // What was painted is the new text.
  const CMainListRow* row = RowOfMac(FormatMac(shown->GetFirstInterface()->GetMac().Bytes()));
  EXPECT_EQ(model.data(model.IndexOf(row, kColUpTime)).toString().toStdString(), FormatDuration(shown->m_upTime));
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

}  // namespace
