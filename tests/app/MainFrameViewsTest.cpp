// The main frame's views: the queued notifications, the view-refresh pause, the document's "units
// changed" passed on, switching between the list and the topology, and the topology's filter.
#include <gtest/gtest.h>

#include <QAction>
#include <QPrinter>
#include <QTest>
#include <QToolBar>

#include "MainFrameFixture.h"
#include "ui/OperationKinds.h"
#include "views/AppPrinter.h"
#include "views/BaseDlg.h"
#include "views/DlgInfo.h"
#include "views/TopView.h"

namespace {

using namespace main_frame_test;

// --- views and the view-refresh pause ----------------------------------------------------------

TEST_F(MainFrameTest, ViewsTakeTheQueuedNotifications) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  NotificationQueue.Push({nullptr, kNotifyInfoMessage});
  NotificationQueue.Push({nullptr, kNotifyMissOrInterface});
  frame.UpdateAllViews(kHintUnitChanged);
  EXPECT_EQ(NotificationQueue.Size(), 0u);
  EXPECT_EQ(frame.NotificationsTaken(), 2u);
  EXPECT_EQ(frame.LastViewHint(), kHintUnitChanged);
}

TEST_F(MainFrameTest, ViewsAreRefreshedAtMostOncePerPauseExceptForAClear) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  const int before = frame.ViewUpdates();
  frame.RequestViewUpdate(kHintUnitChanged);
  frame.RequestViewUpdate(kHintUnitChanged);
  EXPECT_EQ(frame.ViewUpdates(), before + 1);
  EXPECT_TRUE(frame.IsViewUpdatePending());
  EXPECT_EQ(frame.TimerPeriod(kTimerViewPause), kViewRefreshPauseMs);
  frame.RequestViewUpdate(kHintCleared);
  EXPECT_EQ(frame.ViewUpdates(), before + 2);
  EXPECT_EQ(frame.LastViewHint(), kHintCleared);
  // The end of the pause refreshes once more and starts the next pause.
  frame.OnTimer(kTimerViewPause);
  EXPECT_EQ(frame.ViewUpdates(), before + 3);
  EXPECT_TRUE(frame.IsViewUpdatePending());
  EXPECT_TRUE(frame.IsTimerRunning(kTimerViewPause));
}

TEST_F(MainFrameTest, OneQueuedUnitsChangedRefreshesTheViewsAndTellsTheUnitsDialogs) {
  CFrameDocHost host;
  CLumoraDoc doc(&host);
  CAccessPoint* unit = AddUnit(doc, 5);
  CMainFrame frame(&m_Net, &doc, &m_Options);
  CCountingProps props;
  RegisterOpenDialog({unit}, &props);
  host.m_Posts = 0;
  const int before = frame.ViewUpdates();

  // A unit's change and an interface change: one post each, nothing shown before the frame takes them.
  doc.QueueNotification(unit, kNotifyInfoMessage);
  doc.QueueInterfaceChange(*unit->GetFirstInterface());
  EXPECT_EQ(host.m_Posts, 2);
  EXPECT_EQ(frame.ViewUpdates(), before);
  EXPECT_EQ(props.m_Refreshes, 0);
  QCoreApplication::processEvents();
  // One refresh (the second falls in the pause); only the unit's change reaches its dialog.
  EXPECT_EQ(frame.ViewUpdates(), before + 1);
  EXPECT_EQ(props.m_Refreshes, 1);
  EXPECT_EQ(NotificationQueue.Size(), 0u);
  // The pause ends: the held refresh comes.
  doc.QueueNotification(unit, kNotifyInfoMessage);
  QCoreApplication::processEvents();
  EXPECT_EQ(frame.ViewUpdates(), before + 1);
  EXPECT_EQ(props.m_Refreshes, 2);
  frame.OnTimer(kTimerViewPause);
  EXPECT_EQ(frame.ViewUpdates(), before + 2);
  UnregisterOpenDialog(&props);
}

// A tool of an operation kind that counts the notices of its units' new data.
class CNoticedTool : public CBaseDlg {
 public:
  CNoticedTool(const std::vector<CAccessPoint*>& units, int kind) : CBaseDlg(units) { m_pDlgInfo = DlgInfoTable[kind]; }
  void OnNotify(CAccessPoint*) override { ++m_Notices; }
  void RequestUnit(size_t) override {}
  int m_Notices = 0;
};

