// The session log: carried-over formats and the unit's RTF history across sessions.
#include "prodtest/SessionLog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Sessions are written to real RTF files in a temporary folder and read back, either as raw bytes
// or through ReadRtf as plain text. A log first loads what earlier sessions left at a path, then
// collects its own runs, and each save writes the earlier part followed by the current one. The
// tests hold it to two promises: history is neither lost nor doubled, and a file that could not be
// read is left as it was.
struct TempFolder {
  fs::path path;
  TempFolder() {
    char pattern[] = "/tmp/prodtest log XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
};

// Reads in binary so that a comparison sees the exact bytes. A file that cannot be opened gives an
// empty string.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Joins the text of all runs and drops the formatting. It uses EXPECT because ASSERT cannot be
// used in a function that returns a value.
std::string PlainText(const fs::path& path) {
  std::vector<SRtfRun> runs;
  EXPECT_TRUE(ReadRtf(ReadText(path), runs));
  std::string text;
  for (const SRtfRun& run : runs) text += run.m_Text;
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(SessionLog, FormatsCarryOverAndSizesAreFourteenTwipsPerStep) {
  CProdSessionLog log;
  // Sets size, bold and underline for the lines that follow: AppendLog takes only a colour and
  // AppendLogSized a colour and a size, and the rest carries over.
  log.AppendLogFormatted("Testing Summary  ", CProdSessionLog::kBlack, 18, true, true);
  log.AppendLog("after the title", CProdSessionLog::kRed);
  log.AppendLogSized("sized", CProdSessionLog::kGreen, 12);
  const auto& runs = log.Runs();
  ASSERT_EQ(runs.size(), 3u);
  // A step is 14 twips and a half point is 10, rounded to the nearest: 18 * 14 = 252 gives 25, and
  // 12 * 14 = 168 gives 17.
  EXPECT_EQ(runs[0].m_HalfPoints, 25);  // 252 twips
  EXPECT_EQ(runs[1].m_Text, "after the title\n");
  EXPECT_EQ(runs[1].m_Colour, CProdSessionLog::kRed);
  EXPECT_EQ(runs[1].m_HalfPoints, 25);
  EXPECT_TRUE(runs[1].m_Bold);
  EXPECT_TRUE(runs[1].m_Underline);
  EXPECT_EQ(runs[2].m_HalfPoints, 17);  // 168 twips
  EXPECT_TRUE(runs[2].m_Bold);
  EXPECT_EQ(CProdSessionLog::HalfPoints(14), 20);
  EXPECT_EQ(CProdSessionLog::HalfPoints(16), 22);
}

TEST(SessionLog, SessionsAccumulateInOneFileAndRepeatedSavesDoNotDuplicate) {
  TempFolder folder;
  const fs::path file = folder.path / "00.30.1a.01.02.03_Production_Test_Log.rtf";
  {
    CProdSessionLog first;
    // There is no file yet, which counts as a successful load with nothing in it.
    EXPECT_TRUE(first.LoadPrevious(file));
    first.Banner("12/14/26 09:00:00");
    first.AppendLog("first session", CProdSessionLog::kBlue);
    ASSERT_TRUE(first.WriteFile(file));
  }
  EXPECT_EQ(PlainText(file), "Begin Test Log (12/14/26 09:00:00) !!!\n\nfirst session\n");
  CProdSessionLog second;
  EXPECT_TRUE(second.LoadPrevious(file));
  second.Banner("12/14/26 10:00:00");
  second.AppendLog("\nEnd Test Log ", CProdSessionLog::kBlack);
  ASSERT_TRUE(second.WriteFile(file));
  // The second save writes the whole session again, now with two end lines. The earlier session
  // must still appear once, so a save may not add what the file already holds from this log.
  second.AppendLog("\nEnd Test Log ", CProdSessionLog::kBlack);
  ASSERT_TRUE(second.WriteFile(file));
  const std::string text = PlainText(file);
  EXPECT_EQ(Count(text, "Begin Test Log"), 2u);
  EXPECT_EQ(Count(text, "first session"), 1u);
  EXPECT_EQ(Count(text, "End Test Log"), 2u);
  EXPECT_LT(text.find("first session"), text.find("10:00:00"));
  std::vector<SRtfRun> runs;
  ASSERT_TRUE(ReadRtf(ReadText(file), runs));
  // The earlier session keeps its colour through the rewrite.
  bool blue = false;
  // The text must match a run exactly, so the old line has to survive as a run of its own and not
  // be merged with its neighbours.
  for (const SRtfRun& run : runs) blue = blue || (run.m_Text == "first session\n" && run.m_Colour == CProdSessionLog::kBlue);
  EXPECT_TRUE(blue);
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator{}), 1);
}

