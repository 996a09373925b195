// Serial console logging in a radio lab: the program's application object and its serial logging
// tool log the simulated units' telnet consoles into hourly files; the tests read the files and
// steer the consoles through the simulator's control socket (and the PC side's route to them). The
// main window's guards hold while a hidden dialog logs, and a console that negotiates telnet options
// leaves none of them in the file. Long console lines, a link closed in the backlog before a stop and
// lines set aside while no file can be opened keep every line. Runs only on the lab's PC side,
// started by serial_logging.sh (WMXQV_LAB_CTL names the control socket; without it: exit 77).
#include <QApplication>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/MainFrame.h"
#include "app/OperationDispatcher.h"
#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "seriallog/AP_Log.h"
#include "seriallog/SerialLogDlg.h"
#include "seriallog/SerialLogTool.h"
#include "ui/CommandIds.h"
#include "ui/ErrorReporter.h"

#include "LabSupport.h"

namespace {

namespace fs = std::filesystem;
// A number from the console's status ("key": n) of the one unit asked for.
long ConsoleStat(const std::string& unit, const std::string& key) {
  const std::string reply = SimControl("console " + unit + " status");
  std::smatch m;
  if (!std::regex_search(reply, m, std::regex("\"" + key + "\": (\\d+)"))) return -1;
  return std::stol(m[1]);
}

// The PC side's route to the units' subnet taken away (an interface down for a moment, a cable
// pulled) while it lives: a connect to a unit then fails at once. Put back at its end, also when the
// test fails.
class CRouteAway {
 public:
  static constexpr const char* kSubnet = "10.213.1.0/24";
  static constexpr const char* kDevice = "pc1";
  CRouteAway() { m_bAway = Ip({"ip", "route", "del", kSubnet, "dev", kDevice}); }
  ~CRouteAway() { Restore(); }
  CRouteAway(const CRouteAway&) = delete;
  CRouteAway& operator=(const CRouteAway&) = delete;
  bool IsAway() const { return m_bAway; }
  bool Restore() {
    if (!m_bAway) return true;
    m_bAway = !Ip({"ip", "route", "add", kSubnet, "dev", kDevice, "proto", "kernel", "scope", "link", "src", "10.213.1.1"});
    return !m_bAway;
  }

 private:
  // Runs the command from its argument list and waits for it; whether it succeeded. A plain fork,
  // which the thread checker follows (Qt's process start does not).
  static bool Ip(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  bool m_bAway = false;
};

class SerialLogLabTest : public testing::Test {
 protected:
  void SetUp() override {
    // A case expects its console's lines, the backlog sent as logging starts included, in the
    // files of one hour. It runs for up to two and a half minutes (in the sanitizer builds), and a
    // backlog reaches back up to 40 lines of one second: a case that would run across the hour's
    // turn, or whose backlog would reach back before it, waits before it sets anything up (a wait
    // after its console's setup would let the backlog roll past what the case put into it).
    constexpr int kLongestCaseSeconds = 150;
    constexpr int kBacklogSeconds = 60;
    EXPECT_TRUE(WaitUntil(
        [] { return SecondsToNextHour() > kLongestCaseSeconds && SecondsToNextHour() <= 3600 - kBacklogSeconds; },
        (kLongestCaseSeconds + kBacklogSeconds + 5) * 1000));
    ToolRegistry().Clear();
    RegisterSerialLogTool(ToolRegistry());
    m_pApp = MakeLabApp("wmxqv-serial-lab");
    ASSERT_TRUE(m_pApp->InitInstance());
    m_Out = fs::path(Env("WMXQV_LAB_WORK")) / "serial";
    fs::create_directories(m_Out);
    m_pApp->Options().m_SerialLogDir = m_Out.string();
  }
  void TearDown() override {
    if (CSerialLogDlg* dlg = CSerialLogDlg::Instance()) {
      if (dlg->IsLogging()) {
        dlg->OnStop();
        dlg->RunTimer(CSerialLogDlg::kTimerStop);
      }
      dlg->OnOK();
      WaitUntil([] { return CSerialLogDlg::Instance() == nullptr; }, 5000);
    }
    CloseLabApp(m_pApp);
    CSerialLogDlg::SetPacedConnectMs(0);
  }

