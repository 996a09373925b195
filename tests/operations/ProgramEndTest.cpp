// The program's end with transfers running: every transfer thread ends before the main window goes,
// so an error that a transfer reports on its way out reaches a window that still stands, never one
// that is being destroyed.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/App.h"
#include "app/AppNetwork.h"
#include "support/IdleNetwork.h"
#include "support/ProgramHome.h"
#include "app/MainFrame.h"
#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/OperationsGui.h"
#include "operations/OperationsTool.h"
#include "operations/TransferEngine.h"
#include "operations/TransferHost.h"
#include "operations/TransferPool.h"
#include "operations/TransferTask.h"
#include "operations/TransferTestSupport.h"
#include "operations/UnitClaims.h"

// The application object needs the program's resource library, which only the full build makes.
#ifdef WMXQV_PROGRAM_RCC

namespace {

// Runs its call as it is destroyed: as a child of the main window, while the window itself goes.
class CGoneWatch : public QObject {
 public:
  CGoneWatch(QObject* parent, std::function<void()> gone) : QObject(parent), m_Gone(std::move(gone)) {}
  ~CGoneWatch() override { m_Gone(); }

 private:
  std::function<void()> m_Gone;
};

// What a transfer's thread tells the test; shared, as the thread may outlive a failed test's scope.
struct CReporting {
  std::atomic<bool> running{true};
  std::atomic<int> reports{0};
};

bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

CMacAddr Mac(uint8_t last) {
  const uint8_t bytes[CMacAddr::kSize] = {0x02, 0x5a, 0x0e, 0x00, 0x00, last};
  return CMacAddr(bytes);
}

// A single transfer's thread that reports an error to the program again and again until it is
// cancelled, and (with root, for port 21) a pool transfer to a unit whose FTP server never greets:
// both are still at work when the program is told to end. Neither is left running as the main
// window goes, and the window heard the reports while it stood.
TEST(ProgramEnd, TransferThreadsEndBeforeTheMainWindowGoes) {
  operations_test::Gui();
  support::CProgramHome home;
  RegisterOperationsTool(ToolRegistry());
  transfertest::CSilentListener silent("127.83.0.7", 21);
  transfertest::CLoopbackUnit target(0x7F530007u, Mac(2));
  CAccessPoint& unit = target.unit;
  const std::string image = home.Path("start") + "/fw.cmb";
  { std::ofstream(image) << std::string(4096, 'x'); }
  auto reporting = std::make_shared<CReporting>();
  {
    CAppSetup setup;
    setup.m_ResourceFile = WMXQV_PROGRAM_RCC;
    setup.m_MakeNetwork = [] { return std::make_unique<support::CIdleNetwork>(); };
    setup.m_InstanceName = "wmxqv-test-end-" + std::to_string(::getpid());
    CApp app(setup);
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    const size_t shownBefore = frame->MessagePump().Queue().Waiting();

    std::string refusal;
    const UnitClaimPtr claim = ClaimUnitTransfer(Mac(1), "north", "Test", refusal);
    const TransferControlPtr control = NewTransferControl(frame);
    ASSERT_TRUE(RunTransferTask(frame, claim,
                                [reporting, control] {
                                  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                                  while (!control->IsCancelled() && std::chrono::steady_clock::now() < end) {
                                    TransferHost().ReportError(kErrorNoConfigFile, "The unit went away.", 0, nullptr);
                                    ++reporting->reports;
                                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  }
                                  reporting->running = false;
                                  return 0;
                                },
                                [](int) {}));
    if (silent.Ok()) {
      ASSERT_EQ(InitTransferPool(2, 1), 1);
      ASSERT_EQ(QueueFirmwareUpdate(&unit, image, "pw", QPointer<QObject>(), ClaimUnitTransfer(unit, "Test", refusal)),
                1);
      ASSERT_TRUE(WaitFor([] { return QueuedTransfers() == 0; }));  // a pool thread runs it
    }
    ASSERT_TRUE(WaitFor([&] { return reporting->reports.load() > 0; }));
    EXPECT_GT(frame->MessagePump().Queue().Waiting(), shownBefore);  // the reports reach the window

    bool transferRunningAsTheWindowWent = true;
    size_t poolItemsAsTheWindowWent = SIZE_MAX;
    new CGoneWatch(frame, [&] {
      transferRunningAsTheWindowWent = reporting->running.load();
      poolItemsAsTheWindowWent = ActivePoolTransfers();
    });
    app.ExitInstance(0);
    EXPECT_FALSE(transferRunningAsTheWindowWent);
    EXPECT_EQ(poolItemsAsTheWindowWent, 0u);
    EXPECT_EQ(RunningTransferTasks(), 0u);
  }
  if (!silent.Ok()) std::printf("The pool transfer was left out: port 21 needs root.\n");
  // Whatever happened above, nothing is left running for what follows.
  ShutdownTransferPool();
  EndAllTransferThreads();
  TakeWindowMail();  // the results the program's end left behind free their units
  ToolRegistry().Clear();
  SetTransferHost(nullptr);
}

}  // namespace

#endif  // WMXQV_PROGRAM_RCC
