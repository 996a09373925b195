// The session without sockets: the handshake to "Synced", the watchdog and its back-off, the step
// classes of the time-stamping, and the hourly files written from recorded console streams.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <future>

#include "SerialFakes.h"
#include "seriallog/AP_Log.h"

namespace {

using namespace serial_fixture;
namespace fs = std::filesystem;

constexpr uint32_t kElapsed = 1234;
const char* const kElapsedLine = "Elapsed Seconds [0000001234] BackLOG: 3\n";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Stamped(uint32_t stamp, const std::string& text) {
  char head[16];
  std::snprintf(head, sizeof(head), "%010u ", stamp);
  return head + text + "\n";
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("seriallog_test_" + std::to_string(::getpid()) + "_" +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    session = Make("ap12", "192.168.1.20");
  }
  void TearDown() override {
    session.reset();
    fs::remove_all(dir);
  }

  std::unique_ptr<CAP_Log> Make(const std::string& name, const std::string& ip) {
    auto made = std::make_unique<CAP_Log>(nullptr, host, clock);
    CAP_Log::UnitInfo info;
    info.name = name;
    info.ip = ip;
    info.driftFactor = 0.0;
    info.timestampRate = 12'209'000;
    made->SetUnitInfo(info);
    made->SetLink(&link);
    made->SetState(kLogInitializing);
    return made;
  }

  void Feed(const std::string& text) { session->OnReceive(text.data(), text.size()); }

  // Connect, the initial bytes gone, and the startup escape out.
  void Connect() {
    session->ChangeState(kLogConnecting);
    session->SetLinkPhase(kPhaseConnecting);
    session->StartLogging(dir.string());
    session->SetState(kLogConnectedWaiting);
    session->OnConnected();
    session->OnSendComplete();
  }
  std::string Echo(int number) { return "/* QVVezazez_Init_Session " + std::to_string(number) + " */\n"; }
  std::string EchoOfLastEscape() {
    int number = -1;
    std::sscanf(link.sent.back().c_str(), "\033/QVVezazez_Init_Session %d /", &number);
    return Echo(number);
  }
  std::string EndOfBacklog(uint32_t stamp) {
    return Stamped(stamp, "MoN_Query_Backlog Seconds [0000001234]");
  }
  // The handshake up to "Synced" with the given lines replayed as the backlog.
  void Synchronise(uint32_t firstStamp, const std::string& backlog, uint32_t endStamp) {
    Connect();
    Feed(Stamped(firstStamp, "console up"));
    Feed(kElapsedLine);
    Feed(EchoOfLastEscape());
    Feed(backlog);
    Feed(EndOfBacklog(endStamp));
    ASSERT_EQ(session->GetState(), kLogSynced);
  }
  fs::path HourlyPath() const { return fs::path(session->GetDayFolder()) / session->GetHourlyFileName(); }
  std::string Header() const { return "************** (Re)Open File 31-01-2024 13:05:09\n\n"; }

  fs::path dir;
  FakeClock clock;
  FakeLink link;
  FakeHost host;
  std::unique_ptr<CAP_Log> session;
};

TEST_F(SessionTest, HandshakeReachesSyncedAndStampsEarlyLinesInArrivalOrder) {
  clock.subMicros = 300'000;  // the escape leaves at 13:05:09.300000
  Connect();
  ASSERT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.sent[0], std::string("1\r\n\0", 4));
  EXPECT_EQ(link.sent[1].rfind("\033/QVVezazez_Init_Session ", 0), 0u);
  EXPECT_EQ(link.sent[1].back(), '/');
  EXPECT_EQ(session->GetLinkPhase(), kPhaseEscapeSent);