  size_t UnitCount() const {
    CLumoraDoc* doc = m_pApp->Document();
    size_t radios = 0;
    for (size_t i = 0; i < doc->GetAccessPointCount(); ++i) {
      CAccessPoint* unit = doc->GetAccessPoint(i);
      if (unit != nullptr && CHost::IsRadio(unit)) ++radios;
    }
    return radios;
  }
  CAccessPoint* Unit(const std::string& name) const {
    CLumoraDoc* doc = m_pApp->Document();
    for (size_t i = 0; i < doc->GetAccessPointCount(); ++i) {
      CAccessPoint* unit = doc->GetAccessPoint(i);
      if (unit != nullptr && unit->GetName() == name) return unit;
    }
    return nullptr;
  }
  // Logging stopped: the file thread writes what it still has, and closes the files.
  static bool FilesWritten() { return WaitUntil([] { return CSerialLogDlg::PendingFileWork() == 0; }, 10000); }
  int StateOf(const std::string& name) const {
    CAccessPoint* unit = Unit(name);
    CAP_Log* session = unit != nullptr ? unit->GetLogSession() : nullptr;
    return session != nullptr ? session->GetState() : -1;
  }
  // Seconds until the local clock's next hour, which starts each console's next hourly file.
  static int SecondsToNextHour() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return 3600 - (local.tm_min * 60 + local.tm_sec);
  }
  // Discovery of `count` units, the tool opened from the operation dispatcher, logging started.
  CSerialLogDlg* StartLogging(size_t count) {
    EXPECT_TRUE(WaitUntil([&] { return UnitCount() >= count; }, 60000)) << UnitCount() << " units";
    EXPECT_TRUE(OperationDispatcher(kOpSerialLogging, {}, QPoint(10, 10)));
    CSerialLogDlg* dlg = CSerialLogDlg::Instance();
    if (dlg == nullptr) return nullptr;
    dlg->OnStart();
    EXPECT_TRUE(dlg->IsLogging()) << dlg->GetLogText();
    return dlg;
  }
  std::vector<fs::path> HourlyFiles(const std::string& prefix) const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(m_Out)) {
      if (entry.is_regular_file() && entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(entry.path());
    }
    return files;
  }
  // The hourly files of `prefix` read as one text, in the order of their names (their hours); empty
  // when there is none.
  std::string HourlyText(const std::string& prefix) const {
    std::vector<fs::path> files = HourlyFiles(prefix);
    std::sort(files.begin(), files.end());
    std::string text;
    for (const fs::path& file : files) text += ReadFile(file);
    return text;
  }
  // The files of `prefix` once the first one is there: the file thread makes it a moment after the
  // session syncs, later still under a thread checker.
  std::vector<fs::path> FirstHourlyFiles(const std::string& prefix) const {
    std::vector<fs::path> files;
    WaitUntil(
        [&] {
          files = HourlyFiles(prefix);
          return !files.empty();
        },
        10000);
    return files;
  }

  CLabBoxes m_Boxes{CLabBoxes::ECaption::kLeftOut, CLabBoxes::EQuestions::kLeftAlone};  // none is checked
  std::unique_ptr<CApp> m_pApp;
  fs::path m_Out;
};

// Every stamped console line of the file: the logger's time for it against the time the simulated
// unit wrote it (its "pc=" text, seconds since 1970); the largest difference in seconds.
double WorstStampError(const std::string& text, int& stamped) {
  static const std::regex line(R"((\d{4})/(\d{2})/(\d{2})-(\d{2}):(\d{2}):(\d{2})\.(\d{6})\d{10} \S+ console line \d+ pc=([\d.]+))");
  double worst = 0;
  stamped = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    std::tm local{};
    local.tm_year = std::stoi(m[1]) - 1900;
    local.tm_mon = std::stoi(m[2]) - 1;
    local.tm_mday = std::stoi(m[3]);
    local.tm_hour = std::stoi(m[4]);
    local.tm_min = std::stoi(m[5]);
    local.tm_sec = std::stoi(m[6]);
    local.tm_isdst = -1;
    const double mapped = static_cast<double>(std::mktime(&local)) + std::stoi(m[7]) / 1e6;
    worst = std::max(worst, std::fabs(mapped - std::stod(m[8])));
    ++stamped;
  }
  return worst;
}

