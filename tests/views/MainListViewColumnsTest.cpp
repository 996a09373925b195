// The main list's columns and sorting: each sort type and group by group, resorting after an update,
// column widths, hiding and showing columns, and the layout kept from one run to the next.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QTimer>

#include "MainListFixture.h"
#include "views/SelectColumnsDlg.h"

namespace {

using namespace main_list_test;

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

}  // namespace
