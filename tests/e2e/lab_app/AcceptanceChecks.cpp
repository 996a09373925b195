// The acceptance test's checks: what a command showed against what the rules and the units say
// (its windows with the unit's data, its refusals and no other message, its program, F1 opening
// the window's own help page), the help pages naming only buttons their windows show, and the
// topology's page naming the tools that start there with no node selected.
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AcceptanceLab.h"
#include "model/AccessPoint.h"
#include "ui/HelpWindow.h"
#include "ui/ResCont.h"

// A button's name as a page names it: without the accelerator mark and a trailing ellipsis.
std::string ButtonName(QString text) {
  text.remove('&');
  text = text.trimmed();
  if (text.endsWith("...")) text.chop(3);
  return text.trimmed().toStdString();
}

namespace {

// The names a help page sets in bold, as ButtonName gives them.
std::set<std::string> BoldNames(const std::string& html) {
  std::set<std::string> names;
  const QRegularExpression bold("<b>([^<]*)</b>");
  for (auto match = bold.globalMatch(QString::fromStdString(html)); match.hasNext();) {
    names.insert(ButtonName(match.next().captured(1).replace("&gt;", ">").replace("&amp;", "&").simplified()));
  }
  return names;
}

std::string Lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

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

}  // namespace

void AcceptanceLabTest::ExpectOwnHelpPage(const SWindowSeen& window) {
  EXPECT_FALSE(window.m_HelpPage.empty()) << window.m_Class << ": F1 opened no help";
  EXPECT_EQ(window.m_HelpPage, OwnHelpPage(window.m_Class)) << window.m_Class << ": F1 opened another page";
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

void AcceptanceLabTest::CheckTopologyHelpNamesTheToolsWithoutANode(const std::set<std::string>& enabled,
                                                                 const std::set<std::string>& disabled) {
  std::string html;
  ASSERT_TRUE(LoadResText("help/topology.html", html));
  // The paragraph that tells what starts with no node selected, and the names it sets in bold.
  const QRegularExpression paragraph("<p>(.*?)</p>", QRegularExpression::DotMatchesEverythingOption);
  std::string noNode;
  for (auto match = paragraph.globalMatch(QString::fromStdString(html)); match.hasNext();) {
    const QString text = match.next().captured(1);
    if (text.simplified().contains("no node selected")) noNode = text.toStdString();
  }
  ASSERT_FALSE(noNode.empty()) << "topology.html says nothing of what starts with no node selected";
  std::set<std::string> named;
  for (const std::string& name : BoldNames(noNode)) named.insert(Lower(name));
  ASSERT_FALSE(enabled.empty());
  for (const std::string& name : enabled) {
    EXPECT_EQ(named.count(Lower(name)), 1u) << "topology.html does not name " << name
                                             << ", which the topology starts with no node selected";
  }
  for (const std::string& name : disabled) {
    EXPECT_EQ(named.count(Lower(name)), 0u) << "topology.html names " << name
                                             << " as starting with no node selected, but the topology disables it then";
  }
}