TEST_F(SerialLogLabTest, HourlyFilesCarryEachConsoleLineAtItsTime) {
  CSerialLogDlg::SetPacedConnectMs(1000);
  CSerialLogDlg* dlg = StartLogging(2);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return StateOf("c1") == kLogSynced && StateOf("c2") == kLogSynced; }, 45000))
      << dlg->GetLogText();
  WaitUntil([] { return false; }, 3000);  // a few live lines after the backlog
  EXPECT_TRUE(CSerialLogDlg::IsLoggingActive());
  dlg->OnStop();
  dlg->RunTimer(CSerialLogDlg::kTimerStop);
  EXPECT_EQ(dlg->GetSessionCount(), 0u);
  ASSERT_TRUE(FilesWritten());

  char day[16];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(day, sizeof day, "%m.%d.%Y", &local);
  // Just after midnight the first lines may still belong to the day before.
  std::tm yesterdayLocal{};
  const std::time_t yesterday = now - 86400;
  localtime_r(&yesterday, &yesterdayLocal);
  char dayBefore[16];
  std::strftime(dayBefore, sizeof dayBefore, "%m.%d.%Y", &yesterdayLocal);
  for (const char* unit : {"c1-10.213.1.10-", "c2-10.213.1.11-"}) {
    const std::vector<fs::path> files = HourlyFiles(unit);
    ASSERT_GE(files.size(), 1u) << unit;
    const std::string name = files.front().filename().string();
    std::smatch date;
    ASSERT_TRUE(std::regex_match(name, date, std::regex(std::string(unit) + R"((\d{2}\.\d{2}\.\d{4})\.\d{2}\.\d{2}\.\d{2}\.txt)")))
        << name;
    // The file lies in the day folder of its own date, right below the output folder, and that
    // day is today.
    EXPECT_EQ(files.front().parent_path(), m_Out / date[1].str()) << files.front();
    EXPECT_TRUE(date[1].str() == day || date[1].str() == dayBefore) << name;
    const std::string text = ReadFile(files.front());
    EXPECT_EQ(text.rfind("************** (Re)Open File ", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("MoN_Query_Backlog Seconds ["), std::string::npos);
    int stamped = 0;
    const double worst = WorstStampError(text, stamped);
    EXPECT_GE(stamped, 5) << text;
    EXPECT_LT(worst, 1.5) << text;  // the drift correction stretches a short backlog by well under a second
  }
}

TEST_F(SerialLogLabTest, TheHiddenLoggingDialogIsFoundAgainAndTheGuardsHold) {
  CSerialLogDlg* dlg = StartLogging(1);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return StateOf("c1") == kLogSynced; }, 30000)) << dlg->GetLogText();
  CMainFrame* frame = m_pApp->MainFrame();
  ASSERT_NE(frame, nullptr);
  // Cancel while logging: the warning, and the dialog hides.
  dlg->OnCancel();
  EXPECT_TRUE(m_Boxes.Has("Logging is currently active - The Dialog will just be hidden")) << m_Boxes.All();
  EXPECT_FALSE(dlg->isVisible());
  // Reopened from the menu, then "Close all dialogs", then the menu again: always the same dialog.
  OperationDispatcher(kOpSerialLogging, {}, QPoint(10, 10));
  EXPECT_EQ(CSerialLogDlg::Instance(), dlg);
  EXPECT_TRUE(dlg->isVisible());
  frame->OnCommand(kCmdCloseDialogs);
  EXPECT_EQ(CSerialLogDlg::Instance(), dlg);
  OperationDispatcher(kOpSerialLogging, {}, QPoint(10, 10));
  EXPECT_EQ(CSerialLogDlg::Instance(), dlg);
  EXPECT_TRUE(dlg->IsLogging());
  EXPECT_TRUE(CSerialLogDlg::IsLoggingActive());
  // Clear All and Import stay refused, the units stay and the session goes on.
  m_Boxes.Clear();
  CAccessPoint* unit = Unit("c1");
  frame->OnCommand(kCmdClearAll);
  EXPECT_TRUE(m_Boxes.Has("Logging of Units is currently active you must stop to clear application!")) << m_Boxes.All();
  frame->OnCommand(kCmdImport);
  EXPECT_TRUE(m_Boxes.Has("Logging of Units is currently active you must stop to import!")) << m_Boxes.All();
  EXPECT_EQ(Unit("c1"), unit);
  EXPECT_EQ(dlg->GetSessionCount(), 1u);
  const long linesBefore = ConsoleStat("c1", "lines");
  ASSERT_TRUE(WaitUntil([&] { return ConsoleStat("c1", "lines") > linesBefore + 2; }, 10000));
  EXPECT_EQ(StateOf("c1"), kLogSynced);
}

