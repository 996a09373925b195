// The device-management dialog offscreen: opening hidden with no units, plan loads that work and
// fail, the views and their radios, the log window and its folder, a click on a unit's row toggling
// its box, the updates and the registration with the program and the document's hooks (only where
// the program and its registry are built).
#ifdef WMXQV_TOOL_REGISTRY
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>

#include "Common/System/SystemInfo.h"
#include "model/HostIntf.h"
#include "operations/TransferEngine.h"
#include "operations/TransferPool.h"
#include "operations/TransferTask.h"
#include "operations/UnitClaims.h"
#include "support/ListClicks.h"
#include "support/StoringFtpServer.h"

#include "ConfigMgmtDlgFixture.h"
#include "PlanFixture.h"
#include "app/ToolRegistry.h"
#include "commissioning/ConfigMgmt.h"
#include "commissioning/DeviceManagementTool.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/OperationKinds.h"

using namespace plan_test;
using namespace mgmt_dlg_test;

namespace {

TEST_F(ConfigMgmtDlgTest, OpensWithNoUnitsWithoutAChannelListMessage) {
  CConfigMgmt& mgmt = Open();
  EXPECT_NE(Log().find("Device Mgmt dialog opened!"), std::string::npos);
  // No unit is known at start-up: the channel list is tried again later, without a message box.
  EXPECT_TRUE(boxes.empty());
  EXPECT_NE(Log().find("Stored Mgmt CSV file doesn't exist"), std::string::npos);
  EXPECT_EQ(mgmt.GetCounters()->text().toStdString(), "Access Points : 0 , Clients/Repeaters : 0 ");
  EXPECT_TRUE(mgmt.IsIdle());
  EXPECT_EQ(mgmt.GetButton(CConfigMgmt::kIdCloseHide)->text().toStdString(), "Close");
  // The day's log file carries the lines too.
  const std::string logged = ReadFile(mgmt.GetLogPath());
  EXPECT_NE(logged.find("Device Mgmt dialog opened!"), std::string::npos);
  EXPECT_NE(mgmt.GetLogPath().find("/logs/Device_Mgmt_Log_"), std::string::npos);
}

TEST_F(ConfigMgmtDlgTest, LoadingAPlanStoresItAndTurnsTheModesOn) {
  CConfigMgmt& mgmt = Open();
  mgmt.SetPlanPath(MakeFile("plan.csv", std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,,,11\n"));
  mgmt.LoadPlan();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, 1);
  EXPECT_EQ(mgmt.Mgmt().Options().commOperatingMode, 1);
  EXPECT_EQ(mgmt.GetPlanName()->text().toStdString(), "plan.csv");
  EXPECT_NE(Log().find("CSV file saved to Non Volitile!"), std::string::npos);
  EXPECT_EQ(ReadFile(doc->GetStoredMgmtPath()), std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,,,11\n");
  EXPECT_EQ(options.m_MgmtCsvConfig, scratch + "/plan.csv");
  EXPECT_EQ(mgmt.GetButton(CConfigMgmt::kIdCloseHide)->text().toStdString(), "Hide");
  // A mode is on: closing hides the dialog.
  mgmt.show();
  mgmt.OnCloseOrHide();
  EXPECT_FALSE(mgmt.isVisible());
  EXPECT_FALSE(mgmt.IsWindowGone());
  mgmt.ClearPlan();
  EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, 0);
  EXPECT_NE(Log().find("CSV file Cleared, Operating mode Disabled!"), std::string::npos);
}

TEST_F(ConfigMgmtDlgTest, AFileThatCannotBeReadNeverReplacesTheStoredPlan) {
  CConfigMgmt& mgmt = Open();
  // A plan whose second record has no device type: read, stored, but with errors.
  const std::string good = std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,,,11\n000D8D123402,Monitor,AP,,,,11\n";
  mgmt.SetPlanPath(MakeFile("plan.csv", good));
  mgmt.LoadPlan();
  EXPECT_TRUE(mgmt.HasPlanErrors());
  EXPECT_EQ(mgmt.GetIndicator(), 3);
  EXPECT_EQ(ReadFile(doc->GetStoredMgmtPath()), good);
  boxes.clear();
  mgmt.SetPlanPath(MakeFile("broken.csv", "no commas here\n"));
  mgmt.LoadPlan();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.front().find("please check and reload!"), std::string::npos);
  // The load failed: the plan table and its stored copy stay as they were; no plan is named any
  // more (the file that failed nowhere) and both modes are off.
  EXPECT_EQ(ReadFile(doc->GetStoredMgmtPath()), good);
  EXPECT_EQ(doc->GetMgmtPlan().Records().size(), 2u);
  EXPECT_EQ(mgmt.GetPlanInUse(), "");
  EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, 0);
  EXPECT_EQ(mgmt.Mgmt().Options().commOperatingMode, 0);
  EXPECT_EQ(mgmt.GetPlanName()->text().toStdString(), "");
  EXPECT_TRUE(mgmt.HasPlanErrors());  // still the table's
  EXPECT_EQ(options.m_MgmtCsvConfig, "");
  EXPECT_EQ(Log().find("CSV file saved to Non Volitile!", Log().find("Unable to Mgmt Load")), std::string::npos);
}

