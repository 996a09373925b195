// Help pop-ups from the resource library.
#include <gtest/gtest.h>

#include <QToolTip>
#include <QWidget>

#include "ui/HelpPopup.h"
#include "ui/ResCont.h"

namespace {
// Checks that a topic's text is found by its number in pop-up source text, and that a help request
// shows a tool tip only when both its control id and its context lead to a topic of the loaded
// resource library.
std::string ProgramRcc() { return WMXQV_PROGRAM_RCC; }
}  // namespace

TEST(HelpPopup, TopicsOfThePopupFile) {
  // Topic numbers may be hex or decimal, so 0x10 is found as 16; the topics also mix LF with CRLF
  // line ends.
  const std::string file =
      "; comment\n.topic 0x10\nFirst line\nsecond line\n\n.topic 17\r\nSeventeen\r\n.topic 0x12\n";
  std::string text;
  EXPECT_TRUE(FindPopupText(file, 16, text));
  EXPECT_EQ(text, "First line\nsecond line");
  EXPECT_TRUE(FindPopupText(file, 17, text));
  EXPECT_EQ(text, "Seventeen");
  // An empty topic is still found; only the return value tells it from the missing 19.
  EXPECT_TRUE(FindPopupText(file, 18, text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(FindPopupText(file, 19, text));
}

TEST(HelpPopup, ShownAsToolTipOnlyForAControlWithAContext) {
  CResCont res;
  ASSERT_TRUE(res.Load(ProgramRcc()));
  ASSERT_TRUE(res.SetResourceHandle());
  QWidget window;
  window.show();
  QToolTip::hideText();
  const uint32_t selectColumns = (200u << 16) | 1144u;
  struct Case {
    SHelpInfo info;
    bool shown;
  } cases[] = {{{0, selectColumns, QPoint(50, 50)}, false},
               {{-1, selectColumns, QPoint(50, 50)}, false},
               {{1144, 0, QPoint(50, 50)}, false},
               {{1144, 0x7777, QPoint(50, 50)}, false},
               {{1144, selectColumns, QPoint(50, 50)}, true}};
  for (const Case& c : cases) {
    QToolTip::hideText();
    EXPECT_TRUE(ShowHelpPopup(c.info, &window));
    EXPECT_EQ(QToolTip::isVisible(), c.shown) << c.info.m_CtrlId << " " << c.info.m_ContextId;
  }
  // The one case that shows a tip must stay last, as its text is read here.
  EXPECT_NE(QToolTip::text().indexOf("Check a column to show it"), -1);
  QToolTip::hideText();
}