TEST_F(SerialLogLabTest, ANegotiatingConsoleIsAnsweredAndLeavesNoTelnetBytesInTheFile) {
  ASSERT_TRUE(SimOk("console c1 negotiate on"));
  CSerialLogDlg* dlg = StartLogging(1);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return StateOf("c1") == kLogSynced; }, 30000)) << dlg->GetLogText();
  const long linesBefore = ConsoleStat("c1", "lines");
  ASSERT_TRUE(WaitUntil([&] { return ConsoleStat("c1", "lines") >= linesBefore + 12; }, 15000));
  dlg->OnStop();
  dlg->RunTimer(CSerialLogDlg::kTimerStop);
  ASSERT_TRUE(FilesWritten());
  // The four requests of the opening were answered: terminal type and speed refused, echo and
  // suppress go-ahead accepted (a reconnect under load answers a later opening the same way).
  const std::string status = SimControl("console c1 status");
  EXPECT_NE(status.find("\"answers\": [[252, 24], [252, 32], [253, 1], [253, 3]"), std::string::npos) << status;
  const std::vector<fs::path> files = HourlyFiles("c1-");
  ASSERT_EQ(files.size(), 1u);
  const std::string text = ReadFile(files.front());
  EXPECT_EQ(text.find('\xff'), std::string::npos);
  // Every live line, those with a telnet command inside them too, is stamped whole.
  int stamped = 0;
  EXPECT_LT(WorstStampError(text, stamped), 1.5) << text;
  EXPECT_GE(stamped, 10) << text;
}

TEST_F(SerialLogLabTest, SilenceTurnsNoRxAndACheckCharacterGoesOut) {
  CSerialLogDlg* dlg = StartLogging(1);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return StateOf("c1") == kLogSynced; }, 30000)) << dlg->GetLogText();
  ASSERT_TRUE(SimControl("console c1 silent 85").find("\"ok\": true") != std::string::npos);
  ASSERT_TRUE(WaitUntil([&] { return StateOf("c1") == kLogNoRx; }, 25000)) << dlg->GetLogText();
  EXPECT_EQ(ConsoleStat("c1", "check_chars"), 0);
  ASSERT_TRUE(WaitUntil([&] { return ConsoleStat("c1", "check_chars") >= 1; }, 75000)) << dlg->GetLogText();
  // The session's log lines reach the window through the file thread: the line told before the
  // character went out may still be on its way when the console has the character.
  EXPECT_TRUE(WaitUntil([&] { return dlg->GetLogText().find("so send char to check connection") != std::string::npos; },
                        5000))
      << dlg->GetLogText();
  SimControl("console c1 silent 0");
  EXPECT_TRUE(WaitUntil([&] { return StateOf("c1") == kLogSynced; }, 25000)) << dlg->GetLogText();
}

TEST_F(SerialLogLabTest, DroppedConsoleIsReconnectedWithBackOffIntoTheSameFile) {
  CSerialLogDlg* dlg = StartLogging(1);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return StateOf("c1") == kLogSynced; }, 30000)) << dlg->GetLogText();
  const std::vector<fs::path> before = FirstHourlyFiles("c1-");
  ASSERT_EQ(before.size(), 1u);
  SimControl("console c1 refuse on");
  SimControl("console c1 drop");
  ASSERT_TRUE(WaitUntil([&] { return StateOf("c1") == kLogFailed; }, 10000)) << dlg->GetLogText();
  // The first reconnect at the next watchdog tick; refused, the next one only a minute later.
  ASSERT_TRUE(WaitUntil([&] { return ConsoleStat("c1", "connections") >= 2; }, 15000)) << dlg->GetLogText();
  const auto refused = std::chrono::steady_clock::now();
  SimControl("console c1 refuse off");
  ASSERT_TRUE(WaitUntil([&] { return ConsoleStat("c1", "connections") >= 3; }, 85000)) << dlg->GetLogText();
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - refused);
  EXPECT_GE(waited.count(), 50);
  EXPECT_NE(dlg->GetLogText().find("Failed Wait 60 secs for reconnect #2"), std::string::npos);
  ASSERT_TRUE(WaitUntil([&] { return StateOf("c1") == kLogSynced; }, 20000)) << dlg->GetLogText();
  WaitUntil([] { return false; }, 1500);
  ASSERT_TRUE(FilesWritten());
  const std::vector<fs::path> after = HourlyFiles("c1-");
  ASSERT_EQ(after.size(), 1u);  // the same hour: the same file
  const std::string text = ReadFile(after.front());
  EXPECT_NE(text.find("************ ReConnect Attempt #"), std::string::npos);
  const size_t marker = text.rfind("************ ReConnect Attempt #");
  EXPECT_NE(text.find("MoN_Query_Backlog", marker), std::string::npos);
}

