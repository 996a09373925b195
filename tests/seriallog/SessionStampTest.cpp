// The session's time-stamping: the step classes from recorded console streams, drift, counter wrap,
// sync loss, zero bytes, and the system clock the stamps are taken from.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SessionFixture.h"

namespace {

using namespace serial_fixture;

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

// A console line longer than a read comes from the ring in pieces of 511 bytes; its line feed may be
// all that is left for the last one. Whether the line goes live, in the backlog or after a declared
// sync loss, each console line keeps a line of the file to itself, the long one whole behind its
// one stamp (or the 26 blanks), and the next line is stamped on a line of its own. A piece that
// would be judged a line of its own (a blank and the line feed, a "flood" text, ten digits that look
// like a stamp far off) is only the rest of the line; a line whose start is not logged is not
// logged in any piece.
TEST_F(SessionTest, ALongConsoleLineKeepsItsLineFeedAndTheNextLineItsOwnLine) {
  const std::string head = "0000002000 ";
  const auto filled = [&](size_t length, const std::string& tail = "") {
    return head + std::string(length - head.size() - tail.size(), 'x') + tail;
  };
  const std::string atPiece2 = head + std::string(511 - head.size(), 'x');  // the first piece exactly
  const struct Case {
    const char* name;
    std::string line;  // without its line feed
    bool logged;
  } cases[] = {
      {"510", filled(510), true},
      {"511", filled(511), true},
      {"512", filled(512), true},
      {"1021", filled(1021), true},
      {"1022", filled(1022), true},
      {"1023", filled(1023), true},
      {"1533", filled(1533), true},
      {"512_ending_in_a_blank", filled(512, " "), true},
      {"second_piece_looks_stamped_far_off", atPiece2 + "4000000000 looks stamped", true},
      {"second_piece_says_flood", atPiece2 + "eth>flood 7", true},
      {"511_flood_line", filled(511, "eth>flood"), false},
  };
  enum class EPath { kLive, kBacklog, kSyncLost };
  for (const EPath path : {EPath::kLive, EPath::kBacklog, EPath::kSyncLost}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (path == EPath::kLive ? " live" : path == EPath::kBacklog ? " backlog" : " sync lost"));
      clock.now = kStartSeconds;
      session = Make("ap12", "192.168.1.20");
      fs::remove_all(dir);
      const std::string stream = c.line + "\n" + Stamped(3000, "next");
      if (path == EPath::kBacklog) {
        Synchronise(1000, stream, 4000);
      } else {
        Synchronise(1000, "", 1000);
        if (path == EPath::kSyncLost) {
          std::string jumps;
          for (uint32_t k = 1; k <= 5; ++k) jumps += Stamped(1000 + k * 400'000'000u, "jump");
          Feed(jumps);
          ASSERT_EQ(session->GetResyncStage(), 4);
        }
        Feed(stream);
      }
      std::vector<std::string> lines;
      std::istringstream file(ReadAll(HourlyPath()));
      for (std::string line; std::getline(file, line);) lines.push_back(line);
      const auto next = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("next") != std::string::npos;
      });
      ASSERT_NE(next, lines.end());
      ASSERT_EQ(next->size(), 26 + 15u) << *next;
      EXPECT_EQ(next->substr(26), "0000003000 next");
      // After a sync loss every line goes to the file behind 26 blanks, unjudged.
      if (c.logged || path == EPath::kSyncLost) {
        ASSERT_NE(next, lines.begin());
        const std::string& longLine = *(next - 1);
        EXPECT_EQ(longLine.size(), 26 + c.line.size());
        EXPECT_EQ(longLine.substr(26), c.line);
        if (path == EPath::kSyncLost) {
          EXPECT_EQ(longLine.substr(0, 26), std::string(26, ' '));
        } else {
          EXPECT_EQ(longLine.substr(0, 18), "2024/01/31-13:05:0");
        }
      } else {
        for (const std::string& l : lines) EXPECT_EQ(l.find("xxx"), std::string::npos) << l;
      }
    }
  }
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