  Feed(Stamped(100'000, "first line") + Stamped(200'000, "before the echo"));
  EXPECT_EQ(session->GetState(), kLogCheckingStart);
  Feed(kElapsedLine);
  Feed(EchoOfLastEscape());
  EXPECT_EQ(session->GetState(), kLogWaitingBacklog);
  EXPECT_EQ(link.sent.back(), "\033");
  EXPECT_TRUE(host.Logged("Backlog of 3 lines"));
  // A backlog end with other elapsed seconds does not end it.
  Feed(Stamped(300'000, "MoN_Query_Backlog Seconds [0000009999]"));
  EXPECT_EQ(session->GetState(), kLogWaitingBacklog);
  EXPECT_TRUE(session->GetHourlyFileName().empty());
  Feed(EndOfBacklog(400'000));
  EXPECT_EQ(session->GetState(), kLogSynced);
  Feed(Stamped(500'000, "after the backlog"));

  // The backlog's end was written when the escape went out; the lines before it at their offsets.
  EXPECT_EQ(session->GetHourlyFileName(), "ap12-192.168.1.20-01.31.2024.13.05.09.txt");
  EXPECT_EQ(fs::path(session->GetDayFolder()), dir / "01.31.2024");
  const std::string expected = Header() + "2024/01/31-13:05:09.000000" + Stamped(100'000, "first line") +
                               "2024/01/31-13:05:09.100000" + Stamped(200'000, "before the echo") + kElapsedLine +
                               Echo(session->GetSessionNumber()) + "2024/01/31-13:05:09.200000" +
                               Stamped(300'000, "MoN_Query_Backlog Seconds [0000009999]") +
                               "2024/01/31-13:05:09.300000" + EndOfBacklog(400'000) + "2024/01/31-13:05:09.400000" +
                               Stamped(500'000, "after the backlog");
  EXPECT_EQ(ReadAll(HourlyPath()), expected);
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(SessionTest, LinesBeforeTheConnectIsSeenKeepTheirTimes) {
  // The console speaks before the connect's completion has reached the session.
  session->ChangeState(kLogConnecting);
  session->SetLinkPhase(kPhaseConnecting);
  session->StartLogging(dir.string());
  Feed(Stamped(100'000, "early one") + Stamped(600'000, "early two"));
  session->SetState(kLogConnectedWaiting);
  session->OnConnected();
  session->OnSendComplete();
  Feed(Stamped(1'100'000, "after connect"));
  Feed(kElapsedLine);
  Feed(EchoOfLastEscape());
  Feed(EndOfBacklog(1'600'000));
  ASSERT_EQ(session->GetState(), kLogSynced);
  // The end of the backlog is at the escape (13:05:09.000000); every line keeps its distance to it.
  const std::string text = ReadAll(HourlyPath());
  EXPECT_NE(text.find("2024/01/31-13:05:07.500000" + Stamped(100'000, "early one")), std::string::npos) << text;
  EXPECT_NE(text.find("2024/01/31-13:05:08.500000" + Stamped(1'100'000, "after connect")), std::string::npos);
  EXPECT_NE(text.find("2024/01/31-13:05:09.000000" + EndOfBacklog(1'600'000)), std::string::npos);
}

TEST_F(SessionTest, WrongOrEarlyEchoKeepsCheckingAndTheEscapeIsRepeatedAfter15s) {
  Connect();
  const std::string firstEscape = link.sent.back();
  Feed(Stamped(100'000, "up"));
  // An echo before any "Elapsed" line, then one with another number: still checking.
  Feed(EchoOfLastEscape());
  EXPECT_EQ(session->GetState(), kLogCheckingStart);
  Feed(kElapsedLine);
  Feed(Echo((session->GetSessionNumber() + 1) % kSessionNumberLimit));
  EXPECT_EQ(session->GetState(), kLogCheckingStart);

  clock.now += 14;
  EXPECT_EQ(session->CheckTimeouts(kNoRxPollLimit), kWatchWaiting);
  clock.now += 1;
  EXPECT_EQ(session->CheckTimeouts(kNoRxPollLimit), kWatchEscape);
  EXPECT_TRUE(host.Logged("No Session Start Detected for 15 secs (> 15)"));
  session->SendStartupEscape();
  EXPECT_EQ(link.sent.size(), 3u);
  Feed(kElapsedLine);
  Feed(EchoOfLastEscape());
  EXPECT_EQ(session->GetState(), kLogWaitingBacklog);
}

TEST_F(SessionTest, SessionNumbersStayInTheUnitsRange) {
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) {
    session->SendStartupEscape();
    const int number = session->GetSessionNumber();
    ASSERT_GE(number, 0);
    ASSERT_LT(number, kSessionNumberLimit);
    seen.insert(number);
  }
  EXPECT_GT(seen.size(), 150u);  // not one number per second of the clock
}

struct WatchCase {
  const char* name;
  int state;  // reached by the real handshake
  int64_t seconds;
  int action;
  int stateAfter;
};

class WatchdogTable : public SessionTest, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(WatchdogTable, ActionForStateAndSilence) {
  const WatchCase& c = GetParam();
  switch (c.state) {
    case kLogConnectedWaiting:
      Connect();
      break;
    case kLogCheckingStart:
      Connect();
      Feed(Stamped(100, "up"));
      break;
    case kLogWaitingBacklog:
      Connect();
      Feed(Stamped(100, "up"));
      Feed(kElapsedLine);
      Feed(EchoOfLastEscape());
      break;
    case kLogSynced:
      Synchronise(100, "", 200);
      break;
    default:
      session->SetState(c.state);
      break;
  }
  ASSERT_EQ(session->GetState(), c.state);
  clock.now += c.seconds;
  EXPECT_EQ(session->CheckTimeouts(kNoRxPollLimit), c.action) << c.name;
  EXPECT_EQ(session->GetState(), c.stateAfter) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchdogTable,
    ::testing::Values(WatchCase{"synced receiving", kLogSynced, 10, kWatchNothing, kLogSynced},
                      WatchCase{"synced silent", kLogSynced, 11, kWatchWaiting, kLogNoRx},
                      WatchCase{"synced silent a minute", kLogSynced, 60, kWatchSendChar, kLogNoRx},
                      WatchCase{"checking", kLogCheckingStart, 14, kWatchWaiting, kLogCheckingStart},
                      WatchCase{"checking no echo", kLogCheckingStart, 15, kWatchEscape, kLogCheckingStart},
                      WatchCase{"backlog", kLogWaitingBacklog, 899, kWatchWaiting, kLogWaitingBacklog},
                      WatchCase{"backlog never ends", kLogWaitingBacklog, 900, kWatchReconnect, kLogFailed},
                      WatchCase{"connected", kLogConnectedWaiting, 29, kWatchWaiting, kLogConnectedWaiting},
                      WatchCase{"connected no data", kLogConnectedWaiting, 30, kWatchReconnect, kLogFailed},
                      WatchCase{"initializing", kLogInitializing, 5000, kWatchNothing, kLogInitializing},
                      WatchCase{"connecting", kLogConnecting, 5000, kWatchNothing, kLogConnecting},
                      WatchCase{"stopping", kLogStopping, 5000, kWatchNothing, kLogStopping},
                      WatchCase{"reconnecting", kLogReconnecting, 5000, kWatchNothing, kLogReconnecting},
                      WatchCase{"failed stopped", kLogFailedStopped, 5000, kWatchNothing, kLogFailedStopped}),
    [](const ::testing::TestParamInfo<WatchCase>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

TEST_F(SessionTest, NoRxRecoversAndTheCheckCharRestartsTheCount) {
  Synchronise(100, "", 200);
  clock.now += 11;
  EXPECT_EQ(session->CheckTimeouts(kNoRxPollLimit), kWatchWaiting);
  EXPECT_STREQ(session->GetStateName(), "NoRx");
  Feed(Stamped(300, "alive"));
  EXPECT_EQ(session->CheckTimeouts(kNoRxPollLimit), kWatchNothing);
  EXPECT_EQ(session->GetState(), kLogSynced);
  clock.now += 60;
  EXPECT_EQ(session->CheckTimeouts(kNoRxPollLimit), kWatchSendChar);
  EXPECT_EQ(session->SendChar(), 0);
  EXPECT_EQ(link.sent.back(), " ");
  clock.now += 10;
  EXPECT_EQ(session->CheckTimeouts(kNoRxPollLimit), kWatchNothing);  // counted anew from the check
}

TEST_F(SessionTest, FailedSessionRetriesAtOnceThenEvery60sThenEvery900s) {
  session->SetState(kLogFailed);
  std::vector<int64_t> reconnectAt;
  const int64_t start = clock.now;
  for (int tick = 0; tick < 400 && reconnectAt.size() < 7; ++tick) {
    if (session->CheckTimeouts(kNoRxPollLimit) == kWatchReconnect) {
      reconnectAt.push_back(clock.now - start);
      session->SetState(kLogFailed);  // the reconnect failed again
    }
    clock.now += 10;
  }
  ASSERT_EQ(reconnectAt.size(), 7u);
  EXPECT_EQ(reconnectAt[0], 0);
  EXPECT_EQ(reconnectAt[1] - reconnectAt[0], 70);  // due 60 s after the tick that scheduled it
  EXPECT_EQ(reconnectAt[2] - reconnectAt[1], 70);
  EXPECT_EQ(reconnectAt[4] - reconnectAt[3], 70);
  EXPECT_EQ(reconnectAt[5] - reconnectAt[4], 910);
  EXPECT_TRUE(host.Logged("Failed Wait 60 secs for reconnect #2"));
  EXPECT_TRUE(host.Logged("Failed Wait 60 secs for reconnect #5"));
  EXPECT_TRUE(host.Logged("Failed Wait 900 secs for reconnect #6"));
}

// Synchronised at stamp 1000 with base 13:05:09.000000; then the lines of `stream`.
struct StepCase {
  const char* name;
  std::string stream;
  std::string written;  // what follows the backlog's lines in the hourly file
};

class StepClasses : public SessionTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepClasses, StepsAreClassifiedAndWritten) {
  const StepCase& c = GetParam();
  Synchronise(1000, "", 1000);
  const std::string before = ReadAll(HourlyPath());
  Feed(c.stream);
  EXPECT_EQ(ReadAll(HourlyPath()).substr(before.size()), c.written) << c.name;
}

const std::string kPad(26, ' ');

INSTANTIATE_TEST_SUITE_P(
    Cases, StepClasses,
    ::testing::Values(
        StepCase{"exactly_300s_is_normal", Stamped(300'001'000, "late"),
                 "2024/01/31-13:10:09.000000" + Stamped(300'001'000, "late")},
        StepCase{"300s_and_1us_is_a_jump", Stamped(300'001'001, "too late"),
                 "************  Detected timestamp jumped 300 secs  (1 times)************ \n" + kPad +
                     Stamped(300'001'001, "too late")},
        StepCase{"two_seconds_back_is_negative", Stamped(3'000'000, "ahead") + Stamped(1'000'000, "back"),
                 "2024/01/31-13:05:11.999000" + Stamped(3'000'000, "ahead") +
                     "\n************  Detected timestamp negative -2000000 usecs  ************\n\n" +
                     "2024/01/31-13:05:09.999000" + Stamped(1'000'000, "back")},
        StepCase{"more_than_two_seconds_back_is_a_jump", Stamped(3'000'001, "ahead") + Stamped(1'000'000, "back"),
                 "2024/01/31-13:05:11.999001" + Stamped(3'000'001, "ahead") +
                     "************  Detected timestamp jumped -2 secs  (1 times)************ \n" + kPad +
                     Stamped(1'000'000, "back")},
        StepCase{"unstamped_and_unloggable_lines",
                 "no stamp here\n123456789 nine digits\n12345678901 eleven\n \n\n" + Stamped(2000, "x eth>flood y") +
                     Stamped(3000, "") + "0000004000abc letters\n",
                 "no stamp here\n123456789 nine digits\n12345678901 eleven\n2024/01/31-13:05:09.003000"
                 "0000004000abc letters\n"},
        StepCase{"reboot_banner_advances_once",
                 Stamped(5000, std::string(52, '=')) + Stamped(6000, "CPU ReStart - Init Started") +
                     Stamped(7000, "after"),
                 "\n************  Reboot Detected - advance clock 12209000 usecs  ************\n\n"
                 "2024/01/31-13:05:21.214000" +
                     Stamped(5000, std::string(52, '=')) + "2024/01/31-13:05:21.215000" +
                     Stamped(6000, "CPU ReStart - Init Started") + "2024/01/31-13:05:21.216000" +
                     Stamped(7000, "after")}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// A line a little before the backlog's end puts the lines' sum below zero: the unit's drift
// correction goes back with it, in the backlog and after it, instead of some thousand years on.
TEST_F(SessionTest, StepsBackBelowTheStartKeepTheDriftSmall) {
  CAP_Log::UnitInfo info = session->GetUnitInfo();
  info.driftFactor = 0.0067298211;
  session->SetUnitInfo(info);
  Synchronise(1'000'000, Stamped(998'000, "backlog step back"), 1'000'000);
  Feed(Stamped(999'000, "step back"));
  const std::string text = ReadAll(HourlyPath());
  // The backlog's end at the escape: 2 ms back is 13:05:08.998 less 13 us of drift; 1 ms back, 6 us.
  EXPECT_NE(text.find("2024/01/31-13:05:08.997987" + Stamped(998'000, "backlog step back")), std::string::npos)
      << text;
  EXPECT_NE(text.find("2024/01/31-13:05:08.998994" + Stamped(999'000, "step back")), std::string::npos) << text;
  EXPECT_EQ(session->GetDayFolder(), (dir / "01.31.2024").string());
}

// Zero bytes (telnet no-ops, the NUL after a bare carriage return) are console text and kept: the
// line keeps them, its text and its end, and the next line is stamped on a line of its own.
TEST_F(SessionTest, ZeroBytesNeitherCutALineNorGlueTheNextToIt) {
  Synchronise(1000, "", 1000);
  Feed(std::string("0000002000 half\0 and the rest\r\0\n", 32) + Stamped(3000, "next"));
  const std::string text = ReadAll(HourlyPath());
  // The console's bytes stay as they came, and the line ends at its own line feed.
  EXPECT_NE(text.find("2024/01/31-13:05:09.001000" + std::string("0000002000 half\0 and the rest\r\0\n", 32) +
                      "2024/01/31-13:05:09.002000" + Stamped(3000, "next")),
            std::string::npos)
      << text;
}

TEST_F(SessionTest, CounterWrapIsASmallStep) {
  Synchronise(4'294'967'000u, "", 4'294'967'000u);
  Feed(Stamped(704, "wrapped"));
  EXPECT_NE(ReadAll(HourlyPath()).find("2024/01/31-13:05:09.001000" + Stamped(704, "wrapped")), std::string::npos);
}

TEST_F(SessionTest, FiveJumpsDeclareSyncLossAndLinesGoUnstampedUntilTheResync) {
  Synchronise(1000, "", 1000);
  std::string stream;
  for (int i = 1; i <= 5; ++i) stream += Stamped(1000 + i * 400'000'000u, "jump " + std::to_string(i));
  stream += Stamped(2000, "left for later");
  Feed(stream);
  const std::string text = ReadAll(HourlyPath());
  EXPECT_NE(text.find("(4 times)"), std::string::npos);
  EXPECT_EQ(text.find("(5 times)"), std::string::npos);
  EXPECT_NE(text.find("\n************  Declare SYNC loss, initiate resync ************ \n" + kPad +
                      Stamped(2'000'001'000u, "jump 5")),
            std::string::npos);
  EXPECT_EQ(session->GetResyncStage(), 4);
  Feed(Stamped(3000, "while lost"));
  EXPECT_NE(ReadAll(HourlyPath()).find(kPad + Stamped(2000, "left for later") + kPad + Stamped(3000, "while lost")),
            std::string::npos);
  EXPECT_EQ(session->CheckTimeouts(kNoRxPollLimit), kWatchResync);

  // The resync runs the handshake again on the open link and keeps the hourly file.
  const std::string file = session->GetHourlyFileName();
  session->SetState(kLogResyncing);
  session->StartResync();
  EXPECT_EQ(session->GetState(), kLogConnectedWaiting);
  const size_t sends = link.sent.size();
  Feed(Stamped(9000, "console again"));
  EXPECT_EQ(link.sent.size(), sends + 1);  // the startup escape at the first stamped line
  Feed(kElapsedLine);
  Feed(EchoOfLastEscape());
  Feed(EndOfBacklog(10'000));
  EXPECT_EQ(session->GetState(), kLogSynced);
  EXPECT_EQ(session->GetHourlyFileName(), file);
  EXPECT_NE(ReadAll(HourlyPath()).find("Starting resync, initiate Connect procedure"), std::string::npos);
}

TEST_F(SessionTest, HourAndDayChangesOpenNewFilesAndFolders) {
  clock.now = 1'706'745'599;  // 2024-01-31 23:59:59
  Synchronise(1000, "", 1000);
  EXPECT_EQ(session->GetHourlyFileName(), "ap12-192.168.1.20-01.31.2024.23.59.59.txt");
  Feed(Stamped(2'001'000, "next day"));
  EXPECT_EQ(session->GetHourlyFileName(), "ap12-192.168.1.20-02.01.2024.00.00.00.txt");
  EXPECT_EQ(fs::path(session->GetDayFolder()), dir / "02.01.2024");
  EXPECT_TRUE(host.Logged("Create new date directory - " + (dir / "02.01.2024").string() + " (0)"));
  EXPECT_NE(ReadAll(HourlyPath()).find("2024/02/01-00:00:01.000000" + Stamped(2'001'000, "next day")),
            std::string::npos);
}

TEST_F(SessionTest, ReconnectKeepsTheHourlyFileAndDumpsTheBacklog) {
  Synchronise(1000, "", 1000);
  const fs::path path = HourlyPath();
  // The link drops during the next handshake, with lines still examined only.
  session->SetState(kLogResyncing);
  session->StartResync();
  Feed(Stamped(5000, "pending one") + Stamped(6000, "pending two"));
  session->SetState(kLogFailed);
  ASSERT_EQ(session->GetPrevState(), kLogCheckingStart);
  session->SetState(kLogStopping);
  session->DumpBacklog();
  session->SetLinkPhase(kPhaseReconnecting);
  session->WriteReconnectMarker();
  session->CloseFiles();
  EXPECT_FALSE(session->HasRing());
  session->SetState(kLogReconnecting);
  session->StartLogging(dir.string());
  session->SetState(kLogConnectedWaiting);
  session->OnConnected();
  session->OnSendComplete();
  Feed(Stamped(7000, "back"));
  Feed(kElapsedLine);
  Feed(EchoOfLastEscape());
  Feed(EndOfBacklog(8000));
  EXPECT_EQ(HourlyPath(), path);
  const std::string text = ReadAll(path);
  EXPECT_NE(text.find("\n************ Disconnecting - Dump Backlog  ************\n\n" + Stamped(5000, "pending one") +
                      Stamped(6000, "pending two") + "\n************ End Dump Backlog  ************\n\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n************ ReConnect Attempt #0  ************\n\n"), std::string::npos);
  EXPECT_NE(text.find(Stamped(7000, "back")), std::string::npos);
  // Stopping closes it for good.
  session->CloseFiles(true);
  EXPECT_TRUE(fs::exists(path));
}

// The new link may deliver text before its connect reaches the session: as on the first connect,
// those lines wait for the handshake and are stamped from it, not from a base never fixed.
TEST_F(SessionTest, TextBeforeAReconnectIsSeenWaitsForTheHandshake) {
  Connect();
  clock.now += 30;
  ASSERT_EQ(session->CheckTimeouts(kNoRxPollLimit), kWatchReconnect);
  // The dialog's reconnect.
  session->SetState(kLogStopping);
  session->SetLinkPhase(kPhaseReconnecting);
  session->WriteReconnectMarker();
  session->CloseFiles();
  session->SetState(kLogReconnecting);
  session->StartLogging(dir.string());
  Feed(Stamped(200'000, "early on the new link"));
  EXPECT_TRUE(session->GetHourlyFileName().empty());
  session->SetState(kLogConnectedWaiting);
  session->OnConnected();
  session->OnSendComplete();
  Feed(Stamped(300'000, "after the connect"));
  Feed(kElapsedLine);
  Feed(EchoOfLastEscape());
  Feed(EndOfBacklog(400'000));
  ASSERT_EQ(session->GetState(), kLogSynced);
  EXPECT_EQ(fs::path(session->GetDayFolder()), dir / "01.31.2024");
  const std::string text = ReadAll(HourlyPath());
  EXPECT_NE(text.find("2024/01/31-13:05:38.800000" + Stamped(200'000, "early on the new link") +
                      "2024/01/31-13:05:38.900000" + Stamped(300'000, "after the connect")),
            std::string::npos)
      << text;
}

TEST_F(SessionTest, UnitNameCannotLeaveTheDayFolder) {
  session = Make("../..\\evil/\x01name", "192.168.1.20");
  Synchronise(1000, "", 1000);
  EXPECT_EQ(session->GetHourlyFileName(), "______evil__name-192.168.1.20-01.31.2024.13.05.09.txt");
  EXPECT_EQ(HourlyPath().parent_path(), dir / "01.31.2024");
  EXPECT_TRUE(fs::exists(HourlyPath()));
}

TEST_F(SessionTest, PersistentJumpsInTheBacklogGoToAUniqueTempFileThatHeadsTheHourlyFile) {
  auto other = Make("other", "192.168.1.21");
  Connect();
  Feed(Stamped(1000, "up"));
  Feed(kElapsedLine);
  Feed(EchoOfLastEscape());
  std::string jumps;
  for (int i = 1; i <= 5; ++i) jumps += Stamped(1000 + i * 400'000'000u, "odd " + std::to_string(i));
  Feed(jumps);
  const std::string temp = session->GetTempFileName();
  ASSERT_FALSE(temp.empty());
  EXPECT_TRUE(host.Logged("Detected time anomoly in backlog, reset backlog"));
  // A second session in the same second draws its own file.
  other->StartLogging(dir.string());
  other->ChangeState(kLogConnectedWaiting);
  other->OnConnected();
  other->OnSendComplete();
  std::string otherStream = Stamped(1000, "up") + kElapsedLine + EchoOfLastEscape();
  other->OnReceive(otherStream.data(), otherStream.size());
  other->OnReceive(jumps.data(), jumps.size());
  ASSERT_FALSE(other->GetTempFileName().empty());
  EXPECT_NE(other->GetTempFileName(), temp);

  Feed(Stamped(3'000'000'000u, "placed") + Stamped(3'000'100'000u, "MoN_Query_Backlog Seconds [0000001234]"));
  ASSERT_EQ(session->GetState(), kLogSynced);
  EXPECT_FALSE(fs::exists(temp));
  const std::string text = ReadAll(HourlyPath());
  EXPECT_EQ(text.find("\n************ Time Jump - Dump Backlog Begin ************\n\n" + Stamped(1000, "up")), 0u);
  EXPECT_NE(text.find(Stamped(2'000'001'000u, "odd 5") + "\n************ Time Jump - Dump Backlog End  ************\n\n" +
                      Header()),
            std::string::npos);
  // Stopping the other session deletes its temporary file.
  const std::string otherTemp = other->GetTempFileName();
  other->CloseFiles(true);
  EXPECT_FALSE(fs::exists(otherTemp));
}

TEST_F(SessionTest, LinesWithoutAFileAreReportedOnceAndSendErrorsAreLogged) {
  Connect();
  session->SetState(kLogSynced);  // no backlog processed: no hourly file
  Feed(Stamped(0, "zero stamp") + Stamped(0, "another") + Stamped(0, "and another"));
  // One report, not a box for every line.
  EXPECT_EQ(host.errors, std::vector<int>{kErrorSerialLogFile});
  link.failWith = 104;
  EXPECT_EQ(session->SendChar(), 104);
  EXPECT_TRUE(host.Logged("Error in Send Char. (104)"));
  session->SendStartupEscape();
  EXPECT_TRUE(host.Logged("Error in Send Startup Escape.(104)"));
  EXPECT_EQ(session->GetLinkPhase(), kPhaseSendFailed);
}

TEST_F(SessionTest, AFolderThatCannotTakeTheFileIsReportedOnceByName) {
  // The output folder's place is taken by a file: no day folder, no hourly file.
  const fs::path blocked = dir / "blocked";
  std::ofstream(blocked) << "a file";
  session->ChangeState(kLogConnecting);
  session->SetLinkPhase(kPhaseConnecting);
  session->StartLogging(blocked.string());
  session->SetState(kLogConnectedWaiting);
  session->OnConnected();
  session->OnSendComplete();
  Feed(Stamped(1000, "console up"));
  Feed(kElapsedLine);
  Feed(EchoOfLastEscape());
  Feed(EndOfBacklog(1000));
  ASSERT_EQ(session->GetState(), kLogSynced);
  for (uint32_t i = 1; i <= 20; ++i) Feed(Stamped(1000 + i * 1000, "line " + std::to_string(i)));
  EXPECT_EQ(host.errors, std::vector<int>{kErrorSerialLogFile});
  ASSERT_EQ(host.errorPaths.size(), 1u);
  EXPECT_EQ(host.errorPaths[0].rfind((blocked / "01.31.2024").string(), 0), 0u) << host.errorPaths[0];
  EXPECT_EQ(session->GetState(), kLogSynced);
}

// A day folder that cannot be made is not taken as made: the lines of the next minute are lost and
// reported once, and the first line after it tries again and lands in the day's folder.
TEST_F(SessionTest, ADayFolderThatCouldNotBeMadeIsTriedAgainAMinuteLater) {
  const fs::path day = dir / "01.31.2024";
  std::ofstream(day) << "a file where the folder goes";
  Synchronise(1000, "", 1000);
  EXPECT_TRUE(session->GetHourlyFileName().empty());
  EXPECT_TRUE(host.Logged("Create new date directory - " + day.string() + " (-1)"));
  Feed(Stamped(2000, "lost while the folder cannot be made"));
  fs::remove(day);
  Feed(Stamped(3000, "lost within the minute"));
  EXPECT_TRUE(session->GetHourlyFileName().empty());
  EXPECT_EQ(host.errors, std::vector<int>{kErrorSerialLogFile});
  clock.now += 60;
  Feed(Stamped(4000, "a minute on"));
  EXPECT_TRUE(host.Logged("Create new date directory - " + day.string() + " (0)"));
  // Still the session's first file: named after the line that opened it.
  EXPECT_EQ(session->GetHourlyFileName(), "ap12-192.168.1.20-01.31.2024.13.05.09.txt");
  EXPECT_EQ(fs::path(session->GetDayFolder()), day);
  const std::string text = ReadAll(HourlyPath());
  EXPECT_NE(text.find("2024/01/31-13:05:09.003000" + Stamped(4000, "a minute on")), std::string::npos) << text;
  EXPECT_EQ(text.find("lost"), std::string::npos) << text;
}

// When the next hour's file cannot be opened, the hour before's file takes none of its lines; the
// next hour's file is tried again a minute later.
TEST_F(SessionTest, AFailedHourlyOpenPutsNoLineIntoTheFileOfAnotherHour) {
  Synchronise(1000, "", 1000);
  const fs::path first = HourlyPath();
  const auto at = [](uint32_t k) { return 1000 + k * 290'000'000u; };  // 4 min 50 s apart
  for (uint32_t k = 1; k <= 11; ++k) Feed(Stamped(at(k), "line " + std::to_string(k)));  // to 13:58:19
  const fs::path blocked = first.parent_path() / "ap12-192.168.1.20-01.31.2024.14.00.00.txt";
  fs::create_directories(blocked);  // a folder where the file goes
  Feed(Stamped(at(12), "line 12"));  // 14:03:09
  clock.now += 30;
  Feed(Stamped(at(13), "line 13"));
  EXPECT_EQ(host.errors, std::vector<int>{kErrorSerialLogFile});
  ASSERT_EQ(host.errorPaths.size(), 1u);
  EXPECT_EQ(host.errorPaths[0], blocked.string());
  fs::remove(blocked);
  clock.now += 30;
  Feed(Stamped(at(14), "line 14"));
  const std::string hour13 = ReadAll(first);
  EXPECT_NE(hour13.find(Stamped(at(11), "line 11")), std::string::npos);
  for (const char* later : {"line 12", "line 13", "line 14"}) EXPECT_EQ(hour13.find(later), std::string::npos) << later;
  EXPECT_EQ(HourlyPath(), blocked);
  const std::string hour14 = ReadAll(blocked);
  EXPECT_NE(hour14.find("2024/01/31-14:12:49.000000" + Stamped(at(14), "line 14")), std::string::npos) << hour14;
  EXPECT_EQ(hour14.find("line 12"), std::string::npos);
}

// A file write that stalls (a disk that stopped answering, played by a pipe nobody reads) holds up
// only the thread that writes: the session's lock is free, so the other thread's operations go on.
TEST_F(SessionTest, AStalledFileWriteHoldsUpOnlyTheWritingThread) {
  const fs::path day = dir / "01.31.2024";
  fs::create_directories(day);
  const fs::path pipe = day / "ap12-192.168.1.20-01.31.2024.13.05.09.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  Synchronise(1000, "", 1000);
  std::string lines;
  size_t count = 0;
  while (lines.size() < static_cast<size_t>(capacity) * 4) {
    lines += Stamped(static_cast<uint32_t>(1000 + ++count * 1000), std::string(100, 'x'));
  }
  std::atomic<bool> fed{false};
  std::thread worker([&] {
    Feed(lines);
    fed = true;
  });
  // The pipe fills up; the writer then waits for room.
  int queued = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (queued < capacity - PIPE_BUF && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::ioctl(reader, FIONREAD, &queued);
  }
  auto watchdog = std::async(std::launch::async, [&] { return session->CheckTimeouts(kNoRxPollLimit); });
  const bool answered = watchdog.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  std::string text;
  char buffer[65536];
  for (;;) {
    const bool done = fed;
    const ssize_t n = ::read(reader, buffer, sizeof(buffer));
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (done) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  watchdog.get();
  ::close(reader);
  EXPECT_GE(queued, capacity - PIPE_BUF) << "the pipe never filled";
  EXPECT_TRUE(answered) << "the other thread waited for the stalled write";
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), 'x')), count * 100);
}

TEST_F(SessionTest, ALineStampedBeforeTheReferenceWithDriftLiesBeforeTheBase) {
  CAP_Log::UnitInfo info = session->GetUnitInfo();
  info.driftFactor = 0.006683202;
  session->SetUnitInfo(info);
  Synchronise(2'000'000, "", 2'000'000);  // the reference line at the base, 13:05:09.000000
  const std::string file = session->GetHourlyFileName();
  Feed(Stamped(1'000'000, "a second early"));
  // One second back and its correction (-6,683.2 us, cut toward zero): not thousands of years ahead.
  EXPECT_EQ(session->GetHourlyFileName(), file);
  EXPECT_EQ(fs::path(session->GetDayFolder()), dir / "01.31.2024");
  const std::string text = ReadAll(HourlyPath());
  EXPECT_NE(text.find("\n************  Detected timestamp negative -1000000 usecs  ************\n\n"
                      "2024/01/31-13:05:07.993317" +
                      Stamped(1'000'000, "a second early")),
            std::string::npos)
      << text;
  // The next line forward again is placed from the same reference.
  Feed(Stamped(3'000'000, "a second late"));
  EXPECT_NE(ReadAll(HourlyPath()).find("2024/01/31-13:05:10.006683" + Stamped(3'000'000, "a second late")),
            std::string::npos);
}

TEST_F(SessionTest, NulBytesStayInTheirLineInTheBacklogAndLive) {
  const std::string withNul = std::string("before\0after", 12);
  Synchronise(1000, Stamped(2000, "backlog " + withNul), 3000);
  Feed(Stamped(4000, "live " + withNul) + Stamped(5000, "next"));
  const std::string text = ReadAll(HourlyPath());
  EXPECT_NE(text.find("2024/01/31-13:05:08.999000" + Stamped(2000, "backlog " + withNul)), std::string::npos);
  EXPECT_NE(text.find("2024/01/31-13:05:09.001000" + Stamped(4000, "live " + withNul) +
                      "2024/01/31-13:05:09.002000" + Stamped(5000, "next")),
            std::string::npos);
}

TEST_F(SessionTest, AnEndlessLineIsCutIntoTheFileAndLoggingGoesOn) {
  Synchronise(1000, "", 1000);
  const std::string block(2048, 'x');
  size_t fed = 0;
  while (fed < kLineRingSize + 100'000) {
    Feed(block);
    fed += block.size();
  }
  Feed("\n" + Stamped(2000, "after the long line"));
  EXPECT_EQ(session->GetState(), kLogSynced);
  const std::string text = ReadAll(HourlyPath());
  // Nothing of the line is lost, the cut is marked where it fell, and the next line is stamped.
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), 'x')), fed);
  const size_t cut = text.find("\n************  Line of more than 2095104 bytes without a line feed - cut  ************\n");
  EXPECT_NE(cut, std::string::npos);
  EXPECT_NE(text.find("2024/01/31-13:05:09.001000" + Stamped(2000, "after the long line"), cut), std::string::npos);
  EXPECT_TRUE(host.Logged("Console line of more than 2095104 bytes without a line feed cut"));
}

TEST_F(SessionTest, DriftFactorStretchesUnitTime) {
  session = Make("ap12", "192.168.1.20");
  CAP_Log::UnitInfo info = session->GetUnitInfo();
  info.driftFactor = 0.006683202;
  session->SetUnitInfo(info);
  Synchronise(1000, "", 1000);
  EXPECT_TRUE(host.Logged("Drift factor set 0.006683"));
  // 1,000,000,000 us of unit time (four normal steps) are 1,006,683,202 us of PC time.
  for (uint32_t step = 1; step <= 4; ++step) Feed(Stamped(1000 + step * 250'000'000u, "later"));
  EXPECT_NE(ReadAll(HourlyPath()).find("2024/01/31-13:21:55.683202" + Stamped(1'000'001'000u, "later")),
            std::string::npos);
  EXPECT_STREQ(SerialLogStateName(1), "Intializing");
}

// The timers measure on a clock the PC's clock setting cannot move; the stamps on the wall clock.
TEST(SerialClock, TimersUseTheMonotonicClockAndStampsTheLocalWallClock) {
  ISerialClock& clock = SystemSerialClock();
  timespec monotonic{};
  ::clock_gettime(CLOCK_MONOTONIC, &monotonic);
  EXPECT_NEAR(static_cast<double>(clock.Now()), static_cast<double>(monotonic.tv_sec), 1.0);
  const std::time_t wall = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&wall, &local);
  const double localSeconds1601 = static_cast<double>(wall + local.tm_gmtoff + kSecondsFrom1601);
  EXPECT_NEAR(static_cast<double>(clock.LocalMicros() / 1'000'000u), localSeconds1601, 1.0);
}

}  // namespace
