// The tool-dialog base, its descriptors, the open-dialog registry and the routing of unit
// notifications to the open tools.
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "ToolTestSupport.h"
#include "app/OperationDispatcher.h"
#include "model/NotificationQueue.h"
#include "model/HostIntf.h"
#include "views/UnitRefresh.h"

namespace {

CMacAddr Mac(uint8_t last) {
  const uint8_t bytes[CMacAddr::kSize] = {0x00, 0x0a, 0, 0, 0, last};
  return CMacAddr(bytes);
}

TEST(DlgInfoTest, DescriptorsOfTheKindsWithADialog) {
  struct Row {
    int kind, several, modal, templ, command, text;
  };
  const Row rows[] = {
      {3, 1, 0, 103, 32783, 0},     {5, 1, 0, 103, 32781, 172},   {6, 1, 0, 103, 32782, 172},
      {7, 1, 0, 103, 32803, 176},   {8, 1, 0, 103, 32821, 178},   {9, 1, 0, 103, 32824, 181},
      {10, 0, 0, 183, 32845, 184},  {11, 0, 0, 190, 32851, 186},  {12, 0, 1, 196, 0, 187},
      {13, 1, 0, 199, 32865, 181},  {16, 1, 0, 214, 32887, 219},  {17, 1, 0, 219, 32896, 221},
      {18, 1, 0, 218, 32889, 220},  {19, 1, 0, 223, 32909, 222},  {20, 1, 0, 246, 32912, 224},
      {21, 1, 0, 247, 32917, 225},  {22, 1, 0, 249, 32920, 226},
  };
  int described = 0;
  for (const CDlgInfo* info : DlgInfoTable) described += info != nullptr;
  EXPECT_EQ(described, 17);
  for (int kind : {0, 1, 2, 4, 14, 15}) EXPECT_EQ(DlgInfoTable[kind], nullptr) << kind;
  for (const Row& r : rows) {
    const CDlgInfo* info = DlgInfoTable[r.kind];
    ASSERT_NE(info, nullptr) << r.kind;
    const int32_t expected[7] = {r.kind, r.several, r.modal, r.templ, r.command, r.text, 0};
    EXPECT_EQ(std::memcmp(info, expected, sizeof expected), 0) << r.kind;
    if (r.command != 0) {
      EXPECT_EQ(static_cast<int>(kOperationCommands[r.kind]), r.command) << r.kind;
    }
  }
  EXPECT_EQ(DlgInfoTable[5]->GetDataType(), 2);
  EXPECT_EQ(DlgInfoTable[13]->GetDataType(), DlgInfoTable[9]->GetDataType());
}

class ToolDialogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Whatever a test left open goes, as closing all dialogs does.
    for (QWidget* dialog : OpenDialogsInOrder()) CloseOpenDialog(dialog);
    RunDeferredDeletes();
    NotificationQueue.Clear();
  }
  // A modeless tool opened as the dispatcher opens one; it deletes itself when its window goes.
  CTestTool* Open(const std::vector<CAccessPoint*>& units, int kind = kOpScanTable) {
    auto* tool = new CTestTool(units, &events, kind);
    EXPECT_TRUE(tool->RequestData());
    EXPECT_TRUE(tool->CreateModeless());
    RegisterOpenDialog(units, tool);
    tool->RequestLocal();
    return tool;
  }

  CTestUnits units;
  ToolEvents events;
};

TEST_F(ToolDialogTest, OnlyUnitsThatSupportTheOperationArePendingAndAsked) {
  CAccessPoint* a = units.Add({kOpScanTable});
  CAccessPoint* b = units.Add({kOpPortTable});
  CAccessPoint* c = units.Add({kOpScanTable, kOpPortTable});
  CTestTool tool({a, b, c}, &events);
  ASSERT_TRUE(tool.RequestData());
  EXPECT_TRUE(tool.IsPending(0));
  EXPECT_FALSE(tool.IsPending(1));
  EXPECT_TRUE(tool.IsPending(2));
  ASSERT_TRUE(tool.CreateModeless());
  EXPECT_TRUE(tool.IsCreated());
  // The radios are asked before the window is made.
  EXPECT_EQ(events, (ToolEvents{"request 0", "request 2", "init"}));
  events.clear();
  EXPECT_EQ(tool.RequestPending(), 3);
  EXPECT_EQ(events, (ToolEvents{"request 0", "request 2"}));

  CTestTool none({b}, &events);
  EXPECT_FALSE(none.RequestData());
  EXPECT_FALSE(none.IsPending(0));
}

