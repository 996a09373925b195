// The logging dialog's session text file without a window: its lines in order whoever writes them,
// a stalled disk that holds up no call while what waits for it stays bounded and counted, and a disk
// that fills up told once and written again once it has room.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "seriallog/SerialFileThread.h"
#include "seriallog/SessionTextFile.h"
#include "support/FullDisk.h"
#include "support/StalledFile.h"

namespace {

namespace fs = std::filesystem;

// Reads a stalled file once the test lets the disk answer, or ten seconds on, should a call wait
// for the disk after all: the test then fails instead of hanging.
class CDiskAnswers {
 public:
  explicit CDiskAnswers(const CStalledFile& file)
      : m_Thread([this, &file] {
          const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (!m_Answer && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          m_Text = file.ReadUntil(m_Done);
        }) {}
  ~CDiskAnswers() { Finish(); }
  CDiskAnswers(const CDiskAnswers&) = delete;
  CDiskAnswers& operator=(const CDiskAnswers&) = delete;

  void Answer() { m_Answer = true; }
  // What was read, once the writer is done.
  std::string Finish() {
    m_Answer = true;
    m_Done = true;
    if (m_Thread.joinable()) m_Thread.join();
    return m_Text;
  }

 private:
  std::atomic<bool> m_Answer{false};
  std::atomic<bool> m_Done{false};
  std::string m_Text;
  std::thread m_Thread;  // last: started once the rest is made
};

class SessionTextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("session_text_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::unique_ptr<CSerialLogFile> OpenFile(const fs::path& path) {
    auto file = std::make_unique<CSerialLogFile>();
    EXPECT_TRUE(file->Open(path.string(), true, false, true)) << path;
    return file;
  }
  static std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Waits (up to ten seconds) until `done`; whether it came.
  static bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  fs::path dir;
};

// The file holds every line with a line feed after it, in order, whether the file thread writes it
// or (the thread ending) the caller does; the caller then writes at once, since no one else will.
TEST_F(SessionTextFileTest, TheFileHoldsEveryLineInOrderWhoeverWritesIt) {
  for (const bool ending : {false, true}) {
    SCOPED_TRACE(ending ? "thread ending" : "file thread");
    const fs::path path = dir / (ending ? "ending.txt" : "thread.txt");
    CSerialFileThread thread;
    if (ending) thread.Finish();
    {
      CSessionTextFile text(OpenFile(path), thread);
      text.Append("Starting Logging Session - 01/31/2024-13:05:09\n-----");
      text.Append("");
      // The lines have always been written as C strings: a NUL byte ends one there.
      text.Append(std::string("cut\0 after a NUL", 16));
      text.Flush();
      if (ending) {
        EXPECT_EQ(ReadAll(path), "Starting Logging Session - 01/31/2024-13:05:09\n-----\n\ncut");
      }
      text.Append("01/31/2024-13:05:10- All: End Test Log and Close\n");
      text.Close();
      text.Append("after the close");
    }
    ASSERT_TRUE(WaitFor([&] { return thread.Pending() == 0; }));
    EXPECT_EQ(ReadAll(path),
              "Starting Logging Session - 01/31/2024-13:05:09\n-----\n\ncut"
              "01/31/2024-13:05:10- All: End Test Log and Close\n\n");
  }
}

// A disk that stops answering holds up the file thread alone: appending and the flush tick return
// at once, what waits (handed over or not) stays within the bound and the lines beyond it are
// counted. Once the disk answers, the file holds the lines taken in order, then the count, then the
// later lines.
TEST_F(SessionTextFileTest, AStalledDiskHoldsUpNoCallAndTheDroppedLinesAreCountedInTheFile) {
  const fs::path path = dir / "session.txt";
  CStalledFile stalled(path);
  ASSERT_TRUE(stalled.Ok());
  CDiskAnswers disk(stalled);
  CSerialFileThread thread;  // outlives the file, which hands its close to it
  CSessionTextFile text(OpenFile(path), thread);
  const auto line = [](char fill, size_t number) {
    char head[32];
    std::snprintf(head, sizeof(head), "%c %06zu ", fill, number);
    return head + std::string(990, fill);
  };

  // The file thread fills the pipe and waits there.
  std::string early;
  for (size_t i = 0; early.size() < stalled.Capacity() * 2; ++i) {
    text.Append(line('x', i));
    early += line('x', i) + "\n";
  }
  text.Flush();
  ASSERT_TRUE(stalled.WaitUntilFull()) << "the pipe never filled";

  // Meanwhile the log view goes on, twice the bound, with a flush tick every so often.
  std::vector<std::string> flood;
  for (size_t bytes = 0; bytes < 2 * CSessionTextFile::kMaxWaitingBytes; bytes += flood.back().size() + 1) {
    flood.push_back(line('y', flood.size()));
  }
  const auto started = std::chrono::steady_clock::now();
  for (size_t i = 0; i < flood.size(); ++i) {
    text.Append(flood[i]);
    if (i % 64 == 63) text.Flush();
  }
  text.Flush();
  const auto took = std::chrono::steady_clock::now() - started;
  // A call that waited for the disk would wait until the disk answers below (or the reader's own
  // 10 s): well under that is no wait, however slow the build or busy the machine (8,400 lines
  // take about 50 ms in the release build, 250 ms under ThreadSanitizer on a loaded machine).
  EXPECT_LT(took, std::chrono::seconds(2)) << flood.size() << " lines";
  EXPECT_LE(text.WaitingBytes(), CSessionTextFile::kMaxWaitingBytes);
  EXPECT_GT(text.WaitingBytes(), CSessionTextFile::kMaxWaitingBytes / 2);
  const size_t diskTook = stalled.Queued();  // before it stalled

  // The disk answers; once it has caught up, later lines follow the count.
  disk.Answer();
  const bool caughtUp = WaitFor([&] { return text.WaitingBytes() == 0; });
  text.Append("later 1");
  text.Append("later 2");
  text.Close();
  const bool idle = WaitFor([&] { return thread.Pending() == 0; });
  const std::string written = disk.Finish();
  ASSERT_TRUE(caughtUp);
  ASSERT_TRUE(idle);

  size_t kept = 0;
  std::string expected = early;
  while (kept < flood.size() && written.size() >= expected.size() &&
         written.compare(expected.size(), flood[kept].size() + 1, flood[kept] + "\n") == 0) {
    expected += flood[kept++] + "\n";
  }
  EXPECT_GT(kept, 0u);
  ASSERT_LT(kept, flood.size());
  // What the stalled write held counted against the bound too: beyond the bound there is only what
  // the disk took before it stalled, and what the stream's buffer kept of a write that returned.
  EXPECT_LE(expected.size(), CSessionTextFile::kMaxWaitingBytes + diskTook + BUFSIZ);
  const size_t dropped = flood.size() - kept;
  expected += "The session text file did not keep up: " + std::to_string(dropped) + " lines (" +
              std::to_string(dropped * (flood[0].size() + 1)) + " bytes) dropped\n";
  expected += "later 1\nlater 2\n";
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected) << written.substr(std::min(written.size(), early.size() + kept * 1000), 200);
}

