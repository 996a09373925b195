// The acceptance test's bench (AcceptanceLabTest.cpp): the lab's units, what a triggered command
// showed and what the rules say it must show, and the fixture that chooses commands as a user does
// and looks at the windows they bring. Its parts: AcceptanceDriver.cpp (the program started in the
// lab, commands chosen from menus and buttons, windows looked at and closed), AcceptanceRules.cpp
// (the enabling rules and the command table: what each command must show), AcceptanceChecks.cpp
// (what a command showed checked against them, and the help pages against the windows' buttons).
#pragma once

#include <QAction>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/MainFrame.h"
#include "app/MainListView.h"
#include "ui/OperationKinds.h"

#include "LabSupport.h"

class CAccessPoint;
class CAuthDlg;
class CTopView;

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

inline bool IsToolWindow(const std::string& windowClass) {
  return windowClass.size() > 1 && windowClass[0] == 'C' && windowClass != "CHelpWindow";
}

// A button's name as a page names it: without the accelerator mark and a trailing ellipsis.
std::string ButtonName(QString text);

class AcceptanceLabTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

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
  static std::set<QWidget*> VisibleWindows();

  // Looks at a window the command showed: its class, texts and the help page F1 opens in it; a
  // tool window's push buttons are kept for the check of its help page.
  SWindowSeen Inspect(QWidget* window);

  // F1 in the window opened the page of the help that names its class.
  static void ExpectOwnHelpPage(const SWindowSeen& window);

  static void Close(QWidget* window);

  // Gives the unit password in the modal password window as the technician does, then OK.
  void Authenticate(CAuthDlg& dialog);

  // Runs `act` (which triggers a command) while modal windows that come up are looked at and
  // closed (the password window is answered); then looks at and closes the windows it left.
  SOutcome Run(const std::function<void()>& act);

  std::vector<std::string> SplitBoxes();

  // Chooses the entry of the command in the pop-up menu that `open` brings up (as a user does: the
  // entry made current, then Return), or closes the menu when the entry is missing or disabled.
  SOutcome ChooseFromPopup(const std::function<void()>& open, uint32_t command);

  // Whether `open` brings up a pop-up menu at all.
  bool AnyPopup(const std::function<void()>& open);

  // The list's context menu on the rows of the named units, the first one clicked (with no name,
  // on an empty selection).
  void ListContextMenu(const std::vector<std::string>& names);

  // A point on the named unit's radio symbol in the topology.
  QPoint NodePoint(CTopView& top, const CAccessPoint* unit) const;

  // The frame's actions of one top-level menu, by command id, in menu order.
  std::vector<QAction*> MenuActions(const std::string& title) const;

  QAction* ToolbarButton(uint32_t command) const;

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
  // The topology's page names, where it says what starts with no node selected, exactly the
  // toolbar's unit commands (by their names) that the topology enables then.
  void CheckTopologyHelpNamesTheToolsWithoutANode(const std::set<std::string>& enabled,
                                                 const std::set<std::string>& disabled);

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
