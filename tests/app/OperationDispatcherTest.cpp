// The operation dispatcher: which kinds open a tool, reuse of an open one, the capability check of
// one unit and the request check of all, the cascade of the unit tables, and the kinds that open
// nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <deque>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/OperationDispatcher.h"
#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "ui/ErrorReporter.h"
#include "ui/OperationKinds.h"
#include "ui/ResCont.h"
#include "views/BaseDlg.h"
#include "views/DlgInfo.h"
#include "views/OpenDialogRegistry.h"

namespace {

// What the fake tools did, over all of them: how many were built and how many window ends ran.
struct SToolCounts {
  int built = 0;
  int windowEnds = 0;
};
SToolCounts g_Counts;

// A unit tool of a kind that records how often it asked its units.
class CFakeTool : public CBaseDlg {
 public:
  CFakeTool(const std::vector<CAccessPoint*>& units, int kind) : CBaseDlg(units) {
    m_pDlgInfo = DlgInfoTable[kind];
    resize(300, 200);
    ++g_Counts.built;
  }
  // As a real tool's closing action (a message to its unit, a layout written) would.
  ~CFakeTool() override { WindowGone(); }
  void OnNotify(CAccessPoint*) override {}
  void RequestUnit(size_t) override { ++m_Requests; }
  int m_Requests = 0;

 protected:
  void OnDestroy() override {
    ++g_Counts.windowEnds;
    CBaseDlg::OnDestroy();
  }
};
class CClientTool : public CFakeTool {
  using CFakeTool::CFakeTool;
};
class CNodeTool : public CFakeTool {
  using CFakeTool::CFakeTool;
};
class CScanTool : public CFakeTool {
  using CFakeTool::CFakeTool;
};
class CPortTool : public CFakeTool {
  using CFakeTool::CFakeTool;
};

class OperationDispatcherTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Res.Load(ProgramRcc()));
    ASSERT_TRUE(m_Res.SetResourceHandle());
    CErrorReporter::SHooks hooks;
    hooks.m_ShowOwned = [this](QWidget*, const std::string& text) { m_Errors.push_back(text); };
    hooks.m_QueueToFrame = [this](const std::string& text) { m_Errors.push_back(text); };
    hooks.m_IsUiThread = [] { return true; };
    AppErrorReporter().SetHooks(hooks);
    ToolRegistry().Clear();
    ToolRegistry().AddDialog(kOpClientTable, [](const auto& units) { return new CClientTool(units, kOpNodeTable); });
    ToolRegistry().AddDialog(kOpNodeTable, [](const auto& units) { return new CNodeTool(units, kOpNodeTable); });
    ToolRegistry().AddDialog(kOpScanTable, [](const auto& units) { return new CScanTool(units, kOpScanTable); });
    ToolRegistry().AddDialog(kOpPortTable, [](const auto& units) { return new CPortTool(units, kOpPortTable); });
    m_Frame.MessagePump().SetShowFunction([this](const std::string& text) { m_Notices.push_back(text); });
    m_Frame.SetVirtualScreen(QRect(0, 0, 1600, 1200));
  }
  void TearDown() override {
    for (QWidget* dialog : OpenDialogsInOrder()) CloseOpenDialog(dialog);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ToolRegistry().Clear();
    AppErrorReporter().SetHooks({});
  }
  CAccessPoint* Unit(const std::string& name, std::initializer_list<int> kinds) {
    CAccessPoint& unit = m_Units.emplace_back();
    uint32_t mask = 0;
    for (int kind : kinds) mask |= 1u << kind;
    unit.SetFeatureMask(mask);
    unit.SetName(name);
    return &unit;
  }
  std::vector<QWidget*> Open() const { return OpenDialogsInOrder(); }

  CScratch m_Scratch;
  CMessageRecorder m_Boxes;
  CResCont m_Res;
  CMainFrame m_Frame{nullptr, nullptr, nullptr};
  std::deque<CAccessPoint> m_Units;
  std::vector<std::string> m_Errors;
  std::vector<std::string> m_Notices;
};

TEST_F(OperationDispatcherTest, OneUnitReusesItsToolSeveralUnitsAlwaysGetANewOne) {
  CAccessPoint* a = Unit("north", {kOpClientTable, kOpNodeTable});
  CAccessPoint* b = Unit("south", {kOpNodeTable});
  ASSERT_TRUE(OperationDispatcher(kOpClientTable, {a}, QPoint(100, 100)));
  QPointer<QWidget> first = FindOpenDialog<CClientTool>(a);
  ASSERT_FALSE(first.isNull());
  first->showMinimized();
  // Asked again for the same unit: the open one comes back, nothing new.
  EXPECT_FALSE(OperationDispatcher(kOpClientTable, {a}, QPoint(100, 100)));
  EXPECT_EQ(Open().size(), 1u);
  EXPECT_FALSE(first->isMinimized());
  // Two units: a new tool each time, registered under no unit.
  EXPECT_TRUE(OperationDispatcher(kOpClientTable, {a, b}, QPoint(100, 100)));
  EXPECT_TRUE(OperationDispatcher(kOpClientTable, {a, b}, QPoint(100, 100)));
  EXPECT_EQ(Open().size(), 3u);
  EXPECT_TRUE(m_Errors.empty());
}

