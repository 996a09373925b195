// The serial logging dialog offscreen: refusals at start, paced connects over loopback (also after a
// first connect refused at once, which is retried on the schedule), the check rules while logging,
// the stop, the tool's registration with the application, one dialog however it is reopened while
// logging, the sessions ended before the units are freed, the folder it opens with, the capped log
// view and window queue, a failing folder reported once and never inside the routine that met it, a
// stalled disk that holds up neither the stop nor a reconnect, a click anywhere in a row toggling its
// box, the session text file written on the file thread, and a session log that cannot be saved at
// the close told outside the closing window.
#ifdef WMXQV_SERIALLOG_WINDOWS

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Common/System/SystemInfo.h"
#include "SerialFakes.h"
#include "app/FrameTools.h"
#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "seriallog/SerialLogDlg.h"
#include "seriallog/SerialLogTool.h"
#include "support/FakeUnitModelHost.h"
#include "support/ListClicks.h"
#include "support/QueueingUiHost.h"
#include "support/StalledFile.h"
#include "ui/AppMessageBox.h"
#include "ui/ErrorReporter.h"
#include "ui/UiHost.h"
#include "ui/AppOptions.h"
#include "views/OpenDialogRegistry.h"

namespace {

namespace fs = std::filesystem;

// A listening socket on loopback that takes the dialog's connects (and says nothing).
class LoopbackListener {
 public:
  LoopbackListener() {
    m_Fd = serial_fixture::ListenOnLoopback(16, m_Port);
  }
  ~LoopbackListener() { ::close(m_Fd); }
  int Port() const { return m_Port; }

 private:
  int m_Fd = -1;
  int m_Port = 0;
};

// A unit's console on loopback, one connection at a time: a stamped line whenever the startup
// escape comes, then (when it echoes) the answer and the echo, and the end of an empty backlog at
// the escape that follows; or it leaves the escape unanswered. Given `backlogThenDrop`, it answers
// that escape with that text instead and closes the connection, as a console that restarts in the
// middle of its backlog.
class FakeConsole {
 public:
  explicit FakeConsole(bool echo, std::string backlogThenDrop = {})
      : m_Echo(echo), m_BacklogThenDrop(std::move(backlogThenDrop)) {
    m_Listen = serial_fixture::ListenOnLoopback(4, m_Port);
    m_Thread = std::thread([this] { Run(); });
  }
  ~FakeConsole() {
    m_Stop = true;
    m_Thread.join();
    if (m_Conn >= 0) ::close(m_Conn);
    ::close(m_Listen);
  }
  int Port() const { return m_Port; }
  // Closes the connection, as a unit's console that restarts.
  void Drop() { m_Drop = true; }