// The disk fills up while the log view goes on: the failure is told once, however many lines are
// lost; once the disk has room the file goes on, a line saying how many lines were lost where they
// are missing, and that is told too.
TEST_F(SessionTextFileTest, ADiskThatFillsUpIsToldOnceAndTheFileGoesOnWhenItHasRoom) {
  const fs::path path = dir / "session.txt";
  CSerialFileThread thread;
  std::mutex told;
  std::vector<std::string> tells;
  CSessionTextFile text(OpenFile(path), thread, path.string(), [&](const std::string& line) {
    std::lock_guard<std::mutex> guard(told);
    tells.push_back(line);
  });
  const auto settled = [&] { return WaitFor([&] { return text.WaitingBytes() == 0 && thread.Pending() == 0; }); };
  text.Append("before 1");
  text.Append("before 2");
  text.Flush();
  ASSERT_TRUE(settled());
  {
    CFullDisk full(static_cast<off_t>(fs::file_size(path)));
    ASSERT_TRUE(full.Ok());
    for (int tick = 0; tick < 3; ++tick) {
      text.Append("lost " + std::to_string(2 * tick));
      text.Append("lost " + std::to_string(2 * tick + 1));
      text.Flush();
      ASSERT_TRUE(settled());
    }
    std::lock_guard<std::mutex> guard(told);
    ASSERT_EQ(tells.size(), 1u) << testing::PrintToString(tells);
    EXPECT_EQ(tells[0].rfind("Unable to write the session text file " + path.string() + " (", 0), 0u) << tells[0];
  }
  text.Append("after 1");
  text.Flush();
  ASSERT_TRUE(settled());
  text.Append("after 2");
  text.Close();
  ASSERT_TRUE(WaitFor([&] { return thread.Pending() == 0; }));
  EXPECT_EQ(ReadAll(path),
            "before 1\nbefore 2\nThe session text file could not be written: 6 lines lost\nafter 1\nafter 2\n");
  std::lock_guard<std::mutex> guard(told);
  ASSERT_EQ(tells.size(), 2u) << testing::PrintToString(tells);
  EXPECT_EQ(tells[1], "The session text file " + path.string() + " is written again (6 lines were lost)");
}

}  // namespace