TEST_F(OperationDispatcherTest, RefusalsAndKindsThatOpenNothing) {
  CAccessPoint* tablesOnly = Unit("east", {kOpNodeTable});
  CAccessPoint* nothing = Unit("west", {});
  struct Case {
    int kind;
    std::vector<CAccessPoint*> units;
    std::string error;  // the start of the reported text; empty: none
  } cases[] = {
      // One unit that cannot: the data type's text names it.
      {kOpScanTable, {tablesOnly}, "east does not report a scan list."},
      {kOpPortTable, {nothing}, "west does not report a port table."},
      // Several units, none can: nobody was asked.
      {kOpScanTable, {tablesOnly, nothing}, LoadResString(182)},
      {kOpNodeTable, {}, LoadResString(182)},
      // No tool behind these kinds, and no notice either.
      {kOpNone15, {tablesOnly}, ""},
      {kOpNone18, {tablesOnly}, ""},
      {kOpCommissioningProgress, {tablesOnly}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    m_Errors.clear();
    EXPECT_FALSE(OperationDispatcher(c.kind, c.units, QPoint(10, 10)));
    EXPECT_TRUE(Open().empty());
    if (c.error.empty()) {
      EXPECT_TRUE(m_Errors.empty());
    } else {
      ASSERT_EQ(m_Errors.size(), 1u);
      EXPECT_EQ(m_Errors.front().substr(0, c.error.size()), c.error);
    }
  }
  ASSERT_FALSE(LoadResString(182).empty());
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(m_Notices.empty());
}

// Asked for again, the open tool comes back before anything is built; a unit that cannot do the
// kind is refused before anything is built; a tool built for units none of which could be asked
// never had a window and ends nothing of one as it goes.
TEST_F(OperationDispatcherTest, NothingIsBuiltOnlyToBeDroppedAndADroppedToolEndsNothing) {
  CAccessPoint* north = Unit("north", {kOpScanTable, kOpPortTable});
  CAccessPoint* east = Unit("east", {kOpNodeTable});
  ASSERT_TRUE(OperationDispatcher(kOpScanTable, {north}, QPoint(10, 10)));
  ASSERT_TRUE(OperationDispatcher(kOpPortTable, {north}, QPoint(10, 10)));
  const struct {
    int kind;
    std::vector<CAccessPoint*> units;
    int built;
  } cases[] = {
      {kOpScanTable, {north}, 0},        // open: it comes back
      {kOpPortTable, {north}, 0},        // open: it comes back
      {kOpScanTable, {east}, 0},         // the unit cannot: refused
      {kOpScanTable, {east, east}, 1},   // nobody can be asked: built, then dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " for " << c.units.size());
    g_Counts = {};
    EXPECT_FALSE(OperationDispatcher(c.kind, c.units, QPoint(10, 10)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(g_Counts.built, c.built);
    EXPECT_EQ(g_Counts.windowEnds, 0);
    EXPECT_EQ(Open().size(), 2u);
  }
  // A tool that had its window ends it as it goes.
  g_Counts = {};
  CloseOpenDialog(FindOpenDialog<CScanTool>(north));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(g_Counts.windowEnds, 1);
}

TEST_F(OperationDispatcherTest, TheFourTablesCascadeAndStayOnTheScreen) {
  CAccessPoint* unit = Unit("north", {kOpClientTable, kOpNodeTable, kOpScanTable, kOpPortTable});
  struct Case {
    QPoint at;
    std::vector<QPoint> placed;
  } cases[] = {
      {QPoint(100, 100), {QPoint(160, 160), QPoint(220, 220), QPoint(280, 280), QPoint(340, 340)}},
      // Near the screen's corner (1600 x 1200, tools 300 x 200) each is pulled back inside.
      {QPoint(1200, 900), {QPoint(1260, 960), QPoint(1300, 1000), QPoint(1300, 1000), QPoint(1300, 1000)}},
  };
  for (const Case& c : cases) {
    for (int kind : {kOpClientTable, kOpNodeTable, kOpScanTable, kOpPortTable}) {
      ASSERT_TRUE(OperationDispatcher(kind, {unit}, c.at)) << kind;
    }
    const std::vector<QWidget*> tools = {FindOpenDialog<CClientTool>(unit), FindOpenDialog<CNodeTool>(unit),
                                         FindOpenDialog<CScanTool>(unit), FindOpenDialog<CPortTool>(unit)};
    for (size_t i = 0; i < tools.size(); ++i) {
      ASSERT_NE(tools[i], nullptr);
      EXPECT_EQ(tools[i]->pos(), c.placed[i]) << i;
    }
    for (QWidget* dialog : Open()) CloseOpenDialog(dialog);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(OperationDispatcherTest, KindsNoToolRegisteredSayTheirToolIsNotBuiltYet) {
  ToolRegistry().Clear();
  EXPECT_FALSE(OperationDispatcher(kOpPing, {}, QPoint(10, 10)));
  EXPECT_FALSE(OperationDispatcher(kOpDeviceManagement, {}, QPoint()));  // the hidden opening at start-up
  EXPECT_FALSE(OperationDispatcher(99, {}, QPoint()));
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(m_Notices, std::vector<std::string>{"The ping tool is not built yet."});
}

}  // namespace
