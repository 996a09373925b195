// The test history without its window: calibration text files read back by their fixed positions,
// and what the log shows for a selected record file of each kind.
#include "prodtest/ProdHistoryLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "prodtest/ProdCalibration.h"
#include "prodtest/ProdRecord.h"
#include "prodtest/SessionLog.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRecordCalDate = "11/14/23 22:13:20";  // the fixtures' calibration date
// The calibration date turned into a name: slashes, colon and blank become dots, and the year 23
// is written as 2023.
constexpr const char* kCalFileName = "Production_Test_Calibration_Data_11.14.2023.22.13.20.txt";
constexpr const char* kPassName = "02.5a.00.01.02.03_Pass_Production_Test_Record_101.csv";
constexpr const char* kFailName = "02.5a.00.01.02.03_Fail_Production_Test_Record_102.csv";

// A calibration text file as the calibration writes it, with `channels` channel sections.
std::string CalibrationText(int channels, const std::string& masterLine = "  from master values   a:-5 b:0 c:0") {
  // The header lines come in the fixed order the parser counts on. The masterLine argument goes to
  // the first channel alone, so a test can damage one line and leave the rest valid.
  std::string text =
      "Calibration Data :\n"
      "Reference Master 02:5A:00:0A:0B:0C\n"
      "Reference Repeater 02:5A:00:0D:0E:0F\n"
      "Calibration Date 11/14/23 22:13:20\n"
      "Num of Channels " + std::to_string(channels) + "\n";
  // Nine numbers, one for each channel of the largest file built here, the one that is refused for
  // its count.
  const int numbers[] = {6, 64, 100, 132, 149, 165, 40, 48, 52};
  for (int i = 0; i < channels; ++i) {
    text += "Calibration Channel " + std::to_string(numbers[i]) + "\n";
    text += (i == 0 ? masterLine : "  from master values   a:0 b:0 c:0") + "\n";
    // The values depend on the index, so a mix-up of channels shows: index 5, channel 165, gets
    // a:-5 b:5 c:127.
    text += "  from repeater values a:" + std::to_string(-i) + " b:" + std::to_string(i) + " c:" + (i ? "127" : "0") + "\n";
  }
  return text;
}

