// The main frame itself: the saved window and filters, the screen clamps, the close checks, the
// lamps, the status dialog and help, a window without its bars, the bars' resources and the status
// bar in a narrow window.
#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QTest>

#include <climits>

#include "MainFrameFixture.h"
#include "app/FrameBars.h"
#include "app/StatusDlg.h"
#include "app/StatusTextLabel.h"
#include "support/LogCapture.h"
#include "ui/HelpWindow.h"

namespace {

using namespace main_frame_test;

// --- saved state -------------------------------------------------------------------------------

TEST_F(MainFrameTest, FiltersAndAutosizeAreSavedAndRestored) {
  {
    // The first frame gets its own scope, so that it is destroyed, and its state is in the
    // profile, before a second frame reads it. It is not closed by the test, so the state must
    // outlast a frame that is simply destroyed.
    CMainFrame frame(&m_Net, &m_Doc, &m_Options);
    EXPECT_TRUE(frame.GetFilterRepeaters());
    EXPECT_TRUE(frame.GetFilterUtilities());
    EXPECT_FALSE(frame.GetFilterDevices());
    EXPECT_TRUE(frame.GetFilterLost());
    // Each trigger flips a checkable action from its starting state: repeaters and lost go off,
    // devices and autosize go on. The utilities filter is left alone, to show that saving the
    // others does not disturb it.
    for (int id : {kCmdFilterRepeaters, kCmdFilterDevices, kCmdFilterLost, kCmdAutoSize}) frame.Action(id)->trigger();
    EXPECT_FALSE(frame.Action(kCmdFilterRepeaters)->isChecked());
    EXPECT_TRUE(frame.Action(kCmdAutoSize)->isChecked());
  }
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  EXPECT_FALSE(frame.GetFilterRepeaters());
  EXPECT_TRUE(frame.GetFilterUtilities());
  EXPECT_TRUE(frame.GetFilterDevices());
  EXPECT_FALSE(frame.GetFilterLost());
  EXPECT_TRUE(frame.GetAutoSize());
  // XDG_DOCUMENTS_DIR must be set in the test's environment, because a std::string cannot be made
  // from the null pointer getenv returns for a missing variable.
  EXPECT_EQ(frame.GetExportFile(), std::string(std::getenv("XDG_DOCUMENTS_DIR")) + "/apdata.xml");
}

TEST_F(MainFrameTest, WindowPositionZeroKeepsTheDefaultPlacementAndAMinimisedCloseSavesTheNormalOne) {
  QRect defaultGeometry;
  {
    CMainFrame frame(&m_Net, &m_Doc, &m_Options);
    // Measured while the profile holds no window edges, as the reference for the placement the
    // frame takes when it has nothing to restore.
    defaultGeometry = frame.geometry();
  }
  for (const char* key : {"left", "top", "right", "bottom"}) platform::WriteProfileInt("pos", key, 0);
  platform::WriteProfileInt("pos", "right", 700);  // bottom 0: nothing to restore
  {
    CMainFrame frame(&m_Net, &m_Doc, &m_Options);
    EXPECT_EQ(frame.geometry().size(), defaultGeometry.size());
  }

  // The profile holds edges, not a size: left 40 and right 640 make a width of 600, top 30 and
  // bottom 530 a height of 500, hence QRect(40, 30, 600, 500) below.
  platform::WriteProfileInt("pos", "left", 40);
  platform::WriteProfileInt("pos", "top", 30);
  platform::WriteProfileInt("pos", "right", 640);
  platform::WriteProfileInt("pos", "bottom", 530);
  {
    CMainFrame frame(&m_Net, &m_Doc, &m_Options);
    EXPECT_EQ(frame.geometry(), QRect(40, 30, 600, 500));
    frame.show();
    frame.showMinimized();
    // Lets the minimised state reach the frame before it is closed. The edges read back afterwards
    // must be those of the normal window, not of the minimised one.
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.close());
  }
  // The fallback of -1 matches none of the expected edges, so a key that was not written fails the
  // check instead of passing by accident.
  EXPECT_EQ(platform::GetProfileInt("pos", "left", -1), 40u);
  EXPECT_EQ(platform::GetProfileInt("pos", "top", -1), 30u);
  EXPECT_EQ(platform::GetProfileInt("pos", "right", -1), 640u);
  EXPECT_EQ(platform::GetProfileInt("pos", "bottom", -1), 530u);
}