// The first opening (no plan, a unit whose country is not known) chooses view 0 and checks its
// radio; the list of units that differ is empty and the channel list is told missing. After every
// view change, and after hiding and showing again, the radio of the view shown is the one checked.
TEST_F(ConfigMgmtDlgTest, TheRadioOfTheViewShownIsChecked) {
  auto* unit = new CAccessPoint();  // the document's from here
  unit->SetKind(kUnitVardent);
  unit->SetName("nocountry");
  unit->m_mode = kModeAp;
  unit->AddInterface(doc->FindHostIntf(UnitMac(9), true));
  doc->AddAccessPoint(unit);
  CConfigMgmt& mgmt = Open();
  const auto checkedViews = [&] {
    std::vector<int> checked;
    for (int view = 0; view < 4; ++view) {
      if (mgmt.GetViewRadio(view)->isChecked()) checked.push_back(view);
    }
    return checked;
  };
  EXPECT_EQ(mgmt.GetView(), CDeviceMgmt::kViewDifferences);
  EXPECT_EQ(checkedViews(), std::vector<int>{CDeviceMgmt::kViewDifferences});
  EXPECT_EQ(mgmt.GetList()->topLevelItemCount(), 0);
  EXPECT_EQ(mgmt.GetCounters()->text().toStdString(), "Access Points : 0 , Clients/Repeaters : 0 ");
  EXPECT_EQ(boxes, std::vector<std::string>{
                       "Was not able to retrieve the Channel List for the Country! Please check your units."});
  mgmt.show();
  EXPECT_EQ(checkedViews(), std::vector<int>{CDeviceMgmt::kViewDifferences});
  for (int view : {CDeviceMgmt::kViewUnmatched, CDeviceMgmt::kViewCommissioning, CDeviceMgmt::kViewPlan,
                   CDeviceMgmt::kViewDifferences}) {
    SCOPED_TRACE(view);
    mgmt.GetViewRadio(view)->click();
    EXPECT_EQ(mgmt.GetView(), view);
    EXPECT_EQ(checkedViews(), std::vector<int>{view});
    mgmt.hide();
    mgmt.show();
    EXPECT_EQ(mgmt.GetView(), view);
    EXPECT_EQ(checkedViews(), std::vector<int>{view});
  }
}

TEST_F(ConfigMgmtDlgTest, HidingKeepsTheViewForTheNextShow) {
  CConfigMgmt& mgmt = Open();
  mgmt.show();
  mgmt.SetView(CDeviceMgmt::kViewUnmatched);
  mgmt.hide();
  EXPECT_EQ(mgmt.GetView(), CDeviceMgmt::kViewPlan);
  mgmt.show();
  EXPECT_EQ(mgmt.GetView(), CDeviceMgmt::kViewUnmatched);
}

// The log window keeps its last MiB: older lines go, whole, as new ones come.
TEST_F(ConfigMgmtDlgTest, TheLogWindowIsCapped) {
  CConfigMgmt& mgmt = Open();
  const std::string filler(200, 'x');
  for (int i = 0; i < 6000; ++i) mgmt.WriteLog("line " + std::to_string(i) + " " + filler, false);
  const std::string log = Log();
  EXPECT_LE(mgmt.GetLogWindow()->document()->characterCount(), CConfigMgmt::kLogLimitChars);
  EXPECT_EQ(log.find("Device Mgmt dialog opened!"), std::string::npos);
  EXPECT_NE(log.find("line 5999 " + filler), std::string::npos);
  EXPECT_EQ(log.rfind("line ", 0), 0u) << log.substr(0, 80);  // the first line left is whole
}

