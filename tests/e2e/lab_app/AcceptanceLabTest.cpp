// Acceptance of the main window's commands in a radio lab: every command of the main menu, of the
// list's context menu (with a unit of each kind selected, with three, and with none), of the
// topology's context menu and of the toolbar is triggered as a user triggers it (the menu entry
// chosen with the keyboard, the toolbar button clicked) against the program built with every tool.
// For each, the test works out from the enabling rules whether it is enabled, and from the units
// what it must show: its window with the unit's data, the refusal given for that situation (named),
// or the outside program it starts; it fails on an entry disabled against the rules, on a window or
// refusal that does not come, and on one that comes unasked. A modal window is looked at and closed
// (the unit password is given, so that sniffing opens its own window); F1 in a tool window must open
// that tool's page of the help, whose named buttons must be buttons the window shows; a registered
// tool that no command reaches fails the test. File > Export runs on a fresh account (no documents
// folder) and again after a name it cannot write.
// The lab (lab_app.sh with acceptance_units.json) holds a master, an access point, a repeater, a
// client that keeps no address table, event log or ping, a basic unit and a train unit.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QWhatsThis>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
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
#include "ui/ResCont.h"
#include "views/AuthDlg.h"
#include "views/OpenDialogRegistry.h"
#include "views/TopView.h"
#include "views/UnitMenu.h"

#include "LabSupport.h"

