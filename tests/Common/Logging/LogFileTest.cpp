// The file appender: its default name, plain lines, the XML document, the viewer at close, and a
// disk that fills up and gets room again.
#include "Common/Logging/LogFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "Common/Logging/Logging.h"
#include "LogTestSupport.h"
#include "support/FullDisk.h"

namespace {

namespace fs = std::filesystem;

// Runs a test inside a scratch folder as the working directory.
class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_Dir.Path().empty());
    m_OldCwd = fs::current_path();
    fs::current_path(m_Dir.Path());
  }
  void TearDown() override { fs::current_path(m_OldCwd); }

  CLogFile* Add(bool items, bool markup, const std::string& dest = std::string()) {
    CApndrCfg cfg;
    cfg.m_Type = kApndrFile;
    cfg.m_Items = items;
    cfg.m_Markup = markup;
    cfg.m_Dest = dest;
    EXPECT_TRUE(m_Log->AddAppenderFromCfg(cfg));
    return dynamic_cast<CLogFile*>(m_Log->Appenders().back());
  }

  CScratchDir m_Dir;
  fs::path m_OldCwd;
  std::unique_ptr<CLogging> m_Log = std::make_unique<CLogging>();
};

std::string HostName15() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return std::string(name).substr(0, 15);
}

TEST_F(LogFileTest, DefaultNamePlainLines) {
  CLogFile* file = Add(false, false);
  ASSERT_NE(file, nullptr);
  const std::string expected = "log - " + HostName15() + CLogSession::SessionStamp() + ".txt";
  EXPECT_EQ(file->FileName(), expected);
  LOG_PRINTF(LogFlags(kLogInfo, kAreaDoc), "unit %s added", "ap1");
  LOG_PRINTF(LogFlags(kLogWarn, kAreaNetwork), "two\nlines");
  m_Log.reset();
  EXPECT_EQ(ReadFile(m_Dir.Path() / expected), " unit ap1 added\n two lines\n");
}

TEST_F(LogFileTest, DefaultNameXml) {
  CLogFile* file = Add(false, true);
  EXPECT_EQ(file->FileName(), "log - " + HostName15() + CLogSession::SessionStamp() + ".xml");
}

TEST_F(LogFileTest, XmlDocument) {
  Add(true, true, "items.xml");
  Add(false, true, "lines.xml");
  MakeLogItem(item);
  const std::string thread = std::to_string(static_cast<int32_t>(platform::CurrentThreadId()));
  const std::string time = std::to_string(static_cast<int32_t>(item.m_Time));
  const std::string file = __FILE__;
  const std::string line = std::to_string(__LINE__ - 4);
  LogPrintf(&item, LogFlags(kLogWarn, kAreaDoc), "name \"%s\" & <%d>", "x", 5);
  m_Log.reset();

  const std::string head =
      "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n"
      "<?xml-stylesheet href='log.xsl' type='text/xsl'?>\n"
      "<session>\n";
  EXPECT_EQ(ReadFile("items.xml"), head + "<item level=\"warn\" component=\"3\" file=\"" + file +
                                       "\" fileline=\"" + line + "\" thread=\"" + thread + "\" time=\"" + time +
                                       "\" depth=\"0\" string=\"name  x    &lt;5&gt;\" />\n</session>\n");
  EXPECT_EQ(ReadFile("lines.xml"), head + "<item string=\" name  x    &lt;5&gt;\" />\n</session>\n");
}

TEST_F(LogFileTest, ItemsWithoutMarkupWriteNothing) {
  Add(true, false, "nothing.txt");
  LOG_PRINTF(LogFlags(kLogInfo, kAreaDoc), "dropped");
  m_Log.reset();
  EXPECT_TRUE(fs::exists("nothing.txt"));
  EXPECT_EQ(ReadFile("nothing.txt"), "");
}

TEST_F(LogFileTest, UnwritablePathDoesNotOpen) {
  CApndrCfg cfg;
  cfg.m_Type = kApndrFile;
  cfg.m_Dest = (m_Dir.Path() / "no-such-dir" / "x.txt").string();
  EXPECT_FALSE(m_Log->AddAppenderFromCfg(cfg));
  EXPECT_TRUE(m_Log->Appenders().empty());
}

