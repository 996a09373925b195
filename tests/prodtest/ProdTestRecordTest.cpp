// A finished run's test record: its 235 columns and the exact file written for a passing and a
// failing run, against fixture files.
#include "prodtest/ProdTestRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The dotted, lower-case form of the address that goes into record file names. It spells the same
// six bytes as values.uutMac and as the mac array of the rework notes test, and that test finds
// its files only while the two agree.
constexpr const char* kDottedMac = "02.5a.00.01.02.03";

// Owns a fresh folder for one scope and deletes it with its contents at the end. The blanks in the
// name make each write and search also cope with a path that contains spaces.
struct TempFolder {
  fs::path path;
  TempFolder() {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/prodtest record XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
};

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps line endings as written, which a byte-for-byte comparison needs. A file that
  // can't be opened yields an empty string rather than an error, so callers have to check for that
  // themselves.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The run's values of a six-channel bench; every reading differs, so a value in the wrong column shows.
struct RecordColumns : ::testing::Test {
  ProdTestSettings settings;
  std::vector<ProdRssiRecord> records;
  ProdTestResults results{};
  ProdCalibrationBlock calibration;
  // Holds pointers to the four members above but its own copies of throughput and device. A test
  // can therefore change records or results after SetUp and the columns follow, while a new device
  // or throughput must be assigned here.
  ProdRunValues values;
  std::string savedTz;
  bool hadTz = false;