TEST_F(MainFrameTest, StoredWindowEdgesThatMakeNoWindowLeaveThePlacementToTheWindowSystem) {
  QRect defaultGeometry;
  {
    CMainFrame frame(&m_Net, &m_Doc, &m_Options);
    defaultGeometry = frame.geometry();
  }
  // left, top, right, bottom as a damaged profile holds them: no width, a difference past an int,
  // far off any screen.
  const int cases[][4] = {{640, 30, 40, 530},       {40, 530, 640, 30},
                          {INT_MIN, 0, INT_MAX, 500}, {0, INT_MIN, 600, INT_MAX},
                          {-100000, 0, -99000, 500},  {0, 0, 2000000, 500}};
  // Of the six, the first is 40 - 640 = -600 wide and the second 30 - 530 = -500 high. The next
  // two span from INT_MIN to INT_MAX, which an int subtraction cannot hold. The fifth is a
  // well-formed 1000 by 500 window but lies 99000 or more to the left, and the last is 2000000
  // wide.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c[0] << "," << c[1] << "," << c[2] << "," << c[3]);
    platform::WriteProfileInt("pos", "left", c[0]);
    platform::WriteProfileInt("pos", "top", c[1]);
    platform::WriteProfileInt("pos", "right", c[2]);
    platform::WriteProfileInt("pos", "bottom", c[3]);
    // The profile is read while a frame is built, so each case needs a new one. All four edges are
    // written anew in each round, so nothing an earlier frame saved can leak into the next case.
    CMainFrame frame(&m_Net, &m_Doc, &m_Options);
    // Only the size is compared, since the window system chooses the position and may vary it from
    // one window to the next.
    EXPECT_EQ(frame.geometry().size(), defaultGeometry.size());
  }
}

TEST_F(MainFrameTest, ScreenClampsMoveOrCutARectangle) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  struct Case {
    QRect in;
    QRect moved;
    QRect cut;
  } cases[] = {
      {QRect(100, 100, 200, 100), QRect(100, 100, 200, 100), QRect(100, 100, 200, 100)},
      {QRect(-50, -20, 200, 100), QRect(0, 0, 200, 100), QRect(-50, -20, 200, 100)},
      {QRect(900, 700, 200, 100), QRect(824, 668, 200, 100), QRect(900, 700, 124, 68)},
  };
  // A fixed screen keeps the expected numbers independent of the machine. For the rectangle at
  // (900, 700), moving gives 1024 - 200 = 824 and 768 - 100 = 668, while cutting keeps the corner
  // and leaves 1024 - 900 = 124 by 768 - 700 = 68. Cutting looks at the right and bottom edges, so
  // the rectangle at (-50, -20) stays as it is.
  frame.SetVirtualScreen(QRect(0, 0, 1024, 768));
  for (const Case& c : cases) {
    QRect moved = c.in;
    frame.ClampRectToScreen(moved);
    EXPECT_EQ(moved, c.moved);
    QRect cut = c.in;
    frame.ClampSizeToScreen(cut);
    EXPECT_EQ(cut, c.cut);
  }
  // With an empty screen rectangle there is nothing to clamp against, so a rectangle that was
  // moved to (0, 0) above now keeps its negative corner.
  frame.SetVirtualScreen(QRect());
  QRect untouched(-50, -20, 200, 100);
  frame.ClampRectToScreen(untouched);
  EXPECT_EQ(untouched, QRect(-50, -20, 200, 100));
}

// --- closing ---------------------------------------------------------------------------------

TEST_F(MainFrameTest, CloseIsRefusedWhileDetectionOrLoggingRunsAndAsksWhileManagementIsBusy) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.show();
  {
    CFakeForeignAp foreignAp;
    RegisterOpenDialog({Self(m_Doc)}, &foreignAp);
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(m_Boxes.m_Boxes.back().first, "Foreign AP detection is currently active you must stop to exit application!");
    // The registry holds a plain pointer and the dialog lives on the stack, so it has to be taken
    // out before this scope ends.
    UnregisterOpenDialog(&foreignAp);
  }
  {
    CFakeSerialLog serialLog;
    RegisterOpenDialog({Self(m_Doc)}, &serialLog);
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(m_Boxes.m_Boxes.back().first, "Logging of Units is currently active you must stop to exit application!");
    UnregisterOpenDialog(&serialLog);
  }
  CFakeMgmt mgmt;
  // Busy is the state in which the frame asks its own question. The fixture answers it from
  // m_bAnswerOk and records the text in m_Asked, so no real message box blocks the test.
  mgmt.m_bBusy = true;
  RegisterOpenDialog({Self(m_Doc)}, &mgmt);
  mgmt.show();
  m_bAnswerOk = false;
  EXPECT_FALSE(frame.close());
  ASSERT_EQ(m_Asked.size(), 1u);
  EXPECT_EQ(m_Asked[0], "Device Managment is currently active! Are you sure you would like to shutdown?");
  EXPECT_TRUE(mgmt.isVisible());
  // A refused close must leave the frame fully at work, so polling may stop only once the close is
  // certain.
  EXPECT_TRUE(frame.IsPolling());
  m_bAnswerOk = true;
  EXPECT_TRUE(frame.close());
  EXPECT_FALSE(mgmt.isVisible());
  EXPECT_FALSE(frame.IsPolling());
}