TEST_F(ToolDialogTest, ThisComputerIsAskedOnlyOnceTheWindowIsRegistered) {
  CAccessPoint* local = units.Add({kOpEventLog}, true);
  CAccessPoint* radio = units.Add({kOpEventLog});
  CTestTool* onlyLocal = Open({local}, kOpEventLog);
  EXPECT_EQ(events, (ToolEvents{"init", "request 0"}));
  EXPECT_EQ(FindOpenDialog<CTestTool>(local), onlyLocal);

  events.clear();
  CTestTool mixed({local, radio}, &events, kOpEventLog);
  ASSERT_TRUE(mixed.RequestData());
  ASSERT_TRUE(mixed.CreateModeless());
  EXPECT_EQ(events, (ToolEvents{"request 1", "init"}));
  EXPECT_EQ(mixed.RequestLocal(), 2);
  EXPECT_EQ(events, (ToolEvents{"request 1", "init", "request 0"}));
}

TEST_F(ToolDialogTest, RepliesClearPendingFlagsAndTheLastClosesTheTool) {
  CAccessPoint* a = units.Add({kOpScanTable});
  CAccessPoint* b = units.Add({kOpScanTable});
  // The same unit twice: one reply clears both of its flags.
  QPointer<CTestTool> tool = Open({a, b, a});
  EXPECT_FALSE(tool->OnDeviceData(a));
  EXPECT_FALSE(tool->IsPending(0));
  EXPECT_FALSE(tool->IsPending(2));
  EXPECT_TRUE(tool->IsPending(1));
  EXPECT_EQ(OpenDialogCount(), 1u);
  EXPECT_TRUE(tool->OnDeviceData(b));
  EXPECT_TRUE(tool->IsWindowGone());
  EXPECT_EQ(OpenDialogCount(), 0u);
  RunDeferredDeletes();
  EXPECT_TRUE(tool.isNull());

  // No unit: no more waiting at all.
  QPointer<CTestTool> other = Open({a, b});
  EXPECT_TRUE(other->OnDeviceData(nullptr));
  EXPECT_EQ(OpenDialogCount(), 0u);
  RunDeferredDeletes();
  EXPECT_TRUE(other.isNull());
}

TEST_F(ToolDialogTest, TimerResendsToPendingUnits) {
  CAccessPoint* a = units.Add({kOpScanTable});
  CAccessPoint* b = units.Add({});
  CTestTool* tool = Open({a, b});
  events.clear();
  tool->StartDlgTimer(CBaseDlg::kBaseTimerId, 1);
  QTRY_COMPARE_WITH_TIMEOUT(events.empty(), false, 2000);
  tool->KillDlgTimer(CBaseDlg::kBaseTimerId);
  EXPECT_EQ(events.front(), "request 0");
  for (const std::string& e : events) EXPECT_EQ(e, "request 0");
}

TEST_F(ToolDialogTest, ModelessToolsGoWithTheirWindowModalOnesStayWithWhoeverRanThem) {
  CAccessPoint* a = units.Add({kOpScanTable, kOpAuthentication});
  QPointer<CTestTool> modeless = Open({a});
  modeless->show();
  modeless->OnCancel();
  EXPECT_FALSE(modeless->isVisible());
  EXPECT_EQ(FindOpenDialog<CTestTool>(a), nullptr);
  RunDeferredDeletes();
  EXPECT_TRUE(modeless.isNull());

  // A tool whose descriptor is modal ends as a dialog; its object is left to the one who ran it.
  CTestTool modal({a}, &events, kOpAuthentication);
  ASSERT_TRUE(modal.RequestData());
  RegisterOpenDialog({a}, &modal);
  QTimer::singleShot(0, &modal, [&modal] { modal.OnOK(); });
  EXPECT_EQ(modal.DoModal(), QDialog::Accepted);
  EXPECT_TRUE(modal.IsWindowGone());
  EXPECT_EQ(OpenDialogCount(), 0u);
  RunDeferredDeletes();  // still here: no deferred delete for it

  CTestTool cancelled({a}, &events, kOpAuthentication);
  QTimer::singleShot(0, &cancelled, [&cancelled] { cancelled.OnCancel(); });
  EXPECT_EQ(cancelled.DoModal(), QDialog::Rejected);
}

