// The help window: its contents file, the pages of the program's resource library, the page of a
// help context, and links that stay inside the help.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ui/HelpWindow.h"
#include "ui/ResCont.h"

namespace {

std::string ProgramRcc() { return WMXQV_PROGRAM_RCC; }

// The dialog classes the program declares (each derives, at some step, from QDialog), without the
// bases that are never shown on their own.
std::set<std::string> ProgramWindowClasses() {
  const std::set<std::string> bases = {"CBaseDlg", "CTableDlg", "CPropsDlg", "CFirmwareImageDlg"};
  std::map<std::string, std::string> baseOf;
  const std::regex declaration(R"(^class (C\w+)(?: final)? : public (\w+))");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(WMXQV_SOURCE_DIR) + "/src")) {
    if (entry.path().extension() != ".h") continue;
    std::ifstream in(entry.path());
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
      if (std::regex_search(line, match, declaration)) baseOf[match[1]] = match[2];
    }
  }
  std::set<std::string> windows;
  for (const auto& [name, base] : baseOf) {
    std::string up = base;
    for (int step = 0; step < 8 && up != "QDialog" && baseOf.count(up) != 0; ++step) up = baseOf[up];
    if (up == "QDialog" && bases.count(name) == 0) windows.insert(name);
  }
  return windows;
}

TEST(HelpWindow, ContentsLinesAreReadOnlyWhenWellFormed) {
  std::vector<SHelpPage> pages;
  ASSERT_TRUE(ParseHelpContents("# pages\nindex.html\t0x20080\tContents\n\nb.html\t-\tB page\r\n"
                                "c.html\t0x200C8, 131268\tC\n",
                                pages));
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].m_File, "index.html");
  EXPECT_EQ(pages[0].m_Contexts, std::vector<uint32_t>{0x20080});
  EXPECT_TRUE(pages[1].m_Contexts.empty());
  EXPECT_EQ(pages[1].m_Title, "B page");
  EXPECT_EQ(pages[2].m_Contexts, (std::vector<uint32_t>{0x200C8, 131268}));
  // A key may name the class of a tool window instead of a help context.
  ASSERT_TRUE(ParseHelpContents("d.html\tCPingDlg, 0x10,CPingOptionsDlg\tD\n", pages));
  EXPECT_EQ(pages[0].m_Windows, (std::vector<std::string>{"CPingDlg", "CPingOptionsDlg"}));
  EXPECT_EQ(pages[0].m_Contexts, std::vector<uint32_t>{0x10});
  for (const char* bad : {"", "# only a comment\n", "a.html 0x1 A\n", "a.html\t0x1\t\n", "a.html\t0xZZ\tA\n",
                          "a.html\t0x1,\tA\n", "../a.html\t-\tA\n", "a.html\t0x100000000\tA\n",
                          "a.html\tC-Dlg\tA\n"}) {
    EXPECT_FALSE(ParseHelpContents(bad, pages)) << bad;
  }
}

class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Res.Load(ProgramRcc()));
    m_Res.SetResourceHandle();
  }
  CResCont m_Res;
};

