// Acceptance of the main window's commands in a radio lab: every command of the main menu, of the
// list's context menu (with a unit of each kind selected, with three, and with none), of the
// topology's context menu and of the toolbar is triggered as a user triggers it (the menu entry
// chosen with the keyboard, the toolbar button clicked) against the program built with every tool.
// For each, the test works out from the enabling rules whether it is enabled, and from the units
// what it must show: its window with the unit's data, the refusal given for that situation (named),
// or the outside program it starts; it fails on an entry disabled against the rules, on a window or
// refusal that does not come, and on one that comes unasked. A modal window is looked at and closed
// (the unit password is given, so that sniffing opens its own window); F1 in a tool window must open
// that tool's page of the help, whose named buttons must be buttons the window shows (and the
// topology's page must name the tools it starts with no node selected, and no other); a registered
// tool that no command reaches fails the test. File > Export runs on a fresh account (no documents
// folder) and again after a name it cannot write.
// The lab (lab_app.sh with acceptance_units.json) holds a master, an access point, a repeater, a
// client that keeps no address table, event log or ping, a basic unit and a train unit.
// The bench, the rules and the checks the test uses are in AcceptanceLab.h and the files it names.
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QWhatsThis>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AcceptanceLab.h"
#include "app/AppNetwork.h"
#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "network/Network.h"
#include "topology/Node.h"
#include "ui/CommandIds.h"
#include "ui/HelpWindow.h"
#include "views/TopView.h"
#include "views/UnitMenu.h"

