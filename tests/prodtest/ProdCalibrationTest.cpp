// The bench calibration's arithmetic, its stored block and its text copy.
#include "prodtest/ProdCalibration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Checks the arithmetic that turns two runs of readings into signed offsets per channel and chain,
// the byte layout of the block that stores them, and the text file written from it. The helpers
// build inputs whose readings are all equal, which gives offsets of 0, so a test changes only the
// readings it is about. ComputeCalibration fills a block from them, Encode is compared with fixed
// bytes and read back with Decode, and WriteCalibrationFile gets blocks made by hand. The folder
// and time zone helpers undo their changes when a test ends.
struct TempFolder {
  fs::path path;
  TempFolder() {
    char pattern[] = "/tmp/prodtest cal XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
};

// Local time as UTC for the duration of a test, so the texts of a fixed time are known.
struct UtcZone {
  std::string before;
  // Tells a TZ that was set to an empty text from one that was not set at all; the two are
  // restored differently.
  bool had = false;
  UtcZone() {
    if (const char* tz = std::getenv("TZ")) {
      // Copied, because the pointer from getenv may no longer be valid after the setenv below.
      before = tz;
      had = true;
    }
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  // Runs also when a failed ASSERT leaves the test early, so later tests in the process see the
  // zone they started with.
  ~UtcZone() {
    if (had) {
      ::setenv("TZ", before.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
};

ProdRssiRecord Reading(uint8_t a, uint8_t b = 50, uint8_t c = 50) {
  ProdRssiRecord r;
  r.a = a;
  r.b = b;
  r.c = c;
  r.noiseFloor = -95;
  return r;
}

// Four readings per channel, all chains 50 unless set.
std::vector<ProdRssiRecord> Readings(size_t channels) { return std::vector<ProdRssiRecord>(4 * channels, Reading(50)); }

// Gives up to nine channels, one more than ComputeCalibration accepts, so that the limit can be
// tested.
ProdCalibrationSetup BenchSetup(size_t channels) {
  ProdCalibrationSetup setup;
  setup.masterMac = {0x02, 0x5a, 0x00, 0x00, 0x00, 0x01};
  setup.referenceMac = {0x02, 0x5a, 0x00, 0x00, 0x00, 0x03};
  setup.uutMac = {0x02, 0x5a, 0x00, 0x00, 0x00, 0x02};
  const unsigned list[] = {6, 64, 100, 132, 149, 165, 40, 48, 52};
  setup.channels.assign(list, list + channels);
  return setup;
}

// Reads in binary so that line ends are compared as written. A file that cannot be opened gives an
// empty text.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ProdCalibration, OffsetsOfTheTwoRunsRoundTowardZero) {
  // Each row: chain-a readings of run 1 and run 2 for the two readings an offset is made of, and the
  // offset. Master: (r1.mas_uut - r2.mas_uut + r2.mas_ref - r1.mas_ref) / 2; the reference's
  // offset is the same over uut_mas and ref_mas.
  const struct {
    // x is the reading that counts positive in run 1 and y the one that counts negative; run 2 has
    // the signs reversed. The offset is (r1x - r2x + r2y - r1y) / 2.
    uint8_t r1x, r1y, r2x, r2y;
    int offset;
  } cases[] = {
      {60, 58, 57, 56, 0},   // (60 - 57 + 56 - 58) / 2 = 1 / 2
      {57, 60, 60, 60, -1},  // -3 / 2
      {60, 57, 57, 57, 1},   // 3 / 2
      {70, 50, 50, 70, 20},  // antennas swapped: the full path difference
      {255, 0, 0, 0, 127},   // readings are unsigned: 255 is not -1
      {0, 0, 254, 0, -127},
      {0, 51, 255, 50, -128},  // the lowest offset that fits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.r1x} << " " << int{c.r1y} << " " << int{c.r2x} << " " << int{c.r2y});
    // Each row is tried once as a master offset and once as a reference offset, since both follow
    // the same rule over different kinds of reading.
    for (bool master : {true, false}) {
      std::vector<ProdRssiRecord> run1 = Readings(1), run2 = Readings(1);
      const int x = master ? kMasUut : kUutMas;
      const int y = master ? kMasRef : kRefMas;
      // The row goes into chain b, index 1 of the offsets checked below. Chains a and c keep 50
      // throughout, so their differences cancel.
      run1[x].b = c.r1x;
      run1[y].b = c.r1y;
      run2[x].b = c.r2x;
      run2[y].b = c.r2y;
      ProdCalibrationBlock block;
      std::string error;
      ASSERT_TRUE(ComputeCalibration(run1, run2, BenchSetup(1), 1700000000, block, error)) << error;
      const auto& offsets = master ? block.channels[0].master : block.channels[0].reference;
      const auto& others = master ? block.channels[0].reference : block.channels[0].master;
      // Division truncates: -3 / 2 gives -1, where a right shift or rounding down would give -2.
      EXPECT_EQ(offsets[1], c.offset);
      EXPECT_EQ(offsets[0], 0);  // the other chains and the other unit's offsets see equal readings
      EXPECT_EQ(offsets[2], 0);
      EXPECT_EQ(others, (std::array<int8_t, 3>{}));
    }
  }
}

TEST(ProdCalibration, SixChannelsFillSixRecordsAndLeaveTheRestZero) {
  std::vector<ProdRssiRecord> run1 = Readings(6), run2 = Readings(6);
  for (size_t i = 0; i < 6; ++i) {
    // Run 2 stays at 50, so channel i gets (60 + 2 * i - 50) / 2 = 5 + i, a different value in
    // each record that would show records written out of order.
    run1[4 * i + kMasUut].c = static_cast<uint8_t>(60 + 2 * i);  // master offset c = i + 5
    run1[4 * i + kRefMas].a = 54;                                // reference offset a = -2
  }
  ProdCalibrationBlock block;
  std::string error;
  ASSERT_TRUE(ComputeCalibration(run1, run2, BenchSetup(6), 1700000000, block, error)) << error;
  const auto bytes = block.Encode();
  // The addresses go master, reference, unit under test. The time starts at byte 24 with its low
  // byte first, 0x6553F100 being 1700000000, and the channel count starts at byte 32.
  const uint8_t head[] = {0x02, 0x5a, 0, 0, 0, 1, 0x02, 0x5a, 0, 0, 0, 3, 0x02, 0x5a, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0,
                          0x00, 0xf1, 0x53, 0x65, 0, 0, 0, 0, 6, 0, 0, 0};
  EXPECT_TRUE(std::equal(std::begin(head), std::end(head), bytes.begin()));
  for (size_t i = 0; i < 6; ++i) {
    // Records start at byte 36 and take 12 bytes each. Within one, the channel is at 0, the master
    // offsets at 4 to 6 and the reference offsets at 7 to 9; 0xFE is -2 as a signed byte.
    const uint8_t* at = bytes.data() + 36 + 12 * i;
    const uint8_t expected[] = {static_cast<uint8_t>(BenchSetup(6).channels[i]), 0, 0, 0, 0, 0, static_cast<uint8_t>(5 + i),
                                0xFE, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), at)) << "record " << i;
  }
  // Six records end at 36 + 72 = 108; what follows belongs to unused channels and must not hold
  // leftovers.
  EXPECT_TRUE(std::all_of(bytes.begin() + 36 + 72, bytes.end(), [](uint8_t b) { return b == 0; }));
  ProdCalibrationBlock back;
  ASSERT_TRUE(ProdCalibrationBlock::Decode(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.Encode(), bytes);
  EXPECT_EQ(back.channels[5].master[2], 10);
}

// The rows lie just outside the range after truncation: 256 / 2 = 128 and -258 / 2 = -129. A sum
// of -257 would still fit, as it truncates to -128.
TEST(ProdCalibration, AnOffsetOutsideASignedByteIsRefusedNotWrapped) {
  // Chain-b readings on channel 64 (the second position), as in the table above.
  const struct {
    bool master;
    uint8_t r1x, r1y, r2x, r2y;
    const char* text;
  } cases[] = {
      {true, 255, 49, 0, 50, "the master offset of chain b (128)"},
      {true, 0, 3, 255, 0, "the master offset of chain b (-129)"},
      {false, 255, 50, 0, 51, "the repeater offset of chain b (128)"},
  };
  for (const auto& c : cases) {
    std::vector<ProdRssiRecord> run1 = Readings(2), run2 = Readings(2);
    // The 4 skips the first channel's readings, so the error has to name the second channel, 64.
    const int x = 4 + (c.master ? kMasUut : kUutMas);
    const int y = 4 + (c.master ? kMasRef : kRefMas);
    run1[x].b = c.r1x;
    run1[y].b = c.r1y;
    run2[x].b = c.r2x;
    run2[y].b = c.r2y;
    ProdCalibrationBlock block;
    // A value left from before, to prove that a refusal clears the block instead of leaving it as
    // it was.
    block.numChannels = 5;
    std::string error;
    EXPECT_FALSE(ComputeCalibration(run1, run2, BenchSetup(2), 1700000000, block, error)) << c.text;
    EXPECT_NE(error.find(c.text), std::string::npos) << error;
    EXPECT_NE(error.find("channel 64"), std::string::npos) << error;
    EXPECT_EQ(block.Encode(), ProdCalibrationBlock{}.Encode());
  }
}

TEST(ProdCalibration, MissingReadingsOrABadChannelCountAreRefused) {
  ProdCalibrationBlock block;
  std::string error;
  // Two channels need eight readings from each run, and the second run has only four.
  EXPECT_FALSE(ComputeCalibration(Readings(2), Readings(1), BenchSetup(2), 0, block, error));
  EXPECT_FALSE(ComputeCalibration(Readings(0), Readings(0), BenchSetup(0), 0, block, error));
  EXPECT_FALSE(ComputeCalibration(Readings(9), Readings(9), BenchSetup(9), 0, block, error));
  EXPECT_EQ(block.numChannels, 0);
  // Eight channels is the largest count accepted, which places the limit exactly between this call
  // and the refused nine.
  EXPECT_TRUE(ComputeCalibration(Readings(8), Readings(8), BenchSetup(8), 0, block, error)) << error;
}

TEST(ProdCalibration, TheTextCopyIsWrittenByteForByte) {
  UtcZone utc;
  TempFolder folder;
  ProdCalibrationBlock block;
  block.masterMac = {0x02, 0x5a, 0x00, 0xab, 0xcd, 0x01};
  block.referenceMac = {0x02, 0x5a, 0x00, 0x0f, 0x10, 0x03};
  block.uutMac = {0x02, 0x5a, 0x00, 0x00, 0x00, 0x02};
  block.time = 1700000000;  // 14 Nov 2023 22:13:20 UTC
  block.numChannels = 2;
  // Holds both ends of the signed byte range. The file must show them as numbers, although a
  // stream would print an int8_t as a character.
  block.channels[0] = {6, {0, -1, 12}, {-128, 127, 3}};
  block.channels[1] = {165, {-3, 4, 0}, {0, 0, -7}};
  block.channels[2] = {48, {9, 9, 9}, {9, 9, 9}};  // past the count: not written
  std::string path, error;
  // The folder is passed with a trailing slash, and the path handed back must still have a single
  // separator before the file name.
  ASSERT_TRUE(WriteCalibrationFile(block, folder.path.string() + "/", path, error)) << error;
  EXPECT_EQ(path, (folder.path / "Production_Test_Calibration_Data_11.14.2023.22.13.20.txt").string());
  EXPECT_EQ(ReadFile(path),
            "Calibration Data :\n"
            "Reference Master 02:5A:00:AB:CD:01\n"
            "Reference Repeater 02:5A:00:0F:10:03\n"
            "Calibration Date 11/14/23 22:13:20\n"
            "Num of Channels 2\n"
            "Calibration Channel 6\n"
            "  from master values   a:0 b:-1 c:12\n"
            "  from repeater values a:-128 b:127 c:3\n"
            "Calibration Channel 165\n"
            "  from master values   a:-3 b:4 c:0\n"
            "  from repeater values a:0 b:0 c:-7\n");
  // Nothing but the copy is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator{}), 1);
}

TEST(ProdCalibration, AFolderThatCannotBeWrittenGivesAnErrorAndNoFile) {
  TempFolder folder;
  // A plain file used as the folder, so that creating the copy beneath it has to fail.
  std::ofstream(folder.path / "plain") << "x";
  ProdCalibrationBlock block;
  block.numChannels = 1;
  std::string path, error;
  EXPECT_FALSE(WriteCalibrationFile(block, (folder.path / "plain").string(), path, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(path.empty());
  // The one entry is the plain file itself: the failed write left nothing beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator{}), 1);
}

}  // namespace
