// The program ends just as a unit confirms its commissioning: the transfer's thread has handed its
// result over, but the windows' thread never takes it before the exit. The name and address the
// unit took are still used up and kept in the profile, so the next start gives the next unit the
// next ones (only where the program, its registry and its resource library are built). The tools'
// ends run in the order the tools registered: the program's own order (the settings dialog goes and
// retires its engine, then the results are delivered), and the other one.
#if defined(WMXQV_TOOL_REGISTRY) && defined(WMXQV_PROGRAM_RCC)
#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "CommissionFakes.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/OperationDispatcher.h"
#include "app/ToolRegistry.h"
#include "commissioning/AutoCfgSettings.h"
#include "commissioning/CommissioningTool.h"
#include "imaging/ImagingTool.h"
#include "model/AccessPoint.h"
#include "model/AutoCfgBits.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "operations/OperationsTool.h"
#include "operations/TransferHost.h"
#include "operations/TransferPool.h"
#include "operations/TransferTask.h"
#include "platform/Profile.h"
#include "support/IdleNetwork.h"
#include "support/ProgramHome.h"
#include "support/StoringFtpServer.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/OperationKinds.h"
#include "views/OpenDialogRegistry.h"

namespace {

constexpr uint32_t kLastIp = 0x0A000064u;       // 10.0.0.100: the next unit gets .101
constexpr int kLastName = 4;                    // "Unit4": the next unit is "Unit5"

bool WaitFor(const std::function<bool()>& done, bool turnEvents) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (turnEvents) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

CAppSetup ProgramSetup() {
  CAppSetup setup;
  setup.m_ResourceFile = WMXQV_PROGRAM_RCC;
  setup.m_MakeNetwork = [] { return std::make_unique<support::CIdleNetwork>(); };
  setup.m_InstanceName = "wmxqv-test-commission-end-" + std::to_string(::getpid());
  return setup;
}

// The order in which the tool libraries register, and so in which their ends run.
struct SRegistrationOrder {
  const char* name;
  std::vector<void (*)(CToolRegistry&)> tools;
  // The unit's FTP server: an address of each case's own, since ctest runs the cases at once.
  uint32_t unitAddress;
  const char* unitAddressText;
};
const SRegistrationOrder kOrders[] = {
    // As the program registers them: commissioning's end runs before the transfers' end.
    {"ProgramOrder", {&RegisterImagingTool, &RegisterCommissioningTool, &RegisterOperationsTool}, 0x7F530005u,
     "127.83.0.5"},
    {"TransfersFirst", {&RegisterImagingTool, &RegisterOperationsTool, &RegisterCommissioningTool}, 0x7F530006u,
     "127.83.0.6"},
};

void PrintTo(const SRegistrationOrder& order, std::ostream* out) { *out << order.name; }

class CommissioningAtExit : public testing::TestWithParam<SRegistrationOrder> {};

TEST_P(CommissioningAtExit, AUnitThatConfirmsJustBeforeTheExitKeepsItsNameAndAddressUsedUp) {
  commission_test::TestApp();
  support::CProgramHome home;
  support::CStoringFtpServer server(GetParam().unitAddressText);
  if (!server.Ok()) GTEST_SKIP() << "port 21 needs root";
  ToolRegistry().Clear();
  for (void (*registerTool)(CToolRegistry&) : GetParam().tools) registerTool(ToolRegistry());
  const std::string config = std::string(WMXQV_SOURCE_DIR) + "/tests/imaging/golden/config.bin";
  {
    CApp app(ProgramSetup());
    ASSERT_TRUE(app.InitInstance());
    CAppOptions& options = app.Options();
    options.m_AutoCfgPassword = "pw";
    options.m_AutoCfgConfigFile = config;
    options.m_AutoCfgConfigFileAp = config;
    options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgAutoName;
    options.m_AutoCfgBaseName = "Unit";
    options.m_AutoCfgLastNameCnt = kLastName;
    options.m_AutoCfgLastIp = static_cast<int>(kLastIp);
    options.m_AutoCfgOutDir = home.Path("start");

    CLumoraDoc* doc = app.Document();
    auto* unit = new CAccessPoint;  // the document's from here
    unit->SetKind(kUnitVardent);
    unit->SetName("north");
    unit->m_mode = kModeAp;
    unit->m_configSignature = 0x5A5A5A5A;
    const uint8_t mac[] = {0x02, 0x5A, 0x0E, 0x00, 0x00, 0x05};
    CHostIntf* intf = doc->FindHostIntf(CMacAddr(mac), true);
    intf->SetIp(CIpAddr(GetParam().unitAddress));
    unit->AddInterface(intf);
    doc->AddAccessPoint(unit);

    ASSERT_TRUE(OperationDispatcher(kOpAutoCommissioning, {}, QPoint(10, 10)));
    QPointer<CAutoCfgSettings> dialog = FindOpenDialog<CAutoCfgSettings>(doc->GetAccessPoint(0));
    ASSERT_FALSE(dialog.isNull());
    server.HoldConfirmations();
    dialog->OnStartCommission(*unit);
    ASSERT_TRUE(WaitFor([&] { return server.Received() == 1; }, true)) << dialog->Log().FileName();
    // The unit confirms; the transfer's thread ends with its result handed over, and the windows'
    // thread turns no more events before the program ends.
    server.Release();
    ASSERT_TRUE(WaitFor([] { return RunningTransferTasks() == 0; }, false));
    ASSERT_EQ(options.m_AutoCfgLastNameCnt, kLastName);
    // The end as the technician closes the main window: commissioning is active, so its window is
    // only hidden (and says so); then the event loop's last deferred deletions and the exit
    // processing.
    std::vector<std::string> boxes;
    SetAppMessageBox([&boxes](const std::string& text, const std::string&) { boxes.push_back(text); });
    app.MainFrame()->close();
    EXPECT_FALSE(dialog.isNull());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Auto Commissioning is currently active", 0), 0u) << boxes[0];
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.ExitInstance(0);
    SetAppMessageBox(nullptr);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(RunningTransferTasks(), 0u);
    EXPECT_EQ(options.m_AutoCfgLastNameCnt, kLastName + 1);
    EXPECT_EQ(static_cast<uint32_t>(options.m_AutoCfgLastIp), kLastIp + 1);
  }
  // The next start reads them: its next unit gets the next name and address.
  {
    CApp app(ProgramSetup());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.Options().m_AutoCfgLastNameCnt, kLastName + 1);
    EXPECT_EQ(static_cast<uint32_t>(app.Options().m_AutoCfgLastIp), kLastIp + 1);
    app.ExitInstance(0);
  }
  ShutdownTransferPool();
  EndAllTransferThreads();
  TakeWindowMail();
  ToolRegistry().Clear();
  SetTransferHost(nullptr);
}

INSTANTIATE_TEST_SUITE_P(ToolEnds, CommissioningAtExit, testing::ValuesIn(kOrders),
                         [](const testing::TestParamInfo<SRegistrationOrder>& info) { return std::string(info.param.name); });

}  // namespace
#endif