// The route to the unit goes away: the console's connection drops and the reconnect fails at once.
// The session stays and is retried on the schedule of a connect that fails later; once the route is
// back, logging resumes into the same file behind the reconnect markers.
TEST_F(SerialLogLabTest, AReconnectWithoutARouteIsRetriedOnTheScheduleUntilTheRouteIsBack) {
  CSerialLogDlg* dlg = StartLogging(1);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return StateOf("c1") == kLogSynced; }, 30000)) << dlg->GetLogText();
  ASSERT_EQ(FirstHourlyFiles("c1-").size(), 1u);
  CRouteAway route;
  ASSERT_TRUE(route.IsAway());
  ASSERT_TRUE(SimOk("console c1 drop"));
  // The close reaches the PC (nothing is sent back), the next watchdog tick reconnects at once, and
  // the system refuses that connect before anything is sent.
  ASSERT_TRUE(WaitUntil([&] { return dlg->GetLogText().find("Error occurred while connecting [10.213.1.10]") !=
                                     std::string::npos; },
                        30000))
      << dlg->GetLogText();
  const auto refused = std::chrono::steady_clock::now();
  EXPECT_EQ(StateOf("c1"), kLogFailed);
  EXPECT_EQ(dlg->GetSessionCount(), 1u);
  ASSERT_TRUE(route.Restore());
  ASSERT_TRUE(WaitUntil([&] { return StateOf("c1") == kLogSynced; }, 90000)) << dlg->GetLogText();
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - refused);
  EXPECT_GE(waited.count(), 45);  // the next try a minute after the first, not at once
  const std::string log = dlg->GetLogText();
  EXPECT_NE(log.find("Failed Wait 60 secs for reconnect #2"), std::string::npos) << log;
  EXPECT_EQ(log.find("Failed - Stopped"), std::string::npos) << log;
  const long linesBefore = ConsoleStat("c1", "lines");
  ASSERT_TRUE(WaitUntil([&] { return ConsoleStat("c1", "lines") >= linesBefore + 4; }, 10000));
  dlg->OnStop();
  dlg->RunTimer(CSerialLogDlg::kTimerStop);
  ASSERT_TRUE(FilesWritten());
  // Both reconnects are marked in the file (an hour turning meanwhile puts the second in the next).
  const std::string text = HourlyText("c1-");
  ASSERT_FALSE(text.empty());
  const size_t first = text.find("************ ReConnect Attempt #1  ************");
  const size_t second = text.find("************ ReConnect Attempt #2  ************");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_NE(text.find("MoN_Query_Backlog", second), std::string::npos) << text;
  int stamped = 0;
  EXPECT_LT(WorstStampError(text.substr(second), stamped), 1.5);
  EXPECT_GE(stamped, 4) << text.substr(second);
}

// Console lines of 511 bytes and their multiples, whose line feed is left for a read of its own, and
// their neighbours 510 and 512, in the backlog and live: each keeps a line of the hourly file to
// itself behind its one stamp, and no console line is glued to another.
TEST_F(SerialLogLabTest, LongConsoleLinesKeepALineOfTheFileEach) {
  ASSERT_TRUE(SimOk("console c1 long 511"));
  ASSERT_TRUE(SimOk("console c1 long 1022"));
  CSerialLogDlg* dlg = StartLogging(1);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return StateOf("c1") == kLogSynced; }, 30000)) << dlg->GetLogText();
  for (const char* size : {"512", "510", "511", "1533"}) ASSERT_TRUE(SimOk(std::string("console c1 long ") + size));
  const long linesBefore = ConsoleStat("c1", "lines");
  ASSERT_TRUE(WaitUntil([&] { return ConsoleStat("c1", "lines") >= linesBefore + 3; }, 10000));
  WaitUntil([] { return false; }, 1000);
  dlg->OnStop();
  dlg->RunTimer(CSerialLogDlg::kTimerStop);
  ASSERT_TRUE(FilesWritten());
  const std::string text = HourlyText("c1-");
  ASSERT_FALSE(text.empty());
  static const std::regex consoleLine(R"(\d{4}/\d{2}/\d{2}-\d{2}:\d{2}:\d{2}\.\d{6}\d{10} c1 (long line (\d+) x+|console line \d+ pc=[\d.]+))");
  std::vector<int> longLines;
  int consoleLines = 0;
  std::istringstream file(text);
  for (std::string line; std::getline(file, line);) {
    if (line.find(" c1 ") == std::string::npos) continue;  // a marker or a line of the handshake
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, consoleLine)) << "not one console line: " << line;
    if (m[2].matched) {
      longLines.push_back(std::stoi(m[2]));
      EXPECT_EQ(line.size(), 26 + static_cast<size_t>(longLines.back())) << line;
    } else {
      ++consoleLines;
    }
  }
  EXPECT_EQ(longLines, (std::vector<int>{511, 1022, 512, 510, 511, 1533})) << text;
  EXPECT_GE(consoleLines, 5) << text;
}