// Device management that is not busy is closed by its own close: a close it refuses keeps it open,
// and the program with it.
class CAskingMgmt : public CFakeMgmt {
 public:
  // QDialog's close event calls reject() on a visible dialog and is ignored if the dialog is still
  // visible afterwards. Leaving out the base call is therefore enough to refuse a close.
  void reject() override {
    ++m_Asked;
    if (m_bYes) QDialog::reject();
  }
  bool m_bYes = false;
  int m_Asked = 0;
};

TEST_F(MainFrameTest, ExitStopsWhenDeviceManagementDoesNotClose) {
  // Registers the tool again with operations made for this test's class, so that the find function
  // looks for the type opened below.
  ToolRegistry().AddFrameTool(EFrameTool::kDeviceManagement, ToolOps<CAskingMgmt>());
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.show();
  CAskingMgmt mgmt;
  RegisterOpenDialog({Self(m_Doc)}, &mgmt);
  // The dialog must be visible, as a hidden one would be closed without going through reject().
  mgmt.show();
  EXPECT_FALSE(frame.close());
  EXPECT_EQ(mgmt.m_Asked, 1);
  EXPECT_TRUE(m_Asked.empty());  // not busy: the frame's own question is not asked
  EXPECT_TRUE(mgmt.isVisible());
  EXPECT_TRUE(frame.isVisible());
  EXPECT_TRUE(frame.IsPolling());
  // The second attempt goes through reject() again, which raises the count to 2, and this time
  // reaches the base class, which hides the dialog.
  mgmt.m_bYes = true;
  EXPECT_TRUE(frame.close());
  EXPECT_EQ(mgmt.m_Asked, 2);
  EXPECT_FALSE(mgmt.isVisible());
  EXPECT_FALSE(frame.IsPolling());
}

// --- lamps, status dialog, help ------------------------------------------------------------------

TEST_F(MainFrameTest, ActivityLampsChangeTheirImageAndPane) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  EXPECT_EQ(frame.GetPaneStyle(CMainFrame::kPaneSerialLog), CMainFrame::kPaneDisabled);
  EXPECT_EQ(frame.GetPaneStyle(CMainFrame::kPaneForeignAp), CMainFrame::kPaneDisabled);
  EXPECT_EQ(frame.GetPaneStyle(CMainFrame::kPaneDeviceMgmt), CMainFrame::kPaneNormal);
  // The toolbar's images 13, 15 and 16 are the three tools' buttons, showing their lamps off.
  EXPECT_EQ(frame.GetToolbarImageIcon(13), 221);
  EXPECT_EQ(frame.GetToolbarImageIcon(15), 232);
  EXPECT_EQ(frame.GetToolbarImageIcon(16), 257);
  // The cases run in order on one frame, so each off case also proves that the lamp lit before it
  // goes out. For the foreign AP lamp, 7 is neither 1 nor 2 and shows the off image 232. Device
  // management starts with a normal pane, but switching its lamp off with 0 disables it.
  struct Case {
    std::function<void()> set;
    int image;
    int pane;
    int icon;
    CMainFrame::EPaneStyle style;
  } cases[] = {
      {[&] { frame.SetSerialLogIndicator(true); }, 13, CMainFrame::kPaneSerialLog, 222, CMainFrame::kPanePopOut},
      {[&] { frame.SetSerialLogIndicator(false); }, 13, CMainFrame::kPaneSerialLog, 221, CMainFrame::kPaneDisabled},
      {[&] { frame.SetForeignApIndicator(1); }, 15, CMainFrame::kPaneForeignAp, 234, CMainFrame::kPanePopOut},
      {[&] { frame.SetForeignApIndicator(2); }, 15, CMainFrame::kPaneForeignAp, 233, CMainFrame::kPanePopOut},
      {[&] { frame.SetForeignApIndicator(7); }, 15, CMainFrame::kPaneForeignAp, 232, CMainFrame::kPaneDisabled},
      {[&] { frame.SetDeviceMgmtIndicator(1); }, 16, CMainFrame::kPaneDeviceMgmt, 258, CMainFrame::kPanePopOut},
      {[&] { frame.SetDeviceMgmtIndicator(2); }, 16, CMainFrame::kPaneDeviceMgmt, 256, CMainFrame::kPanePopOut},
      {[&] { frame.SetDeviceMgmtIndicator(3); }, 16, CMainFrame::kPaneDeviceMgmt, 261, CMainFrame::kPanePopOut},
      {[&] { frame.SetDeviceMgmtIndicator(0); }, 16, CMainFrame::kPaneDeviceMgmt, 257, CMainFrame::kPaneDisabled},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(frame.GetToolbarImageIcon(c.image), c.icon);
    EXPECT_EQ(frame.GetPaneStyle(c.pane), c.style);
  }
}