// The viewer is the desktop opener found in PATH, given the file's full path as one argument:
// a file name with blanks and shell characters reaches it untouched.
TEST_F(LogFileTest, ViewerAtCloseAfterAnError) {
  const fs::path bin = m_Dir.Path() / "bin";
  fs::create_directory(bin);
  const fs::path marker = m_Dir.Path() / "opened.txt";
  {
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << marker.string() << ".tmp'\n/bin/mv '"
           << marker.string() << ".tmp' '" << marker.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", bin.c_str(), 1);

  const std::string name = "a log; $(touch pwned) `x`.txt";
  Add(false, false, name);
  LOG_PRINTF(LogFlags(kLogInfo, kAreaDoc), "fine");
  m_Log.reset();  // no error seen, view flag off: nothing opened
  EXPECT_FALSE(fs::exists(marker));

  m_Log = std::make_unique<CLogging>();
  Add(false, false, name);
  LOG_PRINTF(LogFlags(kLogError, kAreaDoc), "broken");
  m_Log.reset();
  setenv("PATH", savedPath.c_str(), 1);

  EXPECT_TRUE(WaitForFile(marker));
  EXPECT_EQ(ReadFile(marker), "1|" + (m_Dir.Path() / name).string());
  EXPECT_FALSE(fs::exists(m_Dir.Path() / "pwned"));
}

// The disk fills up: the lines that cannot be written are lost, and that is told once on standard
// error however long it lasts; once the disk has room the file goes on, with a line in its own form
// saying how many lines were lost, and that is told too. A line the full disk cut short is taken
// back, so no line (nor item of the markup) is left half written.
TEST_F(LogFileTest, ADiskThatFillsUpIsToldOnceAndTheFileGoesOnWhenItHasRoom) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n"
      "<?xml-stylesheet href='log.xsl' type='text/xsl'?>\n"
      "<session>\n";
  // The file is longer than what standard error takes meanwhile: its capture is a file too, and the
  // full disk ends every file at the same size.
  const std::string before = "before " + std::string(240, 'b');
  const std::string text = " " + before + "\n Log lines lost: 3 lines could not be written to this file\n after\n";
  const std::string markup = head + "<item string=\" " + before + "\" />\n"
                             "<item string=\" Log lines lost: 3 lines could not be written to this file\" />\n"
                             "<item string=\" after\" />\n</session>\n";
  const struct Case {
    bool markup;
    const char* name;
    off_t room;  // bytes the full disk still takes
    std::string expected;
  } cases[] = {
      {false, "full.txt", 0, text},
      {true, "full.xml", 0, markup},
      {false, "cut.txt", 4, text},
      {true, "cut.xml", 9, markup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_Log = std::make_unique<CLogging>();
    CLogFile* file = Add(false, c.markup, c.name);
    ASSERT_NE(file, nullptr);
    LOG_PRINTF(LogFlags(kLogInfo, kAreaDoc), "%s", before.c_str());
    m_Log->FlushAll();
    testing::internal::CaptureStderr();
    {
      CFullDisk full(static_cast<off_t>(fs::file_size(c.name)) + c.room);
      ASSERT_TRUE(full.Ok());
      LOG_PRINTF(LogFlags(kLogInfo, kAreaDoc), "lost 1");
      LOG_PRINTF(LogFlags(kLogInfo, kAreaDoc), "lost 2");
      m_Log->FlushAll();
      EXPECT_TRUE(file->IsFailing());
      LOG_PRINTF(LogFlags(kLogInfo, kAreaDoc), "lost 3");
      m_Log->FlushAll();
    }
    const std::string failing = testing::internal::GetCapturedStderr();
    const std::string path = (m_Dir.Path() / c.name).string();
    EXPECT_EQ(failing, "The log file " + path + " cannot be written (" + std::strerror(EFBIG) +
                           "): its lines are lost until it can be written again.\n");
    testing::internal::CaptureStderr();
    LOG_PRINTF(LogFlags(kLogInfo, kAreaDoc), "after");
    m_Log->FlushAll();
    EXPECT_FALSE(file->IsFailing());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "The log file " + path + " is written again (3 lines were lost).\n");
    m_Log.reset();
    EXPECT_EQ(ReadFile(c.name), c.expected);
  }
}

}  // namespace
