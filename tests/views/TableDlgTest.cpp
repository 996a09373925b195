// The table dialog base over fixed rows: row data references, the column filter search, sorting
// by clicked headings, refresh periods, export and the automatic size.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Common/Base/TreeOut.h"
#include "ViewsTestSupport.h"
#include "app/OperationDispatcher.h"
#include "model/AccessPoint.h"
#include "ui/AppMessageBox.h"
#include "ui/ErrorReporter.h"
#include "ui/ResCont.h"
#include "views/DlgInfo.h"
#include "views/ListCfg.h"
#include "views/OpenDialogRegistry.h"
#include "views/TableDlg.h"

namespace {

// A table row's data as the unit tables count it: the table holds one reference.
struct FakeEntry {
  int m_Refs = 1;
};
void TableRowAddRef(FakeEntry* entry) { ++entry->m_Refs; }
void TableRowRelease(FakeEntry* entry) { --entry->m_Refs; }

enum Column { kUnit, kMac, kAddress, kSignal, kColumns };

struct FixtureRow {
  const char* unit;
  const char* mac;
  const char* address;
  const char* signal;
};
const FixtureRow kRows[] = {
    {"ap-north", "00:0A:95:9D:68:16", "10.0.0.10", "-60"},
    {"ap-north", "00:0A:95:9D:68:01", "10.0.0.2", "-71"},
    {"AP-South", "00:0B:12:34:56:78", "192.168.1.5", "-45"},
    {"ap-east", "00:0C:AA:BB:CC:DD", "10.0.0.1", "-8"},
};

// Numbers by value, everything else without regard to case: enough to tell keys apart.
int CompareCells(const std::string& a, const std::string& b, int type) {
  if (type == 1) {
    const long x = std::strtol(a.c_str(), nullptr, 10);
    const long y = std::strtol(b.c_str(), nullptr, 10);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  return strcasecmp(a.c_str(), b.c_str());
}

void Fill(CTableLogic& logic, std::vector<FakeEntry>& entries) {
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const int row = logic.SetRow(-1, CTableRowRef::Make(&entries[i]), kRows[i].unit);
    logic.SetCell(row, kMac, kRows[i].mac);
    logic.SetCell(row, kAddress, kRows[i].address);
    logic.SetCell(row, kSignal, kRows[i].signal);
  }
}

std::vector<std::string> Column(const CTableLogic& logic, int column) {
  std::vector<std::string> cells;
  for (int row = 0; row < logic.GetRowCount(); ++row) {
    cells.push_back(logic.GetCell(row, column));
  }
  return cells;
}

TEST(TableLogicTest, RowsHoldAReferenceToTheirData) {
  std::vector<FakeEntry> entries(std::size(kRows) + 1);
  {
    CTableLogic logic(kColumns);
    Fill(logic, entries);
    for (size_t i = 0; i < std::size(kRows); ++i) {
      EXPECT_EQ(entries[i].m_Refs, 2);
    }
    // Rewriting a row in place takes the new entry and lets the old one go.
    EXPECT_EQ(logic.SetRow(1, CTableRowRef::Make(&entries.back()), "ap-west"), 1);
    EXPECT_EQ(entries[1].m_Refs, 1);
    EXPECT_EQ(entries.back().m_Refs, 2);
    EXPECT_EQ(logic.GetRow(1).m_Data.Get<FakeEntry>(), &entries.back());
    EXPECT_EQ(logic.SetRow(9, CTableRowRef::Make(&entries[0]), "none"), -1);
    EXPECT_EQ(entries[0].m_Refs, 2);
    logic.ReleaseItems();
    EXPECT_EQ(logic.GetRowCount(), 0);
    for (const FakeEntry& entry : entries) {
      EXPECT_EQ(entry.m_Refs, 1);
    }
    Fill(logic, entries);
  }
  for (const FakeEntry& entry : entries) {
    EXPECT_EQ(entry.m_Refs, 1);  // the dialog's end drops them too
  }
}

TEST(TableLogicTest, FilterSearchesTheColumnOfItsFieldFromTheTop) {
  std::vector<FakeEntry> entries(std::size(kRows));
  CTableLogic logic(kColumns);
  Fill(logic, entries);
  struct Case {
    int column;
    const char* text;
    int row;
  };
  const Case cases[] = {
      {kAddress, "10.0.0.1", 0},     // a match above row column-1 is found
      {kAddress, "10.0.0.2", 1},
      {kAddress, "192.168", 2},
      {kMac, "00:0b", 2},            // without regard to case
      {kUnit, "AP-EAST", 3},
      {kSignal, "-8", 3},
      {kSignal, "-7", 1},
      {kAddress, "ap-north", -1},    // the unit's name is no match in another column
      {kAddress, "172.", -1},
      {kAddress, "", 0},
      {kColumns, "x", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(logic.FindRow(c.column, c.text), c.row) << c.column << " " << c.text;
  }
}

TEST(TableLogicTest, HeadingClicksSortByTheLayoutsKeys) {
  std::vector<FakeEntry> entries(std::size(kRows));
  CTableLogic logic(kColumns);
  Fill(logic, entries);
  // The layout's arrays, changed in place.
  int columns[kColumns] = {kUnit, -1, -1, -1};
  int directions[kColumns] = {1, 1, 1, 1};
  const int types[kColumns] = {0, 0, 0, 1};
  logic.SetSortKeys(columns, directions, types, kColumns);
  logic.SetCompare(CompareCells);

  int previous = 0;
  ASSERT_EQ(logic.OnHeaderItemClick(kSignal, &previous), CTableLogic::Click::kSorted);
  EXPECT_EQ(previous, -1);
  EXPECT_EQ(columns[1], kSignal);
  EXPECT_EQ(directions[1], 1);
  const std::vector<std::string> ascending = {"-8", "-71", "-60", "-45"};
  EXPECT_EQ(Column(logic, kSignal), ascending);
  EXPECT_EQ(Column(logic, kUnit), (std::vector<std::string>{"ap-east", "ap-north", "ap-north", "AP-South"}));
  // The data travels with its row.
  for (int row = 0; row < logic.GetRowCount(); ++row) {
    const FakeEntry* entry = logic.GetRow(row).m_Data.Get<FakeEntry>();
    EXPECT_EQ(kRows[entry - entries.data()].signal, logic.GetCell(row, kSignal));
  }

  ASSERT_EQ(logic.OnHeaderItemClick(kSignal, &previous), CTableLogic::Click::kSorted);
  EXPECT_EQ(directions[1], 2);
  EXPECT_EQ(Column(logic, kSignal), (std::vector<std::string>{"-8", "-60", "-71", "-45"}));
  ASSERT_EQ(logic.OnHeaderItemClick(kSignal, &previous), CTableLogic::Click::kSorted);
  EXPECT_EQ(Column(logic, kSignal), ascending);

  ASSERT_EQ(logic.OnHeaderItemClick(kAddress, &previous), CTableLogic::Click::kSorted);
  EXPECT_EQ(previous, kSignal);
  EXPECT_EQ(directions[1], 1);
  EXPECT_EQ(Column(logic, kAddress), (std::vector<std::string>{"10.0.0.1", "10.0.0.10", "10.0.0.2", "192.168.1.5"}));

  EXPECT_EQ(logic.OnHeaderItemClick(kUnit, &previous), CTableLogic::Click::kRefused);
  EXPECT_EQ(columns[1], kAddress);
  logic.SetSortingAllowed(false);
  EXPECT_EQ(logic.OnHeaderItemClick(kMac, &previous), CTableLogic::Click::kIgnored);
  EXPECT_EQ(columns[1], kAddress);
}

TEST(TableLogicTest, ExportNamesGetTheTypesExtensionOnlyWhenTheyHaveNone) {
  struct Case {
    const char* chosen;
    int type;
    const char* written;
  };
  const Case cases[] = {
      {"report", CTableLogic::kExportCsv, "report.csv"},
      {"report.", CTableLogic::kExportCsv, "report.csv"},
      {"report.txt", CTableLogic::kExportCsv, "report.txt"},
      {"/tmp/a.b/report", CTableLogic::kExportXml, "/tmp/a.b/report.xml"},
      {"addrTable", CTableLogic::kExportText, "addrTable.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CTableLogic::ExportFileName(c.chosen, c.type), c.written) << c.chosen;
  }
}

std::string ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

TEST(TableLogicTest, ExportWritesTheArchiveRootTheProgramAndTheTable) {
  QTemporaryDir dir;
  const auto writeInfo = [](ITreeOut& out) { out.Value("AppVersion", "1.2.0.0"); };
  const auto writeTable = [](ITreeOut& out) {
    const int node = out.BeginNode("addr", 1);
    out.Value("Mac", "00:0A:95:9D:68:16");
    out.EndNode(node);
  };
  const QString csv = dir.filePath("report.csv");
  ASSERT_TRUE(CTableLogic::Export(csv.toStdString(), CTableLogic::kExportCsv, writeInfo, "1.2.0.0", writeTable));
  const std::string csvText = ReadAll(csv);
  EXPECT_NE(csvText.find("'ZI_Zuderiz_Version(1.2.0.0)'"), std::string::npos) << csvText;
  EXPECT_NE(csvText.find("'00:0A:95:9D:68:16'"), std::string::npos) << csvText;

  const QString xml = dir.filePath("report.xml");
  ASSERT_TRUE(CTableLogic::Export(xml.toStdString(), CTableLogic::kExportXml, writeInfo, "1.2.0.0", writeTable));
  const std::string xmlText = ReadAll(xml);
  EXPECT_NE(xmlText.find("<Archive>"), std::string::npos) << xmlText;
  EXPECT_NE(xmlText.find("<System>"), std::string::npos) << xmlText;
  EXPECT_NE(xmlText.find("<AppVersion>1.2.0.0</AppVersion>"), std::string::npos) << xmlText;
  EXPECT_LT(xmlText.find("</System>"), xmlText.find("<addr>")) << xmlText;
  EXPECT_EQ(xmlText.find("ZI_Zuderiz"), std::string::npos);

  EXPECT_FALSE(CTableLogic::Export(dir.filePath("missing/report.csv").toStdString(), CTableLogic::kExportCsv,
                                   writeInfo, "1.2.0.0", writeTable));
}

TEST(TableLogicTest, AutoSizeKeepsTheWindowOnTheScreen) {
  const QRect screen(0, 0, 1920, 1080);
  struct Case {
    const char* name;
    QSize list;
    int rows;
    QRect screen;
    QRect expected;
  };
  const Case cases[] = {
      {"fits", QSize(400, 300), 10, screen, QRect(100, 100, 420, 390)},
      {"many rows reach the bottom and leave room for the bar", QSize(400, 900), 300, screen,
       QRect(100, 100, 444, 1080 - 100 - 40)},
      {"too wide: narrower and room for the bar", QSize(3000, 300), 10, screen, QRect(100, 100, 1810, 410)},
      {"no screen known", QSize(3000, 300), 10, QRect(), QRect(100, 100, 3020, 390)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CTableLogic::AutoSizeRect(QRect(100, 100, 50, 50), c.list, c.rows, c.screen), c.expected) << c.name;
  }
}

TEST(TableLogicTest, RefreshPeriods) {
  CTableLogic logic(kColumns);
  ASSERT_EQ(RefreshIntervalChoices.size(), 7u);
  EXPECT_STREQ(RefreshIntervalChoices[0].m_Text, "manually");
  EXPECT_EQ(logic.SetRefreshPeriod(RefreshIntervalChoices[6].m_Seconds), 600000);
  EXPECT_EQ(logic.SetRefreshPeriod(RefreshIntervalChoices[0].m_Seconds), 0);
}

// The layout of the small table: the unit column is the first sort key.
constexpr const char* kLayoutText =
    "<?xml version=\"1.0\"?><ListData view=\"FixtureTable\" ver=\"1\">"
    "<Col><Heading>Unit</Heading><Width>90</Width><Pos>0</Pos><SortPos>0</SortPos></Col>"
    "<Col><Heading>MAC</Heading><Width>140</Width><Pos>1</Pos></Col>"
    "<Col><Heading>Address</Heading><Width>110</Width><Pos>2</Pos></Col>"
    "<Col><Heading>Signal</Heading><Alignment>right</Alignment><Width>60</Width><Pos>3</Pos></Col>"
    "</ListData>";
constexpr int kLayoutId = 131;

// Units for the small table: the first is named as the fixture's rows say.
class FixtureUnits {
 public:
  explicit FixtureUnits(int count) : m_Units(static_cast<size_t>(count)) {
    for (CAccessPoint& unit : m_Units) unit.SetName("ap-north");
  }
  std::vector<CAccessPoint*> List() {
    std::vector<CAccessPoint*> list;
    for (CAccessPoint& unit : m_Units) list.push_back(&unit);
    return list;
  }

 private:
  std::vector<CAccessPoint> m_Units;
};

// A small table over the fixture's rows, a node table of the dialog base.
class FixedTableDlg : private FixtureUnits, public CTableDlg {
 public:
  FixedTableDlg(CListCfg* layout, int units) : FixtureUnits(units), CTableDlg(List(), false) {
    m_pDlgInfo = DlgInfoTable[kOpNodeTable];
    m_pTitlePrefix = "Node table";
    Bind(layout, GetList());
    SortTypes()[kAddress] = kSortTypeDottedDecimal;
    SortTypes()[kSignal] = kSortTypeNumber;
  }
  void OnNotify(CAccessPoint*) override {}
  void RequestUnit(size_t) override {}
  int RequestPending() override { return ++m_Requests; }

  void FillFixture() {
    for (const FixtureRow& fixture : kRows) {
      const int row = SetRow(-1, CTableRowRef());
      SetCell(row, kMac, fixture.mac);
      SetCell(row, kAddress, fixture.address);
      SetCell(row, kSignal, fixture.signal);
    }
  }

  int m_Requests = 0;
};

class TableDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(layout.LoadWithUserDataFromText(kLayoutText, kLayoutId), 1); }

  CViewsScratch scratch;
  CBoxRecorder boxes;
  CListCfg layout;
};

std::vector<std::string> Shown(const CTableDlg& dlg, int column) {
  std::vector<std::string> cells;
  for (int row = 0; row < dlg.GetList()->topLevelItemCount(); ++row) {
    cells.push_back(dlg.GetList()->topLevelItem(row)->text(column).toStdString());
  }
  return cells;
}

TEST_F(TableDlgTest, TitleAndUnitColumnFollowTheNumberOfUnits) {
  {
    FixedTableDlg one(&layout, 1);
    ASSERT_TRUE(one.OnInitDialog());
    one.FillFixture();
    EXPECT_EQ(one.GetList()->headerItem()->text(kSignal), "Signal");
    EXPECT_EQ(one.windowTitle(), "Node table for ap-north");
    one.SetTitle(" (4 rows)");
    EXPECT_EQ(one.windowTitle(), "Node table for ap-north (4 rows)");
    EXPECT_EQ(one.GetList()->header()->sectionSize(kUnit), 0);
    EXPECT_EQ(one.GetList()->topLevelItem(0)->text(kUnit), "");
    one.GetList()->header()->resizeSection(kMac, 150);
  }
  // Gone, the dialog has stored its columns: the unit column with its own width, never 0.
  EXPECT_EQ(layout.UserWidths()[kUnit], 90);
  EXPECT_EQ(layout.UserWidths()[kMac], 150);
  EXPECT_TRUE(layout.IsModified());

  FixedTableDlg several(&layout, 3);
  ASSERT_TRUE(several.OnInitDialog());
  several.FillFixture();
  EXPECT_EQ(several.windowTitle(), "Node table for multiple AP's");
  EXPECT_EQ(several.GetList()->header()->sectionSize(kUnit), 90);
  EXPECT_EQ(several.GetList()->topLevelItem(2)->text(kUnit), "ap-north");
  EXPECT_EQ(several.GetList()->topLevelItem(2)->text(kAddress), "192.168.1.5");
}

TEST_F(TableDlgTest, ClosingTheWindowStoresTheColumnsAndLeavesTheRegistry) {
  QPointer<FixedTableDlg> dlg = new FixedTableDlg(&layout, 1);
  ASSERT_TRUE(dlg->OnInitDialog());
  RegisterOpenDialog(dlg->GetUnits(), dlg);
  EXPECT_EQ(FindOpenDialog<FixedTableDlg>(dlg->GetFirstUnit()), dlg.data());
  dlg->GetList()->header()->resizeSection(kAddress, 170);
  dlg->show();
  dlg->close();
  EXPECT_EQ(OpenDialogCount(), 0u);
  EXPECT_EQ(layout.UserWidths()[kAddress], 170);
  EXPECT_EQ(layout.UserWidths()[kUnit], 90);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dlg.isNull());
}

