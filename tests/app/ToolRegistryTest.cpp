// The tool registry: a fake tool library registers an operation kind per unit and one for all
// units, a frame tool and document-host hooks, and sees the dispatcher, the frame's look-ups and
// the application's document host reach it; what it did not register keeps today's answers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "AppTestSupport.h"
#include "app/App.h"
#include "app/AppNetwork.h"
#include "support/IdleNetwork.h"
#include "app/FrameTools.h"
#include "app/FrameUiHost.h"
#include "app/MainFrame.h"
#include "app/OperationDispatcher.h"
#include "ui/OperationKinds.h"
#include "ui/UiHost.h"
#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "model/DocHost.h"
#include "model/LumoraDoc.h"

namespace {

// What the fake tool was asked to open: the units and the point of each call.
struct OpenCall {
  // The units in the order they were passed; a tool for all units may get an empty list.
  std::vector<CAccessPoint*> units;
  QPoint point;
  // Lets whole lists of calls be compared at once, covering count, order, units and point.
  bool operator==(const OpenCall&) const = default;
};

// The registry is one object for the whole process, and the tools registered here hold references
// to a test's local variables. It is cleared before and after each test so that no later test can
// call into variables that are gone.
class ToolRegistryTest : public testing::Test {
 protected:
  void SetUp() override { ToolRegistry().Clear(); }
  void TearDown() override { ToolRegistry().Clear(); }