TEST_F(MainFrameTest, StatusDialogShowsTransferStates) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.OnDownloadStatus(10);  // no dialog: nothing
  frame.CreateStatusDialog();
  ASSERT_NE(frame.GetStatusDialog(), nullptr);
  // Code 42 has no text and comes last on purpose: the empty result shows that an unknown code
  // clears the previous message instead of leaving "Request complete!" standing.
  for (auto [code, text] : {std::pair<uint32_t, const char*>{10, "Resolving name..."}, {51, "Connection close!"},
                            {100, "Request complete!"}, {42, ""}}) {
    frame.OnDownloadStatus(code);
    EXPECT_EQ(frame.GetStatusDialog()->GetStatusText(), text);
  }
  frame.CreateStatusDialog();  // a new one replaces the old
  EXPECT_EQ(frame.GetStatusDialog()->GetStatusText(), "");
  frame.CloseStatusDialog();
  EXPECT_EQ(frame.GetStatusDialog(), nullptr);
}

TEST_F(MainFrameTest, HelpOpensTheHelpWindowAndSaysSoOnlyWhenThePagesCannotBeLoaded) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.Action(kCmdHelp)->trigger();  // F1 in the main window: its own context, the contents
  ASSERT_NE(HelpWindow(), nullptr);
  EXPECT_TRUE(HelpWindow()->isVisible());
  EXPECT_EQ(HelpWindow()->CurrentPage(), "index.html");
  EXPECT_EQ(HelpWindow()->ContentsList()->count(), static_cast<int>(HelpWindow()->Pages().size()));
  frame.WinHelp(0x200C8, 1);  // the select-columns dialog's page
  EXPECT_EQ(HelpWindow()->CurrentPage(), "columns.html");
  // Run while the columns page is showing, so a return to index.html proves that the command
  // changes the page.
  frame.Action(kCmdHelpFinder)->trigger();
  EXPECT_EQ(HelpWindow()->CurrentPage(), "index.html");
  EXPECT_TRUE(m_Boxes.m_Boxes.empty());

  // A resource library without the help pages.
  CResCont bare;
  ASSERT_TRUE(bare.Load(TestRcc("modes")));
  // Makes the bare library the current one for the whole program. The fixture's library is made
  // current again right after the command, before the bare one is destroyed at the end of the
  // test.
  bare.SetResourceHandle();
  frame.Action(kCmdHelp)->trigger();
  m_Res.SetResourceHandle();
  ASSERT_EQ(m_Boxes.m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.m_Boxes[0].first, "Error: Unable to open Help file");
  // A failed load leaves no help window behind, not even the one that was open before.
  EXPECT_EQ(HelpWindow(), nullptr);
}