std::string Fixture(const std::string& name) {
  std::ifstream in(fs::path(WMXQV_SOURCE_DIR) / "tests/prodtest/fixtures" / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fixture with the given value cells replaced.
std::string WithCells(std::string text, const std::map<size_t, std::string>& cells) {
  // The values are the second line, and their cells are counted from 0. The header line is put
  // back unchanged at the end. An index must lie within the cells there are, as it is not checked.
  const size_t lineStart = text.find('\n') + 1;
  std::string values = text.substr(lineStart);
  std::vector<std::string> parts;
  std::stringstream split(values);
  for (std::string cell; std::getline(split, cell, ',');) parts.push_back(cell);
  // The blank goes in front because the cells split at commas keep theirs, and the join below adds
  // a bare comma.
  for (const auto& [index, value] : cells) parts[index] = " " + value;
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) joined += (i ? "," : "") + parts[i];
  return text.substr(0, lineStart) + joined;
}

// Joins the pieces as the reader sees them, and drops colour, size and weight. Tests of the look
// check the pieces themselves.
std::string Text(const ProdLog& log) {
  std::string text;
  for (const ProdLogPiece& piece : log) text += piece.lineBreak ? piece.text + "\n" : piece.text;
  return text;
}

// Owns one temporary folder from construction to destruction, so a test that stops early at an
// ASSERT still removes its files.
struct Folder {
  fs::path path;
  Folder() {
    char pattern[] = "/tmp/prodtest history XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~Folder() { fs::remove_all(path); }
  // The temporary stream closes the file at the end of the statement, so the next line can already
  // read it in full.
  void Seed(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
};

// The block's time whose local text is the fixtures' calibration date.
int64_t RecordCalibrationTime() {
  // tm_year counts from 1900 and tm_mon from 0, so 123 and 10 mean November 2023. The time is
  // built as local time because the date text is local too, which makes the test independent of
  // the machine's time zone.
  std::tm local{};
  local.tm_year = 123;
  local.tm_mon = 10;
  local.tm_mday = 14;
  local.tm_hour = 22;
  local.tm_min = 13;
  local.tm_sec = 20;
  // Leaves it to mktime to find out whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}

TEST(ProdHistoryLog, ACalibrationTextFileIsReadByItsFixedPositions) {
  std::istringstream in(CalibrationText(6));
  ProdCalibrationBlock block;
  // The block is filled with leftovers first, to show that a successful read replaces it as a
  // whole, including the fields the text file does not hold.
  block.time = 12345;
  block.uutMac = {1, 2, 3, 4, 5, 6};
  block.channels[7].channel = 99;
  ASSERT_TRUE(ParseCalibrationFile(in, block));
  EXPECT_EQ(block.masterMac, (std::array<uint8_t, 6>{0x02, 0x5a, 0x00, 0x0a, 0x0b, 0x0c}));
  EXPECT_EQ(block.referenceMac, (std::array<uint8_t, 6>{0x02, 0x5a, 0x00, 0x0d, 0x0e, 0x0f}));
  EXPECT_EQ(block.uutMac, (std::array<uint8_t, 6>{}));  // the file does not name it
  EXPECT_EQ(block.time, 0);
  EXPECT_EQ(block.numChannels, 6);
  EXPECT_EQ(block.channels[0].channel, 6u);
  // The first channel's master line is the default one, a:-5 b:0 c:0.
  EXPECT_EQ(block.channels[0].master, (std::array<int8_t, 3>{-5, 0, 0}));
  EXPECT_EQ(block.channels[5].channel, 165u);
  EXPECT_EQ(block.channels[5].reference, (std::array<int8_t, 3>{-5, 5, 127}));
  EXPECT_EQ(block.channels[7].channel, 0u);  // past the count: nothing left of before
  // Written on a PC that ends its lines with CR LF, it reads the same.
  std::string crlf;
  // Rebuilds the same text with CR LF. Comparing the encoded blocks then covers all the stored
  // values at once.
  for (char c : CalibrationText(6)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::istringstream inCrLf(crlf);
  ProdCalibrationBlock again;
  ASSERT_TRUE(ParseCalibrationFile(inCrLf, again));
  EXPECT_EQ(again.Encode(), block.Encode());
}

// A refused file must not leave a half-read block behind, as the caller may go on using the one it
// had. The counts 0 and 9 lie outside the range, 128 and -129 just outside a signed byte. The cut
// file still announces six channels but lacks the last repeater line, and the damaged MAC has five
// pairs.
TEST(ProdHistoryLog, AFileThatCannotBeABlockLeavesTheBlockAsItWas) {
  const std::string six = CalibrationText(6);
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"no channels", CalibrationText(0)},
      {"nine channels", CalibrationText(9)},
      {"an offset past 127", CalibrationText(1, "  from master values   a:128 b:0 c:0")},
      {"an offset below -128", CalibrationText(1, "  from master values   a:0 b:-129 c:0")},
      {"an offset missing", CalibrationText(1, "  from master values   a:1 b:2")},
      {"a channel cut short", six.substr(0, six.rfind("  from repeater"))},
      {"a damaged MAC", "Calibration Data :\nReference Master 02:5A:00:0A:0B\n" + six.substr(six.find("Reference Rep"))},
      {"nothing", ""},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    ProdCalibrationBlock block;
    // Values no case would produce by being read, so a change to the block would be seen.
    block.numChannels = 3;
    block.time = 77;
    EXPECT_FALSE(ParseCalibrationFile(in, block)) << c.what;
    EXPECT_EQ(block.numChannels, 3) << c.what;
    EXPECT_EQ(block.time, 77) << c.what;
  }
}

TEST(ProdHistoryLog, TheCalibrationFileIsNamedAfterTheRecordsCalibrationDate) {
  std::string name;
  ASSERT_TRUE(RecordCalibrationFileName(kRecordCalDate, name));
  EXPECT_EQ(name, kCalFileName);
  // Without seconds the date cannot give a complete name, so it is refused.
  EXPECT_FALSE(RecordCalibrationFileName("11/14/23 22:13", name));
  Folder folder;
  std::string path;
  EXPECT_FALSE(FindCalibrationFile(folder.path, kRecordCalDate, path));
  // The name matches but it is a directory, so the search has to look at the kind of entry and not
  // just at whether it exists.
  fs::create_directory(folder.path / kCalFileName);  // a folder of that name is no file
  EXPECT_FALSE(FindCalibrationFile(folder.path, kRecordCalDate, path));
  fs::remove(folder.path / kCalFileName);
  folder.Seed(kCalFileName, CalibrationText(6));
  ASSERT_TRUE(FindCalibrationFile(folder.path, kRecordCalDate, path));
  EXPECT_EQ(path, (folder.path / kCalFileName).string());
}

// The way from a block to its text file and back, with the file found through the date as a record
// would give it. Two fields are lost on the way, the unit's MAC and the time, so the expected
// block has them cleared.
TEST(ProdHistoryLog, TheCalibrationsTextCopyReadsBackAsItsBlock) {
  ProdCalibrationBlock written;
  written.masterMac = {0x02, 0x5a, 0x00, 0xfe, 0x0b, 0x0c};
  written.referenceMac = {0x02, 0x5a, 0x00, 0x0d, 0xa0, 0x0f};
  written.uutMac = {0x02, 0x5a, 0x00, 0x11, 0x12, 0x13};
  written.time = RecordCalibrationTime();
  written.numChannels = 8;
  // Holds both ends of a signed byte, -128 and 127. The six offsets of a channel are taken from
  // shifted places in this list, so swapping two offsets or two channels would change the result.
  const int8_t extremes[] = {-128, 127, -1, 0, 1, -100, 99, 5};
  for (size_t i = 0; i < kMaxTestChannels; ++i) {
    // Channels 36, 40 and so on up to 60, and 165 for the last, so one- and two-digit steps are
    // joined by a three-digit number.
    written.channels[i].channel = i == 7 ? 165u : static_cast<uint32_t>(36 + 4 * i);
    written.channels[i].master = {extremes[i], extremes[(i + 1) % 8], extremes[(i + 2) % 8]};
    written.channels[i].reference = {extremes[(i + 3) % 8], extremes[(i + 4) % 8], extremes[(i + 5) % 8]};
  }
  Folder folder;
  std::string path;
  std::string error;
  ASSERT_TRUE(WriteCalibrationFile(written, folder.path, path, error)) << error;
  // The history finds it by the date a record names, and reads every value back.
  std::string found;
  // The block's time is turned into the same kind of text a record holds, and the file name is
  // derived from that text again.
  ASSERT_TRUE(FindCalibrationFile(folder.path, ProdLogTime(static_cast<std::time_t>(written.time)), found));
  EXPECT_EQ(found, path);
  ProdCalibrationBlock read;
  ASSERT_TRUE(LoadCalibrationFile(found, read));
  ProdCalibrationBlock expected = written;
  expected.uutMac = {};  // the text copy does not name the unit
  expected.time = 0;     // nor keep a time of its own
  EXPECT_EQ(read.Encode(), expected.Encode());
  // From the stored bytes of the block, through the text copy, to the same bytes.
  ProdCalibrationBlock decoded;
  // The temporary from Encode lives until the end of the statement, so its data pointer is valid
  // during Decode.
  ASSERT_TRUE(ProdCalibrationBlock::Decode(written.Encode().data(), ProdCalibrationBlock::kSize, decoded));
  std::istringstream text(CalibrationFileText(decoded));
  ASSERT_TRUE(ParseCalibrationFile(text, read));
  EXPECT_EQ(read.Encode(), expected.Encode());

  // Fewer channels leave the others empty.
  written.numChannels = 1;
  // Assigning a new stream also resets the end-of-file state the first read left behind. The block
  // read still holds eight channels from before, so the empty channel 1 below shows that they were
  // cleared.
  text = std::istringstream(CalibrationFileText(written));
  ASSERT_TRUE(ParseCalibrationFile(text, read));
  EXPECT_EQ(read.numChannels, 1);
  EXPECT_EQ(read.channels[1].channel, 0u);
  EXPECT_EQ(read.channels[0].master, written.channels[0].master);
}

// Follows a selection from the record over its calibration file to the verdict. The block is both
// input and output of SelectRecordLog: if its time is not the record's calibration date, the file
// of that date is loaded into it.
TEST(ProdHistoryLog, APassedRecordIsSummarisedWithItsCalibrationFileAndNoRecommendation) {
  Folder folder;
  folder.Seed(kPassName, Fixture("pass_record.csv"));
  folder.Seed(kCalFileName, CalibrationText(6));
  CProdRecord record;
  ProdCalibrationBlock block;  // the application's block is of another date
  // One hour off the record's date, so the block at hand must not be used.
  block.time = RecordCalibrationTime() + 3600;
  const std::string log = Text(SelectRecordLog(record, folder.path, kPassName, block));
  EXPECT_NE(log.find(std::string("\nFile Version 4 loaded - ") + kPassName + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("(MAC - 02:5A:00:01:02:03 : Test Run - 101)\n\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Rework Flags: RplcCableA | Reloop\nRework Notes: new cable A\n"), std::string::npos) << log;
  // Channel 6 with the master offset a of -5 from the file: tx a = 51 - (-5) - 50.
  EXPECT_NE(log.find("       6       -90      6      1      1      1      1      1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Throughput Results"), std::string::npos);
  const std::string end = "\nTest Results - Pass\n";
  // The last place where the verdict occurs must be the very end of the log, so nothing follows it
  // for a passed record.
  EXPECT_EQ(log.rfind(end), log.size() - end.size());
  EXPECT_EQ(log.find("Recommendation"), std::string::npos);
  EXPECT_EQ(block.time, 0);  // the file's block stays for the next selection
  EXPECT_EQ(block.channels[0].master[0], -5);
}

// With the block's time equal to the record's date no file is needed, and there is none in the
// folder. The master offset a of 2 shows that the block was used: tx a = 51 - 2 - 50 = -1, where
// the file would have given 6.
TEST(ProdHistoryLog, ARecordOfTheCurrentCalibrationUsesTheBlockAtHand) {
  Folder folder;  // no calibration file at all
  folder.Seed(kPassName, Fixture("pass_record.csv"));
  CProdRecord record;
  ProdCalibrationBlock block;
  block.time = RecordCalibrationTime();
  block.numChannels = 6;
  block.channels[0].master = {2, 0, 0};
  const std::string log = Text(SelectRecordLog(record, folder.path, kPassName, block));
  EXPECT_NE(log.find("       6       -90     -1      1      1      1      1      1\n"), std::string::npos) << log;
  EXPECT_EQ(block.time, RecordCalibrationTime());
}

// A failed record adds a heading and its advice after the verdict. The block starts empty, so the
// calibration comes from the file.
TEST(ProdHistoryLog, AFailedRecordEndsWithItsRecommendations) {
  Folder folder;
  folder.Seed(kFailName, Fixture("fail_record.csv"));
  folder.Seed(kCalFileName, CalibrationText(6));
  CProdRecord record;
  ProdCalibrationBlock block;
  const ProdLog pieces = SelectRecordLog(record, folder.path, kFailName, block);
  const std::string log = Text(pieces);
  const size_t verdict = log.find("\nTest Results - Fail\n");
  ASSERT_NE(verdict, std::string::npos) << log;
  const size_t heading = log.find("Recommendation(s):\n");
  ASSERT_NE(heading, std::string::npos) << log;
  EXPECT_LT(verdict, heading);
  // Tx 52000 is below the threshold of 70000.
  EXPECT_NE(log.find(" - Check iperf client and server.\n", heading), std::string::npos) << log;
  // The heading is the piece before the last, black, bold and underlined. The advice follows as
  // one plain piece of size 14.
  EXPECT_EQ(pieces[pieces.size() - 2].colour, EProdLogColour::kBlack);
  EXPECT_TRUE(pieces[pieces.size() - 2].bold && pieces[pieces.size() - 2].underline);
  EXPECT_EQ(pieces.back().size, 14);
  EXPECT_FALSE(pieces.back().bold);
}

// A failed record's rates against its threshold of 70000, as its recommendations weigh them: only a
// rate below the threshold, taken unsigned, asks for iperf to be checked.
TEST(ProdHistoryLog, AFailedRecordAsksForIperfOnlyForARateBelowItsThreshold) {
  // 69999 is below 70000 and asks for the check, 70000 itself does not, and a rate of 0 does.
  // Taken unsigned, -1 and -70000 become very large numbers and so count as above the threshold.
  const struct {
    const char* rx;
    const char* tx;
    bool iperf;
  } cases[] = {
      {"84000", "52000", true},  {"84000", "69999", true}, {"0", "84000", true},
      {"84000", "70000", false}, {"70000", "70000", false}, {"-1", "84000", false},
      {"84000", "-70000", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("Rx ") + c.rx + ", Tx " + c.tx);
    Folder folder;
    // Counted from 0, cell 225 is the Rx rate and cell 226 the Tx rate; the other cells keep the
    // fixture's values.
    folder.Seed(kFailName, WithCells(Fixture("fail_record.csv"), {{225, c.rx}, {226, c.tx}}));
    folder.Seed(kCalFileName, CalibrationText(6));
    CProdRecord record;
    ProdCalibrationBlock block;
    const std::string log = Text(SelectRecordLog(record, folder.path, kFailName, block));
    const size_t heading = log.find("Recommendation(s):\n");
    ASSERT_NE(heading, std::string::npos) << log;
    // The search starts at the heading, so the same words earlier in the log would not count.
    EXPECT_EQ(log.find(" - Check iperf client and server.\n", heading) != std::string::npos, c.iperf) << log;
  }
}

// Three ways to stop: a device record without test results, a test record whose calibration cannot
// be found, and a file that is not there. The first two logs are compared as a whole, which shows
// that nothing is printed after the reason.
TEST(ProdHistoryLog, WhatCannotBeSummarisedStopsWithItsReason) {
  Folder folder;
  folder.Seed("02.5a.00.01.02.03_Production_Test_Record_100.csv",
              "MAC Addres, Cpu Serial, Radio Serial, Assembly Rev, Product Num, Rework Flags, Rework Notes\n"
              "02:5A:00:01:02:03, CPU-1, RAD-1, C, WMX2-QVKB-A, 33024, relooped\n");
  folder.Seed(kFailName, Fixture("fail_record.csv"));  // no calibration file for it
  // The same record and block serve all three selections, as in the history window, where one
  // selection follows another.
  CProdRecord record;
  ProdCalibrationBlock block;
  std::string log = Text(SelectRecordLog(record, folder.path, "02.5a.00.01.02.03_Production_Test_Record_100.csv", block));
  EXPECT_EQ(log, "\n*****\n\nUnable to load file - It was not a complete CSV test record\n   Dir - " +
                     folder.path.string() + ", File - 02.5a.00.01.02.03_Production_Test_Record_100.csv\n\n\n");
  log = Text(SelectRecordLog(record, folder.path, kFailName, block));
  EXPECT_EQ(log, std::string("\nFile Version 4 loaded - ") + kFailName + "\nUnable to load matching Calibration Data\n");
  log = Text(SelectRecordLog(record, folder.path, "02.5a.00.01.02.03_Pass_Production_Test_Record_109.csv", block));
  EXPECT_NE(log.find("Unable to load file"), std::string::npos);  // gone since it was listed
}

// One fixture is relabelled as versions 1 to 3, so the differences come from the version alone.
// Throughput appears from version 2, the run in the title from version 3, and the rework lines are
// absent in all three.
TEST(ProdHistoryLog, OlderTestVersionsShowWhatTheirRecordsHold) {
  Folder folder;
  folder.Seed(kCalFileName, CalibrationText(6));
  const struct {
    int version;
    const char* title;
    bool thresholdHiShort;
    bool throughput;
  } cases[] = {{1, "(MAC - 02:5A:00:01:02:03)\n\n", true, false},
               {2, "(MAC - 02:5A:00:01:02:03)\n\n", false, true},
               {3, "(MAC - 02:5A:00:01:02:03 : Test Run - 101)\n\n", false, true}};
  for (const auto& c : cases) {
    // The names end in 001 to 003 while the title says run 101, so the run shown comes from the
    // record's contents and not from its name.
    const std::string name = "02.5a.00.01.02.03_Pass_Production_Test_Record_00" + std::to_string(c.version) + ".csv";
    // Cell 5, counted from 0, holds the test version.
    folder.Seed(name, WithCells(Fixture("pass_record.csv"), {{5, std::to_string(c.version)}}));
    CProdRecord record;
    ProdCalibrationBlock block;
    const std::string log = Text(SelectRecordLog(record, folder.path, name, block));
    SCOPED_TRACE(log);
    EXPECT_NE(log.find("File Version " + std::to_string(c.version) + " loaded"), std::string::npos);
    EXPECT_NE(log.find(c.title), std::string::npos);
    // Version 1 has one value in the upper threshold line, later versions have four. The two
    // checks are opposites, so exactly one of the forms must be there.
    EXPECT_EQ(log.find("   Thres Hi   -100 \n") != std::string::npos, c.thresholdHiShort);
    EXPECT_EQ(log.find("   Thres Hi   -100      4      4      4\n") != std::string::npos, !c.thresholdHiShort);
    EXPECT_EQ(log.find("Throughput Results") != std::string::npos, c.throughput);
    EXPECT_EQ(log.find("Rework Flags"), std::string::npos);  // rework lines need version 4
    EXPECT_NE(log.find("\nTest Results - Pass\n"), std::string::npos);
  }
}

}  // namespace