TEST_F(HelpWindowTest, EveryPageOfTheProgramLoadsHasItsTitleAndLinksOnlyToPages) {
  CHelpWindow window;
  ASSERT_TRUE(window.LoadContents());
  const std::vector<SHelpPage>& pages = window.Pages();
  ASSERT_GE(pages.size(), 2u);
  EXPECT_EQ(window.ContentsList()->count(), static_cast<int>(pages.size()));
  std::set<std::string> files;
  std::set<uint32_t> contexts;
  std::set<std::string> windows;
  for (const SHelpPage& page : pages) {
    files.insert(page.m_File);
    for (uint32_t context : page.m_Contexts) EXPECT_TRUE(contexts.insert(context).second) << context;
    // A tool window has one page.
    for (const std::string& window : page.m_Windows) EXPECT_TRUE(windows.insert(window).second) << window;
  }
  // Every window of the program has its page (F1 in it opens that page), and every window a page
  // names is one of the program's: the windows are read from the program's own declarations.
  const std::set<std::string> programWindows = ProgramWindowClasses();
  ASSERT_GT(programWindows.size(), 30u);
  for (const std::string& window : programWindows) EXPECT_EQ(windows.count(window), 1u) << window << " has no page";
  for (const std::string& window : windows) EXPECT_EQ(programWindows.count(window), 1u) << window << " is no window";
  EXPECT_EQ(files.size(), pages.size());
  std::set<std::string> linkedFromContents;
  for (const SHelpPage& page : pages) {
    SCOPED_TRACE(page.m_File);
    std::string html;
    ASSERT_TRUE(LoadResText("help/" + page.m_File, html));
    ASSERT_TRUE(window.ShowPage(page.m_File));
    EXPECT_EQ(window.CurrentPage(), page.m_File);
    const QString text = window.Browser()->toPlainText();
    if (&page != &pages.front()) {
      EXPECT_TRUE(text.startsWith(QString::fromStdString(page.m_Title))) << text.toStdString();
    }
    EXPECT_GT(text.size(), 80);  // a few plain lines
    // Each link goes to a page of the help.
    const QRegularExpression link("href=\"([^\"]*)\"");
    for (auto match = link.globalMatch(QString::fromStdString(html)); match.hasNext();) {
      const std::string target = match.next().captured(1).toStdString();
      EXPECT_EQ(files.count(target), 1u) << target;
      if (&page == &pages.front()) linkedFromContents.insert(target);
    }
  }
  // The contents page leads to every other page.
  EXPECT_EQ(linkedFromContents.size(), pages.size() - 1);
}

TEST_F(HelpWindowTest, ContextsOpenTheirPageAndLinksStayInTheHelp) {
  ASSERT_TRUE(ShowHelpContext(nullptr, 0x200C8));
  CHelpWindow* window = HelpWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->CurrentPage(), "columns.html");
  EXPECT_EQ(window->ContentsList()->currentItem()->text(), "Select Columns");
  ASSERT_TRUE(ShowHelpContext(nullptr, 0x12345));  // no page of its own: the contents
  EXPECT_EQ(window->CurrentPage(), "index.html");
  EXPECT_EQ(HelpWindow(), window);  // one help window

  emit window->Browser()->anchorClicked(QUrl("topology.html"));
  EXPECT_EQ(window->CurrentPage(), "topology.html");
  emit window->Browser()->anchorClicked(QUrl("https://example.com/list.html"));
  emit window->Browser()->anchorClicked(QUrl("missing.html"));
  EXPECT_EQ(window->CurrentPage(), "topology.html");
  window->ContentsList()->setCurrentRow(1);
  EXPECT_EQ(window->CurrentPage(), window->Pages()[1].m_File);

  EXPECT_FALSE(window->ShowPage("missing.html"));
  delete window;
  EXPECT_EQ(HelpWindow(), nullptr);
}

// F1 in a tool window: the page of the window's class over the window, or the contents for a window
// without a page of its own; Escape closes the help.
TEST_F(HelpWindowTest, AToolWindowGetsItsPageAndEscapeClosesTheHelp) {
  class CPingDlg : public QWidget {};
  CPingDlg tool;
  EXPECT_EQ(WindowClassName(&tool), "CPingDlg");
  ASSERT_TRUE(ShowHelpForWindow(&tool));
  CHelpWindow* window = HelpWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->parentWidget(), &tool);
  EXPECT_EQ(window->CurrentPage(), "ping.html");
  QWidget other;
  ASSERT_TRUE(ShowHelpForWindow(&other));
  EXPECT_EQ(HelpWindow(), window);  // the same window, now over the other one
  EXPECT_EQ(window->parentWidget(), &other);
  EXPECT_EQ(window->CurrentPage(), "index.html");
  EXPECT_TRUE(window->isVisible());
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  delete window;
}

}  // namespace
