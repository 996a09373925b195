// Acceptance of the main window's commands in a radio lab: every command of the main menu, of the
// list's context menu (with a unit of each kind selected, and with none), of the topology's context
// menu and of the toolbar is triggered as a user triggers it (the menu entry chosen with the
// keyboard, the toolbar button clicked) against the program built with every tool. Each enabled
// command must show something: its window with the unit's data, the refusal the program gives, or
// the outside program it starts; a modal window is looked at and closed, F1 in a tool window must
// open that tool's page of the help, and a registered tool that no command reaches fails the test.
// The lab (lab_app.sh with acceptance_units.json) holds a master, an access point, a repeater, a
// client, a basic unit and a train unit.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QWhatsThis>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/AppNetwork.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "app/ToolRegistry.h"
#include "main/RegisterTools.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "network/Network.h"
#include "operations/UnitLaunch.h"
#include "topology/Node.h"
#include "ui/CommandIds.h"
#include "ui/HelpWindow.h"
#include "ui/OperationKinds.h"
#include "views/OpenDialogRegistry.h"
#include "views/TopView.h"
#include "views/UnitMenu.h"

#include "LabSupport.h"

namespace {

constexpr int kDriverMs = 40;        // how often a shown modal window or pop-up menu is looked for
constexpr int kModalTimeoutMs = 20000;
constexpr int kSettleMs = 150;        // for windows a command shows after it returns
constexpr int kNoMenuMs = 300;        // a context menu that should not come up has had this long

// The lab's units (acceptance_units.json): name, address, and whether the topology shows them.
struct SLabUnit {
  const char* m_Name;
  const char* m_Ip;
  bool m_InTopology;  // train units are drawn only by a program in the train client mode
};
constexpr SLabUnit kUnits[] = {
    {"ap1", "10.213.1.10", true},  {"ap2", "10.213.1.14", true},  {"rp1", "10.213.1.11", true},
    {"cl1", "10.213.1.12", true},  {"bas1", "10.213.1.13", true}, {"car7", "10.213.1.30", false},
};

// What a triggered command showed.
struct SWindowSeen {
  std::string m_Class;
  std::string m_Texts;
  std::string m_HelpPage;  // the help page F1 opened in it ("" for windows that are not tools)
};
struct SOutcome {
  bool m_Shown = true;     // the entry was there to choose
  bool m_Enabled = true;
  std::vector<SWindowSeen> m_Windows;
  std::vector<std::string> m_Boxes;     // message boxes and questions
  std::vector<std::string> m_Launches;  // outside programs started, "program arg ..."
  bool Any() const { return !m_Windows.empty() || !m_Boxes.empty() || !m_Launches.empty(); }
  const SWindowSeen* Window(const std::string& prefix) const {
    for (const SWindowSeen& w : m_Windows) {
      if (w.m_Class.rfind(prefix, 0) == 0) return &w;
    }
    return nullptr;
  }
  std::string Describe() const {
    std::ostringstream out;
    if (!m_Shown) out << "[not in the menu] ";
    if (!m_Enabled) out << "[disabled] ";
    for (const SWindowSeen& w : m_Windows) out << "window " << w.m_Class << " (help " << w.m_HelpPage << ") ";
    for (const std::string& b : m_Boxes) out << "box [" << b << "] ";
    for (const std::string& l : m_Launches) out << "start [" << l << "] ";
    return out.str();
  }
};

// Every text a window shows: its title, labels, fields, buttons, lists and trees.
std::string WindowTexts(QWidget* window) {
  std::string all = window->windowTitle().toStdString() + "\n";
  for (QWidget* child : window->findChildren<QWidget*>()) {
    if (auto* label = qobject_cast<QLabel*>(child)) all += label->text().toStdString() + "\n";
    if (auto* edit = qobject_cast<QLineEdit*>(child)) all += edit->text().toStdString() + "\n";
    if (auto* button = qobject_cast<QAbstractButton*>(child)) all += button->text().toStdString() + "\n";
    if (auto* text = qobject_cast<QTextEdit*>(child)) all += text->toPlainText().toStdString() + "\n";
    if (auto* plain = qobject_cast<QPlainTextEdit*>(child)) all += plain->toPlainText().toStdString() + "\n";
    if (auto* combo = qobject_cast<QComboBox*>(child)) {
      for (int i = 0; i < combo->count(); ++i) all += combo->itemText(i).toStdString() + "\n";
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(child)) {
      const QAbstractItemModel* model = view->model();
      if (model == nullptr) continue;
      std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        for (int row = 0; row < std::min(model->rowCount(parent), 200); ++row) {
          for (int column = 0; column < model->columnCount(parent); ++column) {
            all += model->index(row, column, parent).data().toString().toStdString() + "\t";
          }
          all += "\n";
          if (depth < 4) walk(model->index(row, 0, parent), depth + 1);
        }
      };
      walk(QModelIndex(), 0);
    }
  }
  return all;
}

