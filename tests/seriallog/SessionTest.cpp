// The session without sockets: the handshake to "Synced", the watchdog and its back-off. The
// time-stamping is tested in SessionStampTest.cpp, the hourly files in SessionFileTest.cpp.
#include <gtest/gtest.h>

#include "SessionFixture.h"

namespace {

using namespace serial_fixture;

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

// The console's backlog came before the connect reached the session (a busy window thread), and
// its answer to the escape is the next thing it says: the answer is taken, on a first connect as on
// a reconnect, instead of being passed over until the escape is repeated 15 s later.
TEST_F(SessionTest, TheAnswerRightAfterTextBeforeTheConnectFindsTheSession) {
  for (const bool reconnect : {false, true}) {
    SCOPED_TRACE(reconnect ? "reconnect" : "first connect");
    if (reconnect) {
      CloseForReconnect();
      Relink();
    } else {
      session->ChangeState(kLogConnecting);
      session->SetLinkPhase(kPhaseConnecting);
      session->StartLogging(dir.string());
    }
    Feed(Stamped(100'000, "early one") + Stamped(600'000, "early two"));
    LinkUp();
    Feed(kElapsedLine);
    Feed(EchoOfLastEscape());
    EXPECT_EQ(session->GetState(), kLogWaitingBacklog);
    Feed(EndOfBacklog(1'600'000));
    ASSERT_EQ(session->GetState(), kLogSynced);
    session->SetState(kLogFailed);
  }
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

}  // namespace