// A table built and dropped before it ever had a window (by its opener, when nobody could be asked)
// leaves the layout of its kind as the technician left it: here with the second column first.
TEST_F(TableDlgTest, ATableThatNeverHadAWindowLeavesTheLayoutOfItsKindAsItIs) {
  std::swap(layout.UserOrder()[0], layout.UserOrder()[1]);
  const std::vector<int32_t> order = layout.UserOrder();
  const std::vector<int32_t> widths = layout.UserWidths();
  const std::vector<int32_t> shown = layout.UserShown();
  ASSERT_FALSE(layout.IsModified());
  AppErrorReporter().SetHooks({});
  CAccessPoint north;
  CAccessPoint south;  // neither reports a node table
  const struct {
    const char* what;
    std::function<void()> drop;
  } cases[] = {
      {"built and deleted", [&] { FixedTableDlg dlg(&layout, 1); }},
      {"dropped by the dispatcher: nobody to ask",
       [&] {
         EXPECT_FALSE(OpenToolDialog(kOpNodeTable, {&north, &south}, QPoint(10, 10),
                                     [&]() -> CBaseDlg* { return new FixedTableDlg(&layout, 2); }));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.drop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(layout.UserOrder(), order);
    EXPECT_EQ(layout.UserWidths(), widths);
    EXPECT_EQ(layout.UserShown(), shown);
    EXPECT_FALSE(layout.IsModified());
    EXPECT_EQ(OpenDialogCount(), 0u);
  }
  // One that had its window shows the layout's order and keeps it as it goes.
  {
    FixedTableDlg dlg(&layout, 1);
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.GetList()->header()->logicalIndex(0), order[0]);
  }
  EXPECT_EQ(layout.UserOrder(), order);
  EXPECT_TRUE(layout.IsModified());
}

TEST_F(TableDlgTest, RefreshPeriodDrivesTimerFive) {
  FixedTableDlg dlg(&layout, 2);
  ASSERT_TRUE(dlg.OnInitDialog());
  QComboBox* box = dlg.GetPeriodBox();
  ASSERT_EQ(box->count(), 7);
  EXPECT_EQ(box->currentIndex(), 0);
  EXPECT_EQ(box->itemText(4), " 1 min");
  EXPECT_EQ(box->itemData(6).toInt(), 600);
  // The box is as wide as its widest entry ("manually") needs.
  QComboBox fitted;
  for (int i = 0; i < box->count(); ++i) fitted.addItem(box->itemText(i));
  fitted.setSizeAdjustPolicy(QComboBox::AdjustToContents);
  EXPECT_GE(box->width(), fitted.sizeHint().width());
  dlg.OnRefreshPeriod(6);
  EXPECT_TRUE(dlg.GetRefreshTimer().isActive());
  EXPECT_EQ(dlg.GetRefreshTimer().interval(), 600000);
  dlg.OnRefreshPeriod(0);
  EXPECT_FALSE(dlg.GetRefreshTimer().isActive());
  dlg.OnRefreshNow();
  EXPECT_EQ(dlg.m_Requests, 1);
}

TEST_F(TableDlgTest, FilterFieldAndHeadingClicksWorkOnTheShownList) {
  FixedTableDlg dlg(&layout, 2);
  ASSERT_TRUE(dlg.OnInitDialog());
  dlg.FillFixture();
  dlg.resize(600, 300);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

  dlg.OnToggleFilterBar();
  ASSERT_TRUE(dlg.IsFilterBarShown());
  QLineEdit* address = dlg.GetFilterEdit(kAddress);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address->placeholderText(), "Enter Search Text Here");
  QTest::keyClicks(address, "192.");
  QTest::keyClick(address, Qt::Key_Return);
  ASSERT_NE(dlg.GetList()->currentItem(), nullptr);
  EXPECT_EQ(dlg.GetList()->currentItem()->text(kAddress), "192.168.1.5");

  QHeaderView* header = dlg.GetList()->header();
  const auto clickHeading = [header](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
  };
  clickHeading(kSignal);
  EXPECT_EQ(header->sortIndicatorSection(), kSignal);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  EXPECT_EQ(layout.UserSortColumns()[1], kSignal);
  // Every row has the same unit text here, so the signal column alone orders them, as numbers.
  EXPECT_EQ(Shown(dlg, kSignal), (std::vector<std::string>{"-71", "-60", "-45", "-8"}));
  clickHeading(kSignal);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(layout.UserSortDirections()[1], kSortDescending);
  EXPECT_EQ(Shown(dlg, kSignal), (std::vector<std::string>{"-8", "-45", "-60", "-71"}));
  clickHeading(kAddress);
  EXPECT_EQ(Shown(dlg, kAddress), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.10", "192.168.1.5"}));

  // The unit column is refused with the library's text.
  CResCont resources;
  ASSERT_TRUE(resources.Load(WMXQV_PROGRAM_RCC));
  ASSERT_TRUE(resources.SetResourceHandle());
  std::string caption;
  std::string text;
  SetAppMessageBox([&](const std::string& t, const std::string& c) {
    text = t;
    caption = c;
  });
  clickHeading(kUnit);
  SetAppMessageBox(nullptr);
  EXPECT_EQ(caption, "Table Sorting");
  EXPECT_EQ(text, LoadResString(CTableDlg::kSortRefusedText));
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(layout.UserSortColumns()[1], kAddress);
}

TEST_F(TableDlgTest, ExportFailureIsReported) {
  std::vector<int> shown;
  CErrorReporter::SHooks hooks;
  hooks.m_LoadText = [](int number) { return "error " + std::to_string(number); };
  hooks.m_ShowOwned = [&shown](QWidget*, const std::string&) { shown.push_back(1); };
  hooks.m_QueueToFrame = [&shown](const std::string&) { shown.push_back(2); };
  AppErrorReporter().SetHooks(hooks);
  FixedTableDlg dlg(&layout, 2);
  ASSERT_TRUE(dlg.OnInitDialog());
  dlg.FillFixture();
  EXPECT_TRUE(dlg.ExportTo(scratch.Work() + "/nodeTable.txt", CTableLogic::kExportText));
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(dlg.ExportTo(scratch.Work() + "/no/such/folder.txt", CTableLogic::kExportText));
  EXPECT_EQ(shown.size(), 1u);
  AppErrorReporter().SetHooks({});
}

// The name chosen in the save dialog is the file written, whatever its length: a long path is never
// cut to another, shorter file, and a name the system cannot take is refused with the reason.
TEST_F(TableDlgTest, TheExportNameIsNeverCutAndOneTheSystemCannotTakeIsRefusedWithItsReason) {
  std::vector<std::string> shown;
  CErrorReporter::SHooks hooks;
  hooks.m_ShowOwned = [&shown](QWidget*, const std::string& text) { shown.push_back(text); };
  hooks.m_QueueToFrame = [&shown](const std::string& text) { shown.push_back(text); };
  AppErrorReporter().SetHooks(hooks);
  FixedTableDlg dlg(&layout, 2);
  ASSERT_TRUE(dlg.OnInitDialog());
  dlg.FillFixture();

  // 300 characters of folders and name, through the save dialog.
  std::string folder = scratch.Work();
  while (folder.size() < 280) folder += "/" + std::string(40, 'd');
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  const std::string longPath = folder + "/nodeTable-export.txt";
  ASSERT_GT(longPath.size(), 254u);
  QTimer::singleShot(0, [&longPath] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(QString::fromStdString(longPath));
    static_cast<QDialog*>(dialog)->accept();
    if (dialog->isVisible()) dialog->reject();  // never left waiting
  });
  dlg.OnExportTable();
  EXPECT_TRUE(shown.empty()) << testing::PrintToString(shown);
  EXPECT_TRUE(std::filesystem::is_regular_file(longPath));
  EXPECT_FALSE(std::filesystem::exists(longPath.substr(0, 254)));

  // Names no folder entry or path can take: refused, with the file and the system's reason.
  const std::string longName = scratch.Work() + "/" + std::string(300, 'n') + ".txt";
  std::string deep = scratch.Work();
  while (deep.size() <= PATH_MAX) deep += "/" + std::string(200, 'p');
  for (const std::string& path : {longName, deep + "/nodeTable.txt"}) {
    shown.clear();
    EXPECT_FALSE(dlg.ExportTo(path, CTableLogic::kExportText));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(path), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find(std::string("(") + std::strerror(ENAMETOOLONG) + ")"), std::string::npos) << shown[0];
  }
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Work())) {
    EXPECT_NE(entry.path().filename().string().rfind("nnn", 0), 0u) << "written to a shorter name: " << entry.path();
  }
  AppErrorReporter().SetHooks({});
}

}  // namespace