bool IsToolWindow(const std::string& windowClass) {
  return windowClass.size() > 1 && windowClass[0] == 'C' && windowClass != "CHelpWindow";
}

class AcceptanceLabTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DOCUMENTS_DIR", Env("WMXQV_LAB_WORK").c_str(), 1);
    qApp->setQuitOnLastWindowClosed(false);
    ToolRegistry().Clear();
    RegisterTools(ToolRegistry());
    SetProgramStarter([this](const std::string& program, const std::vector<std::string>& args) {
      std::string line = program;
      for (const std::string& arg : args) line += " " + arg;
      m_Launches.push_back(line);
      return true;
    });
    SetAppAskOkCancel([this](const std::string& question, const std::string&) {
      m_Questions.push_back(question);
      return false;
    });
    SetAppAskYesNo([this](const std::string& question, const std::string&) {
      m_Questions.push_back(question);
      return false;
    });
    m_pApp = MakeLabApp("wmxqv-lab-accept");
    ASSERT_TRUE(m_pApp->InitInstance()) << m_Boxes.All();
    Frame().resize(1400, 900);
    Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (const SLabUnit& u : kUnits) {
            if (ListedUnit(List(), u.m_Name) == nullptr) return false;
          }
          return true;
        },
        kStartWaitMs))
        << m_Boxes.All();
    // The units by name: the list keeps no rows while the topology is shown.
    for (const SLabUnit& u : kUnits) m_Units[u.m_Name] = ListedUnit(List(), u.m_Name);
  }
  void TearDown() override {
    SetProgramStarter({});
    SetAppAskOkCancel(nullptr);
    if (m_pApp && m_pApp->MainFrame() != nullptr) m_pApp->MainFrame()->CloseAllDialogs();
    CloseLabApp(m_pApp);
  }

  CMainFrame& Frame() const { return *m_pApp->MainFrame(); }
  CMainListView& List() const { return *Frame().GetListView(); }
  CAccessPoint* Unit(const std::string& name) const {
    const auto found = m_Units.find(name);
    return found != m_Units.end() ? found->second : nullptr;
  }

  // The windows on screen now (the hidden ones do not count).
  static std::set<QWidget*> VisibleWindows() {
    std::set<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && w->isWindow()) shown.insert(w);
    }
    return shown;
  }

  // Looks at a window the command showed: its class, texts and the help page F1 opens in it.
  SWindowSeen Inspect(QWidget* window) {
    SWindowSeen seen;
    seen.m_Class = WindowClassName(window);
    seen.m_Texts = WindowTexts(window);
    if (auto* box = qobject_cast<QMessageBox*>(window)) m_Outcome.m_Boxes.push_back(box->text().toStdString());
    if (IsToolWindow(seen.m_Class)) {
      QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
      QTest::keyClick(target, Qt::Key_F1);
      if (CHelpWindow* help = HelpWindow(); help != nullptr && help->isVisible()) {
        seen.m_HelpPage = help->CurrentPage();
        help->close();
      }
    }
    return seen;
  }

  static void Close(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
      dialog->reject();
    } else {
      window->close();
    }
    // A tool that only hides while it works (device management) is hidden.
    if (window->isVisible()) window->hide();
  }

  // Runs `act` (which triggers a command) while modal windows that come up are looked at and
  // closed; then looks at and closes the windows it left on screen.
  SOutcome Run(const std::function<void()>& act) {
    m_Outcome = SOutcome();
    m_Boxes.Clear();
    m_Launches.clear();
    m_Questions.clear();
    const std::set<QWidget*> before = VisibleWindows();
    std::set<QWidget*> handled;
    bool busy = false;
    QTimer driver;
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (busy) return;
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || handled.count(modal) != 0) return;
      busy = true;
      handled.insert(modal);
      QPointer<QWidget> guard(modal);
      if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(kModalTimeoutMs)) {
        m_Outcome.m_Windows.push_back(Inspect(modal));
      }
      if (guard) Close(guard);
      busy = false;
    });
    driver.start(kDriverMs);
    act();
    Pause(kSettleMs);
    driver.stop();
    for (QWidget* window : VisibleWindows()) {
      if (before.count(window) != 0 || window == &Frame()) continue;
      m_Outcome.m_Windows.push_back(Inspect(window));
      Close(window);
    }
    for (const std::string& box : SplitBoxes()) m_Outcome.m_Boxes.push_back(box);
    for (const std::string& question : m_Questions) m_Outcome.m_Boxes.push_back(question);
    m_Outcome.m_Launches = m_Launches;
    return m_Outcome;
  }

  std::vector<std::string> SplitBoxes() {
    std::vector<std::string> boxes;
    std::string all = m_Boxes.All();
    for (size_t at = all.find('['); at != std::string::npos; at = all.find('[', at + 1)) {
      const size_t end = all.find("] ", at);
      if (end == std::string::npos) break;
      boxes.push_back(all.substr(at + 1, end - at - 1));
      at = end;
    }
    return boxes;
  }

  // Chooses the entry of the command in the pop-up menu that `open` brings up (as a user does: the
  // entry made current, then Return), or closes the menu when the entry is missing or disabled.
  SOutcome ChooseFromPopup(const std::function<void()>& open, uint32_t command) {
    bool shown = false;
    bool enabled = false;
    bool menuSeen = false;
    QTimer popup;
    QObject::connect(&popup, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr || menuSeen) return;
      menuSeen = true;
      QAction* entry = nullptr;
      for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->data().toUInt() == command) entry = action;
      }
      shown = entry != nullptr;
      enabled = entry != nullptr && entry->isEnabled();
      QTimer::singleShot(0, menu, [menu, entry, enabled] {
        if (enabled) {
          menu->setActiveAction(entry);
          QTest::keyClick(menu, Qt::Key_Return);
        } else {
          QTest::keyClick(menu, Qt::Key_Escape);
        }
      });
    });
    popup.start(kDriverMs);
    SOutcome outcome = Run(open);
    popup.stop();
    outcome.m_Shown = menuSeen && shown;
    outcome.m_Enabled = enabled;
    return outcome;
  }

  // Whether `open` brings up a pop-up menu at all.
  bool AnyPopup(const std::function<void()>& open) {
    bool seen = false;
    QTimer popup;
    QObject::connect(&popup, &QTimer::timeout, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        seen = true;
        menu->close();
      }
    });
    popup.start(kDriverMs);
    open();
    Pause(kNoMenuMs);
    popup.stop();
    return seen;
  }

  // The list's context menu on the named unit's row (or, with no name, on an empty selection).
  void ListContextMenu(const std::string& name) {
    List().clearSelection();
    QPoint at(5, List().viewport()->height() - 5);
    if (!name.empty()) {
      SelectUnits(List(), {name});
      for (const auto& child : LabInterfaceRow(List())->m_Children) {
        if (child->m_Cells.at(kColName) == name) at = List().visualRect(List().Model()->IndexOf(child.get())).center();
      }
    }
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, List().viewport()->mapToGlobal(at));
    QApplication::sendEvent(List().viewport(), &event);
  }

  // A point on the named unit's radio symbol in the topology.
  QPoint NodePoint(CTopView& top, const CAccessPoint* unit) const {
    const CNode* node = top.FindNode(unit);
    if (node == nullptr) return QPoint(-1, -1);
    return top.NodeClientPoint(*node) + QPoint(node->GetRadio().m_x - node->m_x + 20, 20) * top.GetZoom() / 100;
  }

  // The frame's actions of one top-level menu, by command id, in menu order.
  std::vector<QAction*> MenuActions(const std::string& title) const {
    std::vector<QAction*> actions;
    for (QAction* top : Frame().menuBar()->actions()) {
      if (top->menu() == nullptr || top->text().remove('&').toStdString() != title) continue;
      for (QAction* action : top->menu()->actions()) {
        if (!action->isSeparator() && action->menu() == nullptr) actions.push_back(action);
      }
    }
    return actions;
  }

  // The kinds reached by some command (a window of the tool opened, or its program started).
  void Reached(uint32_t command, const SOutcome& outcome) {
    const bool ran = !outcome.m_Windows.empty() || !outcome.m_Launches.empty();
    if (!ran) return;
    const int kind = FindOperationKind(command);
    if (kind != kNoOperationKind) m_ReachedKinds.insert(kind);
    if (command == kCmdTelnetConsole) m_ReachedKinds.insert(kOpTelnet);
    if (command == kCmdAllTables) {
      for (int k : {kOpClientTable, kOpNodeTable, kOpScanTable, kOpPortTable}) m_ReachedKinds.insert(k);
    }
  }

  // Checks a unit command's outcome: enabled, it showed its window with the unit's data (or the
  // refusal the program gives, or started its program); the tool window's F1 opened its own page.
  void CheckUnitCommand(const std::string& where, uint32_t command, const CAccessPoint* unit, const SOutcome& out);

  CLabBoxes m_Boxes{CLabBoxes::ECaption::kLeftOut};
  std::unique_ptr<CApp> m_pApp;
  SOutcome m_Outcome;
  std::vector<std::string> m_Launches;
  std::vector<std::string> m_Questions;
  std::set<int> m_ReachedKinds;
  std::map<std::string, CAccessPoint*> m_Units;
};

