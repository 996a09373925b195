// The detection log's lines for each event kind, with texts from the air quoted and neutralised,
// its file, and the time texts the tree shares.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "support/LogCapture.h"

using namespace fap_test;

namespace {

// Compares log lines as whole strings, so a lost space or a moved comma fails a test just as a
// wrong value does. The first two tests call FormatEventLine on entries built in memory with an
// explicit current time; no file takes part. The next two drive CDetectionLog from Open through
// WriteLine to Close in folders named after the process id, and read the file back before Close,
// which requires written lines to be in the file while the log is still open. The last checks the
// time and age formatters on their own.
TEST(DetectionLogTest, EventLinesOfEachKind) {
  CLab lab;
  CAccessPoint* north = lab.AddUnit("north", Mac(0, 1));
  CfAPentry ap;
  ap.m_Bssid = Mac(0xab, 0xcd);
  ap.m_Channel = 36;
  ap.m_Ssid = "plant";
  ap.m_Rssi = -61;
  ap.m_DetectedBy = CUnitRef(north);
  ap.m_FirstDetected = kNoon - 3600;
  CWLentry wl(ap, kNoon);
  // Without a detecting unit the time column stays empty too, although the copy keeps the first
  // sighting of 11:00:00.
  CfAPentry lonely = ap;
  lonely.m_DetectedBy = CUnitRef();
  lonely.m_Rssi = kNoRssi;
  const int64_t now = kNoon + 5;
  const std::string head = "2026/12/14-12:00:05, ";
  // Events 2, 4 and 5 add reading, unit and first sighting after the event text; 6 to 10 end with
  // that text.
  struct Case {
    int id;
    const CTreeEntry* entry;
    std::string line;
  } cases[] = {
      {2, &ap, head + "2,00:1B:2C:3D:AB:CD, 36, plant, Detected New Foreign AP,-61,north (10.0.0.1),11:00:00"},
      {4, &ap, head + "4,00:1B:2C:3D:AB:CD, 36, plant, Foreign AP moved,-61,north (10.0.0.1),11:00:00"},
      {5, &ap, head + "5,00:1B:2C:3D:AB:CD, 36, plant, Detected New WMX2 attached Unit,-61,north (10.0.0.1),11:00:00"},
      {2, &lonely, head + "2,00:1B:2C:3D:AB:CD, 36, plant, Detected New Foreign AP,-128, ,"},
      {6, &ap, head + "6,00:1B:2C:3D:AB:CD, 36, plant, Add Whitelist Entry by User"},
      {7, &wl, head + "7,00:1B:2C:3D:AB:CD, 36, plant, Remove Whitelist Entry by User"},
      {8, &wl, head + "8,00:1B:2C:3D:AB:CD, 36, plant, Update Modified Whitelist Entry by User"},
      {9, &wl, head + "9,00:1B:2C:3D:AB:CD, 36, plant, Load Whitelist Entry from File"},
      {10, &ap, head + "10,00:1B:2C:3D:AB:CD, 36, plant, User - Removed Inactive Foreign AP"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatEventLine(c.id, *c.entry, now), c.line);
  // A first sighting on an earlier day shows its date.
  ap.m_FirstDetected = kNoon - 86400;
  EXPECT_EQ(FormatEventLine(2, ap, now),
            head + "2,00:1B:2C:3D:AB:CD, 36, plant, Detected New Foreign AP,-61,north (10.0.0.1),2026-12-13");
}

TEST(DetectionLogTest, TextsFromTheAirCannotBreakTheLineOrBecomeFormulas) {
  CLab lab;
  CAccessPoint* unit = lab.AddUnit("@unit", Mac(0, 1));
  CfAPentry ap;
  ap.m_Bssid = Mac(1, 2);
  ap.m_Channel = 1;
  ap.m_Rssi = -50;
  ap.m_DetectedBy = CUnitRef(unit);
  ap.m_FirstDetected = kNoon;
  // Stops at the comma, before the space, because a quoted SSID takes that space inside its
  // quotes.
  const std::string head = "2026/12/14-12:00:00, 2,00:1B:2C:3D:01:02, 1,";
  // A first character of =, + or - gets an apostrophe; a comma, quote or line feed puts the field
  // in quotes, with inner quotes doubled. Both can apply: -1,2 becomes '-1,2 and is then quoted.
  struct Case {
    std::string ssid, field;
  } cases[] = {
      {"a,b", "\" a,b\""},
      {"say \"hi\"", "\" say \"\"hi\"\"\""},
      {"=HYPERLINK(1)", " '=HYPERLINK(1)"},
      {"+1", " '+1"},
      {"-1,2", "\" '-1,2\""},
      {"two\nlines", "\" two\nlines\""},
      {"plain-ssid", " plain-ssid"},
  };
  for (const Case& c : cases) {
    ap.m_Ssid = c.ssid;
    EXPECT_EQ(FormatEventLine(2, ap, kNoon), head + c.field + ", Detected New Foreign AP,-50,'@unit (10.0.0.1),12:00:00");
  }
  // The entry refers to the unit, so the new name shows without setting m_DetectedBy again. The
  // quotes enclose name and address as one field.
  unit->SetName("a,b");
  ap.m_Ssid = "x";
  EXPECT_EQ(FormatEventLine(2, ap, kNoon), head + " x, Detected New Foreign AP,-50,\"a,b (10.0.0.1)\",12:00:00");
}

TEST(DetectionLogTest, TheFileHoldsLinesEndingInALineFeedOnly) {
  UseUtc();
  const std::string folder = testing::TempDir() + "fap_log_" + std::to_string(::getpid()) + "/new/deeper";
  EXPECT_EQ(DetectionLogName(kNoon + 61), "ForeignAP_log_12.14.2026-12.01.01.csv");
  CDetectionLog log;
  log.WriteLine("before any file");  // nothing happens
  ASSERT_TRUE(log.Open(folder, DetectionLogName(kNoon)));  // a missing folder is made
  EXPECT_EQ(log.GetPath(), folder + "/ForeignAP_log_12.14.2026-12.00.00.csv");
  log.WriteLine(kDetectionLogHeader);
  log.WriteLine("second");
  std::ifstream in(log.GetPath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), std::string(kDetectionLogHeader) + "\nsecond\n");
  log.Close();
  std::filesystem::remove_all(testing::TempDir() + "fap_log_" + std::to_string(::getpid()));
  // Nothing can be created under /proc, even by root, so this fails whichever user runs the test.
  EXPECT_FALSE(log.Open("/proc/no-such-place", "x.csv"));
}

// A disk that fills takes no more lines: the first failure is told (once, to the window), the next
// ones are quiet, a line cut short is taken back, and when there is room again the log goes on,
// whole lines only, and the program log says how many lines were lost (the CSV has no room for it).
TEST(DetectionLogTest, WritesThatFailAreToldOnceAndTheLogRecovers) {
  const std::string folder = testing::TempDir() + "fap_full_" + std::to_string(::getpid());
  CLogCapture programLog;
  CDetectionLog log;
  std::vector<std::pair<std::string, int>> told;
  log.SetFailureNotice([&told](const std::string& text, int error) { told.emplace_back(text, error); });
  ASSERT_TRUE(log.Open(folder, "full.csv"));
  EXPECT_TRUE(log.WriteLine(kDetectionLogHeader));
  const std::string line(40, 'x');
  std::string results;
  {
    CFileSizeLimit limit;
    // Room for the header and one line and a half.
    ASSERT_TRUE(limit.Set(std::strlen(kDetectionLogHeader) + 1 + 41 + 20));
    // Each line needs 41 bytes with its line feed. The first fits, the second finds room for only
    // 20 and must be taken back, and the last two fail as well without another notice.
    for (int i = 0; i < 4; ++i) results += log.WriteLine(line) ? 'w' : '-';
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, "The detection log " + log.GetPath() + " cannot be written (" + std::strerror(EFBIG) +
                                 "): detection events are not logged until it can be written again.");
    EXPECT_EQ(told[0].second, EFBIG);
    ASSERT_TRUE(limit.Lift());
    // The same open log recovers by itself at the next write that succeeds; no new Open is needed.
    results += log.WriteLine("after") ? 'w' : '-';
    results += log.WriteLine("more") ? 'w' : '-';
    // Zero is below the file's present size, so this write fails without leaving a partial line.
    ASSERT_TRUE(limit.Set(0));
    results += log.WriteLine("again") ? 'w' : '-';
  }
  EXPECT_EQ(results, "w---ww-");
  EXPECT_EQ(told.size(), 2u);  // a later failure is news again
  // One warning only: "more" follows a write that succeeded, and the last failure has not been
  // recovered from.
  EXPECT_EQ(programLog.TextsAt(kLogWarn).size(), 1u);
  EXPECT_TRUE(programLog.Logged(kLogWarn, "The detection log " + log.GetPath() + " is written again (3 lines were lost).\n"));
  std::ifstream in(log.GetPath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), std::string(kDetectionLogHeader) + "\n" + line + "\nafter\nmore\n");
  log.Close();
  EXPECT_FALSE(log.WriteLine("closed"));
  std::filesystem::remove_all(folder);
}

TEST(DetectionLogTest, EntryTimesAndAges) {
  UseUtc();
  EXPECT_EQ(FormatEntryTime(kNoon - 3600, kNoon), "11:00:00");
  // Thirteen hours before noon is 23:00 the day before: the calendar day decides, not an age of 24
  // hours.
  EXPECT_EQ(FormatEntryTime(kNoon - 13 * 3600, kNoon), "2026-12-13");
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3661, "01:01:01"}, {86399, "23:59:59"},
               {86400, "01 days - 00:00:00"}, {86400 * 12 + 61, "12 days - 00:01:01"}, {-5, "00:00:00"}};
  // The later time comes first here, while FormatEntryTime takes the entry's time first. A
  // negative age shows as zero.
  for (const Case& c : cases) EXPECT_EQ(FormatEntryAge(kNoon + c.seconds, kNoon), c.text);
}

}  // namespace