 private:
  void Run() {
    std::string in;
    bool echoed = false;
    while (!m_Stop) {
      if (m_Drop.exchange(false) && m_Conn >= 0) {
        ::close(m_Conn);
        m_Conn = -1;
      }
      pollfd fds[2] = {{m_Listen, POLLIN, 0}, {m_Conn, POLLIN, 0}};
      if (::poll(fds, m_Conn >= 0 ? 2 : 1, 20) <= 0) continue;
      if ((fds[0].revents & POLLIN) != 0) {
        if (m_Conn >= 0) ::close(m_Conn);
        m_Conn = ::accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
        in.clear();
        echoed = false;
        continue;
      }
      if (m_Conn < 0 || fds[1].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(m_Conn, buffer, sizeof(buffer), 0);
      if (n <= 0) {
        ::close(m_Conn);
        m_Conn = -1;
        continue;
      }
      in.append(buffer, static_cast<size_t>(n));
      for (size_t at = in.find('\033'); at != std::string::npos; at = in.find('\033')) {
        static const std::string kInit = "\033/QVVezazez_Init_Session ";
        if (in.compare(at, kInit.size(), kInit) == 0) {
          const size_t end = in.find(" /", at + kInit.size());
          if (end == std::string::npos) break;  // the rest comes with the next block
          const std::string number = in.substr(at + kInit.size(), end - at - kInit.size());
          in.erase(0, end + 2);
          std::string reply = "0001000000 console up\n";
          if (m_Echo) reply += "Elapsed Seconds [0000001234] BackLOG: 0\n/* QVVezazez_Init_Session " + number + " */\n";
          Send(reply);
          echoed = m_Echo;
          continue;
        }
        in.erase(0, at + 1);
        if (echoed && !m_BacklogThenDrop.empty()) {
          Send(m_BacklogThenDrop);
          ::close(m_Conn);
          m_Conn = -1;
          break;
        }
        if (echoed) Send("0001000100 MoN_Query_Backlog Seconds [0000001234]\n");
      }
    }
  }
  void Send(const std::string& text) { ::send(m_Conn, text.data(), text.size(), MSG_NOSIGNAL); }

  const bool m_Echo;
  const std::string m_BacklogThenDrop;
  int m_Listen = -1;
  int m_Conn = -1;  // the console thread's
  int m_Port = 0;
  std::atomic<bool> m_Stop{false};
  std::atomic<bool> m_Drop{false};
  std::thread m_Thread;
};

// Runs the window's events until `done` or the time is up; whether `done`.
bool ProcessUntil(const std::function<bool()>& done, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class SerialLogDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("seriallog_dlg_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    SetAppMessageBox([this](const std::string& text, const std::string&, EBoxIcon icon) {
      boxes.push_back(text);
      icons.push_back(icon);
    });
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
    CSerialLogDlg::SetOpenFault("", 0);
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
  // Only the first unit checked (the dialog sorts by SSID: unit1 and unit2 first).
  void CheckOnlyFirst() {
    for (int row = 0; row < dialog->GetUnitList()->rowCount(); ++row) {
      if (dialog->GetUnitList()->item(row, 0)->text() != "unit1") ClickCheck(row);
    }
    ASSERT_EQ(CheckedRows(), 1);
  }
  int StateOf(size_t unit) const {
    CAP_Log* session = raw[unit]->GetLogSession();
    return session != nullptr ? session->GetState() : -1;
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
  std::vector<EBoxIcon> icons;  // of every box, never cleared
  LoopbackListener listener;
  // The file thread is done with the files of an earlier case.
  bool FilesSettled() { return ProcessUntil([] { return CSerialLogDlg::PendingFileWork() == 0; }); }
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
  EXPECT_EQ(icons.back(), EBoxIcon::kError);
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

// A click anywhere in a row toggles its box once: on the box (the box's own toggle), on the name
// beside it, or on another column; every row, from either state. Selecting with the keyboard moves
// the selection only. While logging, or while auto inclusion holds the boxes, no click changes one.
TEST_F(SerialLogDlgTest, AClickAnywhereInARowTogglesItsBoxOnce) {
  using list_clicks::EWhere;
  CSerialLogDlg& dlg = Open(dir.string());
  dlg.show();
  QTableWidget* list = dlg.GetUnitList();
  ASSERT_EQ(list->rowCount(), 3);
  const auto states = [list] { return list_clicks::CheckStates(*list); };
  list_clicks::ExpectEachClickTogglesItsRow(*list, 3, [&](const std::vector<Qt::CheckState>&) {
    EXPECT_EQ(dlg.GetHeaderCheck()->isChecked(), CheckedRows() == list->rowCount());
  });

  // The keyboard selects without toggling.
  const std::vector<Qt::CheckState> before = states();
  list->setFocus();
  list->setCurrentCell(0, 1);
  for (const int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(list, &press);
  }
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(states(), before);

  // Refused while auto inclusion holds the boxes, and while logging.
  dlg.GetChoiceList()->setCurrentRow(3);
  const std::vector<Qt::CheckState> held = states();
  for (const bool logging : {false, true}) {
    if (logging) dlg.OnStart();
    ASSERT_EQ(dlg.IsLogging(), logging);
    for (const EWhere where : {EWhere::kBox, EWhere::kName, EWhere::kOtherColumn}) {
      for (int row = 0; row < list->rowCount(); ++row) {
        SCOPED_TRACE(std::string(logging ? "logging, " : "auto inclusion, ") + list_clicks::WhereText(where) +
                     ", row " + std::to_string(row));
        list_clicks::ClickRow(*list, list->model()->index(row, 0), where, 3);
        EXPECT_EQ(states(), held);
      }
    }
  }
  dlg.OnStop();
  dlg.RunTimer(CSerialLogDlg::kTimerStop);
  EXPECT_FALSE(dlg.IsLogging());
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
  // The connect under way posts to the window's queue from its own thread, so the hand-off may
  // take more than one turn of the loop.
  ASSERT_TRUE(ProcessUntil([&] { return !shown.empty(); }));
  ProcessUntil([] { return false; }, 100);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("/gone/folder/unit0"), std::string::npos) << shown[0];
  EXPECT_TRUE(Logged("/gone/folder/unit2"));  // the later ones in the log view
  dlg.OnStop();
  dlg.RunTimer(CSerialLogDlg::kTimerStop);
  AppErrorReporter().SetHooks({});
}

// The first unit's connect is refused at once (no route to it): the session stays, "Failed", and
// the watchdog retries it on the schedule of a connect that fails later, every reconnect that fails
// at once included; the next unit still waits for the next tick of the pace.
TEST_F(SerialLogDlgTest, AConnectRefusedAtOnceIsRetriedOnTheScheduleAndTheNextUnitWaitsForTheTick) {
  host.Intf({0x02, 0x5a, 0x00, 0x00, 0x00, 0x01})->SetIp(CIpAddr(0xffffffffu));  // the system refuses TCP to the broadcast address before anything is sent
  CSerialLogDlg& dlg = Open(dir.string());
  dlg.OnStart();
  ASSERT_TRUE(dlg.IsLogging());
  EXPECT_TRUE(Logged("Connecting to unit1 (1 of 3)"));
  EXPECT_TRUE(Logged("Error occurred while connecting [255.255.255.255]"));
  ASSERT_NE(raw[0]->GetLogSession(), nullptr);
  EXPECT_EQ(StateOf(0), kLogFailed);
  EXPECT_EQ(dlg.GetSessionCount(), 3u);
  EXPECT_EQ(StateOf(1), kLogInitializing);
  EXPECT_FALSE(Logged("unit2 ("));
  EXPECT_TRUE(Logged("Connect to one every 8 secs"));
  ASSERT_TRUE(dlg.IsDlgTimerRunning(CSerialLogDlg::kTimerPacedConnect));

  dlg.RunTimer(CSerialLogDlg::kTimerPacedConnect);
  EXPECT_TRUE(Logged("Next Connecting to unit2 (2 of 3)"));
  EXPECT_EQ(StateOf(1), kLogConnecting);
  EXPECT_EQ(StateOf(2), kLogInitializing);
  dlg.RunTimer(CSerialLogDlg::kTimerPacedConnect);
  EXPECT_TRUE(Logged("Next Connecting to unit3 (3 of 3)"));
  EXPECT_FALSE(dlg.IsDlgTimerRunning(CSerialLogDlg::kTimerPacedConnect));

  // The first retry at the next watchdog tick; refused at once again, the session stays for the
  // next one a minute later.
  dlg.RunTimer(CSerialLogDlg::kTimerWatchdog);
  EXPECT_TRUE(Logged("Attempt Reconnect #1"));
  EXPECT_EQ(dlg.GetSessionCount(), 3u);
  ASSERT_NE(raw[0]->GetLogSession(), nullptr);
  EXPECT_EQ(StateOf(0), kLogFailed);
  dlg.RunTimer(CSerialLogDlg::kTimerWatchdog);
  // The session's own texts reach the window through the file thread.
  EXPECT_TRUE(ProcessUntil([&] { return Logged("Failed Wait 60 secs for reconnect #2"); })) << dlg.GetLogText();
  EXPECT_FALSE(Logged("Failed - Stopped"));
  dlg.OnStop();
  dlg.RunTimer(CSerialLogDlg::kTimerStop);
  EXPECT_FALSE(dlg.IsLogging());
  EXPECT_EQ(raw[0]->GetLogSession(), nullptr);
}

// The backlog dump of a stop or a reconnect meets a folder that cannot take a file: the error box
// (a real event loop, in which the dialog's timers run) opens only after the routine is done, so
// the stop tick cannot end the session the routine is still closing.
TEST_F(SerialLogDlgTest, AnErrorBoxOfAStopOrAReconnectOpensAfterTheRoutine) {
  for (const bool reconnect : {false, true}) {
    SCOPED_TRACE(reconnect ? "reconnect" : "stop");
    FakeConsole console(false);  // the escape goes unanswered: the session checks for its start
    CSerialLogDlg::SetConnectPort(console.Port());
    std::vector<std::string> shown;
    std::string logAtBox;
    CErrorReporter::SHooks hooks;
    hooks.m_ShowOwned = [&](QWidget*, const std::string& text) {
      shown.push_back(text);
      logAtBox = dialog->GetLogText();
      QEventLoop loop;
      QTimer::singleShot(200, &loop, &QEventLoop::quit);
      loop.exec();
    };
    hooks.m_LoadText = [](int) { return std::string("A console line found no log file."); };
    AppErrorReporter().SetHooks(hooks);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "a file") << "in the folder's way";
    CSerialLogDlg& dlg = Open((dir / "a file" / "logs").string());
    CheckOnlyFirst();
    dlg.OnStart();
    ASSERT_TRUE(ProcessUntil([&] { return StateOf(0) == kLogCheckingStart; })) << dlg.GetLogText();
    if (reconnect) {
      console.Drop();
      ASSERT_TRUE(ProcessUntil([&] { return StateOf(0) == kLogFailed; })) << dlg.GetLogText();
      // Stop is pressed as the watchdog's tick comes: the tick reconnects, the stop follows.
      dlg.OnStop();
      dlg.RunTimer(CSerialLogDlg::kTimerWatchdog);
    } else {
      dlg.OnStop();
    }
    ASSERT_TRUE(ProcessUntil([&] { return !shown.empty() && Logged("Logging Stopped"); })) << dlg.GetLogText();
    ProcessUntil([] { return false; }, 300);
    const std::string log = dlg.GetLogText();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(Count(log, "Logging Stopped"), 1u) << log;
    EXPECT_EQ(Count(log, "Closing connection - unit1"), 1u) << log;
    EXPECT_EQ(dlg.GetSessionCount(), 0u);
    EXPECT_EQ(raw[0]->GetLogSession(), nullptr);
    if (reconnect) {
      EXPECT_NE(logAtBox.find("Status -> Reconnecting"), std::string::npos) << logAtBox;
      EXPECT_LT(log.find("Status -> Reconnecting"), log.find("Logging Stopped")) << log;
    }
    EXPECT_TRUE(FilesSettled());
    dialog.reset();
    AppErrorReporter().SetHooks({});
  }
}

// The disk stops answering while the first hourly file opens (a pipe nobody reads stands where the
// file goes): Stop, and a reconnect of a console that dropped, end at once all the same; the file
// work finishes once the disk answers.
TEST_F(SerialLogDlgTest, AStalledDiskHoldsNeitherTheStopNorAReconnect) {
  for (const bool reconnect : {false, true}) {
    SCOPED_TRACE(reconnect ? "reconnect" : "stop");
    FakeConsole console(true);
    CSerialLogDlg::SetConnectPort(console.Port());
    fs::remove_all(dir);
    // The first file is named after the second of its first line: a pipe for each second to come.
    std::vector<fs::path> pipes;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now - 2; t <= now + 40; ++t) {
      std::tm local{};
      localtime_r(&t, &local);
      char day[16];
      char name[64];
      std::strftime(day, sizeof(day), "%m.%d.%Y", &local);
      std::strftime(name, sizeof(name), "unit1-127.0.0.1-%m.%d.%Y.%H.%M.%S.txt", &local);
      fs::create_directories(dir / day);
      pipes.push_back(dir / day / name);
      ASSERT_EQ(::mkfifo(pipes.back().c_str(), 0600), 0);
    }
    std::vector<int> readers;
    auto openReaders = [&] {
      if (!readers.empty()) return;
      for (const fs::path& pipe : pipes) readers.push_back(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    };
    CSerialLogDlg& dlg = Open(dir.string());
    CheckOnlyFirst();
    dlg.OnStart();
    ProcessUntil([&] { return Logged("Status -> Synced"); });
    EXPECT_GT(CSerialLogDlg::PendingFileWork(), 0u) << "the first file's open did not stall";
    if (reconnect) {
      console.Drop();
      ProcessUntil([&] { return Logged("FD_CLOSE"); });
    }
    // Should the window wait for the disk after all, the disk answers ten seconds on.
    std::atomic<bool> done{false};
    std::thread rescue([&] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!done && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done) openReaders();
    });
    const auto started = std::chrono::steady_clock::now();
    if (reconnect) {
      dlg.RunTimer(CSerialLogDlg::kTimerWatchdog);
      EXPECT_TRUE(Logged("Attempt Reconnect #1"));
    }
    dlg.OnStop();
    dlg.RunTimer(CSerialLogDlg::kTimerStop);
    const auto took = std::chrono::steady_clock::now() - started;
    done = true;
    rescue.join();
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_FALSE(dlg.IsLogging());
    EXPECT_EQ(dlg.GetSessionCount(), 0u);
    // The disk answers: the file work finishes, its lines in the file.
    openReaders();
    std::string text;
    auto readAll = [&] {
      char buffer[4096];
      for (int reader : readers) {
        for (ssize_t n = 0; (n = ::read(reader, buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<size_t>(n));
      }
    };
    ProcessUntil([&] {
      readAll();
      return CSerialLogDlg::PendingFileWork() == 0;
    });
    readAll();  // what the last write put in after the read above
    for (int reader : readers) ::close(reader);
    EXPECT_EQ(CSerialLogDlg::PendingFileWork(), 0u);
    EXPECT_NE(text.find("MoN_Query_Backlog"), std::string::npos) << text;
    dialog.reset();
  }
}

// The unit's hourly files below the folder.
std::vector<fs::path> HourlyFilesOf(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (entry.is_regular_file() && entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(entry.path());
  }
  return files;
}

// Whether the pieces stand in the text in this order.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& pieces) {
  size_t at = 0;
  for (const std::string& piece : pieces) {
    const size_t found = text.find(piece, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "'" << piece << "' missing or out of order in\n" << text;
    at = found + piece.size();
  }
  return ::testing::AssertionSuccess();
}

// The console's link closes while the session checks for its start or awaits its backlog: the
// session is "Failed", and a Stop or the units' removal comes before the watchdog's next tick. The
// lines the handshake examined reach the hourly file between the dump's markers, as a reconnect
// would have put them there.
TEST_F(SerialLogDlgTest, AStopOrARemovalKeepsTheLinesOfALinkThatClosedInItsBacklog) {
  const std::string waiting = "0001000050 waiting line 1\n0001000060 waiting line 2\n";
  const struct Case {
    const char* name;
    bool inBacklog;  // else still checking for the session's start
    bool removal;    // else Stop
  } cases[] = {
      {"checking_start_then_stop", false, false},
      {"backlog_then_stop", true, false},
      {"checking_start_then_removal", false, true},
      {"backlog_then_removal", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console(c.inBacklog, c.inBacklog ? waiting : std::string());
    CSerialLogDlg::SetConnectPort(console.Port());
    fs::remove_all(dir);
    CSerialLogDlg& dlg = Open(dir.string());
    CheckOnlyFirst();
    dlg.OnStart();
    dlg.KillDlgTimer(CSerialLogDlg::kTimerWatchdog);  // no reconnect comes between
    if (!c.inBacklog) {
      ASSERT_TRUE(ProcessUntil([&] { return StateOf(0) == kLogCheckingStart; })) << dlg.GetLogText();
      console.Drop();
    }
    ASSERT_TRUE(ProcessUntil([&] { return StateOf(0) == kLogFailed; })) << dlg.GetLogText();
    if (c.inBacklog) {
      // The console drops the link as soon as it has sent the backlog, so the wait for the backlog
      // can pass between two looks: only the log tells that the session got that far. The
      // session's lines reach the log view through the file thread, after its state.
      ASSERT_TRUE(ProcessUntil([&] { return Logged("Found Escape Session Start"); })) << dlg.GetLogText();
    }
    if (c.removal) {
      dlg.OnUnitsRemoved();
    } else {
      dlg.OnStop();
      dlg.RunTimer(CSerialLogDlg::kTimerStop);
    }
    EXPECT_EQ(dlg.GetSessionCount(), 0u);
    EXPECT_TRUE(Logged("Closing connection - Dumping Accumulated Backlog")) << dlg.GetLogText();
    ASSERT_TRUE(FilesSettled());
    const std::vector<fs::path> files = HourlyFilesOf(dir, "unit1-127.0.0.1-");
    ASSERT_EQ(files.size(), 1u);
    std::vector<std::string> expected = {"************ Disconnecting - Dump Backlog  ************\n\n",
                                         "0001000000 console up\n"};
    if (c.inBacklog) expected.push_back(waiting);
    expected.push_back("\n************ End Dump Backlog  ************\n\n");
    std::ifstream in(files.front(), std::ios::binary);
    EXPECT_TRUE(InOrder(std::string(std::istreambuf_iterator<char>(in), {}), expected));
    dialog.reset();
  }
}

// A session whose link closed in its backlog, with lines set aside in its temporary file (the
// unit's clock jumped) and no hourly file yet, cannot open its socket at the reconnect (no socket,
// no keep-alive, no address): it ends, "Failed - Stopped", and its set-aside lines open the hourly
// file, or, when no file can be opened, stay in the temporary file that the log names.
TEST_F(SerialLogDlgTest, ASessionThatCannotOpenItsSocketHandsOnOrNamesItsSetAsideLines) {
  std::string jumps;
  for (uint32_t k = 1; k <= 5; ++k) {
    char line[64];
    std::snprintf(line, sizeof(line), "%010u jump %u\n", 1'000'000u + k * 400'000'000u, k);
    jumps += line;
  }
  const struct Case {
    const char* step;
    const char* told;
  } steps[] = {
      {"socket", "Error occurred while opening socket! code 24"},
      {"keepalive", "WSAIotcl(SIO_KEEPALIVE_VALS) failed; 24"},
      {"addr", "Error with addr (127.0.0.1) code 24"},
  };
  // A folder that cannot take the file is reported in a box, which must not wait for a click here.
  std::vector<std::string> shown;
  CErrorReporter::SHooks hooks;
  hooks.m_ShowOwned = [&shown](QWidget*, const std::string& text) { shown.push_back(text); };
  hooks.m_LoadText = [](int) { return std::string("A console line found no log file."); };
  AppErrorReporter().SetHooks(hooks);
  for (const Case& c : steps) {
    for (const bool folderBlocked : {false, true}) {
      SCOPED_TRACE(std::string(c.step) + (folderBlocked ? " folder blocked" : " folder free"));
      FakeConsole console(true, jumps);
      CSerialLogDlg::SetConnectPort(console.Port());
      fs::remove_all(dir);
      fs::create_directories(dir);
      if (folderBlocked) {
        // Files stand where today's (and tomorrow's) day folder goes.
        for (const std::time_t t : {std::time(nullptr), std::time(nullptr) + 86'400}) {
          std::tm local{};
          localtime_r(&t, &local);
          char day[16];
          std::strftime(day, sizeof(day), "%m.%d.%Y", &local);
          std::ofstream(dir / day) << "a file where the day folder goes";
        }
      }
      CSerialLogDlg& dlg = Open(dir.string());
      CheckOnlyFirst();
      dlg.OnStart();
      dlg.KillDlgTimer(CSerialLogDlg::kTimerWatchdog);
      ASSERT_TRUE(ProcessUntil([&] { return StateOf(0) == kLogFailed; })) << dlg.GetLogText();
      ASSERT_TRUE(FilesSettled());
      const std::string temp = raw[0]->GetLogSession()->GetTempFileName();
      ASSERT_FALSE(temp.empty()) << dlg.GetLogText();
      CSerialLogDlg::SetOpenFault(c.step, EMFILE);
      dlg.RunTimer(CSerialLogDlg::kTimerWatchdog);
      EXPECT_TRUE(Logged("Attempt Reconnect #1"));
      EXPECT_TRUE(Logged(c.told)) << dlg.GetLogText();
      EXPECT_TRUE(Logged("Status -> Failed - Stopped"));
      EXPECT_EQ(dlg.GetSessionCount(), 0u);
      EXPECT_EQ(raw[0]->GetLogSession(), nullptr);
      CSerialLogDlg::SetOpenFault("", 0);
      ASSERT_TRUE(FilesSettled());
      const std::vector<std::string> setAside = {"\n************ Time Jump - Dump Backlog Begin ************\n\n",
                                                 "0001000000 console up\n", "2001000000 jump 5\n",
                                                 "\n************ Time Jump - Dump Backlog End  ************\n\n"};
      if (folderBlocked) {
        ASSERT_TRUE(fs::exists(temp));
        std::ifstream in(temp, std::ios::binary);
        EXPECT_TRUE(InOrder(std::string(std::istreambuf_iterator<char>(in), {}), setAside));
        EXPECT_TRUE(ProcessUntil([&] { return Logged("Temp logfile kept - " + temp); })) << dlg.GetLogText();
        fs::remove(temp);
      } else {
        EXPECT_FALSE(fs::exists(temp));
        const std::vector<fs::path> files = HourlyFilesOf(dir, "unit1-127.0.0.1-");
        ASSERT_EQ(files.size(), 1u);
        std::ifstream in(files.front(), std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(text.find(setAside.front()), 0u) << text;
        EXPECT_TRUE(InOrder(text, setAside));
      }
      dlg.OnStop();
      dlg.RunTimer(CSerialLogDlg::kTimerStop);
      ASSERT_TRUE(FilesSettled());
      dialog.reset();
    }
  }
  AppErrorReporter().SetHooks({});
}

// The session text file of the folder (session_<time>.txt), or an empty path.
fs::path SessionTextIn(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("session_", 0) == 0 && entry.path().extension() == ".txt") return entry.path();
  }
  return {};
}

// The session log cannot be saved as the dialog closes: the text goes where it is still seen once
// the window is gone, the main window's box, or standard error while there is no main window.
TEST_F(SerialLogDlgTest, ASessionLogThatCannotBeSavedIsToldOutsideTheClosingWindow) {
  for (const bool frame : {true, false}) {
    SCOPED_TRACE(frame ? "main window" : "no main window");
    fs::remove_all(dir);
    CSerialLogDlg& dlg = Open(dir.string());
    const fs::path text = SessionTextIn(dir);
    ASSERT_FALSE(text.empty());
    // A folder stands where the session log goes.
    fs::path rtf = text;
    rtf.replace_extension(".rtf");
    fs::create_directories(rtf);
    const std::string told = "Unable to save Session log - " + rtf.string();
    std::unique_ptr<support::CQueueingUiHost> host = frame ? std::make_unique<support::CQueueingUiHost>() : nullptr;
    testing::internal::CaptureStderr();
    dlg.OnOK();
    const std::string stderrText = testing::internal::GetCapturedStderr();
    dialog.reset();
    if (frame) {
      EXPECT_EQ(host->m_Queued, std::vector<std::string>{told});
    } else {
      EXPECT_NE(stderrText.find(told + "\n"), std::string::npos) << stderrText;
    }
    ASSERT_TRUE(FilesSettled());
  }
}

// The log view's lines reach the session text file through the file thread: the opening's lines
// once the thread is idle, and at the close the rest and the close itself. With the disk stalled
// (a pipe nobody reads stands where the file goes), neither the flush tick nor the close waits.
TEST_F(SerialLogDlgTest, TheSessionTextIsWrittenOnTheFileThreadAndAStalledOneHoldsUpNoTickNorTheClose) {
  {
    SCOPED_TRACE("disk answering");
    CSerialLogDlg& dlg = Open(dir.string());
    ASSERT_TRUE(FilesSettled());
    const fs::path path = SessionTextIn(dir);
    ASSERT_FALSE(path.empty());
    std::string text;
    {
      std::ifstream in(path, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t start = text.find("Starting Logging Session - ");
    const size_t version = text.find("\nQV Zurazuz Version ( ");
    const size_t select = text.find("\n Select Units to Log and press start!!\n");
    EXPECT_EQ(start, 0u) << text;
    EXPECT_LT(start, version) << text;
    EXPECT_LT(version, select) << text;
    dlg.OnOK();
    dialog.reset();
    ASSERT_TRUE(FilesSettled());
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
    const std::string end = "- All: End Test Log and Close\n\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
  }
  {
    SCOPED_TRACE("disk stalled");
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The file is named after the second of the opening: a pipe for each second it may open in.
    std::vector<std::unique_ptr<CStalledFile>> pipes;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now - 2; t <= now + 40; ++t) {
      std::tm local{};
      localtime_r(&t, &local);
      char name[64];
      std::strftime(name, sizeof(name), "session_%m.%d.%Y-%H.%M.%S.txt", &local);
      pipes.push_back(std::make_unique<CStalledFile>(dir / name));
      ASSERT_TRUE(pipes.back()->Ok());
    }
    const auto readAll = [&] {
      std::string text;
      for (const auto& pipe : pipes) text += pipe->ReadAvailable();
      return text;
    };
    // Should the window wait for the disk after all, the disk answers ten seconds on.
    std::atomic<bool> done{false};
    std::string rescued;
    std::thread rescue([&] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!done && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      while (!done) {
        rescued += readAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    CSerialLogDlg& dlg = Open(dir.string());
    // The log view says more than the pipe holds, a tick after each line, until the file thread
    // stays held by a write.
    const std::string filler(2000, 'f');
    bool stalled = false;
    for (size_t said = 0; !stalled && said < 64 * pipes.front()->Capacity(); said += filler.size()) {
      dlg.LogAllText(filler);
      dlg.RunTimer(CSerialLogDlg::kTimerClock);
      stalled = !ProcessUntil([] { return CSerialLogDlg::PendingFileWork() == 0; }, 200);
    }
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
      dlg.LogAllText("while stalled " + std::to_string(i));
      dlg.RunTimer(CSerialLogDlg::kTimerClock);
    }
    dlg.OnOK();
    dialog.reset();
    const auto took = std::chrono::steady_clock::now() - started;
    done = true;
    rescue.join();
    EXPECT_TRUE(stalled) << "the session text never stalled";
    EXPECT_LT(took, std::chrono::seconds(2));
    // The disk answers: the rest, and the close, reach the file.
    std::string text = rescued;
    EXPECT_TRUE(ProcessUntil([&] {
      text += readAll();
      return CSerialLogDlg::PendingFileWork() == 0;
    }));
    text += readAll();
    EXPECT_EQ(text.find("Starting Logging Session - "), 0u) << text.substr(0, 200);
    const size_t last = text.find("- All: while stalled 19\n");
    EXPECT_NE(last, std::string::npos);
    EXPECT_LT(text.find("- All: while stalled 0\n"), last);
    const std::string end = "- All: End Test Log and Close\n\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
  }
}

// Texts of the other threads wait for the window up to a bound; the rest are dropped and counted.
TEST_F(SerialLogDlgTest, TheWindowQueueDropsTextsBeyondItsBoundAndCountsThem) {
  CSerialLogDlg& dlg = Open(dir.string());
  constexpr int kExtra = 300;
  std::thread worker([&] {
    for (int i = 0; i < CSerialLogDlg::kMaxQueuedTexts + kExtra; ++i) dlg.LogAllText("flood " + std::to_string(i));
  });
  worker.join();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Logged("flood " + std::to_string(CSerialLogDlg::kMaxQueuedTexts - 1)));
  EXPECT_FALSE(Logged("flood " + std::to_string(CSerialLogDlg::kMaxQueuedTexts + kExtra - 1)));
  EXPECT_TRUE(Logged(std::to_string(kExtra) + " log texts dropped: the window did not keep up"));
  // The queue takes texts again once the window has caught up.
  std::thread later([&] { dlg.LogAllText("after the flood"); });
  later.join();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Logged("after the flood"));
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#endif  // WMXQV_SERIALLOG_WINDOWS