// What each unit command shows: the class of its window (a prefix), or the program it starts; the
// refusal texts a unit that cannot do it gets; whether the window carries the unit's own data.
struct SUnitCommand {
  uint32_t m_Command;
  const char* m_Window;   // class prefix, or null
  const char* m_Program;  // outside program, or null
  bool m_UnitData;        // the window names the unit (its name or address)
};
const SUnitCommand kUnitCommands[] = {
    {kCmdWebPage, nullptr, kBrowserProgram, false},
    {kCmdSetIp, "CAssignDlg", nullptr, true},
    {kCmdTelnetConsole, nullptr, kTerminalProgram, false},
    {kCmdProperties, "CProps", nullptr, true},
    {kCmdClientTable, "CClientDlg", nullptr, true},
    {kCmdNodeTable, "CNodeDlg", nullptr, true},
    {kCmdScanTable, "CScanTableDlg", nullptr, true},
    {kCmdPortTable, "CPortTableDlg", nullptr, true},
    {kCmdEventLog, "CEventTableDlg", nullptr, true},
    {kCmdAllTables, "C", nullptr, true},
    {kCmdPing, "CPingDlg", nullptr, true},
    {kCmdSniffing, "C", nullptr, true},  // the unit's password first (CAuthDlg), then CSniffDlg
    {kCmdEventLogging, "CLogEventsDlg", nullptr, true},
    {kCmdFirmwareUpdate, "CUpd", nullptr, true},
    {kCmdConfigUpdate, "CUpdCfg", nullptr, true},
    {kCmdSettingsViewer, "CViewConfigDlg", nullptr, false},
    {kCmdSerialLogging, "CSerialLogDlg", nullptr, false},
    {kCmdForeignAp, "CForeignAPDlg", nullptr, false},
    {kCmdAutoCommissioning, "CAutoCfgSettings", nullptr, false},
    {kCmdCommissioningProgress, "CAutoCfgUpdate", nullptr, true},
    {kCmdDeviceManagement, "CConfigMgmt", nullptr, false},
    {kCmdProductionTest, "CProdTestDlg", nullptr, false},
    {kCmdProductionDevice, "CProdDeviceDlg", nullptr, false},
};
const SUnitCommand* FindUnitCommand(uint32_t command) {
  for (const SUnitCommand& c : kUnitCommands) {
    if (c.m_Command == command) return &c;
  }
  return nullptr;
}
// The refusals a command may give instead of its window.
const char* const kRefusals[] = {
    "3 units must be selected",      // the production test with another selection
    "does not report",               // a table the unit does not keep
    "does not keep an event log",    // event log and event logging
    "does not answer ping",          // ping
    "does not support",              // sniffing, authentication
    "None of the selected units",    // no unit of the selection can do it
};