// A log folder where no file can be made: told once (after the call that wrote), with the folder
// picker; a newly chosen folder that fails too is told again; a good one takes the log.
TEST_F(ConfigMgmtDlgTest, ALogFolderThatFailsIsToldOnceAndAnotherCanBeChosen) {
  const std::string blocked = MakeFile("blocked", "a file where a folder should be");
  std::filesystem::create_directories(scratch + "/logs2");
  CConfigMgmt& mgmt = Open();
  const std::vector<std::string> offered = {blocked, blocked + "/again", scratch + "/logs2"};
  int picked = 0;
  SetBrowseForFolderHook([&](void*, const std::string&, const std::string&) {
    return picked < static_cast<int>(offered.size()) ? offered[static_cast<size_t>(picked++)] : std::string();
  });
  // The log folder button: a folder where no file can be made.
  mgmt.SelectOutDir();
  for (int i = 0; i < 3; ++i) mgmt.WriteLog("a line", true);
  EXPECT_TRUE(boxes.empty());  // not inside the calls that wrote
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  size_t told = 0;
  for (const std::string& box : boxes) told += box.rfind("Unable to open Log file at location ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(told, 2u);  // the folder chosen first, then the one chosen in the picker it offered
  EXPECT_EQ(picked, 3);
  EXPECT_EQ(options.m_MgmtOutDir, scratch + "/logs2");
  mgmt.WriteLog("now kept", true);
  EXPECT_NE(ReadFile(mgmt.GetLogPath()).find("now kept"), std::string::npos);
  EXPECT_NE(mgmt.GetLogPath().find("/logs2/Device_Mgmt_Log_"), std::string::npos);
}

// A log folder that is gone and cannot be made is reset to the default, with a warning.
TEST_F(ConfigMgmtDlgTest, AMissingLogFolderThatCannotBeMadeIsResetWithAWarning) {
  options.m_MgmtOutDir = MakeFile("blocked", "a file where a folder should be") + "/logs";
  Open();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], "Device Mgmt directory not found! (" + scratch + "/blocked/logs)\nResetting to Default (/tmp)");
  EXPECT_EQ(icons[0], EBoxIcon::kWarning);
}

// Opened hidden as at start-up and then shown at its default size, the window shares its list out
// over the width it has on screen, and the MAC and IP columns show the widest of them whole.
TEST_F(ConfigMgmtDlgTest, TheAddressColumnsShowWholeAddressesAtTheDefaultSize) {
  CConfigMgmt& mgmt = Open();
  const QSize defaultSize = mgmt.size();
  std::vector<CAccessPoint*> units = DifferingUnits(mgmt);
  units[0]->GetFirstInterface()->SetIp(CIpAddr(0xFFFFFFFFu));
  mgmt.MatchMonitorRow(*units[0]);
  mgmt.SetView(CDeviceMgmt::kViewDifferences);
  mgmt.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(mgmt.size(), defaultSize);
  QTreeWidget* list = mgmt.GetList();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  constexpr int kIp = 3;
  constexpr int kMac = 5;
  bool widest = false;
  for (int i = 0; i < 2; ++i) widest = widest || list->topLevelItem(i)->text(kIp) == "255.255.255.255";
  ASSERT_TRUE(widest);
  const auto& view = static_cast<const QAbstractItemView&>(*list);
  for (int column : {kIp, kMac}) {
    EXPECT_GE(list->columnWidth(column), view.sizeHintForColumn(column)) << column;
  }
  // Still the shares: the IP column 7/72 and the MAC column 10/72 of the list's width.
  const int unit = list->viewport()->width() / 36;
  EXPECT_EQ(list->columnWidth(kIp), 7 * unit / 2);
  EXPECT_EQ(list->columnWidth(kMac), 10 * unit / 2);
}

