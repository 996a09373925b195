// The session's hourly files: new hours and days, reconnects, the backlog's temporary file, files
// and folders that cannot be written, a stalled write, and endless lines.
#include <gtest/gtest.h>

#include "SessionFixture.h"

namespace {

using namespace serial_fixture;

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

}  // namespace