void AcceptanceLabTest::CheckUnitCommand(const std::string& where, uint32_t command, const CAccessPoint* unit,
                                         const SOutcome& out) {
  SCOPED_TRACE(where + " command " + std::to_string(command) + ": " + out.Describe());
  // WMXQV_LAB_VERBOSE=1 lists what every command showed.
  if (Env("WMXQV_LAB_VERBOSE") == "1") std::printf("%s %u: %s\n", where.c_str(), command, out.Describe().c_str());
  Reached(command, out);
  if (!out.m_Enabled) return;  // a user cannot choose it: honest
  const SUnitCommand* expected = FindUnitCommand(command);
  ASSERT_NE(expected, nullptr) << "a command this test does not know";
  EXPECT_TRUE(out.Any()) << "the command did nothing that a user could see";
  for (const std::string& box : out.m_Boxes) EXPECT_NE(box.find_first_not_of(" ?\n"), std::string::npos) << "a blank box";
  const bool refused = std::any_of(out.m_Boxes.begin(), out.m_Boxes.end(), [](const std::string& box) {
    return std::any_of(std::begin(kRefusals), std::end(kRefusals),
                       [&](const char* r) { return box.find(r) != std::string::npos; });
  });
  const bool onlyBoxes = std::all_of(out.m_Windows.begin(), out.m_Windows.end(),
                                     [](const SWindowSeen& w) { return w.m_Class == "QMessageBox"; });
  if (refused && onlyBoxes && out.m_Launches.empty()) return;
  if (expected->m_Program != nullptr) {
    ASSERT_FALSE(out.m_Launches.empty());
    EXPECT_EQ(out.m_Launches.front().rfind(expected->m_Program, 0), 0u);
    if (unit != nullptr) {
      EXPECT_NE(out.m_Launches.front().find(unit->GetIp().ToString()), std::string::npos);
    }
    return;
  }
  const SWindowSeen* window = out.Window(expected->m_Window);
  ASSERT_NE(window, nullptr) << "its window did not open";
  if (expected->m_UnitData && unit != nullptr) {
    const bool named = window->m_Texts.find(unit->GetName()) != std::string::npos ||
                       window->m_Texts.find(unit->GetIp().ToString()) != std::string::npos;
    EXPECT_TRUE(named) << "the window does not show the unit: " << window->m_Texts.substr(0, 400);
  }
  for (const SWindowSeen& w : out.m_Windows) {
    if (!IsToolWindow(w.m_Class)) continue;
    EXPECT_FALSE(w.m_HelpPage.empty()) << w.m_Class << ": F1 opened no help";
    EXPECT_NE(w.m_HelpPage, "index.html") << w.m_Class << ": F1 opened the contents, not the tool's page";
  }
}