// One click checks every unit of the list for a manual update, and the box follows the items.
TEST_F(ConfigMgmtDlgTest, CheckAllTicksEveryUnitForTheUpdate) {
  CConfigMgmt& mgmt = Open();
  DifferingUnits(mgmt);
  ASSERT_EQ(mgmt.GetList()->topLevelItemCount(), 2);
  EXPECT_FALSE(mgmt.GetCheckAll()->isChecked());
  mgmt.GetCheckAll()->click();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(mgmt.GetList()->topLevelItem(i)->checkState(0), Qt::Checked);
  mgmt.GetList()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(mgmt.GetCheckAll()->isChecked());
  mgmt.GetList()->topLevelItem(1)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(mgmt.GetCheckAll()->isChecked());
  // Asked and answered No: nothing is queued (a unit the technician refused is never started).
  SetAppAskYesNo([](const std::string&, const std::string&) { return false; });
  mgmt.GetPasswordEdit()->setText("admin");
  mgmt.OnUpdateSelected();
  EXPECT_EQ(mgmt.Mgmt().QueueLength(), 0u);
  EXPECT_TRUE(mgmt.IsIdle());
}

// A click anywhere in a unit's row toggles its box once: on the box (the box's own toggle), on the
// name beside it, or on another column; every row, from either state, with the check-all box
// following. Selecting with the keyboard moves the selection only.
TEST_F(ConfigMgmtDlgTest, AClickAnywhereInARowTogglesItsBoxOnce) {
  using list_clicks::EWhere;
  CConfigMgmt& mgmt = Open();
  DifferingUnits(mgmt);
  mgmt.show();
  QTreeWidget* list = mgmt.GetList();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  const auto states = [list] { return list_clicks::CheckStates(*list); };
  list_clicks::ExpectEachClickTogglesItsRow(*list, 3, [&](const std::vector<Qt::CheckState>& expected) {
    EXPECT_EQ(mgmt.GetCheckAll()->isChecked(), std::count(expected.begin(), expected.end(), Qt::Checked) == 2);
  });
  // The name checks the unit for the update, as its box does.
  list_clicks::ClickRow(*list, list->model()->index(1, 0), EWhere::kName, 3);
  EXPECT_EQ(states(), (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Checked}));

  // The keyboard selects without toggling.
  list->setFocus();
  list->setCurrentItem(list->topLevelItem(0), 3);
  for (const int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(list, &press);
  }
  EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
  EXPECT_EQ(states(), (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Checked}));
}

// Update asks before it queues: while the question is open nothing waits in the queue (an update
// that ends meanwhile can start nothing the technician may refuse), and "No" leaves nothing behind.
// After "Yes" the batch runs until its units end: a mode radio, a view switch, Cancel and a second
// Update leave it running, Update held and the window busy; Load and Clear ask first.
TEST_F(ConfigMgmtDlgTest, UpdateAsksFirstAndABatchRunsUntilItsUnitsEnd) {
  CConfigMgmt& mgmt = Open();
  DifferingUnits(mgmt);
  mgmt.GetCheckAll()->click();
  mgmt.GetPasswordEdit()->setText("admin");
  mgmt.GetCommPasswordEdit()->setText("comm");
  size_t queuedWhileAsked = 99;
  SetAppAskYesNo([&](const std::string&, const std::string&) {
    queuedWhileAsked = mgmt.Mgmt().QueueLength();
    return false;
  });
  mgmt.OnUpdateSelected();
  EXPECT_EQ(queuedWhileAsked, 0u);
  EXPECT_EQ(mgmt.Mgmt().QueueLength(), 0u);
  EXPECT_EQ(mgmt.Mgmt().RunningUpdates(), 0);

  SetAppAskYesNo([&](const std::string&, const std::string&) {
    queuedWhileAsked = mgmt.Mgmt().QueueLength();
    return true;
  });
  mgmt.OnUpdateSelected();
  EXPECT_EQ(queuedWhileAsked, 0u);
  ASSERT_TRUE(mgmt.Mgmt().IsUpdateRunning());
  ASSERT_EQ(mgmt.Mgmt().RunningUpdates(), 2);
  QPushButton* update = mgmt.GetButton(CConfigMgmt::kIdUpdate);
  QPushButton* cancel = mgmt.GetButton(CConfigMgmt::kIdCancel);
  const auto running = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_TRUE(mgmt.Mgmt().IsUpdateRunning());
    EXPECT_FALSE(mgmt.IsIdle());
    EXPECT_FALSE(update->isEnabled());
    EXPECT_FALSE(Radio(mgmt, CConfigMgmt::kIdMonAuto)->isEnabled());
    EXPECT_EQ(mgmt.Mgmt().QueueLength(), 2u);
  };
  running("the start");
  EXPECT_FALSE(cancel->isHidden());
  Radio(mgmt, CConfigMgmt::kIdCommAuto)->click();
  ASSERT_EQ(mgmt.Mgmt().Options().commOperatingMode, 2);
  running("a commissioning mode");
  EXPECT_FALSE(cancel->isHidden());
  Radio(mgmt, CConfigMgmt::kIdCommManual)->click();
  mgmt.SetView(CDeviceMgmt::kViewUnmatched);
  mgmt.SetView(CDeviceMgmt::kViewDifferences);
  running("a view switch");
  mgmt.CheckAll(true);
  mgmt.OnUpdateSelected();
  running("a second Update");
  mgmt.OnCancelUpdates();
  running("Cancel with every unit started");
  EXPECT_TRUE(cancel->isHidden());

  std::vector<std::string> asked;
  SetAppAskYesNo([&](const std::string& text, const std::string&) {
    asked.push_back(text);
    return false;
  });
  const std::string plan = mgmt.GetPlanInUse();
  mgmt.ClearPlan();
  mgmt.SetPlanPath(MakeFile("next.csv", std::string(kHeader) + "000D8D123409,Monitor,AP,WMX2,,,11\n"));
  mgmt.LoadPlan();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].rfind("Updates are still running on (2) units", 0), 0u) << asked[0];
  EXPECT_NE(asked[0].find("Clear the CSV file now?"), std::string::npos) << asked[0];
  EXPECT_NE(asked[1].find("Load the CSV file now?"), std::string::npos) << asked[1];
  EXPECT_EQ(mgmt.GetPlanInUse(), plan);
  EXPECT_EQ(doc->GetMgmtPlan().Records().size(), 2u);
  EXPECT_EQ(mgmt.Mgmt().Options().operatingMode, 1);
}

