// The serial logging dialog offscreen: refusals at start, paced connects over loopback, the check
// rules while logging, the stop, the tool's registration with the application, one dialog however
// it is reopened while logging, the sessions ended before the units are freed, the folder it
// opens with, the capped log view and a failing folder reported once.
#ifdef WMXQV_SERIALLOG_WINDOWS

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "ui/ErrorReporter.h"
#include "views/OpenDialogRegistry.h"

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
  fs::create_directories(dir);
  std::ofstream(dir / "a file") << "in the folder's way";
  const std::string blocked = (dir / "a file" / "logs").string();
  CSerialLogDlg& dlg = Open(blocked);
  // The folder could not take the session text file; the picker was cancelled and the loop ended.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Unable to write to the current output directory (" + blocked + ")"), std::string::npos);
  EXPECT_EQ(dlg.GetUnitList()->rowCount(), 3);
  EXPECT_EQ(CheckedRows(), 3);
  dlg.SetOutputDir("");
  dlg.OnStart();
  EXPECT_TRUE(Logged("Please set output Directory !!"));
  EXPECT_FALSE(dlg.IsLogging());
  EXPECT_EQ(dlg.GetSessionCount(), 0u);
  for (CAccessPoint* unit : raw) EXPECT_EQ(unit->GetLogSession(), nullptr);
}

TEST_F(SerialLogDlgTest, AProfileWithoutAFolderOpensOnTheDefaultFolder) {
  CSerialLogDlg& dlg = Open("");
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_FALSE(CSerialLogDlg::DefaultOutputDir().empty());
  EXPECT_EQ(dlg.GetOutputDir(), CSerialLogDlg::DefaultOutputDir());
  EXPECT_EQ(dlg.GetOutputDirEdit()->text().toStdString(), CSerialLogDlg::DefaultOutputDir());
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

TEST_F(SerialLogDlgTest, OneDialogWhicheverWayItIsReopenedWhileLogging) {
  ToolRegistry().Clear();
  RegisterSerialLogTool(ToolRegistry());
  CSerialLogDlg& dlg = Open(dir.string());
  RegisterOpenDialog({nullptr}, &dlg);  // as the dispatcher registered it
  dlg.OnStart();
  ASSERT_TRUE(dlg.IsLogging());
  ASSERT_EQ(CSerialLogDlg::Instance(), &dlg);
  // The dispatcher builds a dialog before it looks for the open one, and throws it away: that
  // changes nothing of the open one, nor the frame's guards.
  { CSerialLogDlg thrownAway(raw); }
  const CDialogTool* tool = ToolRegistry().Dialog(kOpSerialLogging);
  ASSERT_NE(tool, nullptr);
  CBaseDlg* made = tool->m_Make(raw);
  EXPECT_EQ(made, nullptr);
  delete made;
  EXPECT_EQ(CSerialLogDlg::Instance(), &dlg);
  EXPECT_TRUE(CSerialLogDlg::IsLoggingActive());
  EXPECT_TRUE(IsFrameToolBusy(EFrameTool::kSerialLogging, FindFrameTool(EFrameTool::kSerialLogging, nullptr)));

  // "Close all dialogs", as the main frame does it: the logging dialog only hides, and is found
  // again, not replaced, when the tool is asked for.
  for (QWidget* open : OpenDialogsInOrder()) {
    if (auto* modal = qobject_cast<QDialog*>(open)) modal->done(0);
    open->close();
    UnregisterOpenDialog(open);
  }
  EXPECT_FALSE(dlg.IsWindowGone());
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_TRUE(dlg.IsLogging());
  EXPECT_EQ(dlg.GetSessionCount(), 3u);
  EXPECT_EQ(CSerialLogDlg::Instance(), &dlg);
  made = tool->m_Make(raw);
  EXPECT_EQ(made, nullptr);
  delete made;
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(FindOpenDialog(nullptr, typeid(CSerialLogDlg)), &dlg);
  EXPECT_EQ(OpenDialogCount(), 1u);

  dlg.OnStop();
  dlg.RunTimer(CSerialLogDlg::kTimerStop);
  EXPECT_FALSE(CSerialLogDlg::IsLoggingActive());
  UnregisterOpenDialog(&dlg);
  ToolRegistry().Clear();
}

TEST_F(SerialLogDlgTest, RemovingTheUnitsEndsTheSessionsAndClosesTheDialogFirst) {
  ToolRegistry().Clear();
  RegisterSerialLogTool(ToolRegistry());
  CSerialLogDlg& dlg = Open(dir.string());
  dlg.OnStart();
  ASSERT_TRUE(dlg.IsLogging());
  ToolRegistry().NotifyUnitsRemoving();
  EXPECT_FALSE(dlg.IsLogging());
  EXPECT_FALSE(CSerialLogDlg::IsLoggingActive());
  EXPECT_EQ(dlg.GetSessionCount(), 0u);
  for (CAccessPoint* unit : raw) EXPECT_EQ(unit->GetLogSession(), nullptr);
  EXPECT_TRUE(Logged("Closing connection - unit1"));
  EXPECT_TRUE(dlg.IsWindowGone());
  EXPECT_EQ(CSerialLogDlg::Instance(), nullptr);
  // The records go; the dialog's end touches none of them.
  host.units.clear();
  units.clear();
  raw.clear();
  dialog.reset();
  ToolRegistry().Clear();
}

TEST_F(SerialLogDlgTest, TheLogViewKeepsTheNewestLines) {
  CSerialLogDlg& dlg = Open(dir.string());
  for (int i = 0; i < CSerialLogDlg::kMaxLogViewLines + 500; ++i) dlg.LogAllText("line " + std::to_string(i));
  EXPECT_LE(dlg.GetLogView()->document()->blockCount(), CSerialLogDlg::kMaxLogViewLines);
  EXPECT_TRUE(Logged("line " + std::to_string(CSerialLogDlg::kMaxLogViewLines + 499)));
  EXPECT_FALSE(Logged("Select Units to Log"));
}

TEST_F(SerialLogDlgTest, AFailingFolderGetsOneBoxPerRunNamingIt) {
  std::vector<std::string> shown;
  CErrorReporter::SHooks hooks;
  hooks.m_ShowOwned = [&shown](QWidget*, const std::string& text) { shown.push_back(text); };
  hooks.m_LoadText = [](int) { return std::string("The chosen file could not be opened."); };
  AppErrorReporter().SetHooks(hooks);
  CSerialLogDlg& dlg = Open(dir.string());
  dlg.OnStart();
  for (int i = 0; i < 3; ++i) dlg.ReportError(kErrorSerialLogFile, "/gone/folder/unit" + std::to_string(i));
  EXPECT_TRUE(shown.empty());  // never inside the routine that met the error
  QCoreApplication::processEvents();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("/gone/folder/unit0"), std::string::npos) << shown[0];
  EXPECT_TRUE(Logged("/gone/folder/unit2"));  // the later ones in the log view
  dlg.OnStop();
  dlg.RunTimer(CSerialLogDlg::kTimerStop);
  AppErrorReporter().SetHooks({});
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#endif  // WMXQV_SERIALLOG_WINDOWS