// The console closes its link while the logger awaits the end of its backlog, and Stop comes before
// the watchdog's next tick would reconnect: the lines waiting in the ring reach the hourly file
// between the dump's markers, each on a line of its own.
TEST_F(SerialLogLabTest, AStopAfterTheLinkClosedInTheBacklogKeepsTheWaitingLines) {
  ASSERT_TRUE(SimOk("console c1 dropbacklog on"));
  // The lines the console sends as the link opens are the ones left waiting: let it have a few first.
  ASSERT_TRUE(WaitUntil([] { return ConsoleStat("c1", "lines") >= 3; }, 15000));
  CSerialLogDlg* dlg = StartLogging(1);
  ASSERT_NE(dlg, nullptr);
  dlg->KillDlgTimer(CSerialLogDlg::kTimerWatchdog);  // no reconnect comes between
  ASSERT_TRUE(WaitUntil([&] { return StateOf("c1") == kLogFailed; }, 30000)) << dlg->GetLogText();
  EXPECT_EQ(ConsoleStat("c1", "backlog_requests"), 1);
  dlg->OnStop();
  dlg->RunTimer(CSerialLogDlg::kTimerStop);
  EXPECT_EQ(dlg->GetSessionCount(), 0u);
  ASSERT_TRUE(FilesWritten());
  EXPECT_NE(dlg->GetLogText().find("Closing connection - Dumping Accumulated Backlog"), std::string::npos)
      << dlg->GetLogText();
  const std::vector<fs::path> files = HourlyFiles("c1-");
  ASSERT_EQ(files.size(), 1u);
  const std::string text = ReadFile(files.front());
  const size_t begin = text.find("\n************ Disconnecting - Dump Backlog  ************\n\n");
  const size_t end = text.find("\n************ End Dump Backlog  ************\n\n");
  ASSERT_NE(begin, std::string::npos) << text;
  ASSERT_NE(end, std::string::npos) << text;
  ASSERT_LT(begin, end);
  static const std::regex waiting(R"(\d{10} c1 console line \d+ pc=[\d.]+)");
  int lines = 0;
  std::istringstream dump(text.substr(begin, end - begin));
  for (std::string line; std::getline(dump, line);) {
    if (line.find(" c1 ") == std::string::npos) continue;
    EXPECT_TRUE(std::regex_match(line, waiting)) << line;
    ++lines;
  }
  EXPECT_GE(lines, 3) << text;
  EXPECT_NE(text.find("\nElapsed Seconds ["), std::string::npos) << text;
}