// The counters count every unit shown: a unit in a child mode as a client, any other as an access
// point, whatever its mode.
TEST_F(ConfigMgmtDlgTest, TheCountersCountUnitsOfEveryMode) {
  CConfigMgmt& mgmt = Open();
  for (uint8_t mode = 0; mode <= 7; ++mode) {
    CAccessPoint& unit = AddUnit(static_cast<uint8_t>(mode + 1), "mode" + std::to_string(mode), mode);
    mgmt.MatchMonitorRow(unit);  // no plan: every unit is unmatched
  }
  mgmt.SetView(CDeviceMgmt::kViewUnmatched);
  ASSERT_EQ(mgmt.GetList()->topLevelItemCount(), 8);
  EXPECT_EQ(mgmt.GetCounters()->text().toStdString(), "Access Points : 4 , Clients/Repeaters : 4 ");
}

// A plan cut short by a line the reader cannot split is taken with its rows, marked as a plan with
// errors, and the user learns the line and how much was not read.
TEST_F(ConfigMgmtDlgTest, APlanCutShortSaysWhereItStopped) {
  CConfigMgmt& mgmt = Open();
  mgmt.SetPlanPath(MakeFile("plan.csv", std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,St. Mary's,,11\n"
                                                                 "000D8D123402,Monitor,AP,WMX2,,,11\n"));
  mgmt.LoadPlan();
  EXPECT_TRUE(mgmt.HasPlanErrors());
  EXPECT_EQ(mgmt.GetIndicator(), 3);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("Line 2 of the CSV file could not be read: it and the 1 line(s) after it were not loaded."),
            std::string::npos)
      << boxes.back();
  EXPECT_NE(Log().find("Line 2 of the CSV file could not be read"), std::string::npos);
}

