// The session's hourly files: new hours and days, reconnects, the backlog's temporary file, files
// and folders that cannot be written, a stalled write, and endless lines.
#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "seriallog/SerialFileThread.h"
#include "support/StalledFile.h"

namespace {

using namespace serial_fixture;

// The hourly file of 13:05:09 on 01.31.2024 as a disk that stops answering.
fs::path StalledHourlyFile(const fs::path& folder) {
  const fs::path day = folder / "01.31.2024";
  fs::create_directories(day);
  return day / "ap12-192.168.1.20-01.31.2024.13.05.09.txt";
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

// The link back after a night, or the hourly resync on the next day, fixes a base of the next day
// at the same hour of the day: its lines open that day's folder and file, not the file of the day
// before. A PC clock set back by a day keeps to the open file of that hour.
TEST_F(SessionTest, ALineOfAnotherDayAtTheSameHourFindsItsDaysFile) {
  struct Case {
    const char* name;
    bool resync;          // else a reconnect
    int64_t pcSeconds;    // how far the PC's clock moved before the handshake
    const char* folder;   // the day folder of the lines after it
    const char* file;
  };
  const Case cases[] = {
      {"reconnect_after_a_night", false, 86'400 + 600, "02.01.2024", "ap12-192.168.1.20-02.01.2024.13.00.00.txt"},
      {"resync_on_the_next_day", true, 86'400 + 600, "02.01.2024", "ap12-192.168.1.20-02.01.2024.13.00.00.txt"},
      {"pc_clock_set_back_a_day", false, -86'400 + 600, "01.31.2024", "ap12-192.168.1.20-01.31.2024.13.05.09.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock.now = kStartSeconds;
    session = Make("ap12", "192.168.1.20");
    fs::remove_all(dir);
    Synchronise(1000, "", 1000);
    const fs::path first = HourlyPath();
    clock.now += c.pcSeconds;
    if (c.resync) {
      session->SetState(kLogResyncing);
      session->StartResync();
    } else {
      session->SetState(kLogFailed);
      CloseForReconnect();
      Relink();
      LinkUp();
    }
    ASSERT_NO_FATAL_FAILURE(Handshake(Stamped(7000, "back"), 8000));
    Feed(Stamped(9000, "and on"));
    const fs::path expected = dir / c.folder / c.file;
    EXPECT_EQ(session->GetHourlyFileName(), c.file);
    const std::string text = ReadAll(expected);
    EXPECT_NE(text.find(Stamped(7000, "back")), std::string::npos) << text;
    EXPECT_NE(text.find(Stamped(9000, "and on")), std::string::npos) << text;
    if (expected != first) {
      EXPECT_EQ(ReadAll(first).find("back"), std::string::npos);
    }
  }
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
  CloseForReconnect(/*dump=*/true);
  EXPECT_FALSE(session->HasRing());
  Relink();
  LinkUp();
  Handshake(Stamped(7000, "back"), 8000);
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
  CloseForReconnect();
  Relink();
  Feed(Stamped(200'000, "early on the new link"));
  EXPECT_TRUE(session->GetHourlyFileName().empty());
  LinkUp();
  ASSERT_NO_FATAL_FAILURE(Handshake(Stamped(300'000, "after the connect"), 400'000));
  EXPECT_EQ(fs::path(session->GetDayFolder()), dir / "01.31.2024");
  const std::string text = ReadAll(HourlyPath());
  EXPECT_NE(text.find("2024/01/31-13:05:38.800000" + Stamped(200'000, "early on the new link") +
                      "2024/01/31-13:05:38.900000" + Stamped(300'000, "after the connect")),
            std::string::npos)
      << text;
}

// A console that says more while its session starts than the ring keeps: its oldest lines make room
// for the newer ones, and the log says how many once the rest has gone to the hourly file.
TEST_F(SessionTest, BacklogLinesBeyondTheRingAreCountedInTheLog) {
  Connect();
  Feed(Stamped(1000, "console up"));
  Feed(kElapsedLine);
  Feed(EchoOfLastEscape());
  ASSERT_EQ(session->GetState(), kLogWaitingBacklog);
  uint32_t stamp = 1000;
  size_t fed = 0;
  for (size_t bytes = 0; bytes < kLineRingSize + kLineRingSize / 4; ++fed) {
    const std::string line = Stamped(stamp += 1000, "filler " + std::string(90, 'f'));
    Feed(line);
    bytes += line.size();
  }
  Feed(EndOfBacklog(stamp + 1000));
  ASSERT_EQ(session->GetState(), kLogSynced);
  const std::string text = ReadAll(HourlyPath());
  size_t written = 0;
  for (size_t at = text.find("filler "); at != std::string::npos; at = text.find("filler ", at + 1)) ++written;
  ASSERT_GT(written, 0u);
  ASSERT_LT(written, fed);
  EXPECT_EQ(text.find("console up"), std::string::npos);
  // The three lines of the handshake were the oldest.
  const std::string counted = "its " + std::to_string(fed - written + 3) + " oldest lines";
  EXPECT_TRUE(std::any_of(host.logs.begin(), host.logs.end(),
                          [&](const std::string& log) { return log.find(counted) != std::string::npos; }))
      << counted;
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
  const std::string temp = SetAsideByJumps();
  ASSERT_FALSE(temp.empty());
  EXPECT_TRUE(host.Logged("Detected time anomoly in backlog, reset backlog"));
  // A second session in the same second draws its own file.
  other->StartLogging(dir.string());
  other->ChangeState(kLogConnectedWaiting);
  other->OnConnected();
  other->OnSendComplete();
  std::string otherStream = Stamped(1000, "up") + kElapsedLine + EchoOfLastEscape();
  other->OnReceive(otherStream.data(), otherStream.size());
  const std::string jumps = FiveJumps();
  other->OnReceive(jumps.data(), jumps.size());
  ASSERT_FALSE(other->GetTempFileName().empty());
  EXPECT_NE(other->GetTempFileName(), temp);

  Feed(Stamped(3'000'000'000u, "placed") + Stamped(3'000'100'000u, "MoN_Query_Backlog Seconds [0000001234]"));
  ASSERT_EQ(session->GetState(), kLogSynced);
  EXPECT_FALSE(fs::exists(temp));
  const std::string text = ReadAll(HourlyPath());
  EXPECT_EQ(text.find("\n************ Time Jump - Dump Backlog Begin ************\n\n" + Stamped(1000, "up")), 0u);
  EXPECT_NE(text.find(Stamped(2'000'001'000u, "jump 5") + "\n************ Time Jump - Dump Backlog End  ************\n\n" +
                      Header()),
            std::string::npos);
  // The other session is stopped before its backlog ended: its lines set aside open the file of
  // the stop's hour, and no temporary file is left.
  const std::string otherTemp = other->GetTempFileName();
  other->CloseFiles(true);
  EXPECT_FALSE(fs::exists(otherTemp));
  const fs::path otherFile = fs::path(other->GetDayFolder()) / "other-192.168.1.21-01.31.2024.13.05.09.txt";
  EXPECT_EQ(ReadAll(otherFile).find("\n************ Time Jump - Dump Backlog Begin ************\n\n" + Stamped(1000, "up")), 0u);
}

// A unit's clock jumps and the session resyncs within the hour of its open file: the lines the
// backlog set aside in the temporary file reach that file before the lines that came after them,
// however the resync ends, and no temporary file is left behind.
TEST_F(SessionTest, BacklogSetAsideDuringAResyncInTheSameHourReachesTheHourlyFileInOrder) {
  enum class EEnd { kBacklogCompletes, kStopWithLinesInTheRing, kStopWithAnEmptyRing, kReconnect };
  const struct Case {
    const char* name;
    EEnd end;
  } cases[] = {
      {"backlog_completes_then_stop", EEnd::kBacklogCompletes},
      {"stop_while_lines_wait_in_the_ring", EEnd::kStopWithLinesInTheRing},
      {"stop_with_nothing_in_the_ring", EEnd::kStopWithAnEmptyRing},
      {"reconnect_then_the_new_backlog", EEnd::kReconnect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock.now = kStartSeconds;
    session = Make("ap12", "192.168.1.20");
    fs::remove_all(dir);
    Synchronise(1000, Stamped(1500, "before the jump"), 2000);
    const fs::path hourly = HourlyPath();
    clock.now += 120;  // the resync two minutes on: the same hour
    session->SetState(kLogResyncing);
    session->StartResync();
    Feed(Stamped(3000, "resync starts"));
    Feed(kElapsedLine);
    Feed(EchoOfLastEscape());
    ASSERT_EQ(session->GetState(), kLogWaitingBacklog);
    std::string jumps;
    for (uint32_t k = 1; k <= 5; ++k) jumps += Stamped(3000 + k * 400'000'000u, "jump " + std::to_string(k));
    Feed(jumps);
    const std::string temp = session->GetTempFileName();
    ASSERT_FALSE(temp.empty());
    std::vector<std::string> inOrder = {"before the jump", "Time Jump - Dump Backlog Begin", "resync starts",
                                        "jump 5", "Time Jump - Dump Backlog End"};
    switch (c.end) {
      case EEnd::kBacklogCompletes:
        Feed(Stamped(4000, "after the jump") + EndOfBacklog(5000));
        ASSERT_EQ(session->GetState(), kLogSynced);
        Feed(Stamped(6000, "live again"));
        inOrder.insert(inOrder.end(), {"after the jump", "live again"});
        session->CloseFiles(true);
        break;
      case EEnd::kStopWithLinesInTheRing:
        Feed(Stamped(4000, "after the jump"));
        session->DumpBacklog();
        session->CloseFiles(true);
        inOrder.insert(inOrder.end(), {"Disconnecting - Dump Backlog", "after the jump"});
        break;
      case EEnd::kStopWithAnEmptyRing:
        session->CloseFiles(true);
        break;
      case EEnd::kReconnect:
        Feed(Stamped(4000, "after the jump"));
        session->SetState(kLogFailed);
        CloseForReconnect(/*dump=*/true);
        Relink();
        LinkUp();
        ASSERT_NO_FATAL_FAILURE(Handshake(Stamped(7000, "back"), 8000));
        session->CloseFiles(true);
        inOrder.insert(inOrder.end(), {"Disconnecting - Dump Backlog", "after the jump", "ReConnect Attempt", "back"});
        break;
    }
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(HourlyPath(), hourly);
    const std::string text = ReadAll(hourly);
    size_t at = 0;
    for (const std::string& piece : inOrder) {
      const size_t found = text.find(piece, at);
      ASSERT_NE(found, std::string::npos) << "'" << piece << "' missing or out of order in\n" << text;
      at = found + piece.size();
    }
    // Each set-aside line reached the file once.
    EXPECT_EQ(text.find("jump 3"), text.rfind("jump 3")) << text;
  }
}

// The set-aside lines cannot reach an hourly file (no file is open at the stop and none can be
// made): the temporary file stays on disk with them, and the log says where.
TEST_F(SessionTest, ATemporaryFileWhoseLinesFoundNoHourlyFileIsKept) {
  const std::string temp = SetAsideByJumps();
  ASSERT_FALSE(temp.empty());
  // The day folder's place is taken by a file: no hourly file can be opened at the stop.
  std::ofstream(dir / "01.31.2024") << "a file where the day folder goes";
  session->CloseFiles(true);
  ASSERT_TRUE(fs::exists(temp));
  const std::string kept = ReadAll(temp);
  EXPECT_NE(kept.find(Stamped(1000 + 5 * 400'000'000u, "jump 5")), std::string::npos) << kept;
  EXPECT_TRUE(std::any_of(host.logs.begin(), host.logs.end(), [&](const std::string& log) {
    return log.find(temp) != std::string::npos && log.find("kept") != std::string::npos;
  })) << testing::PrintToString(host.logs);
  fs::remove(temp);
}

// The first hourly file cannot be opened at the end of the first backlog (a file stands where the
// day folder goes) while lines of that backlog wait in the temporary file. Whichever file opens
// next takes them first: the file of a live line once the minute has passed (also a later hour's),
// the next backlog's first file after a reconnect, the file of a stop. The set-aside lines head it,
// before every line that came after them, and the temporary file goes.
TEST_F(SessionTest, ATemporaryFileWaitingForAFirstFileHeadsTheNextFileThatOpens) {
  enum class EOpener { kLiveLine, kLiveLineNextHour, kNextBacklog, kStop };
  const struct Case {
    const char* name;
    EOpener opener;
    const char* first;  // the first line after the set-aside ones
  } cases[] = {
      {"a_line_a_minute_on", EOpener::kLiveLine, "a minute on"},
      {"a_line_of_the_next_hour", EOpener::kLiveLineNextHour, "the next hour"},
      {"the_next_backlog_after_a_reconnect", EOpener::kNextBacklog, "back"},
      {"a_stop", EOpener::kStop, "************** (Re)Open File"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock.now = kStartSeconds;
    session = Make("ap12", "192.168.1.20");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path day = dir / "01.31.2024";
    std::ofstream(day) << "a file where the day folder goes";
    const std::string temp = SetAsideByJumps();
    ASSERT_FALSE(temp.empty());
    Feed(Stamped(3'000'000'000u, "placed") + EndOfBacklog(3'000'100'000u));
    ASSERT_EQ(session->GetState(), kLogSynced);
    ASSERT_TRUE(session->GetHourlyFileName().empty());
    Feed(Stamped(3'000'150'000u, "lost within the minute"));
    fs::remove(day);
    switch (c.opener) {
      case EOpener::kLiveLine:
        clock.now += 60;
        Feed(Stamped(3'000'200'000u, "a minute on"));
        Feed(Stamped(3'000'300'000u, "and on"));
        break;
      case EOpener::kLiveLineNextHour: {
        // Steps of 4 min 50 s, each lost within the minute but the last: 14:03 the first one
        // written.
        uint32_t stamp = 3'000'100'000u;
        for (int k = 1; k <= 11; ++k) Feed(Stamped(stamp += 290'000'000u, "lost"));
        clock.now += 60;
        Feed(Stamped(stamp += 290'000'000u, "the next hour"));
        break;
      }
      case EOpener::kNextBacklog:
        session->SetState(kLogFailed);
        CloseForReconnect(/*dump=*/false);
        Relink();
        LinkUp();
        ASSERT_NO_FATAL_FAILURE(Handshake(Stamped(7000, "back"), 8000));
        break;
      case EOpener::kStop:
        break;
    }
    session->CloseFiles(true);
    EXPECT_FALSE(fs::exists(temp));
    ASSERT_FALSE(session->GetHourlyFileName().empty());
    const std::string text = ReadAll(HourlyPath());
    EXPECT_EQ(text.find("\n************ Time Jump - Dump Backlog Begin ************\n\n" + Stamped(1000, "up")), 0u)
        << text;
    const size_t end = text.find("\n************ Time Jump - Dump Backlog End  ************\n\n");
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_LT(end, text.find(c.first)) << text;
    EXPECT_EQ(text.find("jump 5"), text.rfind("jump 5")) << text;
    EXPECT_EQ(text.find("lost"), std::string::npos) << text;
  }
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
  ASSERT_NO_FATAL_FAILURE(Synchronise(1000, "", 1000, blocked));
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

// When the next hour's file cannot be opened, the file before it stays the current one: every line
// lands there with its own stamp until the new hour's file opens, tried again a minute later.
TEST_F(SessionTest, AnHourlyFileThatCannotBeOpenedLeavesTheLinesInTheFileBeforeIt) {
  Synchronise(1000, "", 1000);
  const fs::path first = HourlyPath();
  const auto at = [](uint32_t k) { return 1000 + k * 290'000'000u; };  // 4 min 50 s apart
  for (uint32_t k = 1; k <= 11; ++k) Feed(Stamped(at(k), "line " + std::to_string(k)));  // to 13:58:19
  const fs::path blocked = first.parent_path() / "ap12-192.168.1.20-01.31.2024.14.00.00.txt";
  fs::create_directories(blocked);  // a folder where the file goes
  Feed(Stamped(at(12), "line 12"));  // 14:03:09
  clock.now += 30;
  Feed(Stamped(at(13), "line 13"));  // within the minute: not tried again
  EXPECT_EQ(host.errors, std::vector<int>{kErrorSerialLogFile});
  ASSERT_EQ(host.errorPaths.size(), 1u);
  EXPECT_EQ(host.errorPaths[0], blocked.string());
  EXPECT_TRUE(host.Logged("Unable to open hourly logfile - " + blocked.string()));
  EXPECT_EQ(HourlyPath(), first);
  fs::remove(blocked);
  clock.now += 30;
  Feed(Stamped(at(14), "line 14"));
  Feed(Stamped(at(15), "line 15"));
  const std::string hour13 = ReadAll(first);
  EXPECT_NE(hour13.find("2024/01/31-13:58:19.000000" + Stamped(at(11), "line 11") + "2024/01/31-14:03:09.000000" +
                        Stamped(at(12), "line 12") + "2024/01/31-14:07:59.000000" + Stamped(at(13), "line 13")),
            std::string::npos)
      << hour13;
  EXPECT_EQ(hour13.find("line 14"), std::string::npos);
  EXPECT_EQ(HourlyPath(), blocked);
  const std::string hour14 = ReadAll(blocked);
  EXPECT_NE(hour14.find("2024/01/31-14:12:49.000000" + Stamped(at(14), "line 14") + "2024/01/31-14:17:39.000000" +
                        Stamped(at(15), "line 15")),
            std::string::npos)
      << hour14;
  EXPECT_EQ(hour14.find("line 12"), std::string::npos);
}

// A file write that stalls (a disk that stopped answering, played by a pipe nobody reads) holds up
// only the thread that writes: the session's lock is free, so the other thread's operations go on.
TEST_F(SessionTest, AStalledFileWriteHoldsUpOnlyTheWritingThread) {
  CStalledFile stalled(StalledHourlyFile(dir));
  ASSERT_TRUE(stalled.Ok());
  Synchronise(1000, "", 1000);
  std::string lines;
  size_t count = 0;
  while (lines.size() < stalled.Capacity() * 4) {
    lines += Stamped(static_cast<uint32_t>(1000 + ++count * 1000), std::string(100, 'x'));
  }
  std::atomic<bool> fed{false};
  std::thread worker([&] {
    Feed(lines);
    fed = true;
  });
  // The pipe fills up; the writer then waits for room.
  const bool full = stalled.WaitUntilFull();
  auto watchdog = std::async(std::launch::async, [&] { return session->CheckTimeouts(kNoRxPollLimit); });
  const bool answered = watchdog.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  const std::string text = stalled.ReadUntil(fed);
  worker.join();
  watchdog.get();
  EXPECT_TRUE(full) << "the pipe never filled";
  EXPECT_TRUE(answered) << "the other thread waited for the stalled write";
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), 'x')), count * 100);
}

// Opening a file that hangs (a disk that stopped answering, played by a pipe nobody opens for
// reading) holds up only the thread that opens it: the session's lock is free meanwhile.
TEST_F(SessionTest, AStalledFileOpenHoldsUpOnlyTheOpeningThread) {
  SignalHost signalling;
  session = std::make_unique<CAP_Log>(nullptr, signalling, clock);
  CAP_Log::UnitInfo info;
  info.name = "ap12";
  info.ip = "192.168.1.20";
  session->SetUnitInfo(info);
  session->SetLink(&link);
  const fs::path day = dir / "01.31.2024";
  fs::create_directories(day);
  const fs::path pipe = day / "ap12-192.168.1.20-01.31.2024.13.05.09.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  Connect();
  Feed(Stamped(1000, "console up"));
  Feed(kElapsedLine);
  Feed(EchoOfLastEscape());
  ASSERT_EQ(session->GetState(), kLogWaitingBacklog);
  // The end of the backlog opens the first hourly file, right behind this text.
  std::thread worker([&] { Feed(EndOfBacklog(1000)); });
  signalling.WaitFor("Begin Processing Backlog", std::chrono::seconds(5));
  auto watchdog = std::async(std::launch::async, [&] { return session->CheckTimeouts(kNoRxPollLimit); });
  const bool answered = watchdog.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Asked only when the lock was free: a lock held over the open would hold this too.
  const bool stillOpening = answered && session->GetHourlyFileName().empty();
  // The reader comes: the open goes through, and the header and the backlog's lines follow.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  worker.join();
  watchdog.get();
  session->CloseFiles(true);
  std::string text;
  char buffer[4096];
  for (ssize_t n = 0; (n = ::read(reader, buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(reader);
  EXPECT_TRUE(answered) << "the other thread waited for the stalled open";
  EXPECT_TRUE(stillOpening);
  EXPECT_NE(text.find(EndOfBacklog(1000)), std::string::npos) << text;
}

// The files fall behind (their writer stalled): what waits for them stays bounded, the console lines
// beyond the bound are dropped, and the log says how many once they are caught up again.
TEST_F(SessionTest, WhatWaitsForAStalledDiskIsBoundedAndTheDroppedLinesAreCounted) {
  CStalledFile stalled(StalledHourlyFile(dir));
  ASSERT_TRUE(stalled.Ok());
  Synchronise(1000, "", 1000);
  uint32_t stamp = 1000;
  auto lines = [&stamp](size_t bytes, char fill) {
    std::string text;
    size_t count = 0;
    while (text.size() < bytes) {
      stamp += 1000;
      text += Stamped(stamp, std::string(100, fill));
      ++count;
    }
    return std::make_pair(text, count);
  };
  // The writing thread fills the pipe and waits there, carrying out the queue.
  const auto [first, firstCount] = lines(stalled.Capacity() * 2, 'x');
  std::atomic<bool> fed{false};
  std::thread writer([&, text = first] {
    Feed(text);
    fed = true;
  });
  ASSERT_TRUE(stalled.WaitUntilFull()) << "the pipe never filled";
  // Meanwhile the console goes on, in blocks as the link hands them over: twice the bound.
  const auto [second, secondCount] = lines(CAP_Log::kMaxQueuedBytes * 2, 'y');
  for (size_t at = 0; at < second.size(); at += 2048) Feed(second.substr(at, 2048));
  EXPECT_LE(session->GetQueuedBytes(), CAP_Log::kMaxQueuedBytes);
  const std::string text = stalled.ReadUntil(fed);
  writer.join();
  session->CloseFiles(true);
  const size_t written = static_cast<size_t>(std::count(text.begin(), text.end(), 'y')) / 100;
  EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), 'x')), firstCount * 100);
  EXPECT_GT(written, 0u);
  ASSERT_LT(written, secondCount);
  // The lines the stalled write held still counted: the bound is on all that waits for the disk.
  EXPECT_LE(first.size() + written * (second.size() / secondCount), CAP_Log::kMaxQueuedBytes);
  const std::string counted = "The log files did not keep up: " + std::to_string(secondCount - written) + " console lines";
  EXPECT_TRUE(std::any_of(host.logs.begin(), host.logs.end(),
                          [&](const std::string& log) { return log.rfind(counted, 0) == 0; }))
      << counted;
}

// A unit whose clock keeps jumping while its backlog is awaited sends every few lines to the
// temporary file. With the disk stalled, what waits for the files stays bounded however long that
// goes on, and the log says how much was dropped once the disk answers.
TEST_F(SessionTest, BacklogDumpsForAStalledDiskStayBounded) {
  // The file work is handed over and waits: the disk stopped answering.
  struct HeldHost : FakeHost {
    std::vector<std::function<void()>> held;
    bool RunFileWork(const std::function<void()>& work) override {
      held.push_back(work);
      return true;
    }
  } stalled;
  struct CountedLog : CAP_Log {
    using CAP_Log::CAP_Log;
    size_t Waiting() const {
      std::lock_guard<std::recursive_mutex> lock(m_Mutex);
      return m_Outbox.size();
    }
  };
  auto log = std::make_shared<CountedLog>(nullptr, stalled, clock);
  CAP_Log::UnitInfo info;
  info.name = "ap12";
  info.ip = "192.168.1.20";
  log->SetUnitInfo(info);
  log->SetLink(&link);
  log->ChangeState(kLogConnecting);
  log->StartLogging(dir.string());
  log->SetState(kLogConnectedWaiting);
  log->OnConnected();
  log->OnSendComplete();
  const auto feed = [&](const std::string& text) { log->OnReceive(text.data(), text.size()); };
  feed(Stamped(1000, "console up"));
  feed(kElapsedLine);
  ASSERT_EQ(log->GetState(), kLogCheckingStart);
  // One steady line, then five jumps: the fifth dumps them.
  std::string group = Stamped(1000, "steady");
  for (uint32_t k = 1; k <= 5; ++k) group += Stamped(1000 + k * 400'000'000u, "jump");
  const size_t groups = 2 * CAP_Log::kMaxQueuedBytes / group.size();
  for (size_t i = 0; i < groups; ++i) feed(group);
  const size_t waitingWhenFull = log->Waiting();
  for (size_t i = 0; i < groups; ++i) feed(group);
  EXPECT_EQ(log->Waiting(), waitingWhenFull);
  EXPECT_LE(log->GetQueuedBytes(), CAP_Log::kMaxQueuedBytes);
  // The disk answers, and the stop follows.
  const auto answer = [&stalled] {
    ASSERT_EQ(stalled.held.size(), 1u);
    const std::function<void()> work = stalled.held.front();
    stalled.held.clear();
    work();
  };
  answer();
  EXPECT_FALSE(log->GetTempFileName().empty());
  log->CloseFiles(true);
  answer();
  EXPECT_TRUE(std::any_of(stalled.logs.begin(), stalled.logs.end(), [](const std::string& text) {
    return text.rfind("The log files did not keep up: ", 0) == 0;
  }));
}

}  // namespace

namespace {

// The process's file thread is finished as the application object goes, while the windows' thread
// that its work reports to is still there: what was handed over is done by then, and nothing more
// is taken (the caller does it itself).
TEST(SerialFileThread, FinishDoesTheWorkHandedOverAndTakesNoMore) {
  CSerialFileThread thread;
  std::atomic<int> done{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(thread.Post([&done] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      ++done;
    }));
  }
  thread.Finish();
  EXPECT_EQ(done.load(), 3);
  EXPECT_EQ(thread.Pending(), 0u);
  EXPECT_FALSE(thread.Post([] {}));
}

// A disk that stalls at the program's end holds it for one exit wait: the application's end lets the
// thread go, and the destructor that follows does not wait for it a second time.
TEST(SerialFileThread, AThreadLetGoAtTheEndIsNotWaitedForAgain) {
  constexpr auto kWait = std::chrono::milliseconds(1000);
  auto disk = std::make_shared<std::promise<void>>();
  std::shared_future<void> answers = disk->get_future().share();
  auto thread = std::make_unique<CSerialFileThread>(static_cast<unsigned>(kWait.count()));
  ASSERT_TRUE(thread->Post([answers] { answers.wait(); }));
  const auto first = std::chrono::steady_clock::now();
  thread->Finish();
  EXPECT_GE(std::chrono::steady_clock::now() - first, kWait);
  EXPECT_EQ(thread->Pending(), 1u);  // still held: let go
  const auto again = std::chrono::steady_clock::now();
  thread->Finish();
  thread.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - again, kWait / 2);
  disk->set_value();  // the thread let go ends on its own
}

}  // namespace