TEST_F(AcceptanceLabTest, EveryCommandOfEveryMenuAndTheToolbarIsReachableAndShowsItsWindowOrRefusal) {
  CMainFrame& frame = Frame();
  CLumoraDoc* doc = m_pApp->Document();
  ASSERT_NE(doc, nullptr);

  // --- The list's context menu: a unit of each kind, then no unit. --------------------------------
  for (const SLabUnit& lab : kUnits) {
    CAccessPoint* unit = Unit(lab.m_Name);
    ASSERT_NE(unit, nullptr) << lab.m_Name;
    const int menuId = unit->IsTrain() ? kTrainUnitMenuId : kUnitMenuId;
    for (uint32_t command : UnitMenuCommands(menuId)) {
      const SOutcome out = ChooseFromPopup([&] { ListContextMenu(lab.m_Name); }, command);
      if (command == kCmdCommissioningProgress) {
        EXPECT_FALSE(out.m_Shown) << "the list offers no commissioning progress";
        continue;
      }
      EXPECT_TRUE(out.m_Shown) << lab.m_Name << " " << command;
      CheckUnitCommand(std::string("list menu of ") + lab.m_Name, command, unit, out);
    }
  }
  EXPECT_FALSE(AnyPopup([&] { ListContextMenu(""); })) << "no unit selected: no menu";

  // --- The main menu, with a unit selected in the list. ------------------------------------------
  SelectUnits(List(), {"ap1"});
  for (QAction* action : MenuActions("Unit")) {
    const uint32_t command = action->data().toUInt();
    SelectUnits(List(), {"ap1"});
    frame.UpdateCommandUI();
    const bool enabled = action->isEnabled();
    SOutcome out = Run([&] { action->trigger(); });
    out.m_Enabled = enabled;
    CheckUnitCommand("Unit menu", command, Unit("ap1"), out);
  }

  // The window's own commands.
  const auto trigger = [&](int id) {
    frame.UpdateCommandUI();
    QAction* action = frame.Action(id);
    EXPECT_NE(action, nullptr) << id;
    return action != nullptr ? Run([&] { action->trigger(); }) : SOutcome();
  };
  struct SFrameCase {
    int m_Id;
    std::function<void(const SOutcome&)> m_Check;
  };
  const auto window = [](const char* prefix) {
    return [prefix](const SOutcome& out) { EXPECT_NE(out.Window(prefix), nullptr) << out.Describe(); };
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
      {kCmdAutoSize, toggles(kCmdAutoSize, [&] { return frame.GetAutoSize(); })},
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

  // --- The toolbar, with a unit selected in the list. --------------------------------------------
  QToolBar* toolbar = frame.GetToolbar(128);
  ASSERT_NE(toolbar, nullptr);
  for (QAction* button : toolbar->actions()) {
    const uint32_t command = button->data().toUInt();
    if (button->isSeparator() || FindUnitCommand(command) == nullptr) continue;
    SelectUnits(List(), {"ap1"});
    frame.UpdateCommandUI();
    const bool enabled = button->isEnabled();
    SOutcome out = Run([&] { button->trigger(); });
    out.m_Enabled = enabled;
    CheckUnitCommand("toolbar", command, Unit("ap1"), out);
  }

  // --- The topology: each unit's context menu, the toolbar without a selection, its own menu. ----
  SOutcome switched = trigger(kCmdTopologyView);
  CTopView* top = frame.GetTopView();
  ASSERT_NE(top, nullptr) << switched.Describe();
  ASSERT_EQ(frame.GetCurrentView(), CMainFrame::kViewTopology);
  for (const SLabUnit& lab : kUnits) {
    if (!lab.m_InTopology) continue;
    CAccessPoint* unit = Unit(lab.m_Name);
    ASSERT_TRUE(WaitUntil([&] { return top->FindNode(unit) != nullptr; }, kReplyWaitMs)) << lab.m_Name;
    for (uint32_t command : UnitMenuCommands(kUnitMenuId)) {
      const SOutcome out = ChooseFromPopup(
          [&] {
            QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, QPoint(2, top->viewport()->height() - 2));
            QTest::mouseClick(top->viewport(), Qt::RightButton, {}, NodePoint(*top, unit));
          },
          command);
      if (command == kCmdCommissioningProgress) {
        EXPECT_FALSE(out.m_Shown) << "a unit's menu offers no commissioning progress";
        continue;
      }
      EXPECT_TRUE(out.m_Shown) << lab.m_Name << " " << command;
      CheckUnitCommand(std::string("topology menu of ") + lab.m_Name, command, unit, out);
    }
  }
  EXPECT_FALSE(AnyPopup([&] {
    QTest::mouseClick(top->viewport(), Qt::RightButton, {}, QPoint(2, top->viewport()->height() - 2));
  })) << "a click on empty space shows no menu";
  // The tools that need no unit run from the toolbar and the Unit menu with nothing selected.
  for (int tool : {kCmdSerialLogging, kCmdSettingsViewer, kCmdForeignAp, kCmdDeviceManagement,
                   kCmdAutoCommissioning, kCmdProductionTest, kCmdProductionDevice}) {
    QAction* button = nullptr;
    for (QAction* b : toolbar->actions()) {
      if (b->data().toInt() == tool) button = b;
    }
    ASSERT_NE(button, nullptr) << tool << " is not on the toolbar";
    QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, QPoint(2, top->viewport()->height() - 2));
    frame.UpdateCommandUI();
    ASSERT_EQ(top->GetSelectedNode(), nullptr);
    const bool enabled = button->isEnabled();
    SOutcome out = Run([&] { button->trigger(); });
    out.m_Enabled = enabled;
    EXPECT_TRUE(out.m_Enabled) << tool;
    CheckUnitCommand("toolbar in the topology", static_cast<uint32_t>(tool), nullptr, out);
  }
  // A unit-bound command with nothing selected is not offered to do nothing.
  frame.UpdateCommandUI();
  EXPECT_FALSE(frame.Action(kCmdProperties)->isEnabled());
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
    if (id == kCmdPrintZoomIn && fit) EXPECT_FALSE(enabled);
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
    CAccessPoint* rp1 = Unit("rp1");
    CommissioningFlags flags = doc->GetCommissioningFlags();
    flags.autoCommissioningActive = true;
    doc->SetCommissioningFlags(flags);
    rp1->m_uncommissioned = 1;
    QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, NodePoint(*top, rp1));
    ASSERT_NE(top->GetSelectedNode(), nullptr);
    frame.UpdateCommandUI();
    QAction* progress = nullptr;
    for (QAction* b : toolbar->actions()) {
      if (b->data().toInt() == kCmdCommissioningProgress) progress = b;
    }
    ASSERT_NE(progress, nullptr) << "commissioning progress is not on the toolbar";
    EXPECT_TRUE(progress->isEnabled());
    rp1->m_uncommissioned = 1;
    SOutcome out = Run([&] { progress->trigger(); });
    out.m_Enabled = true;
    CheckUnitCommand("toolbar, commissioning progress", kCmdCommissioningProgress, rp1, out);
    flags.autoCommissioningActive = false;
    doc->SetCommissioningFlags(flags);
    frame.CloseAllDialogs();
  }

  // --- Every registered tool is reached by some command. -----------------------------------------
  for (int kind = 0; kind < kOperationKindCount; ++kind) {
    if (ToolRegistry().Operation(kind) == nullptr && ToolRegistry().Dialog(kind) == nullptr) continue;
    EXPECT_EQ(m_ReachedKinds.count(kind), 1u) << "no command reaches " << OperationKindName(kind);
  }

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
