// The runtime-stream file: open modes, reading with either line end, length, removal, and the
// atomic replace that keeps the old file until the new one is complete.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>

#include "Common/Base/CrtFile.h"
#include "TempDir.h"

namespace {

TEST(CrtFile, OpenModesWriteAppendRead) {
  CTempDir dir;
  const std::string path = dir / "f.txt";
  CCrtFile file;
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Close(), 0);  // nothing open: nothing done

  ASSERT_TRUE(file.Open(path, true, false, false));
  file.WriteString("one\n").Write("two", 3);
  EXPECT_EQ(file.Close(), 0);
  ASSERT_TRUE(file.Open(path, false, true, true));
  file.WriteString("\n");
  // Opening again closes the stream that was open.
  ASSERT_TRUE(file.Open(path, false, false, false));
  EXPECT_EQ(file.GetLength(), 8u);
  char buf[16];
  EXPECT_EQ(file.ReadText(buf, sizeof buf), 8u);
  EXPECT_STREQ(buf, "one\ntwo\n");
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(CTempDir::ReadAll(path), "one\ntwo\n");

  EXPECT_FALSE(file.Open(dir / "missing.txt", false, false, false));
  EXPECT_FALSE(file.Open(dir.Path(), false, false, false));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.GetLength(), 0u);
}

TEST(CrtFile, ReadingFoldsCrLfWhateverTheBinaryFlag) {
  CTempDir dir;
  const std::string path = dir / "crlf.txt";
  const std::string bytes = "a\r\nb\rc\r\n\r\nd\r";
  CTempDir::WriteAll(path, bytes);
  for (bool binary : {false, true}) {
    CCrtFile file;
    ASSERT_TRUE(file.Open(path, false, false, binary));
    EXPECT_EQ(file.GetLength(), bytes.size());  // the length counts the bytes on disk
    char buf[32];
    const size_t got = file.ReadText(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, got), "a\nb\rc\n\nd\r");
    file.Close();
  }
  // A CR that ends one read still pairs with the LF that starts the next.
  CCrtFile file;
  ASSERT_TRUE(file.Open(path, false, false, false));
  std::string all;
  char c;
  while (file.Read(&c, 1) == 1) all += c;
  EXPECT_EQ(all, "a\nb\rc\n\nd\r");
  file.Close();
}

TEST(CrtFile, ReadTextTerminatesOnlyAShortRead) {
  CTempDir dir;
  const std::string path = dir / "t.txt";
  CTempDir::WriteAll(path, "abcd");
  CCrtFile file;
  ASSERT_TRUE(file.Open(path, false, false, false));
  char buf[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(file.ReadText(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 5), "abcxx");
  EXPECT_EQ(file.ReadText(buf, 3), 1u);
  EXPECT_EQ(std::string(buf, 2), std::string("d\0", 2));
  file.Close();
}

TEST(CrtFile, RemoveClosesThenDeletes) {
  CTempDir dir;
  const std::string path = dir / "r.txt";
  CCrtFile file;
  ASSERT_TRUE(file.Open(path, true, false, true));
  EXPECT_EQ(file.Remove(path), 0);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(dir.CountFiles(), 0u);
  EXPECT_NE(file.Remove(path), 0);
}

TEST(CrtFile, ReplaceCommitsOnlyOnClose) {
  // Durable or not (a file rewritten every few seconds anyway), the same commit.
  for (const bool durable : {true, false}) {
    SCOPED_TRACE(durable ? "durable" : "not durable");
    CTempDir dir;
    const std::string path = dir / "options.xml";
    CTempDir::WriteAll(path, "old");
    ::chmod(path.c_str(), 0640);

    CCrtFile file;
    ASSERT_TRUE(file.OpenReplace(path, CCrtFile::kKeepMode, durable));
    file.WriteString("new contents\n");
    // Until the commit, a crash would leave the old file whole.
    EXPECT_EQ(CTempDir::ReadAll(path), "old");
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(CTempDir::ReadAll(path), "new contents\n");
    EXPECT_EQ(dir.CountFiles(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // the old file's permissions carry over

    // Discarded, or dropped without a close: the old file stays and no temporary is left.
    ASSERT_TRUE(file.OpenReplace(path, CCrtFile::kKeepMode, durable));
    file.WriteString("half");
    file.Discard();
    {
      CCrtFile dropped;
      ASSERT_TRUE(dropped.OpenReplace(path, CCrtFile::kKeepMode, durable));
      dropped.WriteString("half");
    }
    EXPECT_EQ(CTempDir::ReadAll(path), "new contents\n");
    EXPECT_EQ(dir.CountFiles(), 1u);

    // A file that did not exist yet appears on commit.
    ASSERT_TRUE(file.OpenReplace(dir / "fresh.xml", CCrtFile::kKeepMode, durable));
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(dir.CountFiles(), 2u);

    EXPECT_FALSE(file.OpenReplace(dir / "no-such-folder/x.xml", CCrtFile::kKeepMode, durable));
  }
}

// Writing fails midway (the disk "fills" at 4 KB): Close reports the failure, the old file stays
// and the temporary goes.
TEST(CrtFile, ReplaceFailingMidwayKeepsTheOldFile) {
  for (const bool durable : {true, false}) {
    SCOPED_TRACE(durable ? "durable" : "not durable");
    CTempDir dir;
    const std::string path = dir / "options.xml";
    CTempDir::WriteAll(path, "old");

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* savedHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    CCrtFile file;
    const bool opened = file.OpenReplace(path, CCrtFile::kKeepMode, durable);
    const std::string block(1024, 'x');
    for (int i = 0; i < 64; ++i) file.WriteString(block.c_str());
    const int closed = file.Close();

    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, savedHandler);

    ASSERT_TRUE(opened);
    EXPECT_NE(closed, 0);
    EXPECT_EQ(CTempDir::ReadAll(path), "old");
    EXPECT_EQ(dir.CountFiles(), 1u);
  }
}

}  // namespace