TEST_F(MainFrameTest, AWindowWithoutItsMenuOrAToolbarIsNotMadeAndSavesNothing) {
  struct Case {
    const char* rcc;
    const char* logged;
  } cases[] = {{"nomode", "Failed to create menu\n"}, {"nobars", "Failed to create printer toolbar\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rcc);
    CLogCapture log;
    CResCont res;
    ASSERT_TRUE(res.Load(TestRcc(c.rcc)));
    // Must come before the frame is built, since the menu and toolbars are read from the current
    // library during construction.
    res.SetResourceHandle();
    {
      CMainFrame frame(&m_Net, &m_Doc, &m_Options);
      EXPECT_FALSE(frame.IsCreated());
      EXPECT_FALSE(frame.IsTimerRunning(kTimerPollTick));
    }
    EXPECT_TRUE(log.LoggedError(c.logged));
    // Checked after the frame is destroyed, so it covers saving at destruction too. The scratch
    // profile starts out missing, and a frame that was never created must not write one.
    EXPECT_FALSE(CScratch::Exists(m_Scratch.Profile()));
    m_Res.SetResourceHandle();
  }
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  EXPECT_TRUE(frame.IsCreated());
}

// Uses no fixture, because the parsers work on plain text and need neither a profile nor a
// resource library.
TEST(FrameBarsTest, MenusAndToolbarsAreReadOnlyWhenWellFormed) {
  std::vector<SMenuItem> menu;
  ASSERT_TRUE(ParseMenuResource(
      R"([{"text": "&File", "items": [{"id": 1, "text": "A", "key": "F2"}, {"separator": true}]}])", menu));
  ASSERT_EQ(menu.size(), 1u);
  ASSERT_EQ(menu[0].m_Items.size(), 2u);
  EXPECT_EQ(menu[0].m_Items[0].m_Key, "F2");
  // A separator is stored as an item with id 0. That is why a text item with id 0 is among the
  // rejected inputs below, next to empty text, an object instead of an array, items that are not
  // an array and an element that is not an object.
  EXPECT_EQ(menu[0].m_Items[1].m_Id, 0);
  for (const char* bad : {"", "{}", R"([{"id": 0, "text": "no id"}])", R"([{"text": "x", "items": 3}])", "[1]"}) {
    EXPECT_FALSE(ParseMenuResource(bad, menu)) << bad;
  }
  std::vector<SToolButton> buttons;
  ASSERT_TRUE(ParseToolbarResource(R"([{"id": 5, "icon": 221}, {"separator": true}, {"id": 6, "icon": "SP_X"}])",
                                   buttons));
  ASSERT_EQ(buttons.size(), 3u);
  // A numeric icon goes to m_Icon and a string icon to m_StdIcon, so one button list can mix both
  // kinds.
  EXPECT_EQ(buttons[0].m_Icon, 221);
  EXPECT_EQ(buttons[1].m_Id, 0);
  EXPECT_EQ(buttons[2].m_StdIcon, "SP_X");
  EXPECT_FALSE(ParseToolbarResource(R"([{"icon": 1}])", buttons));
  std::string prompt, tip;
  SplitCommandString("Long prompt\nTip", prompt, tip);
  EXPECT_EQ(prompt, "Long prompt");
  EXPECT_EQ(tip, "Tip");
}

// The totals in the status bar: whole in a wide window; in a narrow one without their heading, then
// short ("AP: 1, Rep/Cl: 2"), the keyboard-lock panes making room first, and whole in the tool tip.
TEST_F(MainFrameTest, ANarrowWindowStillShowsTheUnitCountsInTheStatusBar) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  const std::string totals = "Totals - Access Points : 1 , Repeaters/Clients : 2";
  frame.resize(1400, 500);
  frame.show();
  // The label picks its form by the width it is given, so the window must be really laid out
  // before the text is checked.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  frame.SetStatusText(totals);
  QCoreApplication::processEvents();
  EXPECT_EQ(frame.GetStatusText(), totals);
  // Without the keyboard-lock panes the whole text still fits.
  frame.resize(600, 500);
  QCoreApplication::processEvents();
  EXPECT_EQ(frame.GetStatusText(), totals);
  for (int width : {500, 450}) {
    frame.resize(width, 500);
    QCoreApplication::processEvents();
    const std::string shown = frame.GetStatusText();
    SCOPED_TRACE(width);
    // "Access Points: 1" does not contain "AP: 1", so this passes only once the shortest form is
    // showing.
    EXPECT_NE(shown.find("AP: 1"), std::string::npos) << shown;
    EXPECT_NE(shown.find(": 2"), std::string::npos) << shown;
  }
  // The forms, longest first.
  EXPECT_EQ(CStatusTextLabel::Forms(QString::fromStdString(totals)),
            (std::vector<QString>{QString::fromStdString(totals), "Access Points: 1, Repeaters/Clients: 2",
                                  "AP: 1, Rep/Cl: 2"}));
  // A text that is not the totals line has no shorter forms and is offered only as it stands.
  EXPECT_EQ(CStatusTextLabel::Forms("Something else").size(), 1u);
  frame.close();
}

}  // namespace