namespace {

constexpr int kDriverMs = 40;        // how often a shown modal window or pop-up menu is looked for
constexpr int kModalTimeoutMs = 20000;
constexpr int kSettleMs = 150;        // for windows a command shows after it returns
constexpr int kNoMenuMs = 300;        // a context menu that should not come up has had this long
constexpr int kExportWaitMs = 60000;  // the export asks every unit in batches, then writes
constexpr char kLabPassword[] = "radiolab";  // the simulated units' password
constexpr char kUnitUnderTest[] = "WMX2Repeater";  // the production test finds its unit by this name

// The lab's units (acceptance_units.json): name, address, and whether the topology shows them.
struct SLabUnit {
  const char* m_Name;
  const char* m_Ip;
  bool m_InTopology;  // train units are drawn only by a program in the train client mode
};
constexpr SLabUnit kUnits[] = {
    {"ap1", "10.213.1.10", true},  {"ap2", "10.213.1.14", true},  {kUnitUnderTest, "10.213.1.11", true},
    {"cl1", "10.213.1.12", true},  {"bas1", "10.213.1.13", true}, {"car7", "10.213.1.30", false},
};
// Three units with extended information, as the production test takes them: the master, the unit
// under test and the reference.
const std::vector<std::string> kProductionUnits = {"ap1", kUnitUnderTest, "cl1"};

// Where a command is chosen: the rules that enable it differ between the views, and the
// topology's context menu asks the unit's capability for every entry of an operation kind.
enum class EWhere { kList, kTopologyMenu, kTopology };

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

// What the rules say a command does in a situation.
struct SExpected {
  bool m_Enabled = true;
  struct SWindow {
    std::string m_Class;  // class prefix
    int m_Kind;           // the operation kind the window is the tool of
    bool m_UnitData;      // it names the unit (its name or address)
  };
  std::vector<SWindow> m_Windows;       // each opens
  std::vector<std::string> m_Optional;  // windows that may come first (the unit's password)
  std::vector<std::string> m_Refusals;  // each is said, in a box
  std::vector<std::string> m_Notices;   // what the window may say about the units as it opens
  const char* m_Program = nullptr;      // the outside program started, with the unit's address
  int m_ProgramKind = kNoOperationKind;
  std::string Describe() const {
    if (!m_Enabled) return "disabled";
    std::ostringstream out;
    for (const SWindow& w : m_Windows) out << "window " << w.m_Class << " ";
    for (const std::string& r : m_Refusals) out << "refusal [" << r << "] ";
    if (m_Program != nullptr) out << "program " << m_Program;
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

// A button's name as a page names it: without the accelerator mark and a trailing ellipsis.
std::string ButtonName(QString text) {
  text.remove('&');
  text = text.trimmed();
  if (text.endsWith("...")) text.chop(3);
  return text.trimmed().toStdString();
}

// The names a help page sets in bold, as ButtonName gives them.
std::set<std::string> BoldNames(const std::string& html) {
  std::set<std::string> names;
  const QRegularExpression bold("<b>([^<]*)</b>");
  for (auto match = bold.globalMatch(QString::fromStdString(html)); match.hasNext();) {
    names.insert(ButtonName(match.next().captured(1).replace("&gt;", ">").replace("&amp;", "&")));
  }
  return names;
}

// The page of the help that names the window class.
std::string OwnHelpPage(const std::string& windowClass) {
  std::string contents;
  std::vector<SHelpPage> pages;
  if (!LoadResText(CHelpWindow::kContentsFile, contents) || !ParseHelpContents(contents, pages)) return "";
  for (const SHelpPage& page : pages) {
    if (std::find(page.m_Windows.begin(), page.m_Windows.end(), windowClass) != page.m_Windows.end()) {
      return page.m_File;
    }
  }
  return "";
}

// The tables of the operation kinds 5 to 8 and the event log, with the refusal a unit gets that
// does not keep one.
struct STable {
  int m_Kind;
  const char* m_Window;
  const char* m_Refusal;
};
constexpr STable kTables[] = {
    {kOpClientTable, "CClientDlg", "does not report an address table"},
    {kOpNodeTable, "CNodeDlg", "does not report an address table"},
    {kOpScanTable, "CScanTableDlg", "does not report a scan list"},
    {kOpPortTable, "CPortTableDlg", "does not report a port table"},
    {kOpEventLog, "CEventTableDlg", "does not keep an event log"},
};
const STable& TableOf(int kind) {
  for (const STable& t : kTables) {
    if (t.m_Kind == kind) return t;
  }
  return kTables[0];
}
// The tools of one unit that the dispatcher refuses, by name, to a unit without the capability.
struct SUnitTool {
  uint32_t m_Command;
  const char* m_Window;
  int m_Kind;
  const char* m_Refusal;
};
constexpr SUnitTool kUnitTools[] = {
    {kCmdPing, "CPingDlg", kOpPing, "does not answer ping"},
    {kCmdSniffing, "CSniffDlg", kOpSniffing, "does not support packet sniffing"},
    {kCmdEventLogging, "CLogEventsDlg", kOpEventLogging, "does not keep an event log"},
};
constexpr int kAllTablesKinds[] = {kOpClientTable, kOpNodeTable, kOpScanTable, kOpPortTable};
constexpr int kTablesForAll = 2;  // "all tables" is enabled for a unit that keeps this many

// The windows of the commands that open one window of their own, and the kind of its tool.
struct SToolWindow {
  uint32_t m_Command;
  const char* m_Window;
  bool m_UnitData;
};
const SToolWindow kToolWindows[] = {
    {kCmdSetIp, "CAssignDlg", true},
    {kCmdProperties, "CProps", true},
    {kCmdConfigUpdate, "CUpdCfg", true},
    {kCmdSettingsViewer, "CViewConfigDlg", false},
    {kCmdSerialLogging, "CSerialLogDlg", false},
    {kCmdForeignAp, "CForeignAPDlg", false},
    {kCmdAutoCommissioning, "CAutoCfgSettings", false},
    {kCmdCommissioningProgress, "CAutoCfgUpdate", true},
    {kCmdDeviceManagement, "CConfigMgmt", false},
    {kCmdProductionDevice, "CProdDeviceDlg", false},
};

class AcceptanceLabTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fresh account: the documents folder does not exist yet.
    m_Documents = Env("WMXQV_LAB_WORK") + "/Documents";
    ::setenv("XDG_DOCUMENTS_DIR", m_Documents.c_str(), 1);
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
  std::vector<CAccessPoint*> Units(const std::vector<std::string>& names) const {
    std::vector<CAccessPoint*> units;
    for (const std::string& name : names) units.push_back(Unit(name));
    return units;
  }

  // The windows on screen now (the hidden ones do not count).
  static std::set<QWidget*> VisibleWindows() {
    std::set<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && w->isWindow()) shown.insert(w);
    }
    return shown;
  }

  // Looks at a window the command showed: its class, texts and the help page F1 opens in it; a
  // tool window's push buttons are kept for the check of its help page.
  SWindowSeen Inspect(QWidget* window) {
    SWindowSeen seen;
    seen.m_Class = WindowClassName(window);
    seen.m_Texts = WindowTexts(window);
    if (auto* box = qobject_cast<QMessageBox*>(window)) m_Outcome.m_Boxes.push_back(box->text().toStdString());
    if (IsToolWindow(seen.m_Class)) {
      SButtons& buttons = m_Buttons[seen.m_Class];
      for (QPushButton* button : window->findChildren<QPushButton*>()) {
        const std::string name = ButtonName(button->text());
        if (name.empty()) continue;
        (button->isVisibleTo(window) ? buttons.m_Visible : buttons.m_Hidden).insert(name);
      }
      QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
      QTest::keyClick(target, Qt::Key_F1);
      if (CHelpWindow* help = HelpWindow(); help != nullptr && help->isVisible()) {
        seen.m_HelpPage = help->CurrentPage();
        help->close();
      }
      buttons.m_Pages.insert(seen.m_HelpPage);
    }
    return seen;
  }

