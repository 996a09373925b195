// The main list's per-unit commands: what goes to the dispatcher, the commands' enabling, the
// production test and device record, and printing the list.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

#include "MainListFixture.h"
#include "app/ToolRegistry.h"
#include "support/LogCapture.h"
#include "ui/CommandIds.h"
#include "views/PdfTestSupport.h"

namespace {

using namespace main_list_test;

// Selection works by row, not by unit: a unit heard by two adapters has two rows, and selecting
// both hands its pointer over twice. The logged count follows suit, so one unit reads as "2
// unit(s)". The production test further down counts differently and takes each unit once.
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
  // Cleared between steps so that text logged by an earlier command cannot satisfy the next check.
  log.Clear();
  View().OnAllTables();
  // The blank after each number keeps "Operation 5 " from matching a longer number such as 50. One
  // call to OnAllTables has to log all four operations.
  for (const char* kind : {"Operation 5 ", "Operation 6 ", "Operation 7 ", "Operation 8 "}) {
    EXPECT_TRUE(LogContains(log, kind)) << kind;
  }
  View().selectionModel()->clearSelection();
  log.Clear();
  // An empty selection does not stop the command: it still reaches the dispatcher, with zero
  // units.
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
  // Expected answers for the single unit selected above, whose mask has bits 3, 7, 8, 9 and 14
  // set. Properties (32783) is enabled through bit 3, while 32845, the ping, is enabled although
  // bit 10 is clear.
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
  // Access point 0 stands for this computer. It gets the same mask as the remote unit had, bit 10
  // alone, so the opposite answer can only come from which unit is selected.
  m_Doc->GetAccessPoint(0)->SetFeatureMask(1u << 10);
  EXPECT_FALSE(View().OnUpdateDeviceCommand(32845));

  View().selectionModel()->clearSelection();
  // With nothing selected 32896 stays enabled, whereas properties needs at least one unit.
  EXPECT_TRUE(View().OnUpdateDeviceCommand(32896));
  EXPECT_FALSE(View().OnUpdateDeviceCommand(32783));
  Select({RowOfMac("00:11:22:33:44:90"), RowOfMac("00:11:22:33:44:91")});
  // The first unit's mask now holds bit 10 alone, so with several units selected properties does
  // not require bit 3 from each of them.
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
  // Each action carries its command id in data(), which is how an entry is recognised without
  // relying on its text. The flag is needed because absence is known only once the whole menu has
  // been walked.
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
  // The first argument is the information level and the second the last byte of the MAC, so 0xa0
  // gives 00:11:22:33:44:A0.
  AddUnit(Unit(7, 0xa0, "m"), {a});
  AddUnit(Unit(7, 0xa1, "r"), {a});
  AddUnit(Unit(1, 0xa2, "basic"), {a});
  Drain();
  // With nothing selected the test looks at the whole list. The two level 7 units count and the
  // level 1 unit does not, which makes two and brings up the box; the level 7 unit added next
  // makes three.
  View().selectionModel()->clearSelection();
  EXPECT_FALSE(View().OnProductionTest());  // two units of level 3 and up
  ASSERT_EQ(boxes.m_Texts.size(), 1u);
  EXPECT_EQ(boxes.m_Texts[0], "3 units must be selected. A Master, Reference Repeater, and Repeater Under Test");
  EXPECT_EQ(boxes.m_Icons[0], EBoxIcon::kError);
  AddUnit(Unit(7, 0xa3, "u"), {a});
  Drain();
  EXPECT_TRUE(View().OnProductionTest());
  // Exactly three selected, one of them a basic unit and one without a name: the same box, with its
  // caption, and the log names the units the test cannot take, each with its MAC.
  std::vector<std::string> captions;
  // Takes over from the recorder's handler to catch the caption as well. It keeps appending to the
  // same list of texts, so the next box is expected at index 1.
  SetAppMessageBox([&](const std::string& text, const std::string& caption) {
    boxes.m_Texts.push_back(text);
    captions.push_back(caption);
  });
  AddUnit(Unit(2, 0xa4, ""), {a});
  Drain();
  CLogCapture log;
  // Three rows are selected, but only A0 is of level 3 or higher, so the count of usable units is
  // one.
  Select({RowOfMac("00:11:22:33:44:A0"), RowOfMac("00:11:22:33:44:A2"), RowOfMac("00:11:22:33:44:A4")});
  EXPECT_FALSE(View().OnProductionTest());
  ASSERT_EQ(boxes.m_Texts.size(), 2u);
  EXPECT_EQ(boxes.m_Texts[1], "3 units must be selected. A Master, Reference Repeater, and Repeater Under Test");
  EXPECT_EQ(captions, std::vector<std::string>{"Error"});
  // A named unit is logged as its name with the MAC in brackets, an unnamed one as the bare MAC.
  // A4 comes before A2 although Select was given them the other way round.
  EXPECT_EQ(log.TextsAt(kLogWarn),
            std::vector<std::string>{"Production test: selected units without extended information: "
                                     "00:11:22:33:44:A4, basic (00:11:22:33:44:A2). "});
}