namespace {

TEST_F(AcceptanceLabTest, EveryCommandOfEveryMenuAndTheToolbarIsReachableAndShowsItsWindowOrRefusal) {
  CMainFrame& frame = Frame();
  CLumoraDoc* doc = m_pApp->Document();
  ASSERT_NE(doc, nullptr);
  const auto trigger = [&](int id) {
    frame.UpdateCommandUI();
    QAction* action = frame.Action(id);
    EXPECT_NE(action, nullptr) << id;
    return action != nullptr ? Run([&] { action->trigger(); }) : SOutcome();
  };

  // The MAC and address columns show the lab's units whole at the widths the layout gives them.
  for (int column : {kColMac, kColIp}) {
    EXPECT_GE(List().header()->sectionSize(column),
              static_cast<const QAbstractItemView&>(List()).sizeHintForColumn(column))
        << column;
  }

  // --- File > Export on a fresh account, before any tool made the documents folder. -------------
  {
    SCOPED_TRACE("export to the default file");
    ASSERT_FALSE(std::filesystem::exists(m_Documents));
    std::string log;
    bool started = false;
    SWindowSeen seen;
    RunModal([&] { frame.Action(kCmdExport)->trigger(); },
             [&](QDialog& dialog) {
               auto* close = dialog.findChild<QPushButton*>("IDCANCEL");
               if (!started) {
                 seen = Inspect(&dialog);
                 dialog.findChild<QPushButton*>("1201")->click();
                 started = true;
               } else if (close->text() == "Close") {
                 log = dialog.findChild<QTextEdit*>("1202")->toPlainText().toStdString();
                 close->click();
               }
             },
             kExportWaitMs);
    ExpectOwnHelpPage(seen);
    EXPECT_EQ(log.find("Bad Output Filename"), std::string::npos) << log;
    EXPECT_NE(log.find("Done!!"), std::string::npos) << log;
    EXPECT_NE(ReadFile(m_Documents + "/apdata.xml").find("<Archive"), std::string::npos) << log;
  }
  {
    SCOPED_TRACE("export after a name that cannot be written");
    const std::string bad = Env("WMXQV_LAB_WORK") + "/no such folder/net.xml";
    const std::string good = Env("WMXQV_LAB_WORK") + "/net.xml";
    m_Questions.clear();
    int step = 0;
    bool exportEnabledAfterFailure = false;
    std::string log;
    RunModal([&] { frame.Action(kCmdExport)->trigger(); },
             [&](QDialog& dialog) {
               auto* name = dialog.findChild<QLineEdit*>("1017");
               auto* start = dialog.findChild<QPushButton*>("1201");
               auto* close = dialog.findChild<QPushButton*>("IDCANCEL");
               const std::string text = dialog.findChild<QTextEdit*>("1202")->toPlainText().toStdString();
               if (step == 0) {
                 // The technician declines to choose another folder: the procedure ends at once.
                 name->setText(QString::fromStdString(bad));
                 start->click();
                 step = 1;
               } else if (step == 1 && close->text() == "Close") {
                 // A good name, and Export again in the same window.
                 exportEnabledAfterFailure = start->isEnabled();
                 name->setText(QString::fromStdString(good));
                 start->click();
                 step = 2;
                 if (!exportEnabledAfterFailure) dialog.reject();
               } else if (step == 2 && QString::fromStdString(text).count("Done!!") == 2) {
                 log = text;
                 close->click();
               }
             },
             kExportWaitMs);
    EXPECT_EQ(m_Questions.size(), 1u);
    EXPECT_TRUE(exportEnabledAfterFailure) << "Export stays disabled after a bad name: the window is a dead end";
    EXPECT_NE(log.find("Error: Bad Output Filename! (" + bad + ")"), std::string::npos) << log;
    EXPECT_NE(ReadFile(good).find("<Archive"), std::string::npos) << log;
    EXPECT_EQ(frame.GetExportFile(), good);
  }

  // --- The list's context menu: a unit of each kind, three units, then no unit. -----------------
  for (const SLabUnit& lab : kUnits) {
    CAccessPoint* unit = Unit(lab.m_Name);
    ASSERT_NE(unit, nullptr) << lab.m_Name;
    const int menuId = unit->IsTrain() ? kTrainUnitMenuId : kUnitMenuId;
    for (uint32_t command : UnitMenuCommands(menuId)) {
      SOutcome out;
      RunUnitCommand(std::string("list menu of ") + lab.m_Name, EWhere::kList, command, {unit}, [&] {
        return out = ChooseFromPopup([&] { ListContextMenu({lab.m_Name}); }, command);
      });
      if (command == kCmdCommissioningProgress) {
        EXPECT_FALSE(out.m_Shown) << "the list offers no commissioning progress";
        continue;
      }
      EXPECT_TRUE(out.m_Shown) << lab.m_Name << " " << command;
      // Event logging saves to the documents folder, which is there now.
      if (const SWindowSeen* logging = out.Window("CLogEventsDlg")) {
        EXPECT_NE(logging->m_Texts.find(m_Documents + "/eventlog.xml"), std::string::npos) << logging->m_Texts;
      }
    }
  }
  // Three units with extended information: the production test opens over them.
  RunUnitCommand("list menu of three units", EWhere::kList, kCmdProductionTest, Units(kProductionUnits), [&] {
    return ChooseFromPopup([&] { ListContextMenu(kProductionUnits); }, kCmdProductionTest);
  });
  // Several units: the firmware update opens its window for several units over the three, which
  // lists every unit that can take it; the configuration update refuses them (three modes) and
  // names why (the lab has no two units of one mode and product, as its window for several units
  // needs).
  struct SManyUnits {
    uint32_t m_Command;
    std::vector<std::string> m_Names;
    const char* m_Window;
    int m_Kind;
  };
  const SManyUnits manyUnits[] = {
      {kCmdFirmwareUpdate, kProductionUnits, "CUpdFwMulti", kOpFirmwareUpdate},
      {kCmdConfigUpdate, kProductionUnits, nullptr, kOpConfigUpdate},
  };
  for (const SManyUnits& many : manyUnits) {
    SOutcome out;
    RunUnitCommand("list menu of several units", EWhere::kList, many.m_Command, Units(many.m_Names), [&] {
      return out = ChooseFromPopup([&] { ListContextMenu(many.m_Names); }, many.m_Command);
    });
    EXPECT_TRUE(out.m_Shown) << many.m_Command;
    if (many.m_Window == nullptr) continue;
    const SWindowSeen* window = out.Window(many.m_Window);
    ASSERT_NE(window, nullptr) << out.Describe();
    for (const std::string& name : many.m_Names) {
      if (!Unit(name)->CanSend(static_cast<uint32_t>(many.m_Kind))) continue;
      EXPECT_NE(window->m_Texts.find(name), std::string::npos) << many.m_Window << " does not list " << name;
    }
  }
  EXPECT_FALSE(AnyPopup([&] { ListContextMenu({}); })) << "no unit selected: no menu";

  // --- The main menu, with a unit selected in the list, then with three. ------------------------
  for (QAction* action : MenuActions("Unit")) {
    const uint32_t command = action->data().toUInt();
    RunUnitCommand("Unit menu", EWhere::kList, command, {Unit("ap1")}, [&] {
      SelectUnits(List(), {"ap1"});
      frame.UpdateCommandUI();
      const bool enabled = action->isEnabled();
      SOutcome out = Run([&] { action->trigger(); });
      out.m_Enabled = enabled;
      return out;
    });
  }

  // The window's own commands.
  struct SFrameCase {
    int m_Id;
    std::function<void(const SOutcome&)> m_Check;
  };
  // A tool window of the frame: it opens, and F1 in it opens its page.
  const auto window = [](const char* prefix) {
    return [prefix](const SOutcome& out) {
      const SWindowSeen* seen = out.Window(prefix);
      ASSERT_NE(seen, nullptr) << out.Describe();
      if (IsToolWindow(seen->m_Class)) ExpectOwnHelpPage(*seen);
    };
  };
  const auto toggles = [&](int id, std::function<bool()> state) {
    return [&frame, id, state, this](const SOutcome& out) {
      const bool after = state();
      Run([&] { frame.Action(id)->trigger(); });
      EXPECT_NE(after, state()) << id << " does not toggle";
    };
  };
  const int roundsBefore = frame.ScanRoundsStarted();
  const std::vector<SFrameCase> frameCases = {
      {kCmdImport, window("QFileDialog")},
      {kCmdExport, window("CExportDlg")},
      {kCmdPrint,
       [](const SOutcome& out) {
         // No printer in the lab: the program says so and offers a PDF file (declined here).
         const bool asked = std::any_of(out.m_Boxes.begin(), out.m_Boxes.end(), [](const std::string& b) {
           return b.find("No printer is set up") != std::string::npos;
         });
         EXPECT_TRUE(asked || out.Window("QPrintDialog") != nullptr) << out.Describe();
       }},
      {kCmdPrintPreview, window("QPrintPreviewDialog")},
      {kCmdPrintSetup, window("QPageSetupDialog")},
      {kCmdViewToolbar, toggles(kCmdViewToolbar, [&] { return frame.GetToolbar(128)->isVisible(); })},
      {kCmdViewStatusBar, toggles(kCmdViewStatusBar, [&] { return frame.statusBar()->isVisible(); })},
      {kCmdFilterRepeaters, toggles(kCmdFilterRepeaters, [&] { return frame.GetFilterRepeaters(); })},
      {kCmdFilterUtilities, toggles(kCmdFilterUtilities, [&] { return frame.GetFilterUtilities(); })},
      {kCmdFilterDevices, toggles(kCmdFilterDevices, [&] { return frame.GetFilterDevices(); })},
      {kCmdFilterLost, toggles(kCmdFilterLost, [&] { return frame.GetFilterLost(); })},
      {kCmdAutoSize,
       [&](const SOutcome& out) {
         // On: every shown column of the list fits what it shows at once; then off again.
         ASSERT_TRUE(frame.GetAutoSize());
         const QHeaderView* header = List().header();
         for (int c = 0; c < header->count(); ++c) {
           if (header->isSectionHidden(c)) continue;
           EXPECT_GE(header->sectionSize(c), static_cast<const QAbstractItemView&>(List()).sizeHintForColumn(c)) << c;
         }
         toggles(kCmdAutoSize, [&] { return frame.GetAutoSize(); })(out);
       }},
      {kCmdSelectColumns, window("CSelectColumnsDlg")},
      {kCmdDeleteViewConfigs,
       [](const SOutcome& out) { EXPECT_FALSE(out.m_Boxes.empty()) << "no question asked"; }},
      {kCmdPause, toggles(kCmdPause, [doc] { return doc->IsFrozen(); })},
      {kCmdScanNow, [&](const SOutcome&) { EXPECT_GT(frame.ScanRoundsStarted(), roundsBefore); }},
      {kCmdRemoteScan, window("CScanDlg")},
      {kCmdSubnetSweep,
       [&](const SOutcome&) {
         CNetwork* network = m_pApp->Network()->Manager();
         EXPECT_TRUE(WaitUntil([&] { return !network->IsSweeping(); }, 10000));
         Pause(500);
         // The sweep leaves every unit at the address it reports.
         for (const SLabUnit& lab : kUnits) EXPECT_EQ(Unit(lab.m_Name)->GetIp().ToString(), lab.m_Ip) << lab.m_Name;
       }},
      {kCmdHelp, [](const SOutcome& out) { EXPECT_NE(out.Window("CHelpWindow"), nullptr) << out.Describe(); }},
      {kCmdHelpFinder, [](const SOutcome& out) { EXPECT_NE(out.Window("CHelpWindow"), nullptr) << out.Describe(); }},
      {kCmdContextHelp,
       [](const SOutcome&) {
         EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
         QWhatsThis::leaveWhatsThisMode();
       }},
      {kCmdAbout, window("CAboutDlg")},
  };
  std::set<int> frameIds;
  for (const SFrameCase& c : frameCases) {
    SCOPED_TRACE("frame command " + std::to_string(c.m_Id));
    frameIds.insert(c.m_Id);
    SelectUnits(List(), {"ap1"});
    const SOutcome out = trigger(c.m_Id);
    c.m_Check(out);
  }
  // Close Dialogs: offered while tool windows are open, and it closes them all.
  {
    SCOPED_TRACE("close dialogs");
    frameIds.insert(kCmdCloseDialogs);
    QAction* close = ToolbarButton(kCmdCloseDialogs);
    ASSERT_NE(close, nullptr) << "Close Dialogs is not on the toolbar";
    SelectUnits(List(), {"ap1"});
    List().OnDeviceCommand(kCmdScanTable);
    List().OnDeviceCommand(kCmdPortTable);
    List().OnDeviceCommand(kCmdSettingsViewer);
    Pause(kSettleMs);
    const auto toolsShown = [&frame] {
      std::set<std::string> shown;
      for (QWidget* w : VisibleWindows()) {
        if (w != &frame && IsToolWindow(WindowClassName(w))) shown.insert(WindowClassName(w));
      }
      return shown;
    };
    EXPECT_EQ(toolsShown(), (std::set<std::string>{"CPortTableDlg", "CScanTableDlg", "CViewConfigDlg"}));
    frame.UpdateCommandUI();
    ASSERT_TRUE(close->isEnabled());
    const SOutcome out = Run([&] { close->trigger(); });
    EXPECT_TRUE(out.m_Windows.empty()) << out.Describe();
    EXPECT_TRUE(toolsShown().empty());
    frame.UpdateCommandUI();
    EXPECT_FALSE(close->isEnabled());
  }
  // Every entry of the main menu is one of the cases here (or a unit command, or the topology's).
  const std::set<int> later = {kCmdListView, kCmdTopologyView, kCmdClearAll, kCmdExit, kCmdZoomToFit, kCmdZoomIn,
                               kCmdZoomOut, kCmdPathsAll, kCmdPathsSelected, kCmdSiblingOrder, kCmdPageGrid,
                               kCmdPrintZoomIn, kCmdPrintZoomOut, kCmdFitToPage};
  for (const char* menu : {"File", "View", "Scan", "Topology", "Help"}) {
    for (QAction* action : MenuActions(menu)) {
      const int id = action->data().toInt();
      EXPECT_TRUE(frameIds.count(id) != 0 || later.count(id) != 0) << menu << " " << id << " is not tested";
    }
  }

  // --- The toolbar, with a unit selected in the list, then with none. ----------------------------
  QToolBar* toolbar = frame.GetToolbar(128);
  ASSERT_NE(toolbar, nullptr);
  for (const std::vector<std::string>& names : {std::vector<std::string>{"ap1"}, std::vector<std::string>{}}) {
    for (QAction* button : toolbar->actions()) {
      const uint32_t command = button->data().toUInt();
      if (button->isSeparator() || !Knows(command)) continue;
      RunUnitCommand(names.empty() ? "toolbar in the list, nothing selected" : "toolbar in the list", EWhere::kList,
                     command, Units(names), [&] {
                       SelectUnits(List(), names);
                       frame.UpdateCommandUI();
                       const bool enabled = button->isEnabled();
                       SOutcome out = Run([&] { button->trigger(); });
                       out.m_Enabled = enabled;
                       return out;
                     });
    }
  }

  // --- The topology: each unit's context menu, the toolbar without a selection, its own menu. ----
  SOutcome switched = trigger(kCmdTopologyView);
  CTopView* top = frame.GetTopView();
  ASSERT_NE(top, nullptr) << switched.Describe();
  ASSERT_EQ(frame.GetCurrentView(), CMainFrame::kViewTopology);
  const QPoint empty(2, top->viewport()->height() - 2);
  for (const SLabUnit& lab : kUnits) {
    if (!lab.m_InTopology) continue;
    CAccessPoint* unit = Unit(lab.m_Name);
    ASSERT_TRUE(WaitUntil([&] { return top->FindNode(unit) != nullptr; }, kReplyWaitMs)) << lab.m_Name;
    for (uint32_t command : UnitMenuCommands(kUnitMenuId)) {
      SOutcome out;
      RunUnitCommand(std::string("topology menu of ") + lab.m_Name, EWhere::kTopologyMenu, command, {unit}, [&] {
        return out = ChooseFromPopup(
                   [&] {
                     QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, empty);
                     QTest::mouseClick(top->viewport(), Qt::RightButton, {}, NodePoint(*top, unit));
                   },
                   command);
      });
      if (command == kCmdCommissioningProgress) {
        EXPECT_FALSE(out.m_Shown) << "a unit's menu offers no commissioning progress";
        continue;
      }
      EXPECT_TRUE(out.m_Shown) << lab.m_Name << " " << command;
    }
  }
  EXPECT_FALSE(AnyPopup([&] { QTest::mouseClick(top->viewport(), Qt::RightButton, {}, empty); }))
      << "a click on empty space shows no menu";
  // The toolbar with a node selected, and with nothing selected: the tools that need no unit run.
  std::set<std::string> startWithoutNode;  // the names of the unit commands enabled with no node
  std::set<std::string> needANode;
  for (CAccessPoint* selected : {Unit("cl1"), static_cast<CAccessPoint*>(nullptr)}) {
    for (QAction* button : toolbar->actions()) {
      const uint32_t command = button->data().toUInt();
      if (button->isSeparator() || !Knows(command)) continue;
      const std::vector<CAccessPoint*> selection =
          selected != nullptr ? std::vector<CAccessPoint*>{selected} : std::vector<CAccessPoint*>{};
      RunUnitCommand(selected != nullptr ? "toolbar in the topology" : "toolbar in the topology, nothing selected",
                     EWhere::kTopology, command, selection, [&] {
                       QTest::mouseClick(top->viewport(), Qt::LeftButton, {},
                                         selected != nullptr ? NodePoint(*top, selected) : empty);
                       frame.UpdateCommandUI();
                       EXPECT_EQ(top->GetSelectedNode() != nullptr, selected != nullptr);
                       const bool enabled = button->isEnabled();
                       if (selected == nullptr) {
                         QAction* action = frame.Action(static_cast<int>(command));
                         if (action != nullptr) {
                           (enabled ? startWithoutNode : needANode).insert(ButtonName(action->text()));
                         }
                       }
                       SOutcome out = Run([&] { button->trigger(); });
                       out.m_Enabled = enabled;
                       return out;
                     });
    }
  }
  // Its help page says which tools start with no node selected, as the window has them.
  CheckTopologyHelpNamesTheToolsWithoutANode(startWithoutNode, needANode);
  QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, empty);
  // The topology's own commands.
  const int zoom = top->GetZoom();
  trigger(kCmdZoomIn);
  EXPECT_GT(top->GetZoom(), zoom);
  trigger(kCmdZoomOut);
  trigger(kCmdZoomToFit);
  trigger(kCmdPathsAll);
  EXPECT_EQ(top->GetPathMode(), kPathModeAll);
  trigger(kCmdPathsSelected);
  EXPECT_EQ(top->GetPathMode(), kPathModeSelected);
  trigger(kCmdPathsSelected);
  EXPECT_EQ(top->GetPathMode(), kPathModeNone);
  trigger(kCmdSiblingOrder);
  EXPECT_EQ(top->GetSiblingOrder(), 1);
  trigger(kCmdSiblingOrder);
  for (int id : {kCmdPageGrid, kCmdPrintZoomIn, kCmdPrintZoomOut, kCmdFitToPage, kCmdPrintZoomIn}) {
    // Without a printer the page grid asks for one (the question is closed); every one shows
    // something or changes the drawing's print settings, or is disabled (the print zoom while the
    // drawing is fitted to the page).
    SCOPED_TRACE(id);
    const int scale = top->GetPrintScale();
    const bool fit = top->IsFitToPage();
    frame.UpdateCommandUI();
    const bool enabled = frame.Action(id)->isEnabled();
    const SOutcome out = trigger(id);
    if (id == kCmdPrintZoomIn && fit) {
      EXPECT_FALSE(enabled);
    }
    if (!enabled) continue;
    EXPECT_TRUE(out.Any() || top->GetPrintScale() != scale || top->IsFitToPage() != fit) << out.Describe();
  }
  {
    const SOutcome out = trigger(kCmdPrintPreview);
    EXPECT_NE(out.Window("QPrintPreviewDialog"), nullptr) << out.Describe();
  }

  // Commissioning progress: for an uncommissioned unit while auto-commissioning is on. The state is
  // set as the commissioning settings would set it, with the settings window open.
  {
    // The settings window is opened as its toolbar button opens it, and stays open.
    frame.UpdateCommandUI();
    frame.Action(kCmdAutoCommissioning)->trigger();
    Pause(kSettleMs);
    CAccessPoint* repeater = Unit(kUnitUnderTest);
    CommissioningFlags flags = doc->GetCommissioningFlags();
    flags.autoCommissioningActive = true;
    doc->SetCommissioningFlags(flags);
    repeater->m_uncommissioned = 1;
    QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, NodePoint(*top, repeater));
    ASSERT_NE(top->GetSelectedNode(), nullptr);
    QAction* progress = ToolbarButton(kCmdCommissioningProgress);
    ASSERT_NE(progress, nullptr) << "commissioning progress is not on the toolbar";
    RunUnitCommand("toolbar, commissioning progress", EWhere::kTopology, kCmdCommissioningProgress, {repeater}, [&] {
      frame.UpdateCommandUI();
      const bool enabled = progress->isEnabled();
      repeater->m_uncommissioned = 1;
      SOutcome out = Run([&] { progress->trigger(); });
      out.m_Enabled = enabled;
      return out;
    });
    flags.autoCommissioningActive = false;
    doc->SetCommissioningFlags(flags);
    frame.CloseAllDialogs();
  }

  // --- Every registered tool is reached by some command. -----------------------------------------
  for (int kind = 0; kind < kOperationKindCount; ++kind) {
    if (ToolRegistry().Operation(kind) == nullptr && ToolRegistry().Dialog(kind) == nullptr) continue;
    EXPECT_EQ(m_ReachedKinds.count(kind), 1u) << "no command reaches " << OperationKindName(kind);
  }
  // --- The help pages name only buttons their windows show. --------------------------------------
  CheckHelpPagesNameShownButtons();

  // --- Last: back to the list, clear all (the units come back), exit. ----------------------------
  trigger(kCmdListView);
  EXPECT_EQ(frame.GetCurrentView(), CMainFrame::kViewList);
  trigger(kCmdClearAll);
  EXPECT_TRUE(WaitUntil([&] { return ListedUnit(List(), "ap1") != nullptr && ListedUnit(List(), "cl1") != nullptr; },
                        kStartWaitMs));
  trigger(kCmdExit);
  EXPECT_FALSE(frame.isVisible());
}

}  // namespace

int main(int argc, char** argv) { return RunLabTests(argc, argv, "lab_app.sh"); }