TEST(SessionLog, AnEarlierFileThatCannotBeReadIsNeverOverwritten) {
  TempFolder folder;
  const fs::path file = folder.path / "log.rtf";
  { std::ofstream(file) << "not a rich text file, but a technician's history"; }
  CProdSessionLog log;
  EXPECT_FALSE(log.LoadPrevious(file));
  EXPECT_EQ(log.PreviousError(), "it is not a rich text (RTF) file");
  log.AppendLog("this session", CProdSessionLog::kBlack);
  // The refusal outlasts the failed load: a later save to the same path fails too, and the file
  // keeps its bytes.
  EXPECT_FALSE(log.WriteFile(file));
  EXPECT_EQ(ReadText(file), "not a rich text file, but a technician's history");
  // Another file chosen afterwards is written, with that file's own earlier sessions in front.
  const fs::path other = folder.path / "other.rtf";
  {
    CProdSessionLog earlier;
    earlier.AppendLog("held in the other file", CProdSessionLog::kBlack);
    ASSERT_TRUE(earlier.WriteFile(other));
  }
  // LoadPrevious was not called for this path. WriteFile itself picks up the earlier sessions of a
  // file it has not loaded yet, so switching files loses nothing.
  ASSERT_TRUE(log.WriteFile(other));
  EXPECT_EQ(PlainText(other), "held in the other file\nthis session\n");
}

// What stands at the log's path decides: nothing there is a first session, and so is an empty file;
// anything that cannot be read as a log, a folder among them, is kept and the reason is given.
TEST(SessionLog, WhatStandsAtThePathAndWhyItWasNotRead) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool read;
    std::string error;
  };
  // The empty file is made with braces because std::ofstream(p); would be read as declaring a
  // variable p, not as opening a file.
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, true, ""},
      {"an empty file", [](const fs::path& p) { std::ofstream{p}; }, true, ""},
      {"no rich text", [](const fs::path& p) { std::ofstream(p) << "notes"; }, false,
       "it is not a rich text (RTF) file"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, false, std::strerror(EISDIR)},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const fs::path file = folder.path / "log.rtf";
    c.make(file);
    CProdSessionLog log;
    EXPECT_EQ(log.LoadPrevious(file), c.read) << c.what;
    EXPECT_EQ(log.PreviousError(), c.error) << c.what;
    log.AppendLog("this session", CProdSessionLog::kBlack);
    // A save succeeds exactly when the load did, which is why one flag serves for both checks.
    EXPECT_EQ(log.WriteFile(file), c.read) << c.what;
  }
}

TEST(SessionLog, AFolderThatCannotBeWrittenFailsTheSave) {
  CProdSessionLog log;
  // A missing folder looks like a first session when loading, so the problem first shows when the
  // log is saved.
  EXPECT_TRUE(log.LoadPrevious("/nonexistent/folder/log.rtf"));
  log.AppendLog("x", CProdSessionLog::kBlack);
  EXPECT_FALSE(log.WriteFile("/nonexistent/folder/log.rtf"));
}

}  // namespace