  // F1 in the window opened the page of the help that names its class.
  static void ExpectOwnHelpPage(const SWindowSeen& window) {
    EXPECT_FALSE(window.m_HelpPage.empty()) << window.m_Class << ": F1 opened no help";
    EXPECT_EQ(window.m_HelpPage, OwnHelpPage(window.m_Class)) << window.m_Class << ": F1 opened another page";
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

  // Gives the unit password in the modal password window as the technician does, then OK.
  void Authenticate(CAuthDlg& dialog) {
    CAccessPoint* unit = m_pCommandUnit;
    if (unit == nullptr) return;
    if (!WaitUntil([&] { return dialog.GetPasswordEdit()->isEnabled() && dialog.GetMainButton()->isEnabled(); },
                   kReplyWaitMs)) {
      return;
    }
    QTest::keyClicks(dialog.GetPasswordEdit(), kLabPassword);
    dialog.GetMainButton()->click();
    // Authenticated, the window offers OK once it has been told.
    if (!WaitUntil([&] { return unit->GetAuthState().IsAuthenticated() && dialog.GetMainButton()->isEnabled(); },
                   kReplyWaitMs)) {
      return;
    }
    if (dialog.isVisible()) dialog.GetMainButton()->click();
  }

  // Runs `act` (which triggers a command) while modal windows that come up are looked at and
  // closed (the password window is answered); then looks at and closes the windows it left.
  SOutcome Run(const std::function<void()>& act) {
    m_Outcome = SOutcome();
    m_Boxes.Clear();
    m_Launches.clear();
    m_Questions.clear();
    const std::set<QWidget*> before = VisibleWindows();
    // The windows looked at, while they live: a later window may be made at a freed one's address.
    std::vector<QPointer<QWidget>> handled;
    bool busy = false;
    QTimer driver;
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (busy) return;
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || std::find(handled.begin(), handled.end(), modal) != handled.end()) return;
      busy = true;
      handled.emplace_back(modal);
      QPointer<QWidget> guard(modal);
      if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(ScaledMs(kModalTimeoutMs))) {
        m_Outcome.m_Windows.push_back(Inspect(modal));
        if (auto* auth = dynamic_cast<CAuthDlg*>(modal)) Authenticate(*auth);
      }
      if (guard && guard->isVisible()) Close(guard);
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