TEST_F(ToolDialogTest, FindOpenDialogTakesTheExactClassOfTheUnitsFirstTool) {
  CAccessPoint* a = units.Add({kOpScanTable});
  CAccessPoint* b = units.Add({kOpScanTable});
  CTestTool* first = Open({a});
  CTestTool* second = Open({a});
  Open({a, b});  // several units: under none
  EXPECT_EQ(FindOpenDialog<CTestTool>(a), first);
  EXPECT_EQ(FindOpenDialog<CTestTool>(b), nullptr);
  EXPECT_EQ(FindOpenDialog<CDerivedTestTool>(a), nullptr);

  auto* derived = new CDerivedTestTool({b}, &events);
  RegisterOpenDialog({b}, derived);
  EXPECT_EQ(FindOpenDialog<CTestTool>(b), nullptr);  // a derived class is another class
  EXPECT_EQ(FindOpenDialog<CDerivedTestTool>(b), derived);

  first->EndDialog(0);
  EXPECT_EQ(FindOpenDialog<CTestTool>(a), second);
  derived->EndDialog(0);
}

TEST_F(ToolDialogTest, ClosingAllWhileEachToolLeavesTheRegistry) {
  CAccessPoint* a = units.Add({kOpScanTable});
  CAccessPoint* b = units.Add({kOpScanTable});
  std::vector<QPointer<CTestTool>> tools = {Open({b}), Open({a}), Open({a, b}), Open({a})};
  ASSERT_EQ(OpenDialogCount(), 4u);
  // Registry order: by unit, then as registered.
  const std::vector<QWidget*> order = OpenDialogsInOrder();
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order.front(), tools[2].data());
  int ended = 0;
  for (QWidget* dialog : order) {
    CloseOpenDialog(dialog);
    ++ended;
    EXPECT_EQ(OpenDialogCount(), 4u - static_cast<size_t>(ended));
  }
  RunDeferredDeletes();
  for (const QPointer<CTestTool>& tool : tools) EXPECT_TRUE(tool.isNull());
}

TEST_F(ToolDialogTest, OpeningAToolAndAskingForItAgain) {
  CAccessPoint* a = units.Add({kOpScanTable});
  CAccessPoint* b = units.Add({kOpScanTable});
  CAccessPoint* unable = units.Add({kOpPortTable});
  int made = 0;
  QPointer<CTestTool> last;
  const auto opener = [&](std::vector<CAccessPoint*> list) {
    return [&, list]() -> CBaseDlg* {
      ++made;
      last = new CTestTool(list, &events);
      return last;
    };
  };
  // The scan list is the third of the unit tables: it opens three cascade steps (60) from the point.
  ASSERT_TRUE(OpenToolDialog(kOpScanTable, {a}, QPoint(30, 30), opener({a})));
  CTestTool* first = last;
  EXPECT_EQ(events, (ToolEvents{"request 0", "init"}));
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->pos(), QPoint(210, 210));
  EXPECT_EQ(FindOpenDialog<CTestTool>(a), first);

  // The same tool for the same unit: the open one comes back; nothing new is shown or asked.
  events.clear();
  EXPECT_FALSE(OpenToolDialog(kOpScanTable, {a}, QPoint(30, 30), opener({a})));
  RunDeferredDeletes();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(OpenDialogCount(), 1u);

  // Another unit's tool at the same point takes the same place: the step is the kind's.
  ASSERT_TRUE(OpenToolDialog(kOpScanTable, {b}, QPoint(30, 30), opener({b})));
  EXPECT_EQ(last->pos(), QPoint(210, 210));
  EXPECT_EQ(OpenDialogCount(), 2u);

  // The unit cannot: the tool is never shown nor kept.
  events.clear();
  last.clear();
  EXPECT_FALSE(OpenToolDialog(kOpScanTable, {unable}, QPoint(30, 30), opener({unable})));
  RunDeferredDeletes();
  EXPECT_TRUE(last.isNull());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(OpenDialogCount(), 2u);
  // Neither the open one asked for again nor the refused one was built.
  EXPECT_EQ(made, 2);
}

// A properties dialog's part that the registry knows.
class CRefreshedDialog : public QDialog, public IUnitRefresh {
 public:
  void RefreshUnit() override { ++m_Refreshes; }
  int m_Refreshes = 0;
};