// The selection as a technician makes it: clicks, Ctrl-clicks and Select All over the tree, where a
// repeater seen by its access point as well as by the adapter has a row under each. The units
// counted are the units selected, each once, this computer's own rows not among them.
TEST_F(MainListTest, TheProductionTestCountsTheUnitsTheTechnicianSelected) {
  std::vector<std::vector<CAccessPoint*>> opened;
  CFrameCommands commands;
  // Stands in for the tool's window and records the units it would be opened with. It holds
  // references to locals of this test, so the registry has to be cleared before they go.
  commands.m_ProductionTest = [&](QWidget*, const std::vector<CAccessPoint*>& units) { opened.push_back(units); };
  ToolRegistry().AddFrameCommands(std::move(commands));
  CBoxRecorder boxes;
  CHostIntf* a = AddAdapter(1);
  CAccessPoint* north = AddUnit(Unit(8, 0xb0, "ap-north"), {a});
  // Seen by the adapter and by ap-north's own interface, hence its two rows. The access point must
  // be added first, as its interface is passed here.
  CAccessPoint* east = AddUnit(Unit(7, 0xb1, "rep-east"), {a, north->GetFirstInterface()});
  CAccessPoint* south = AddUnit(Unit(7, 0xb2, "client-south"), {a});
  Drain();
  View().show();
  std::vector<const CMainListRow*> eastRows;
  for (const CMainListRow* row : Rows()) {
    if (row->m_Cells[kColMac] == "00:11:22:33:44:B1") eastRows.push_back(row);
  }
  ASSERT_EQ(eastRows.size(), 2u);  // under the adapter and under ap-north
  // Clicks the middle of the row's rectangle as the view lays it out, so the selection goes
  // through the view's real mouse handling rather than being set on the model.
  const auto click = [&](const CMainListRow* row, Qt::KeyboardModifiers modifiers) {
    const QRect rect = View().visualRect(View().Model()->IndexOf(row));
    QTest::mouseClick(View().viewport(), Qt::LeftButton, modifiers, rect.center());
  };
  const std::vector<CAccessPoint*> three = {north, east, south};
  // Takes its argument by value and sorts the copy by pointer, so the comparison ignores the order
  // in which the units were handed over.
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
         // A click without a modifier replaces whatever the previous case left selected, so the
         // cases do not depend on each other.
         click(RowOfMac("00:11:22:33:44:B0"), Qt::NoModifier);
         click(eastRows[1], Qt::ControlModifier);
         click(RowOfMac("00:11:22:33:44:B2"), Qt::ControlModifier);
       },
       true},
      {"the repeater in both its places",
       [&] {
         // Four rows are selected but only three units, since both of rep-east's rows name the
         // same one.
         click(RowOfMac("00:11:22:33:44:B0"), Qt::NoModifier);
         click(eastRows[0], Qt::ControlModifier);
         click(eastRows[1], Qt::ControlModifier);
         click(RowOfMac("00:11:22:33:44:B2"), Qt::ControlModifier);
       },
       true},
      {"Select All, this computer's rows with the units",
       [&] {
         View().setFocus();
         // Selects six rows: the program, the adapter, ap-north, client-south and rep-east twice.
         // Dropping this computer's two rows and the repeated unit leaves three.
         QTest::keyClick(&View(), Qt::Key_A, Qt::ControlModifier);
       },
       true},
      {"two units, one of them in both its places",
       [&] {
         // Three rows but two units. Counting rows would wrongly let this one through, so it must
         // end in the box.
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
    // The outcomes exclude each other: either the tool opens once and no box appears, or one box
    // appears and the tool stays closed.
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
  // Records the parent widget along with the unit; a null unit means the tool opens without one.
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
  // Two selected units give null rather than the first of them, the same as an empty selection.
  Select({RowOfMac("00:11:22:33:44:C0"), RowOfMac("00:11:22:33:44:C1")});
  View().OnDeviceCommand(kCmdProductionDevice);
  View().selectionModel()->clearSelection();
  View().OnDeviceCommand(kCmdProductionDevice);
  // Cleared ahead of the checks, while the vectors the registered handler refers to still exist.
  ToolRegistry().Clear();
  EXPECT_EQ(opened, (std::vector<CAccessPoint*>{first, nullptr, nullptr}));
  // The parentheses choose the count constructor: three entries, each the view itself as parent.
  EXPECT_EQ(parents, (std::vector<QWidget*>(3, &View())));
}

TEST_F(MainListTest, PrintsTheListToPdf) {
  CHostIntf* a = AddAdapter(1);
  for (int i = 0; i < 5; ++i) AddUnit(Unit(7, static_cast<uint8_t>(0xb0 + i), "printed-" + std::to_string(i)), {a});
  Drain();
  // Deletes the directory with its contents when it goes out of scope, so it has to live until the
  // PDF has been read.
  QTemporaryDir dir;
  const QString path = dir.filePath("list.pdf");
  // Stops the test on failure, as everything below reads the file.
  ASSERT_TRUE(View().PrintToPdf(path.toStdString()));
  EXPECT_EQ(PdfPages(path), 1);
  const QString printed = PdfText(path);
  EXPECT_TRUE(printed.contains(CMainListView::kPrintTitle));
  for (const char* heading : {"Name", "MAC Address", "IP Address", "Up Time", "Image Version"}) {
    EXPECT_TRUE(printed.contains(heading)) << heading;
  }
  EXPECT_FALSE(printed.contains("Gateway"));  // hidden
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(printed.contains(QString("printed-%1").arg(i))) << i;
  // The last of the five units: 0xb0 + 4 is B4.
  EXPECT_TRUE(printed.contains("00:11:22:33:44:B4"));
}

}  // namespace