  // The list's context menu on the rows of the named units, the first one clicked (with no name,
  // on an empty selection).
  void ListContextMenu(const std::vector<std::string>& names) {
    List().clearSelection();
    QPoint at(5, List().viewport()->height() - 5);
    if (!names.empty()) {
      SelectUnits(List(), names);
      for (const auto& child : LabInterfaceRow(List())->m_Children) {
        if (child->m_Cells.at(kColName) == names.front()) {
          at = List().visualRect(List().Model()->IndexOf(child.get())).center();
        }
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

  QAction* ToolbarButton(uint32_t command) const {
    for (QAction* button : Frame().GetToolbar(128)->actions()) {
      if (!button->isSeparator() && button->data().toUInt() == command) return button;
    }
    return nullptr;
  }

  // Whether the rules enable the command for the selection where it is chosen.
  bool Enables(EWhere where, uint32_t command, const std::vector<CAccessPoint*>& selection) const;
  // What the command must show for the selection, once chosen.
  SExpected Expect(EWhere where, uint32_t command, const std::vector<CAccessPoint*>& selection) const;
  // Checks what the command showed against what the rules and the units say.
  void CheckUnitCommand(const std::string& where, uint32_t command, const SExpected& expected, const SOutcome& out);
  // Chooses the command with the selection, and checks it.
  void RunUnitCommand(const std::string& where, EWhere rules, uint32_t command,
                      const std::vector<CAccessPoint*>& selection, const std::function<SOutcome()>& choose) {
    // The rules are applied to the situation as it is when the command is chosen.
    const SExpected expected = Expect(rules, command, selection);
    m_pCommandUnit = selection.size() == 1 ? selection.front() : nullptr;
    const SOutcome out = choose();
    CheckUnitCommand(where, command, expected, out);
    m_pCommandUnit = nullptr;
  }
  // Whether the command is one on units whose outcome this test works out.
  bool Knows(uint32_t command) const {
    const SExpected e = Expect(EWhere::kList, command, {Unit("ap1")});
    return !e.m_Windows.empty() || !e.m_Refusals.empty() || e.m_Program != nullptr;
  }
  // Each page of the help names no button its windows hide.
  void CheckHelpPagesNameShownButtons();

  struct SButtons {
    std::set<std::string> m_Visible;
    std::set<std::string> m_Hidden;
    std::set<std::string> m_Pages;
  };

  CLabBoxes m_Boxes{CLabBoxes::ECaption::kLeftOut};
  std::unique_ptr<CApp> m_pApp;
  SOutcome m_Outcome;
  std::vector<std::string> m_Launches;
  std::vector<std::string> m_Questions;
  std::set<int> m_ReachedKinds;
  std::map<std::string, CAccessPoint*> m_Units;
  std::map<std::string, SButtons> m_Buttons;  // by window class
  CAccessPoint* m_pCommandUnit = nullptr;     // the one selected unit of the command running
  std::string m_Documents;
};

bool AcceptanceLabTest::Enables(EWhere where, uint32_t command, const std::vector<CAccessPoint*>& selection) const {
  const int kind = FindOperationKind(command);
  const bool list = where == EWhere::kList;
  if (selection.empty()) {
    // The list: the tools that need no unit, and the production tools (no rule of their own).
    if (list) {
      for (uint32_t c : {kCmdSerialLogging, kCmdSettingsViewer, kCmdForeignAp, kCmdAutoCommissioning,
                         kCmdDeviceManagement, kCmdProductionTest, kCmdProductionDevice}) {
        if (c == command) return true;
      }
      return false;
    }
    // The topology: the tools that need no unit; a command that would do nothing is not offered.
    for (int k : {kOpSerialLogging, kOpSettingsViewer, kOpForeignAp, kOpAutoCommissioning, kOpDeviceManagement}) {
      if (k == kind) return true;
    }
    return command == kCmdProductionDevice;
  }
  if (selection.size() > 1) return command != kCmdCommissioningProgress;
  const CAccessPoint& unit = *selection.front();
  // A unit's menu does not offer the commissioning progress (only a train unit's menu in a train
  // topology would).
  if (command == kCmdCommissioningProgress && where != EWhere::kTopology) return false;
  // The topology's context menu asks the unit for every entry of an operation kind.
  if (where == EWhere::kTopologyMenu && kind != kNoOperationKind) return unit.CanSend(static_cast<uint32_t>(kind));
  switch (command) {
    case kCmdAllTables: {
      int tables = 0;
      for (int k : kAllTablesKinds) tables += unit.CanSend(static_cast<uint32_t>(k)) ? 1 : 0;
      return tables >= kTablesForAll;
    }
    case kCmdEventLogging:
      return unit.CanSend(kOpEventLog);
    case kCmdCommissioningProgress:
      return !list && m_pApp->Document()->GetCommissioningFlags().autoCommissioningActive && unit.IsUncommissioned();
    case kCmdPing:
      if (list) return !unit.IsLocalInterface();
      break;
    case kCmdSettingsViewer:
      if (list) return true;
      break;
    default:
      break;
  }
  return kind == kNoOperationKind || unit.CanSend(static_cast<uint32_t>(kind));
}

SExpected AcceptanceLabTest::Expect(EWhere where, uint32_t command, const std::vector<CAccessPoint*>& selection) const {
  SExpected e;
  e.m_Enabled = Enables(where, command, selection);
  const CAccessPoint* unit = selection.size() == 1 ? selection.front() : nullptr;
  const int kind = FindOperationKind(command);
  const auto can = [unit](int k) { return unit == nullptr || unit->CanSend(static_cast<uint32_t>(k)); };
  const auto table = [&](int k) {
    const STable& t = TableOf(k);
    if (can(k)) {
      e.m_Windows.push_back({t.m_Window, k, true});
    } else {
      e.m_Refusals.push_back(t.m_Refusal);
    }
  };
  const auto window = [&](const char* windowClass, int k, bool unitData, const char* refusal) {
    if (can(k)) {
      e.m_Windows.push_back({windowClass, k, unitData});
    } else {
      e.m_Refusals.push_back(refusal);
    }
  };
  switch (command) {
    case kCmdWebPage:
      e.m_Program = kBrowserProgram;
      e.m_ProgramKind = kOpWebPage;
      return e;
    case kCmdTelnetConsole:
      e.m_Program = kTerminalProgram;
      e.m_ProgramKind = kOpTelnet;
      return e;
    case kCmdClientTable:
    case kCmdNodeTable:
    case kCmdScanTable:
    case kCmdPortTable:
    case kCmdEventLog:
      table(kind);
      return e;
    case kCmdAllTables:
      for (int k : kAllTablesKinds) table(k);
      return e;
    case kCmdProductionTest: {
      // The topology has no production test of its own: a node's entry opens its tables.
      if (where != EWhere::kList) {
        for (int k : kAllTablesKinds) table(k);
        return e;
      }
      std::vector<const CAccessPoint*> extended;
      if (selection.empty()) {
        for (const SLabUnit& lab : kUnits) {
          if (Unit(lab.m_Name)->HasExtendedInfo()) extended.push_back(Unit(lab.m_Name));
        }
      } else {
        for (const CAccessPoint* u : selection) {
          if (u->HasExtendedInfo()) extended.push_back(u);
        }
      }
      if (extended.size() == 3 && selection.size() == 3) {
        e.m_Windows.push_back({"CProdTestDlg", kNoOperationKind, false});
      } else {
        e.m_Refusals.push_back("3 units must be selected");
      }
      return e;
    }
    case kCmdPing:
    case kCmdSniffing:
    case kCmdEventLogging:
      for (const SUnitTool& tool : kUnitTools) {
        if (tool.m_Command == command) window(tool.m_Window, tool.m_Kind, true, tool.m_Refusal);
      }
      // A unit not yet authenticated asks for its password before it is sniffed.
      if (command == kCmdSniffing) e.m_Optional.push_back("CAuthDlg");
      return e;
    case kCmdFirmwareUpdate:
      // A train unit gets its image by TFTP first, then the same dialog as every unit.
      if (unit != nullptr && unit->IsTrain()) e.m_Windows.push_back({"CUpdTrainDlg", kOpFirmwareUpdate, true});
      e.m_Windows.push_back({"CUpdfwDlg", kOpFirmwareUpdate, true});
      return e;
    default:
      break;
  }
  for (const SToolWindow& tool : kToolWindows) {
    if (tool.m_Command == command) e.m_Windows.push_back({tool.m_Window, kind, tool.m_UnitData});
  }
  // The commissioning progress refuses to commission while the settings name no configuration file
  // for the unit's role (the lab's settings name none).
  if (command == kCmdCommissioningProgress) {
    e.m_Refusals.push_back("Cannot continue, please set a file in the Settings");
  }
  // Device management names the channels of the units' country, and says so when it finds none
  // (the basic unit and the PC report no product to read a country from).
  if (command == kCmdDeviceManagement) e.m_Notices.push_back("Was not able to retrieve the Channel List");
  return e;
}

void AcceptanceLabTest::CheckUnitCommand(const std::string& where, uint32_t command, const SExpected& expected,
                                         const SOutcome& out) {
  SCOPED_TRACE(where + " command " + std::to_string(command) + ": expected " + expected.Describe() + "; showed " +
               out.Describe());
  // WMXQV_LAB_VERBOSE=1 lists what every command showed.
  if (Env("WMXQV_LAB_VERBOSE") == "1") {
    static const auto start = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const double seconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 1000.0;
    std::printf("%7.1f s %s %u: expected %s; showed %s\n", seconds, where.c_str(), command,
                expected.Describe().c_str(), out.Describe().c_str());
    std::fflush(stdout);
  }
  EXPECT_EQ(out.m_Enabled, expected.m_Enabled)
      << (expected.m_Enabled ? "the rules enable it, but it is disabled" : "the rules disable it, but it is enabled");
  if (!out.m_Enabled || !expected.m_Enabled) return;
  ASSERT_TRUE(!expected.m_Windows.empty() || !expected.m_Refusals.empty() || expected.m_Program != nullptr)
      << "a command this test does not know";
  // The refusals given for the situation, and no other message.
  for (const std::string& refusal : expected.m_Refusals) {
    const bool said = std::any_of(out.m_Boxes.begin(), out.m_Boxes.end(),
                                  [&](const std::string& box) { return box.find(refusal) != std::string::npos; });
    EXPECT_TRUE(said) << "the refusal [" << refusal << "] was not given";
  }
  for (const std::string& box : out.m_Boxes) {
    const auto in = [&box](const std::string& text) { return box.find(text) != std::string::npos; };
    const bool expectedBox = std::any_of(expected.m_Refusals.begin(), expected.m_Refusals.end(), in) ||
                             std::any_of(expected.m_Notices.begin(), expected.m_Notices.end(), in);
    EXPECT_TRUE(expectedBox) << "a message nobody asked for: [" << box << "]";
  }
  // The program it starts, for the unit's address.
  if (expected.m_Program != nullptr) {
    ASSERT_EQ(out.m_Launches.size(), 1u) << "its program was not started";
    EXPECT_EQ(out.m_Launches.front().rfind(expected.m_Program, 0), 0u);
    if (m_pCommandUnit != nullptr) {
      EXPECT_NE(out.m_Launches.front().find(m_pCommandUnit->GetIp().ToString()), std::string::npos);
    }
    m_ReachedKinds.insert(expected.m_ProgramKind);
  } else {
    EXPECT_TRUE(out.m_Launches.empty()) << "a program nobody asked for";
  }
  // Its windows, with the unit's data; no other tool window.
  for (const SExpected::SWindow& w : expected.m_Windows) {
    const SWindowSeen* window = out.Window(w.m_Class);
    EXPECT_NE(window, nullptr) << w.m_Class << " did not open";
    if (window == nullptr) continue;
    if (w.m_Kind != kNoOperationKind) m_ReachedKinds.insert(w.m_Kind);
    if (w.m_UnitData && m_pCommandUnit != nullptr) {
      const bool named = window->m_Texts.find(m_pCommandUnit->GetName()) != std::string::npos ||
                         window->m_Texts.find(m_pCommandUnit->GetIp().ToString()) != std::string::npos;
      EXPECT_TRUE(named) << w.m_Class << " does not show the unit: " << window->m_Texts.substr(0, 400);
    }
  }
  for (const SWindowSeen& w : out.m_Windows) {
    if (!IsToolWindow(w.m_Class)) continue;
    const auto is = [&w](const std::string& prefix) { return w.m_Class.rfind(prefix, 0) == 0; };
    const bool asked = std::any_of(expected.m_Windows.begin(), expected.m_Windows.end(),
                                   [&](const SExpected::SWindow& e) { return is(e.m_Class); }) ||
                       std::any_of(expected.m_Optional.begin(), expected.m_Optional.end(), is);
    EXPECT_TRUE(asked) << "a window nobody asked for: " << w.m_Class;
    ExpectOwnHelpPage(w);
  }
}

// Buttons a window shows only in a state of its own, which its page names with that state.
const std::set<std::pair<std::string, std::string>> kButtonsOfAState = {
    {"CConfigMgmt", "Cancel Updates"},  // while updates run
    {"CViewConfigDlg", "Import"},       // in the Import Compare view
};

void AcceptanceLabTest::CheckHelpPagesNameShownButtons() {
  // The push buttons the windows of each page showed, and those they kept hidden (in a state the
  // page does not describe).
  std::map<std::string, std::set<std::string>> shownByPage;
  std::map<std::string, std::set<std::string>> hiddenByPage;
  for (const auto& [windowClass, seen] : m_Buttons) {
    for (const std::string& page : seen.m_Pages) {
      if (page.empty()) continue;
      shownByPage[page].insert(seen.m_Visible.begin(), seen.m_Visible.end());
      for (const std::string& hidden : seen.m_Hidden) {
        if (kButtonsOfAState.count({windowClass, hidden}) == 0) hiddenByPage[page].insert(hidden);
      }
    }
  }
  ASSERT_GT(shownByPage.size(), 15u);
  for (const auto& [page, hidden] : hiddenByPage) {
    std::string html;
    ASSERT_TRUE(LoadResText(std::string("help/") + page, html)) << page;
    const std::set<std::string>& shown = shownByPage[page];
    for (const std::string& name : BoldNames(html)) {
      EXPECT_FALSE(hidden.count(name) != 0 && shown.count(name) == 0)
          << page << " names the button " << name << ", which its windows hide";
    }
  }
}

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
                       SOutcome out = Run([&] { button->trigger(); });
                       out.m_Enabled = enabled;
                       return out;
                     });
    }
  }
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