TEST_F(ToolDialogTest, NotificationsReachTheUnitsToolsOfTheirKind) {
  CAccessPoint* a = units.Add({kOpScanTable, kOpPortTable});
  CAccessPoint* b = units.Add({kOpScanTable, kOpPortTable});
  CAccessPoint* c = units.Add({kOpScanTable});
  Open({a});                      // scan table of a
  Open({b}, kOpPortTable);        // port table of b
  Open({a, b});                   // scan table of a and b, under none
  CRefreshedDialog props;
  RegisterOpenDialog({a}, &props);

  const uint8_t scan = KindDataTypeOf(kOpScanTable);
  const uint8_t port = KindDataTypeOf(kOpPortTable);
  struct Case {
    CAccessPoint* unit;
    uint8_t kind;
    ToolEvents heard;
    int refreshes;
  } cases[] = {
      {a, scan, {"notify u0", "notify u0"}, 1},
      {b, scan, {"notify u1"}, 0},
      {b, port, {"notify u1"}, 0},
      {a, port, {}, 1},  // the properties hear of every kind
      {c, scan, {}, 0},  // nobody serves c
      {a, 1, {}, 1},
  };
  for (const Case& x : cases) {
    events.clear();
    props.m_Refreshes = 0;
    DispatchApNotification(x.unit, x.kind);
    EXPECT_EQ(events, x.heard) << x.unit->GetName() << " kind " << int(x.kind);
    EXPECT_EQ(props.m_Refreshes, x.refreshes) << x.unit->GetName() << " kind " << int(x.kind);
  }
  UnregisterOpenDialog(&props);
}

// Whether an open dialog takes a unit's data of a kind, as the frame asks before it gathers a
// change: yes exactly when a dispatch of that kind to one of the units would tell a dialog. Device
// management (registered under this computer for the whole session) takes no reply's data.
TEST_F(ToolDialogTest, AnOpenDialogTakesAKindWhenADispatchOfItWouldTellOne) {
  CAccessPoint* self = units.Add({kOpDeviceManagement}, true);
  CAccessPoint* a = units.Add({kOpScanTable, kOpPortTable});
  CAccessPoint* b = units.Add({kOpScanTable});
  const uint8_t info = kNotifyInfoMessage;
  const uint8_t scan = KindDataTypeOf(kOpScanTable);
  const uint8_t port = KindDataTypeOf(kOpPortTable);
  enum EDialog { kMgmt, kNoDescriptor, kScan, kPort, kProps, kPlain };
  struct Opened {
    EDialog dialog;
    std::vector<CAccessPoint*> under;
  };
  struct Case {
    const char* what;
    std::vector<Opened> open;
    uint8_t kind;
    bool takes;
  } cases[] = {
      {"nothing open", {}, info, false},
      {"device management", {{kMgmt, {self}}}, info, false},
      {"device management", {{kMgmt, {self}}}, scan, false},
      {"a tool without a descriptor", {{kNoDescriptor, {a}}}, scan, false},
      {"a dialog that refreshes nothing", {{kPlain, {a}}}, info, false},
      {"properties under no unit", {{kProps, {}}}, info, false},
      {"a scan table", {{kScan, {a}}}, port, false},
      {"a scan table", {{kScan, {a}}}, scan, true},
      {"a scan table of several units", {{kScan, {a, b}}}, scan, true},
      {"device management and a port table", {{kMgmt, {self}}, {kPort, {a}}}, info, false},
      {"device management and a port table", {{kMgmt, {self}}, {kPort, {a}}}, port, true},
      {"a unit's properties", {{kProps, {a}}}, info, true},
      {"a unit's properties and device management", {{kMgmt, {self}}, {kProps, {b}}}, scan, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", kind " + std::to_string(c.kind));
    std::vector<std::unique_ptr<QWidget>> dialogs;
    std::vector<CRefreshedDialog*> props;
    for (const Opened& o : c.open) {
      switch (o.dialog) {
        case kMgmt:
          dialogs.push_back(std::make_unique<CTestTool>(o.under, &events, kOpDeviceManagement));
          break;
        case kNoDescriptor:
          dialogs.push_back(std::make_unique<CTestTool>(o.under, &events, 0));
          break;
        case kScan:
          dialogs.push_back(std::make_unique<CTestTool>(o.under, &events, kOpScanTable));
          break;
        case kPort:
          dialogs.push_back(std::make_unique<CTestTool>(o.under, &events, kOpPortTable));
          break;
        case kProps:
          props.push_back(new CRefreshedDialog);
          dialogs.emplace_back(props.back());
          break;
        case kPlain:
          dialogs.push_back(std::make_unique<QDialog>());
          break;
      }
      RegisterOpenDialog(o.under, dialogs.back().get());
    }
    EXPECT_EQ(AnyOpenDialogTakes(c.kind), c.takes);
    events.clear();
    for (CAccessPoint* unit : {self, a, b}) DispatchApNotification(unit, c.kind);
    int refreshes = 0;
    for (const CRefreshedDialog* p : props) refreshes += p->m_Refreshes;
    EXPECT_EQ(!events.empty() || refreshes > 0, c.takes);
    for (const auto& dialog : dialogs) UnregisterOpenDialog(dialog.get());
  }
  EXPECT_EQ(OpenDialogCount(), 0u);
}