// Clear All while an update runs: the updates end, the rows and the list go and the window closes
// at once (the main window opens a fresh one); the transfers' late results reach nothing, and the
// freed units are touched by nobody.
TEST_F(ConfigMgmtDlgTest, UnitsRemovedDuringAnUpdateEndItAndTheWindow) {
  CConfigMgmt& mgmt = Open();
  std::vector<CAccessPoint*> list = DifferingUnits(mgmt);
  mgmt.GetCheckAll()->click();
  mgmt.GetPasswordEdit()->setText("admin");
  mgmt.OnUpdateSelected();
  ASSERT_FALSE(mgmt.IsIdle());
  EXPECT_EQ(list[0]->m_mgmtPending, 1);
  QPointer<CConfigMgmt> alive(&mgmt);
  dlg = nullptr;  // the window deletes itself now
  mgmt.OnUnitsRemoved();
  EXPECT_TRUE(mgmt.IsWindowGone());
  EXPECT_TRUE(mgmt.Mgmt().Rows().empty());
  EXPECT_EQ(mgmt.GetList()->topLevelItemCount(), 0);
  for (CAccessPoint* unit : list) EXPECT_EQ(unit->m_mgmtPending, 0);
  EXPECT_FALSE(doc->GetCommissioningFlags().mgmtMonitorMode);
  units.clear();  // the records go
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  QCoreApplication::processEvents();
}

// The program closes while an update runs and the technician has agreed to it in the main window:
// the window cancels its transfers and goes without asking its own question again.
TEST_F(ConfigMgmtDlgTest, ClosingWithTheProgramCancelsTheQueueWithoutAskingAgain) {
  CConfigMgmt& mgmt = Open();
  DifferingUnits(mgmt);
  mgmt.GetCheckAll()->click();
  mgmt.GetPasswordEdit()->setText("admin");
  mgmt.OnUpdateSelected();
  ASSERT_FALSE(mgmt.IsIdle());
  int asked = 0;
  SetAppAskYesNo([&](const std::string&, const std::string&) {
    ++asked;
    return false;
  });
  QPointer<CConfigMgmt> alive(&mgmt);
  dlg = nullptr;  // the window deletes itself now
  mgmt.CloseForShutdown();
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(mgmt.IsWindowGone());
  // Cancelled, the transfers end within a second.
  const QObject* owner = &mgmt;
  QElapsedTimer waited;
  waited.start();
  while (PendingTransfers(owner) != 0 && waited.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(PendingTransfers(owner), 0u);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  QCoreApplication::processEvents();
}

// The list item of the unit with this MAC text is the only one checked.
void CheckOnly(CConfigMgmt& mgmt, const std::string& mac) {
  QTreeWidget* list = mgmt.GetList();
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    item->setCheckState(0, item->text(5).toStdString() == mac ? Qt::Checked : Qt::Unchecked);
  }
}