  // An opener that records its calls and answers `ran`.
  ToolOpener Recorder(std::vector<OpenCall>& calls, bool ran = true) {
    // The list is captured by reference and must outlive the registration; the answer is copied.
    return [&calls, ran](const std::vector<CAccessPoint*>& units, QPoint point) {
      calls.push_back({units, point});
      return ran;
    };
  }
};

TEST_F(ToolRegistryTest, KindsRunTheirToolOncePerUnitOrOnceForAllAndTheRestAreNotBuilt) {
  CMainFrame frame(nullptr, nullptr, nullptr);
  std::vector<std::string> shown;
  // Collects the messages the frame would show, so the test can compare their text.
  frame.MessagePump().SetShowFunction([&](const std::string& text) { shown.push_back(text); });
  std::vector<OpenCall> pings;
  std::vector<OpenCall> clientTables;
  std::vector<OpenCall> mgmt;
  CToolRegistry& registry = ToolRegistry();
  ASSERT_TRUE(registry.AddOperation(kOpPing, EToolScope::kPerUnit, Recorder(pings)));
  ASSERT_TRUE(registry.AddOperation(kOpClientTable, EToolScope::kAllUnits, Recorder(clientTables)));
  // This tool answers false although it is registered, to show below that the dispatcher passes
  // the tool's answer on.
  ASSERT_TRUE(registry.AddOperation(kOpDeviceManagement, EToolScope::kAllUnits, Recorder(mgmt, false)));
  // Refused registrations: the count is one past the last kind, -1 is before the first, and an
  // empty opener could not be called. Telnet therefore stays unregistered for the check further
  // down.
  EXPECT_FALSE(registry.AddOperation(kOperationKindCount, EToolScope::kAllUnits, Recorder(pings)));
  EXPECT_FALSE(registry.AddOperation(-1, EToolScope::kAllUnits, Recorder(pings)));
  EXPECT_FALSE(registry.AddOperation(kOpTelnet, EToolScope::kAllUnits, nullptr));

  CAccessPoint a;
  CAccessPoint b;
  const QPoint at(70, 40);
  // The null unit is skipped. Three entries give two calls, each with one unit and the same point.
  EXPECT_TRUE(OperationDispatcher(kOpPing, {&a, nullptr, &b}, at));
  EXPECT_EQ(pings, (std::vector<OpenCall>{{{&a}, at}, {{&b}, at}}));
  EXPECT_FALSE(OperationDispatcher(kOpPing, {}, at));  // no unit, nothing to open
  EXPECT_EQ(pings.size(), 2u);

  // A tool for all units is called once, with the units in the order given.
  EXPECT_TRUE(OperationDispatcher(kOpClientTable, {&a, &b}, at));
  EXPECT_EQ(clientTables, (std::vector<OpenCall>{{{&a, &b}, at}}));

  // A tool for all units is asked even with none (the list opens device management hidden at
  // start-up), and what it answers is the dispatcher's answer.
  EXPECT_FALSE(OperationDispatcher(kOpDeviceManagement, {}, QPoint()));
  EXPECT_EQ(mgmt, (std::vector<OpenCall>{{{}, QPoint()}}));

  // A kind without a tool answers false and leaves a message; after Clear the same holds for ping,
  // whose recorder is not called again.
  EXPECT_FALSE(OperationDispatcher(kOpTelnet, {&a}, at));
  registry.Clear();
  EXPECT_FALSE(OperationDispatcher(kOpPing, {&a}, at));
  EXPECT_EQ(pings.size(), 2u);
  // Gives the event loop several turns so that the messages reach the show function before they
  // are compared.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  // Exactly two messages: neither the ping without units nor the device management tool that
  // answered false counts as a missing tool.
  EXPECT_EQ(shown, (std::vector<std::string>{"The telnet console tool is not built yet.",
                                             "The ping tool is not built yet."}));
}

TEST_F(ToolRegistryTest, FrameCommandsOpenTheirToolAndKeepTheExportName) {
  CMainFrame frame(nullptr, nullptr, nullptr);
  std::vector<std::string> shown;
  frame.MessagePump().SetShowFunction([&](const std::string& text) { shown.push_back(text); });
  // With no frame commands registered, both commands only report that their tool is missing.
  frame.OnCommand(kCmdExport);
  frame.OnCommand(kCmdRemoteScan);
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(shown, (std::vector<std::string>{"The export tool is not built yet.",
                                             "The remote scan tool is not built yet."}));
  const std::string before = frame.GetExportFile();
  std::vector<std::string> given;
  // Captured by reference, so the test can change the export's answer between two calls without
  // registering again.
  bool written = false;
  int scans = 0;
  CFrameCommands commands;
  // The export tool gets the current name, may change it in place, and returns whether a file was
  // written. It changes the name even when it returns false, so the frame must take the new name
  // over only on true.
  commands.m_Export = [&](QWidget* parent, std::string& name) {
    EXPECT_EQ(parent, &frame);
    given.push_back(name);
    name = "/tmp/other.xml";
    return written;
  };
  commands.m_RemoteScan = [&](QWidget*) { ++scans; };
  ToolRegistry().AddFrameCommands(std::move(commands));
  shown.clear();
  frame.OnCommand(kCmdExport);  // nothing written: the name stays
  EXPECT_EQ(frame.GetExportFile(), before);
  written = true;
  frame.OnCommand(kCmdExport);
  EXPECT_EQ(frame.GetExportFile(), "/tmp/other.xml");
  // Both calls were offered the old name: the change made by the first, unsuccessful export was
  // dropped.
  EXPECT_EQ(given, (std::vector<std::string>{before, before}));
  frame.OnCommand(kCmdRemoteScan);
  EXPECT_EQ(scans, 1);
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  // Once the tools are registered, neither command reports a missing tool.
  EXPECT_TRUE(shown.empty());
}

TEST_F(ToolRegistryTest, TheWindowsReachTheProductionDeviceRecordThroughTheFramesHost) {
  CAccessPoint unit;
  FrameUiHost().OpenProductionDevice(&unit);  // nothing registered: nothing opens
  std::vector<std::pair<QWidget*, CAccessPoint*>> opened;
  CFrameCommands commands;
  commands.m_ProductionDevice = [&](QWidget* parent, CAccessPoint* given) { opened.emplace_back(parent, given); };
  ToolRegistry().AddFrameCommands(std::move(commands));
  FrameUiHost().OpenProductionDevice(&unit);
  // A null unit is passed on to the tool rather than filtered out, so the tool has to cope with
  // it.
  FrameUiHost().OpenProductionDevice(nullptr);
  // The expected parent is whatever the frame look-up returns; this test makes no frame of its
  // own.
  QWidget* frame = CMainFrame::Instance();
  EXPECT_EQ(opened, (std::vector<std::pair<QWidget*, CAccessPoint*>>{{frame, &unit}, {frame, nullptr}}));
}

TEST_F(ToolRegistryTest, FrameToolsAreWhatTheFrameFinds) {
  CAccessPoint self;
  QWidget viewer;
  CFrameToolOps ops;
  // Knows a single unit, so the look-up shows that the unit reaches the tool.
  ops.m_Find = [&](CAccessPoint* unit) { return unit == &self ? &viewer : nullptr; };
  ops.m_IsBusy = [](QWidget*) { return true; };
  ToolRegistry().AddFrameTool(EFrameTool::kSettingsViewer, ops);
  EXPECT_EQ(FindFrameTool(EFrameTool::kSettingsViewer, &self), &viewer);
  EXPECT_TRUE(IsFrameToolBusy(EFrameTool::kSettingsViewer, &viewer));
  // A frame tool that nobody registered is never found and never busy, even when asked about an
  // existing widget.
  EXPECT_EQ(FindFrameTool(EFrameTool::kForeignAp, &self), nullptr);
  EXPECT_FALSE(IsFrameToolBusy(EFrameTool::kForeignAp, &viewer));
  // Registering the same frame tool again replaces the earlier entry, and an empty set of
  // functions behaves like no tool.
  ToolRegistry().AddFrameTool(EFrameTool::kSettingsViewer, {});
  EXPECT_EQ(FindFrameTool(EFrameTool::kSettingsViewer, &self), nullptr);
}

TEST_F(ToolRegistryTest, HooksReachTheToolThroughTheApplicationsDocumentHost) {
  CScratch scratch;
  CMessageRecorder boxes;
  struct Ping {
    CAccessPoint* unit;
    int64_t time;
    uint32_t session;
    uint32_t sequence;
    bool operator==(const Ping&) const = default;
  };
  std::vector<Ping> pings;
  std::vector<uint32_t> prodTestPings;

  // Registered before the application builds its document, as the program does.
  CDocHooks inspect;
  inspect.m_PingResponse = [&](CAccessPoint& unit, int64_t time, uint32_t session, uint32_t sequence) {
    pings.push_back({&unit, time, session, sequence});
  };
  // Fills every output with a value the test can recognise, the version including the path, to
  // show that arguments and results pass through the host unchanged.
  inspect.m_ChkFWFileVer = [](std::string& error, const std::string& path, std::string& version, uint32_t& platform) {
    version = "4.2 of " + path;
    platform = 7;
    return 0;
  };
  ToolRegistry().AddDocHooks(std::move(inspect));
  CDocHooks prodTest;  // a second tool's hooks leave the first one's in place
  prodTest.m_ProdTestPingResponse = [&](CAccessPoint&, int64_t, uint32_t sequence) {
    prodTestPings.push_back(sequence);
  };
  ToolRegistry().AddDocHooks(std::move(prodTest));

  CAppSetup setup;
  setup.m_ResourceFile = TestRcc("modes");
  // The idle network stands in for the real one while the application starts.
  setup.m_MakeNetwork = [] { return std::make_unique<support::CIdleNetwork>(); };
  // The process id keeps the instance name apart from that of another test run on the same
  // machine.
  setup.m_InstanceName = "wmxqv-test-registry-" + std::to_string(::getpid());
  // Declared after the lists the hooks write to, so the application is destroyed before them.
  CApp app(setup);
  // On failure, shows the first message box as the likely reason; the rest of the test needs the
  // document.
  ASSERT_TRUE(app.InitInstance()) << (boxes.m_Boxes.empty() ? "" : boxes.m_Boxes[0].first);
  IDocHost& host = app.Document()->GetDocHost();

  CAccessPoint unit;
  // Each ping must reach only its own hook: sequence 41 goes to the first tool, 42 to the second.
  host.PingResponse(unit, 1234, 7, 41);
  host.ProdTestPingResponse(unit, 1235, 42);
  EXPECT_EQ(pings, (std::vector<Ping>{{&unit, 1234, 7, 41}}));
  EXPECT_EQ(prodTestPings, (std::vector<uint32_t>{42}));

  std::string error;
  std::string version;
  uint32_t platform = 0;
  EXPECT_EQ(host.ChkFWFileVer(error, "fw.img", version, platform), 0);
  EXPECT_EQ(version, "4.2 of fw.img");
  EXPECT_EQ(platform, 7u);

  // Hooks that no tool serves keep the document host's defaults.
  uint32_t mode = 0;
  // The default configuration check fails with 1 and an error text, so a caller can tell it from a
  // check that passed, which the hook above answered with 0.
  EXPECT_EQ(host.ChkConfigFile(error, "cfg.bin", mode, platform), 1);
  EXPECT_EQ(error, "no configuration check available");
  // Without a tool the host creates nothing, so callers must expect null from both of these.
  EXPECT_EQ(host.CreateConfigPlan(), nullptr);
  EXPECT_EQ(host.CreateIpAssigner(unit), nullptr);
  EXPECT_FALSE(host.IsAutoCommissioningDialogOpen());
  EXPECT_FALSE(host.IsDeviceManagementDialogOpen());
  app.ExitInstance(0);
}

}  // namespace