// A tool that finishes on the first notice: it leaves the registry while the dispatch walks it.
class CClosingTool : public CTestTool {
 public:
  using CTestTool::CTestTool;
  void OnNotify(CAccessPoint* unit) override {
    CTestTool::OnNotify(unit);
    OnDeviceData(unit);
  }
};

TEST_F(ToolDialogTest, AToolClosingOnItsNoticeDoesNotDisturbTheOthers) {
  CAccessPoint* a = units.Add({kOpScanTable});
  auto* closing = new CClosingTool({a}, &events);
  ASSERT_TRUE(closing->RequestData());
  RegisterOpenDialog({a}, closing);
  Open({a});
  events.clear();
  DispatchApNotification(a, KindDataTypeOf(kOpScanTable));
  EXPECT_EQ(events, (ToolEvents{"notify u0", "notify u0"}));
  EXPECT_EQ(OpenDialogCount(), 1u);
}

TEST_F(ToolDialogTest, WithoutAUnitEveryQueuedNotificationIsRouted) {
  CAccessPoint* a = units.Add({kOpScanTable});
  CAccessPoint* b = units.Add({kOpScanTable, kOpPortTable});
  CHostIntf intfA(Mac(1));
  CHostIntf intfB(Mac(2));
  CHostIntf loose(Mac(3));  // no unit behind it
  a->AddInterface(&intfA);
  b->AddInterface(&intfB);
  Open({a, b});
  Open({b}, kOpPortTable);
  NotificationQueue.Clear();
  const uint8_t scan = KindDataTypeOf(kOpScanTable);
  const uint8_t port = KindDataTypeOf(kOpPortTable);
  NotificationQueue.Push({&intfB, port});
  NotificationQueue.Push({&loose, scan});
  NotificationQueue.Push({&intfA, scan});
  NotificationQueue.Push({nullptr, scan});
  NotificationQueue.Push({&intfB, scan});
  events.clear();
  DispatchApNotification(nullptr, 0);
  EXPECT_EQ(events, (ToolEvents{"notify u1", "notify u0", "notify u1"}));
  // The queue is the views' to drain: the dispatch only reads it.
  EXPECT_EQ(NotificationQueue.Size(), 5u);

  // The polling thread keeps pushing while the user-interface thread routes: the walk reads the
  // queue under its lock and tells the tools from what it read.
  std::atomic<bool> stop{false};
  std::thread pusher([&] {
    for (int i = 0; i < 20000 && !stop.load(); ++i) NotificationQueue.Push({&intfA, scan});
  });
  for (int round = 0; round < 50; ++round) {
    events.clear();
    DispatchApNotification(nullptr, 0);
  }
  stop.store(true);
  pusher.join();
  a->Reset();
  b->Reset();
}

// A tool that queues a notice of its own while it is told (as the document does for a reply it
// answers at once): routing must not hold the queue's lock while it tells the tools.
class CQueueingTool : public CTestTool {
 public:
  CQueueingTool(const std::vector<CAccessPoint*>& units, ToolEvents* events, CHostIntf* intf)
      : CTestTool(units, events), m_pIntf(intf) {}
  void OnNotify(CAccessPoint* unit) override {
    CTestTool::OnNotify(unit);
    NotificationQueue.Push({m_pIntf, 0});
  }
  CHostIntf* m_pIntf;
};

TEST_F(ToolDialogTest, AToolMayQueueWhileItIsTold) {
  CAccessPoint* a = units.Add({kOpScanTable});
  CHostIntf intfA(Mac(1));
  a->AddInterface(&intfA);
  auto* tool = new CQueueingTool({a}, &events, &intfA);
  ASSERT_TRUE(tool->RequestData());
  RegisterOpenDialog({a}, tool);
  NotificationQueue.Clear();
  NotificationQueue.Push({&intfA, KindDataTypeOf(kOpScanTable)});
  DispatchApNotification(nullptr, 0);
  EXPECT_EQ(events, (ToolEvents{"notify u0"}));
  EXPECT_EQ(NotificationQueue.Size(), 2u);
  a->Reset();
}

}  // namespace