// Runs the window's events until `done` or 10 s have passed.
bool RunUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Closed with both modes off while a transfer runs (the plan cleared during the update), the window
// asks nothing and goes at once. The transfer is not cancelled: it runs to its end on the pool's
// threads and holds its unit until then, so the window opened again cannot send the unit a second
// one. What the transfer reports has no window and is dropped; nothing continues the update.
TEST_F(ConfigMgmtDlgTest, ClosingWhileATransferRunsLetsItEndAndHoldsItsUnitTillThen) {
  support::CStoringFtpServer server("127.86.0.1");
  if (!server.Ok()) GTEST_SKIP() << "port 21 needs root";
  server.HoldConfirmations();  // the upload comes in; the unit confirms it only when released
  CConfigMgmt& first = Open();
  std::vector<CAccessPoint*> list = DifferingUnits(first);
  CAccessPoint& unit = *list[0];
  unit.GetFirstInterface()->SetIp(CIpAddr(0x7F560001u));
  const std::string mac = "00:0D:8D:12:34:01";
  CheckOnly(first, mac);
  first.GetPasswordEdit()->setText("admin");
  first.OnUpdateSelected();
  ASSERT_TRUE(RunUntil([&] { return server.Received() == 1; })) << Log();
  ASSERT_EQ(unit.m_mgmtPending, 1);
  first.ClearPlan();  // asked, as updates run, and answered Yes
  ASSERT_EQ(first.Mgmt().Options().operatingMode, 0);
  ASSERT_EQ(first.Mgmt().Options().commOperatingMode, 0);
  ASSERT_NE(first.Mgmt().FindRow(&unit)->Engine, nullptr);

  std::vector<std::string> asked;
  SetAppAskYesNo([&](const std::string& text, const std::string&) {
    asked.push_back(text);
    return false;
  });
  QPointer<CConfigMgmt> alive(&first);
  dlg = nullptr;  // the window deletes itself now
  first.OnCloseOrHide();
  EXPECT_TRUE(asked.empty()) << asked.front();
  EXPECT_TRUE(first.IsWindowGone());
  EXPECT_EQ(unit.m_mgmtPending, 0);
  EXPECT_EQ(unit.m_mgmtAwaitingTransfer, 0);
  EXPECT_EQ(ActivePoolTransfers(), 1u);
  EXPECT_EQ(UnitTransferHolder(unit.GetFirstInterface()->GetMac()), CConfigMgmt::kTitle);
  // A line, a result or a request that reaches the window before it is gone changes nothing.
  const std::string logBefore = ReadFile(first.GetLogPath());
  CTransferStatusEvent line("a late status line");
  QCoreApplication::sendEvent(&first, &line);
  CTransferResultEvent result(false, CUnitRef(&unit), kTransferOverrides);
  QCoreApplication::sendEvent(&first, &result);
  CMgmtUpdateRequestEvent request(&unit, first.Mgmt().RequestStamp(unit));
  QCoreApplication::sendEvent(&first, &request);
  EXPECT_EQ(first.Mgmt().FindRow(&unit)->Engine, nullptr);
  EXPECT_EQ(unit.m_mgmtFailures, 0);
  EXPECT_EQ(ReadFile(first.GetLogPath()), logBefore);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(alive.isNull());

  // Opened again (the dispatcher makes a fresh window): not busy with the transfer of the window
  // before, and the unit it holds is refused with the holder named.
  CConfigMgmt& second = Open();
  second.SetPlanPath(MakeFile("again.csv", std::string(kHeader) + "000D8D123401,Monitor,AP,WMX2,,,11\n"));
  second.LoadPlan();
  ASSERT_EQ(second.Mgmt().Options().operatingMode, 1);
  EXPECT_TRUE(second.IsIdle());
  second.MatchMonitorRow(unit);
  second.SetView(CDeviceMgmt::kViewDifferences);
  CheckOnly(second, mac);
  second.GetPasswordEdit()->setText("admin");
  SetAppAskYesNo([&](const std::string& text, const std::string&) {
    asked.push_back(text);
    return true;
  });
  second.OnUpdateSelected();
  EXPECT_EQ(asked, std::vector<std::string>{"Confirm - Update settings on selected units?"});
  EXPECT_NE(Log().find("unit1 (" + mac + ") is in a transfer of Device Management"), std::string::npos) << Log();
  EXPECT_NE(Log().find(" " + mac + " (unit1) - Unable to perform update(s) on Device"), std::string::npos) << Log();
  EXPECT_EQ(unit.m_mgmtFailures, 1);

  // The unit confirms: the transfer ends as it would have, and the unit is free once its result
  // was handed over, to nobody.
  server.Release();
  ASSERT_TRUE(RunUntil([&] { return ActivePoolTransfers() == 0 && ClaimedUnits() == 0; }));
  EXPECT_EQ(server.Stored(), 1);
  EXPECT_EQ(Log().find("Transfer Succeeded"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Download completed for device"), std::string::npos) << Log();
  EXPECT_EQ(ReadFile(second.GetLogPath()).find("Transfer Succeeded"), std::string::npos);
  EXPECT_EQ(second.Mgmt().FindRow(&unit)->Engine, nullptr);
}

// Device management sends a planned channel whatever the unit's country says when it is sent (the
// plan's match has judged it): the transfer leaves a channel the unit may not take out of the image,
// and its line reaches the device-management log; the rest goes to the unit.
TEST_F(ConfigMgmtDlgTest, AChannelTheUnitMayNotTakeIsSentAndTheTransferSaysItIgnoresIt) {
  support::CStoringFtpServer server("127.86.0.2");
  if (!server.Ok()) GTEST_SKIP() << "port 21 needs root";
  CConfigMgmt& mgmt = Open();
  const std::string config = std::string(WMXQV_SOURCE_DIR) + "/tests/imaging/golden/config.bin";
  host.files[config] = {0, "", "", 2, 8, 0x5678};  // the plan's check takes it as an access point's
  mgmt.SetPlanPath(MakeFile("plan.csv", "MacAddr,Operation,Mode,DevType,Channel,ConfigFile\n"
                                        "000D8D123401,Monitor,AP,WMX2,11," + config + "\n"));
  mgmt.LoadPlan();
  ASSERT_FALSE(mgmt.HasPlanErrors()) << Log();
  CAccessPoint& unit = AddUnit(1, "unit1");
  unit.GetFirstInterface()->SetIp(CIpAddr(0x7F560002u));
  unit.m_countryCode = "E";
  unit.m_channel = 6;
  unit.m_msgVersion = 3;
  unit.m_msgOptVersion = 4;
  ASSERT_EQ(mgmt.MatchMonitorRow(unit), 0x103);
  // The unit now reports no country the program knows: channel 11 is not one it may take.
  unit.m_countryCode.clear();
  ASSERT_FALSE(unit.TakesChannel(11));
  mgmt.SetView(CDeviceMgmt::kViewDifferences);
  CheckOnly(mgmt, "00:0D:8D:12:34:01");
  mgmt.GetPasswordEdit()->setText("admin");
  mgmt.OnUpdateSelected();
  ASSERT_TRUE(RunUntil([&] { return server.Stored() == 1 && Log().find("Config Download") != std::string::npos; }))
      << Log();
  const std::string log = Log();
  EXPECT_NE(log.find(" 00:0D:8D:12:34:01 (unit1) -      channel - 11"), std::string::npos) << log;
  EXPECT_NE(log.find(" 00:0D:8D:12:34:01 (unit1) -    invalid channel number in CSV (11) - ignoring"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Channel Override"), std::string::npos) << log;
  EXPECT_NE(log.find(" 00:0D:8D:12:34:01 (unit1) - Config Download completed for device"), std::string::npos) << log;
  EXPECT_NE(ReadFile(mgmt.GetLogPath()).find("invalid channel number in CSV (11) - ignoring"), std::string::npos);
}

// A transfer result is taken only for a unit the window queued a transfer for since its list was
// last cleared: a result for a record made anew at the same place is not that unit's.
TEST_F(ConfigMgmtDlgTest, AResultForAUnitNotQueuedIsDropped) {
  CConfigMgmt& mgmt = Open();
  std::vector<CAccessPoint*> list = DifferingUnits(mgmt);
  CTransferResultEvent result(false, CUnitRef(list[0]), 2);
  QCoreApplication::sendEvent(&mgmt, &result);
  EXPECT_EQ(Log().find("failed for device"), std::string::npos);
}

TEST_F(ConfigMgmtDlgTest, TheProgramFindsItAndTheDocumentReachesIt) {
  CToolRegistry registry;
  RegisterDeviceManagementTool(registry);
  ASSERT_NE(registry.Dialog(kOpDeviceManagement), nullptr);
  const CFrameToolOps& ops = registry.FrameTool(EFrameTool::kDeviceManagement);
  ASSERT_TRUE(ops.m_Find && ops.m_IsBusy && ops.m_SaveOptions);
  const CDocHooks& hooks = registry.DocHooks();
  EXPECT_FALSE(hooks.m_IsDeviceManagementDialogOpen());

  CConfigMgmt& mgmt = Open();
  EXPECT_TRUE(hooks.m_IsDeviceManagementDialogOpen());
  EXPECT_FALSE(ops.m_IsBusy(&mgmt));
  mgmt.Mgmt().Options().operatingMode = 2;
  EXPECT_TRUE(ops.m_IsBusy(&mgmt));
  mgmt.Mgmt().Options().operatingMode = 0;

  // The document's calls as it applies an announcement: the match adds the unit's row and the log
  // line is written at once; the update request is posted.
  CAccessPoint& unit = AddUnit(7, "unit7");
  hooks.m_MatchMonitorRow(unit);
  ASSERT_NE(mgmt.Mgmt().FindRow(&unit), nullptr);
  hooks.m_PostDeviceManagementRequest(unit);
  hooks.m_WriteDeviceManagementLog("Restart detected on Device (00:0D:8D:12:34:07), start update!");
  EXPECT_NE(Log().find("Restart detected on Device (00:0D:8D:12:34:07), start update!"), std::string::npos);
  EXPECT_EQ(Log().find("Unable to Update device"), std::string::npos);
  QCoreApplication::processEvents();
  EXPECT_NE(Log().find(" 00:0D:8D:12:34:07 (unit7) - Unable to Update device : no matching valid row in CSV!"),
            std::string::npos);

  ops.m_SaveOptions(&mgmt);
  mgmt.DestroyWindow();
  EXPECT_FALSE(hooks.m_IsDeviceManagementDialogOpen());
}

}  // namespace
#endif