// The unit's clock jumps in its backlog, so the backlog's first part goes to the temporary file, and
// the first hourly file cannot be opened (a file stands where the day folder goes). Once the folder
// can be made and the minute has passed, the first file that opens starts with the set-aside lines,
// ahead of every line that came after them.
TEST_F(SerialLogLabTest, SetAsideLinesHeadTheFirstFileThatOpensLate) {
  std::vector<std::string> reports;
  CErrorReporter::SHooks hooks;
  hooks.m_ShowOwned = [&reports](QWidget*, const std::string& text) { reports.push_back(text); };
  hooks.m_QueueToFrame = [&reports](const std::string& text) { reports.push_back(text); };
  AppErrorReporter().SetHooks(hooks);
  std::vector<fs::path> blocks;
  for (const std::time_t t : {std::time(nullptr), std::time(nullptr) + 86'400}) {
    std::tm local{};
    localtime_r(&t, &local);
    char day[16];
    std::strftime(day, sizeof day, "%m.%d.%Y", &local);
    blocks.push_back(m_Out / day);
    std::ofstream(blocks.back()) << "a file where the day folder goes";
  }
  ASSERT_TRUE(SimOk("console c1 backlogjumps 5"));
  CSerialLogDlg* dlg = StartLogging(1);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return StateOf("c1") == kLogSynced; }, 30000)) << dlg->GetLogText();
  ASSERT_TRUE(WaitUntil([&] { return dlg->GetLogText().find("Create new date directory - " + blocks[0].string() + " (-1)") !=
                                     std::string::npos; },
                        10000))
      << dlg->GetLogText();
  EXPECT_NE(dlg->GetLogText().find("Writing Current Backlog - Due to Persistent Time Jump"), std::string::npos);
  for (const fs::path& block : blocks) fs::remove(block);
  // Tried again a minute after the failure, at the next stamped line.
  ASSERT_TRUE(WaitUntil([&] { return !HourlyFiles("c1-").empty(); }, 90000)) << dlg->GetLogText();
  const long linesBefore = ConsoleStat("c1", "lines");
  ASSERT_TRUE(WaitUntil([&] { return ConsoleStat("c1", "lines") >= linesBefore + 2; }, 10000));
  WaitUntil([] { return false; }, 1000);
  dlg->OnStop();
  dlg->RunTimer(CSerialLogDlg::kTimerStop);
  ASSERT_TRUE(FilesWritten());
  AppErrorReporter().SetHooks({});
  const std::vector<fs::path> after = HourlyFiles("c1-");
  ASSERT_EQ(after.size(), 1u);
  const std::string text = ReadFile(after.front());
  EXPECT_EQ(text.find("\n************ Time Jump - Dump Backlog Begin ************\n\n"), 0u) << text;
  const size_t setAsideEnd = text.find("\n************ Time Jump - Dump Backlog End  ************\n\n");
  ASSERT_NE(setAsideEnd, std::string::npos) << text;
  EXPECT_LT(text.find("c1 backlog jump 5\n"), setAsideEnd) << text;
  // The file's own header, and the live lines of the minute after the failure, come after them.
  const size_t header = text.find("************** (Re)Open File");
  EXPECT_LT(setAsideEnd, header) << text;
  static const std::regex live(R"(\d{4}/\d{2}/\d{2}-\d{2}:\d{2}:\d{2}\.\d{6}\d{10} c1 console line \d+ pc=)");
  EXPECT_TRUE(std::regex_search(text.substr(header == std::string::npos ? 0 : header), live)) << text;
  EXPECT_FALSE(std::regex_search(text.substr(0, setAsideEnd), live)) << text;
  EXPECT_EQ(text.find("Time Jump - Dump Backlog Begin"), text.rfind("Time Jump - Dump Backlog Begin")) << text;
  EXPECT_FALSE(reports.empty());  // the first file that could not be opened
}

TEST_F(SerialLogLabTest, FiftyConsolesFromOneSimulator) {
  CSerialLogDlg::SetPacedConnectMs(150);
  CSerialLogDlg* dlg = StartLogging(50);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->GetSessionCount(), 50u);
  auto synced = [&] {
    int n = 0;
    for (int i = 1; i <= 50; ++i) n += StateOf("c" + std::to_string(i)) == kLogSynced ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(WaitUntil([&] { return synced() == 50; }, 90000)) << synced() << " synced\n" << dlg->GetLogText();
  WaitUntil([] { return false; }, 2000);
  dlg->OnStop();
  dlg->RunTimer(CSerialLogDlg::kTimerStop);
  EXPECT_EQ(dlg->GetSessionCount(), 0u);
  ASSERT_TRUE(FilesWritten());
  for (int i = 1; i <= 50; ++i) {
    const std::vector<fs::path> files = HourlyFiles("c" + std::to_string(i) + "-");
    ASSERT_EQ(files.size(), 1u) << i;
    int stamped = 0;
    EXPECT_LT(WorstStampError(ReadFile(files.front()), stamped), 1.5) << i;
    EXPECT_GE(stamped, 2) << i;
  }
}

}  // namespace

int main(int argc, char* argv[]) { return RunLabTests(argc, argv, "serial_logging.sh"); }