// During the views' pause a unit's change is gathered only when an open dialog takes its kind. With
// device management alone open, a reply's change is not gathered: a properties dialog opened right
// after it hears only of the next change, which it takes. A tool of the change's kind is told.
TEST_F(MainFrameTest, DuringThePauseAChangeIsGatheredOnlyForADialogThatTakesIt) {
  CFrameDocHost host;
  CLumoraDoc doc(&host);
  CAccessPoint* unit = AddUnit(doc, 5);
  CMainFrame frame(&m_Net, &doc, &m_Options);
  frame.RequestViewUpdate(kHintUnitChanged);
  ASSERT_TRUE(frame.IsViewUpdatePending());
  ASSERT_TRUE(frame.IsTimerRunning(kTimerViewPause));
  CNoticedTool mgmt({Self(doc)}, kOpDeviceManagement);
  RegisterOpenDialog({Self(doc)}, &mgmt);

  frame.QueueUnitsChanged(unit, kNotifyInfoMessage);
  CCountingProps props;
  RegisterOpenDialog({unit}, &props);
  frame.QueueUnitsChanged(unit, kNotifyInfoMessage);
  // Gathered changes are taken together: had the first been gathered, both would be told now.
  ASSERT_TRUE(QTest::qWaitFor([&] { return props.m_Refreshes > 0; }, 10000));
  EXPECT_EQ(props.m_Refreshes, 1);
  UnregisterOpenDialog(&props);

  CNoticedTool scanTool({unit}, kOpScanTable);
  RegisterOpenDialog({unit}, &scanTool);
  frame.QueueUnitsChanged(unit, KindDataTypeOf(kOpScanTable));
  ASSERT_TRUE(QTest::qWaitFor([&] { return scanTool.m_Notices > 0; }, 10000));
  EXPECT_EQ(scanTool.m_Notices, 1);
  EXPECT_EQ(mgmt.m_Notices, 0);
  EXPECT_EQ(props.m_Refreshes, 1);
}

TEST_F(MainFrameTest, SwitchingViewsAttachesOneViewAndSetsTheCommandStates) {
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  auto* list = new CMainListView(&m_Doc, &frame);
  frame.SetListView(list);
  const int topologyOnly[] = {kCmdPathsAll, kCmdZoomToFit, kCmdZoomIn, kCmdZoomOut, kCmdPageGrid, kCmdSiblingOrder};
  frame.UpdateCommandUI();
  for (int id : topologyOnly) EXPECT_FALSE(frame.Action(id)->isEnabled()) << id;
  EXPECT_TRUE(frame.Action(kCmdListView)->isChecked());
  EXPECT_TRUE(frame.GetToolbar(183)->isHidden());

  frame.Action(kCmdTopologyView)->trigger();
  ASSERT_NE(frame.GetTopView(), nullptr);
  EXPECT_EQ(frame.GetAttachedView(), frame.GetTopView());
  EXPECT_EQ(frame.GetCurrentView(), CMainFrame::kViewTopology);
  EXPECT_FALSE(frame.GetToolbar(183)->isHidden());
  for (int id : topologyOnly) EXPECT_TRUE(frame.Action(id)->isEnabled()) << id;
  EXPECT_TRUE(frame.Action(kCmdTopologyView)->isChecked());
  frame.Action(kCmdPathsAll)->trigger();
  EXPECT_EQ(frame.GetTopView()->GetPathMode(), 2);
  EXPECT_TRUE(frame.Action(kCmdPathsAll)->isChecked());
  frame.Action(kCmdPathsSelected)->trigger();
  EXPECT_EQ(frame.GetTopView()->GetPathMode(), 3);
  frame.Action(kCmdPathsSelected)->trigger();
  EXPECT_EQ(frame.GetTopView()->GetPathMode(), 1);
  frame.Action(kCmdSiblingOrder)->trigger();
  EXPECT_EQ(frame.GetTopView()->GetSiblingOrder(), 1);
  // A PDF printer of its own, so the page grid does not ask the user to choose one.
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  SetAppPrinter(std::move(printer));
  frame.Action(kCmdPageGrid)->trigger();
  EXPECT_TRUE(frame.Action(kCmdPageGrid)->isChecked());
  SetAppPrinter(nullptr);

  CTopView* top = frame.GetTopView();
  frame.Action(kCmdListView)->trigger();
  EXPECT_EQ(frame.GetAttachedView(), list);
  EXPECT_EQ(frame.GetTopView(), top);  // kept for the next switch
  EXPECT_EQ(list->property("childId").toInt(), CMainFrame::kFirstPaneId);
  EXPECT_EQ(top->property("childId").toInt(), CMainFrame::kSecondPaneId);
}

TEST_F(MainFrameTest, TheTopologyShowsALostUtilityWhileTheUtilitiesFilterIsOn) {
  CAccessPoint* utility = AddUnit(m_Doc, 6);
  utility->SetKind(kUnitUtility);
  utility->SetMissCount(kMaxMissedReplies + 1);
  CAccessPoint* radio = AddUnit(m_Doc, 7);
  radio->SetMissCount(kMaxMissedReplies + 1);
  CMainFrame frame(&m_Net, &m_Doc, &m_Options);
  frame.SetListView(new CMainListView(&m_Doc, &frame));
  frame.OnCommand(kCmdFilterLost);  // lost units off
  ASSERT_FALSE(frame.GetFilterLost());
  ASSERT_TRUE(frame.GetFilterUtilities());
  frame.Action(kCmdTopologyView)->trigger();
  CTopView* top = frame.GetTopView();
  ASSERT_NE(top, nullptr);
  EXPECT_NE(top->FindNode(utility), nullptr);
  EXPECT_EQ(top->FindNode(radio), nullptr);
  frame.OnCommand(kCmdFilterUtilities);
  EXPECT_EQ(top->FindNode(utility), nullptr);
  EXPECT_NE(top->FindNode(Self(m_Doc)), nullptr);  // this computer always
}

}  // namespace
