// The serial logging dialog offscreen: refusals at start, paced connects over loopback, the check
// rules while logging, the stop, and the tool's registration with the application.
#ifdef WMXQV_SERIALLOG_WINDOWS

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Common/System/SystemInfo.h"
#include "app/FrameTools.h"
#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "seriallog/SerialLogDlg.h"
#include "seriallog/SerialLogTool.h"
#include "support/FakeUnitModelHost.h"
#include "ui/AppMessageBox.h"

namespace {

namespace fs = std::filesystem;

// A listening socket on loopback that takes the dialog's connects (and says nothing).
class LoopbackListener {
 public:
  LoopbackListener() {
    m_Fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_Fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(m_Fd, 16);
    socklen_t length = sizeof(address);
    ::getsockname(m_Fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_Port = ntohs(address.sin_port);
  }
  ~LoopbackListener() { ::close(m_Fd); }
  int Port() const { return m_Port; }

 private:
  int m_Fd = -1;
  int m_Port = 0;
};

class SerialLogDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("seriallog_dlg_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    SetAppMessageBox([this](const std::string& text, const std::string&) { boxes.push_back(text); });
    SetBrowseForFolderHook([this](void*, const std::string&, const std::string&) { return pick; });
    CSerialLogDlg::SetConnectPort(listener.Port());
    for (int i = 1; i <= 3; ++i) {
      units.push_back(std::make_unique<CAccessPoint>());
      CAccessPoint& unit = *units.back();
      unit.SetUnitOwner(&host);
      CHostIntf* intf = host.Intf({0x02, 0x5a, 0x00, 0x00, 0x00, static_cast<uint8_t>(i)});
      intf->SetIp(CIpAddr(0x7f000001u));
      unit.AddInterface(intf);
      unit.SetKind(kUnitVardent);
      unit.SetName("unit" + std::to_string(i));
      unit.m_ssid = i == 3 ? "other" : "lab";
      host.units.push_back(&unit);
      raw.push_back(&unit);
    }
  }
  void TearDown() override {
    dialog.reset();
    CSerialLogDlg::SetConnectPort(0);
    SetAppMessageBox(nullptr);
    SetBrowseForFolderHook(nullptr);
    fs::remove_all(dir);
  }
  CSerialLogDlg& Open(const std::string& output) {
    pick.clear();
    dialog = std::make_unique<CSerialLogDlg>(raw);
    dialog->SetOutputDir(output);
    EXPECT_TRUE(dialog->OnInitDialog());
    return *dialog;
  }
  bool Logged(const std::string& text) const { return dialog->GetLogText().find(text) != std::string::npos; }
  void ClickCheck(int row) {
    QTableWidgetItem* item = dialog->GetUnitList()->item(row, 0);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  int CheckedRows() const {
    int n = 0;
    for (int row = 0; row < dialog->GetUnitList()->rowCount(); ++row) {
      if (dialog->GetUnitList()->item(row, 0)->checkState() == Qt::Checked) ++n;
    }
    return n;
  }

  fs::path dir;
  std::string pick;
  std::vector<std::string> boxes;
  LoopbackListener listener;
  CFakeUnitModelHost host;
  std::vector<std::unique_ptr<CAccessPoint>> units;
  std::vector<CAccessPoint*> raw;
  std::unique_ptr<CSerialLogDlg> dialog;
};

TEST_F(SerialLogDlgTest, UnwritableFolderLoopEndsOnCancelAndAnEmptyFolderRefusesToStart) {
  CSerialLogDlg& dlg = Open("");
  // The folder could not take the session text file; the picker was cancelled and the loop ended.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Unable to write to the current output directory"), std::string::npos);
  EXPECT_EQ(dlg.GetUnitList()->rowCount(), 3);
  EXPECT_EQ(CheckedRows(), 3);
  dlg.OnStart();
  EXPECT_TRUE(Logged("Please set output Directory !!"));
  EXPECT_FALSE(dlg.IsLogging());
  EXPECT_EQ(dlg.GetSessionCount(), 0u);
  for (CAccessPoint* unit : raw) EXPECT_EQ(unit->GetLogSession(), nullptr);
}

TEST_F(SerialLogDlgTest, StartWithoutCheckedRowsLeavesTheDialogIdle) {
  CSerialLogDlg& dlg = Open(dir.string());
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(fs::exists(dir));
  for (int row = 0; row < 3; ++row) ClickCheck(row);
  EXPECT_EQ(CheckedRows(), 0);
  dlg.OnStart();
  EXPECT_TRUE(Logged("no AP's selected !!"));
  EXPECT_FALSE(dlg.IsLogging());
  EXPECT_TRUE(dlg.GetStartButton()->isEnabled());
}

TEST_F(SerialLogDlgTest, PacedConnectsChecksRefusedWhileLoggingAndStop) {
  CSerialLogDlg& dlg = Open(dir.string());
  dlg.OnStart();
  ASSERT_TRUE(dlg.IsLogging());
  EXPECT_TRUE(CSerialLogDlg::IsLoggingActive());
  EXPECT_EQ(dlg.GetSessionCount(), 3u);
  EXPECT_TRUE(Logged("Connecting to unit1 (1 of 3)"));
  EXPECT_TRUE(Logged("Connect to one every 8 secs"));
  EXPECT_TRUE(dlg.IsDlgTimerRunning(CSerialLogDlg::kTimerPacedConnect));
  EXPECT_FALSE(dlg.GetStartButton()->isEnabled());
  EXPECT_EQ(dlg.GetOkButton()->text(), "Hide");
  for (CAccessPoint* unit : raw) EXPECT_NE(unit->GetLogSession(), nullptr);
  EXPECT_STREQ(raw[0]->GetLogSession()->GetStateName(), "Connecting");
  EXPECT_STREQ(raw[1]->GetLogSession()->GetStateName(), "Intializing");

  dlg.RunTimer(CSerialLogDlg::kTimerPacedConnect);
  EXPECT_TRUE(Logged("Next Connecting to unit2 (2 of 3)"));
  dlg.RunTimer(CSerialLogDlg::kTimerPacedConnect);
  EXPECT_TRUE(Logged("Next Connecting to unit3 (3 of 3)"));
  EXPECT_FALSE(dlg.IsDlgTimerRunning(CSerialLogDlg::kTimerPacedConnect));

  // The connects complete on the workers and come back to this thread.
  for (int i = 0; i < 100 && !Logged("Status -> Connected Waiting Data"); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::usleep(10'000);
  }
  EXPECT_TRUE(Logged("Connected [127.0.0.1]/" + std::to_string(listener.Port())));

  // While logging, a check box does not change.
  ClickCheck(0);
  EXPECT_EQ(CheckedRows(), 3);

  dlg.OnStop();
  EXPECT_FALSE(dlg.GetStopButton()->isEnabled());
  dlg.RunTimer(CSerialLogDlg::kTimerStop);
  EXPECT_TRUE(Logged("Closing connection - unit1"));
  EXPECT_TRUE(Logged("Logging Stopped"));
  EXPECT_FALSE(dlg.IsLogging());
  EXPECT_FALSE(CSerialLogDlg::IsLoggingActive());
  EXPECT_EQ(dlg.GetSessionCount(), 0u);
  for (CAccessPoint* unit : raw) EXPECT_EQ(unit->GetLogSession(), nullptr);
  EXPECT_EQ(dlg.GetOkButton()->text(), "Close");
  EXPECT_TRUE(dlg.GetStartButton()->isEnabled());
}

TEST_F(SerialLogDlgTest, AutoInclusionBySsidChecksTheMatchingRowsAndHoldsThem) {
  CSerialLogDlg& dlg = Open(dir.string());
  QListWidget* choice = dlg.GetChoiceList();
  ASSERT_EQ(choice->count(), 4);  // Custom, All, lab, other
  choice->setCurrentRow(3);
  EXPECT_TRUE(Logged("Auto SSID selected - other"));
  EXPECT_EQ(CheckedRows(), 1);
  ClickCheck(0);  // refused while auto inclusion is on
  EXPECT_EQ(CheckedRows(), 1);
  choice->setCurrentRow(1);
  EXPECT_EQ(CheckedRows(), 3);
}

TEST_F(SerialLogDlgTest, RegistrationOpensKind16AndTellsTheFrameAndTheStatusLog) {
  ToolRegistry().Clear();
  RegisterSerialLogTool(ToolRegistry());
  ASSERT_NE(ToolRegistry().Dialog(kOpSerialLogging), nullptr);
  const CFrameToolOps& ops = FrameToolOps(EFrameTool::kSerialLogging);
  ASSERT_TRUE(ops.m_Find && ops.m_IsBusy && ops.m_Ok);
  ASSERT_TRUE(ToolRegistry().DocHooks().m_IsSerialLoggingActive);
  EXPECT_EQ(FindFrameTool(EFrameTool::kSerialLogging, nullptr), nullptr);
  CSerialLogDlg& dlg = Open(dir.string());
  EXPECT_EQ(FindFrameTool(EFrameTool::kSerialLogging, nullptr), &dlg);
  EXPECT_FALSE(IsFrameToolBusy(EFrameTool::kSerialLogging, &dlg));
  dlg.OnStart();
  EXPECT_TRUE(IsFrameToolBusy(EFrameTool::kSerialLogging, &dlg));
  EXPECT_TRUE(ToolRegistry().DocHooks().m_IsSerialLoggingActive());
  dlg.OnStop();
  dlg.RunTimer(CSerialLogDlg::kTimerStop);
  EXPECT_FALSE(ToolRegistry().DocHooks().m_IsSerialLoggingActive());
  ToolRegistry().Clear();
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#endif  // WMXQV_SERIALLOG_WINDOWS