  // Pins the time zone to UTC first, since the calibration time is expected as local date text and
  // the fixture files would otherwise match in one zone only.
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) {
      // Copied into a string because the setenv below may invalidate the pointer getenv returned.
      savedTz = tz;
      hadTz = true;
    }
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    settings.numChannels = 6;
    for (size_t i = 0; i < settings.numChannels; ++i) {
      for (int kind = 0; kind < kRecordsPerChannel; ++kind) {
        ProdRssiRecord r;
        r.channel = static_cast<uint16_t>(settings.channels[i]);
        // The formula lets an expected value be worked out from its position: channel 0, kind 3
        // (kUutMas) gives -(40 + 0 + 3) = -43, and channel 5, kind 0 gives -90. The lowest, -93,
        // still fits int8_t.
        r.unadjRssi = static_cast<int8_t>(-(40 + 10 * static_cast<int>(i) + kind));
        r.noiseFloor = static_cast<int8_t>(-(90 + static_cast<int>(i)));
        r.a = static_cast<uint8_t>(50 + 10 * i + kind);
        r.b = static_cast<uint8_t>(51 + 10 * i + kind);
        r.c = static_cast<uint8_t>(200 + i + kind);  // above 127: chain values print unsigned
        // Records are appended channel by channel and by kind within a channel, so the index is
        // kRecordsPerChannel * i + kind. The column checks rely on this order.
        records.push_back(r);
      }
    }
    // Differs from the record's unadjusted -43, so swapping the "UUT AdjRssi" and "UUT Signal"
    // columns would be noticed.
    records[kUutMas].adjRssi = -41;
    for (size_t i = 0; i < settings.numChannels; ++i) results[i].fill(1);
    // Positions 6 and 7 are marked as not run instead of 0, because 0 is a failed test and has to
    // stay distinguishable from an empty column.
    for (size_t i = settings.numChannels; i < kMaxTestChannels; ++i) results[i].fill(kResultNotRun);
    calibration.time = 1700000000;  // 11/14/23 22:13:20 UTC
    values.settings = &settings;
    values.records = &records;
    values.results = &results;
    values.calibration = &calibration;
    // Transmit rate comes first here, whereas the record's columns put the receive rate first. The
    // last member is the failure reason, and 0 shows as TputTestPass 1.
    values.throughput = ProdThroughputResult{84321, 85123, 165, 0};
    values.device = ProdDeviceRecord{"CPU-0042", "RAD-7781", "C", "WMX2-QVKB-W-A", 0x9100, "new cable A"};
    values.uutMac = "02:5A:00:01:02:03";
    values.masterMac = "02:5A:00:0A:0B:0C";
    values.referenceMac = "02:5A:00:0D:0E:0F";
    values.testRun = 101;
    values.time = "12/14/26 21:30:05";
  }
  void TearDown() override {
    // An unset TZ is not the same as an empty one, so the flag decides between restoring and
    // unsetting. The tzset afterwards makes the C library pick up the change for later tests.
    if (hadTz) {
      ::setenv("TZ", savedTz.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

  // Writes the record through the record writer and returns the file's bytes.
  std::string Written(const std::string& passFail) {
    TempFolder folder;
    CProdRecord record;
    std::string message;
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. After a failed write the function goes on and returns an empty string.
    EXPECT_TRUE(record.WriteTestRecordCsv(folder.path.string(), TestRecordColumns(values, passFail), values.testRun,
                                          passFail, kDottedMac, message))
        << message;
    const std::string name = std::string(kDottedMac) + "_" + passFail + "_Production_Test_Record_101.csv";
    EXPECT_EQ(message, "Wrote Test Results CSV (" + folder.path.string() + "/" + name + ")");
    return ReadFile(folder.path / name);
  }
};

std::string Fixture(const std::string& name) {
  return ReadFile(fs::path(WMXQV_SOURCE_DIR) / "tests/prodtest/fixtures" / name);
}

TEST_F(RecordColumns, APassingRunWritesTheRecordFileByteForByte) {
  const std::string written = Written("Pass");
  const std::string expected = Fixture("pass_record.csv");
  // Without this check a missing fixture and a failed write would both be empty and compare equal.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(written, expected);
}

TEST_F(RecordColumns, AFailingRunWritesTheRecordFileByteForByte) {
  // Test 1 failed: the analysis wrote fail for every test of the tested positions.
  for (size_t i = 0; i < settings.numChannels; ++i) results[i].fill(0);
  // A nonzero reason in the last member marks the throughput test as failed.
  values.throughput = ProdThroughputResult{52000, 84000, 165, kReasonThroughput};
  // The empty revision, zero flags and empty notes cover the fields that a passing run fills.
  values.device = ProdDeviceRecord{"CPU-0042", "RAD-7781", "", "DOBK-KV4-A", 0, ""};
  records[kUutMas].adjRssi = -30;
  const std::string written = Written("Fail");
  const std::string expected = Fixture("fail_record.csv");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(written, expected);
}

TEST_F(RecordColumns, TheColumnsOfASixChannelRunLeaveTheUntestedPositionsEmpty) {
  const std::vector<CsvField> columns = TestRecordColumns(values, "Pass");
  // Fatal, because the lookup below indexes the vector without a bounds check.
  ASSERT_EQ(columns.size(), 235u);
  const auto at = [&](size_t number) -> const CsvField& { return columns[number - 1]; };  // numbered from 1
  // Samples the edges of each block. Position 0 has five test columns (16 to 20) and later
  // positions four, so "Test 5.4" is 20 + 5 * 4 = 40. Each position has 20 Results columns from 51
  // on, so position 6 starts at 51 + 6 * 20 = 171.
  const struct {
    size_t number;
    const char* name;
    const char* value;
  } cases[] = {
      {1, "MAC Address", "02:5A:00:01:02:03"},
      {4, "TestResult", "Pass"},
      {6, "TestVersion", "4"},
      {7, "NumChannels", "6"},
      {13, "Channel 5", "165"},
      {14, "Channel 6", ""},
      {15, "Channel 7", ""},
      {16, "Test 0.0", "Pass"},
      {17, "Test 0.1", "Pass"},
      {40, "Test 5.4", "Pass"},
      {41, "Test 6.1", ""},
      {48, "Test 7.4", ""},
      {49, "UUT AdjRssi", "-41"},
      {50, "UUT Signal", "-43"},
      {51, "Results 0.mas_ref.SignalStrength", "-40"},
      {67, "Results 0.uut_mas.NoiseFloor", "-90"},
      {69, "Results 0.uut_mas.Rssi_b", "54"},
      {70, "Results 0.uut_mas.Rssi_c", "203"},
      {150, "Results 4.uut_mas.Rssi_c", "207"},
      {151, "Results 5.mas_ref.SignalStrength", "-90"},
      {171, "Results 6.mas_ref.SignalStrength", ""},
      {210, "Results 7.uut_mas.Rssi_c", ""},
      {211, "Master MAC", "02:5A:00:0A:0B:0C"},
      {221, "CalibrationDataDate", "11/14/23 22:13:20"},
      {225, "TputTestChannel", "165"},
      {226, "TputTestRxRate", "85123"},
      {227, "TputTestTxRate", "84321"},
      {228, "TputTestPass", "1"},
      {229, "QVVezazezVer", "3.4.6.0"},
      {230, "TestRunNumber", "101"},
      {233, "ReworkFlags", "37120"},
      {235, "ReplaceRadioThreshold", "15"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(at(c.number).name, c.name) << c.number;
    EXPECT_EQ(at(c.number).value, c.value) << c.number;
  }
  // From position 6 on, every Results column is empty.
  for (size_t number = 171; number <= 210; ++number) EXPECT_EQ(at(number).value, "") << at(number).name;
}

TEST_F(RecordColumns, TheResultHoldsWhatTheRecordShows) {
  CProdTestResult result;
  // Seeded so that a FillResult that leaves the field untouched fails the check below.
  result.testResult = "stale";
  FillResult(values, result);
  EXPECT_EQ(result.testResult, "");  // the verdict text is the record's, not the result's
  EXPECT_EQ(result.macText, "02:5A:00:01:02:03");
  EXPECT_EQ(result.testVersion, 4);
  // Six tested channels times four kinds; the untested positions get no records.
  EXPECT_EQ(result.records.size(), 24u);
  EXPECT_EQ(result.calibrationDate, "11/14/23 22:13:20");
  EXPECT_EQ(result.calibration.time, 1700000000);
  EXPECT_EQ(result.tputTxRate, 84321);
  EXPECT_EQ(result.tputRxRate, 85123);
  EXPECT_EQ(result.reworkNotes, "new cable A");
  EXPECT_EQ(result.testRunNumber, 101);
  // Loading the written record gives the same result back.
  TempFolder folder;
  CProdRecord record;
  std::string message;
  ASSERT_TRUE(record.WriteTestRecordCsv(folder.path.string(), TestRecordColumns(values, "Pass"), values.testRun, "Pass",
                                        kDottedMac, message));
  ASSERT_TRUE(record.LoadTestRecord(folder.path.string(), std::string(kDottedMac) + "_Pass_Production_Test_Record_101.csv"));
  const CProdTestResult& loaded = record.GetResult();
  EXPECT_EQ(loaded.testResult, "Pass");
  for (size_t i = 0; i < kMaxTestChannels; ++i) {
    // The empty channel columns of positions 6 and 7 load as 0.
    EXPECT_EQ(loaded.channels[i], i < 6 ? result.channels[i] : 0) << i;
    // Starts at test 1 because test 0 has a column for position 0 alone, which is checked after
    // the loop.
    for (size_t t = 1; t < 5; ++t) EXPECT_EQ(loaded.outcomes[i][t], i < 6 ? 1 : 0) << i << "." << t;
  }
  EXPECT_EQ(loaded.outcomes[0][0], 1);
  for (size_t i = 0; i < result.records.size(); ++i) {
    const ProdRssiRecord& a = loaded.records[i];
    const ProdRssiRecord& b = result.records[i];
    // adjRssi is left out of the comparison: the record has one column for it, checked below on
    // the kUutMas record.
    EXPECT_EQ(std::tie(a.unadjRssi, a.noiseFloor, a.a, a.b, a.c), std::tie(b.unadjRssi, b.noiseFloor, b.a, b.b, b.c)) << i;
  }
  EXPECT_EQ(loaded.records[kUutMas].adjRssi, -41);
  EXPECT_EQ(loaded.masterMac, result.masterMac);
  EXPECT_EQ(loaded.referenceMac, result.referenceMac);
  EXPECT_EQ(loaded.tputTxRate, result.tputTxRate);
  EXPECT_EQ(loaded.tputRxRate, result.tputRxRate);
  EXPECT_EQ(loaded.tputChannel, 165);
  EXPECT_EQ(loaded.programVersion, "3.4.6.0");
  EXPECT_EQ(loaded.assemblyRev, "C");
  EXPECT_EQ(loaded.productNum, "WMX2-QVKB-W-A");
  EXPECT_EQ(loaded.reworkFlags, 0x9100);
  EXPECT_EQ(loaded.reworkNotes, "new cable A");
  EXPECT_EQ(loaded.replaceRadioThreshold, result.replaceRadioThreshold);
  EXPECT_EQ(loaded.noiseFloorThreshold, result.noiseFloorThreshold);
  EXPECT_EQ(loaded.calibrationDate, result.calibrationDate);
}

// The rework notes a device record gives a run are the notes its record is written with, and that
// record is where the next run reads them: over a rework and three runs they stay as typed, the
// blank of the ", " before them never joining them.
TEST_F(RecordColumns, ReworkNotesStayAsTypedOverRuns) {
  const std::array<uint8_t, 6> mac{0x02, 0x5a, 0x00, 0x01, 0x02, 0x03};
  for (const std::string notes : {"new cable A", "", " indented", "two  blanks "}) {
    SCOPED_TRACE("[" + notes + "]");
    // A new folder for each text, or the search would find run 103 of the previous one.
    TempFolder folder;
    CProdRecord device;
    device.SetMac(mac);
    ProdDeviceRecord typed = values.device;
    typed.reworkNotes = notes;
    device.SetDeviceRecord(typed);
    // Numbered 100, so the first pass of the loop finds 100 as the last run and writes 101.
    ASSERT_TRUE(device.WriteDeviceRecordCsv(folder.path.string(), ProdDeviceRecordName(kDottedMac, 100)));
    for (int run = 101; run <= 103; ++run) {
      // A new object on each pass, so the notes can come from the file alone and not from memory.
      CProdRecord latest;
      latest.FindLatestRecord(mac, folder.path.string());
      ASSERT_EQ(latest.GetLastRun(), run - 1);
      std::string message;
      ASSERT_EQ(latest.ReadRecord(message), 0) << message;
      EXPECT_EQ(latest.GetDeviceRecord().reworkNotes, notes) << "read before run " << run;
      // Feeds what was read into the next record, so a blank gained or lost in one round trip
      // would carry on into the following runs.
      values.device = latest.GetDeviceRecord();
      values.testRun = run;
      ASSERT_TRUE(latest.WriteTestRecordCsv(folder.path.string(), TestRecordColumns(values, "Pass"), run, "Pass",
                                            kDottedMac, message))
          << message;
    }
    CProdRecord last;
    last.FindLatestRecord(mac, folder.path.string());
    std::string message;
    ASSERT_EQ(last.ReadRecord(message), 0) << message;
    EXPECT_EQ(last.GetDeviceRecord().reworkNotes, notes);
    // The file holds the notes once, after the separator's one blank.
    const std::string text = ReadFile(folder.path / (std::string(kDottedMac) + "_Pass_Production_Test_Record_103.csv"));
    // For " indented" the file has two blanks after the comma, the first belonging to the
    // separator and the second to the notes.
    EXPECT_NE(text.find(", 37120, " + notes + ", 15, End\n"), std::string::npos) << text;
  }
}

}  // namespace
