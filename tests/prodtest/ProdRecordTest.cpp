// A unit's production records: the latest one found in a seeded folder, and its fields read.
#include "prodtest/ProdRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Both spell the same unit as kMacBytes: the dotted lower-case form begins file names, and the
// colon upper-case form stands inside the records. Change all three together, or the lookups and
// the address comparison in the reads stop agreeing.
constexpr const char* kMac = "00.30.1a.01.02.03";
constexpr const char* kColonMac = "00:30:1A:01:02:03";

// The folder lives exactly as long as the object and goes with everything in it, including the
// directories some tests create under record names.
struct TempFolder {
  fs::path path;
  TempFolder() {
    // mkdtemp overwrites the six X's in place, so this must be a writable array and not a pointer
    // to a literal. The spaces put a path with blanks through every test that uses the folder.
    char pattern[] = "/tmp/prodtest records XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
  fs::path Seed(const std::string& name, const std::string& text = "") const {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. An existing file of that name is truncated, which lets a loop seed one
    // name again and again; with no text an empty file is made.
    std::ofstream(path / name) << text;
    return path / name;
  }
};

constexpr std::array<uint8_t, 6> kMacBytes{0x00, 0x30, 0x1a, 0x01, 0x02, 0x03};

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps the line ends as they were written, so comparisons cover the exact bytes. A
  // file that is missing or empty gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // A directory iterator promises no order, so the names are sorted before they are compared with
  // an expected list. Subdirectories are listed too.
  std::sort(names.begin(), names.end());
  return names;
}

// A test record of the version with `cells` values (235 for version 4), names "n<i>", values "v<i>"
// except those given.
std::string TestRecordText(int version, size_t cells, const std::map<size_t, std::string>& values) {
  std::string names;
  std::string line;
  for (size_t i = 0; i < cells; ++i) {
    const auto given = values.find(i);
    names += "n" + std::to_string(i) + ", ";
    // A given value wins, then cell 5 takes the version, and what is left is "0", not "v<i>". For
    // version 4 with {6, "9"} the line starts 0, 0, 0, 0, 0, 4, 9, 0.
    line += (given != values.end() ? given->second : i == 5 ? std::to_string(version) : "0") + ", ";
  }
  // The closing "End" is one more cell on both lines, so a record made with 229 cells loads as 230
  // fields.
  return names + "End\n" + line + "End\n";
}

// Sets HOME, the default record folder, for the time of a test.
struct HomeFolder {
  // HOME belongs to the whole process, so it has to be put back before the next test. Declare this
  // object after the TempFolder it points to: destruction runs in reverse, and HOME is restored
  // before that folder is removed.
  std::string saved;
  // getenv returns null for an unset variable, and a std::string cannot be built from null, so an
  // unset HOME is kept as an empty string.
  explicit HomeFolder(const std::string& path) : saved(std::getenv("HOME") ? std::getenv("HOME") : "") {
    ::setenv("HOME", path.c_str(), 1);
  }
  ~HomeFolder() { ::setenv("HOME", saved.c_str(), 1); }
};

// The spelling "Addres" is part of the file format: the device record writer is expected to
// produce these same seven names, letter for letter.
const std::string kHeader = "MAC Addres, Cpu Serial, Radio Serial, Assembly Rev, Product Num, Rework Flags, Rework Notes\n";

TEST(ProdRecord, TheLatestRecordOfTheUnitIsFoundAndNamesItsVerdict) {
  TempFolder folder;
  // With nothing to find, the lookup still fills in a path, that of run 000, so callers must test
  // `found` and not whether the path is empty.
  EXPECT_FALSE(FindLatestRecord(folder.path, kMac).found);
  EXPECT_EQ(FindLatestRecord(folder.path, kMac).path,
            folder.path.string() + "/00.30.1a.01.02.03_Production_Test_Record_000.csv");
  folder.Seed("00.30.1a.01.02.03_Production_Test_Record_100.csv");
  folder.Seed("00.30.1a.01.02.03_Pass_Production_Test_Record_101.csv");
  folder.Seed("00.30.1a.01.02.03_Fail_Production_Test_Record_102.csv");
  // This record and the directory below carry higher runs than 102. Picking 102 therefore shows
  // that the lookup filters by address and by file type before it compares runs.
  folder.Seed("00.30.1a.01.02.04_Pass_Production_Test_Record_109.csv");  // another unit
  fs::create_directory(folder.path / "00.30.1a.01.02.03_Pass_Production_Test_Record_150.csv");  // a folder
  const ProdRecordLookup lookup = FindLatestRecord(folder.path, kMac);
  EXPECT_TRUE(lookup.found);
  EXPECT_EQ(lookup.lastRun, 102);
  EXPECT_EQ(lookup.path, folder.path.string() + "/00.30.1a.01.02.03_Fail_Production_Test_Record_102.csv");
  // With 102 and 101 gone, the highest run left is 100, whose name has no verdict. The directory
  // at run 150 is still there and still must not count.
  fs::remove(folder.path / "00.30.1a.01.02.03_Fail_Production_Test_Record_102.csv");
  fs::remove(folder.path / "00.30.1a.01.02.03_Pass_Production_Test_Record_101.csv");
  EXPECT_EQ(FindLatestRecord(folder.path, kMac).path,
            folder.path.string() + "/00.30.1a.01.02.03_Production_Test_Record_100.csv");
}

// What a folder holds of the unit decides what is found: a new unit's device record (run 000) is
// found and read like a later one, and only a folder without any of the unit's records finds nothing.
TEST(ProdRecord, ANewUnitsDeviceRecordIsItsLatestRecord) {
  // This name serves both as a seeded file and as the path expected when nothing is found. Run 000
  // and path are the same in both situations, so `found` alone tells them apart.
  const std::string device000 = "00.30.1a.01.02.03_Production_Test_Record_000.csv";
  const struct {
    const char* what;
    std::vector<std::string> files;
    bool found;
    int lastRun;
    std::string latest;
  } cases[] = {
      {"nothing of the unit", {"00.30.1a.01.02.04_Production_Test_Record_000.csv"}, false, 0, device000},
      {"the new unit's device record", {device000}, true, 0, device000},
      {"its device record beside another unit's later one",
       {"00.30.1a.01.02.04_Production_Test_Record_100.csv", device000}, true, 0, device000},
      {"the first test left its device record behind",
       {device000, "00.30.1a.01.02.03_Pass_Production_Test_Record_001.csv"}, true, 1,
       "00.30.1a.01.02.03_Pass_Production_Test_Record_001.csv"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    for (const std::string& name : c.files) {
      // rfind with position 0 is a starts-with test: the address written into the file follows the
      // one in its name, so a record of the unit passes the address comparison. The notes cell
      // after the last comma is empty, which still counts as the seventh cell.
      folder.Seed(name, kHeader + (name.rfind(kMac, 0) == 0 ? kColonMac : "00:30:1A:01:02:04") +
                            std::string(", CPU1, RAD2, B, DOBK-KV4-A, 0, \n"));
    }
    const ProdRecordLookup lookup = FindLatestRecord(folder.path, kMac);
    EXPECT_EQ(lookup.found, c.found) << c.what;
    EXPECT_EQ(lookup.lastRun, c.lastRun) << c.what;
    EXPECT_EQ(lookup.path, (folder.path / c.latest).string()) << c.what;
    // The device dialog reads the same record through the unit's production record.
    CProdRecord record;
    // The member reports true even for the folder that holds nothing of the unit. The missing
    // record shows up later, when ReadRecord returns 6.
    EXPECT_TRUE(record.FindLatestRecord(kMacBytes, folder.path.string())) << c.what;
    EXPECT_EQ(record.GetRecordPath(), lookup.path) << c.what;
    EXPECT_EQ(record.GetLastRun(), c.lastRun) << c.what;
    std::string message;
    EXPECT_EQ(record.ReadRecord(message), c.found ? 0 : 6) << c.what << ": " << message;
  }
}

TEST(ProdRecord, DeviceRecordsAreReadAndTheirFaultsNamed) {
  TempFolder folder;
  // A device record has seven cells. In the last case the comma in the notes makes eight, so cell
  // 5 is read as a test record version; "4" is a known version, but eight cells are too few for
  // it, hence code 5 and not 3.
  const struct {
    std::string values;
    int code;
    std::string message;
  } cases[] = {
      {"00:30:1A:01:02:03, CPU1, RAD2, B, DOBK-KV4-A, 33024, new cable\n", 0, ""},
      {"00:30:1A:01:02:04, CPU1, RAD2, B, DOBK-KV4-A, 0, \n", 4,
       "MAC address in file does not match Unit under test (uut- 00:30:1A:01:02:03 file - 00:30:1A:01:02:04)"},
      {"00:30:1A:01:02:03, CPU1, RAD2\n", 2,
       "Failed reading device record CSV - either old version or truncated (num of cells - 3)"},
      {"00:30:1A:01:02:03, CPU1, RAD2, B, WMX9, 0, \n", 3, "Product Number in file is not valid (ProdNum- WMX9)"},
      {"00:30:1A:01:02:03, CPU1, RAD2, B, DOBK-KV4-A, 4, a, b\n", 5, "Problem with CSV file - version 4 num cells 8"},
  };
  for (const auto& c : cases) {
    // The same file name is written for each case, which relies on Seed truncating what the case
    // before left.
    const fs::path file = folder.Seed("record.csv", kHeader + c.values);
    ProdDeviceRecord record;
    // The old text must be gone after a successful read, because the first case expects an empty
    // message.
    std::string message = "stale";
    EXPECT_EQ(ReadProdRecord(file, kColonMac, record, message), c.code) << c.values;
    EXPECT_EQ(message, c.message);
    if (c.code == 0) {
      EXPECT_EQ(record.cpuSerial, "CPU1");
      EXPECT_EQ(record.radioSerial, "RAD2");
      EXPECT_EQ(record.assemblyRev, "B");
      EXPECT_EQ(record.productNum, "DOBK-KV4-A");
      // The file holds the flags in decimal: 33024 is 0x8100.
      EXPECT_EQ(record.reworkFlags, 0x8100);
      EXPECT_EQ(record.reworkNotes, "new cable");
    }
  }
  ProdDeviceRecord record;
  std::string message;
  EXPECT_EQ(ReadProdRecord(folder.path / "none.csv", kColonMac, record, message), 6);
}

// The version in cell 5 selects the layout. Revision, product, flags and notes then come from
// cells 230 to 233, and the "x" in cell 3, where a device record keeps its revision, must not be
// taken.
TEST(ProdRecord, AVersionFourTestRecordGivesItsDeviceFields) {
  TempFolder folder;
  std::string values = std::string(kColonMac) + ", CPU1, RAD2, x, y, 4";
  // Cells 0 to 5 are already in the string, so the loop adds 6 to 234 for 235 in all. No "End"
  // cell follows here, while TestRecordText adds one; the read accepts both.
  for (size_t cell = 6; cell < 235; ++cell) {
    values += ", ";
    values += cell == 230 ? "C" : cell == 231 ? "WMX2-QVKB-W-A" : cell == 232 ? "36864" : cell == 233 ? "radio" : "0";
  }
  ProdDeviceRecord record;
  std::string message;
  // The first line holds a single word against 235 values, so this read cannot depend on the
  // column names. ASSERT stops the test here because the field checks mean nothing after a failed
  // read.
  ASSERT_EQ(ReadProdRecord(folder.Seed("test.csv", "names\n" + values + "\n"), kColonMac, record, message), 0) << message;
  EXPECT_EQ(record.assemblyRev, "C");
  EXPECT_EQ(record.productNum, "WMX2-QVKB-W-A");
  // The decimal 36864 in cell 232 is 0x9000.
  EXPECT_EQ(record.reworkFlags, 0x9000);
  EXPECT_EQ(record.reworkNotes, "radio");
}

// Runs must be compared as numbers and without regard to the verdict. As text, "999" would beat
// "1000", and "Pass_..._002" would beat "Fail_..._003".
TEST(ProdRecord, TheLatestRecordHasTheHighestRunNumberPastNineHundredNinetyNine) {
  const struct {
    std::vector<std::string> files;
    int lastRun;
    std::string latest;
  } cases[] = {
      {{"00.30.1a.01.02.03_Pass_Production_Test_Record_002.csv", "00.30.1a.01.02.03_Fail_Production_Test_Record_003.csv"},
       3, "00.30.1a.01.02.03_Fail_Production_Test_Record_003.csv"},
      {{"00.30.1a.01.02.03_Production_Test_Record_100.csv"}, 100, "00.30.1a.01.02.03_Production_Test_Record_100.csv"},
      {{"00.30.1a.01.02.03_Fail_Production_Test_Record_999.csv", "00.30.1a.01.02.03_Production_Test_Record_1000.csv"},
       1000, "00.30.1a.01.02.03_Production_Test_Record_1000.csv"},
      {{"00.30.1a.01.02.03_Production_Test_Record_1000.csv", "00.30.1a.01.02.03_Pass_Production_Test_Record_1001.csv",
        "00.30.1a.01.02.03_Pass_Production_Test_Record_999.csv"},
       1001, "00.30.1a.01.02.03_Pass_Production_Test_Record_1001.csv"},
      // Names that carry no run number are not taken for one.
      {{"00.30.1a.01.02.03_Pass_Production_Test_Record_004.csv", "00.30.1a.01.02.03_Production_Test_Record_x12.csv",
        "00.30.1a.01.02.03_Production_Test_Record_500.csv.bak"},
       4, "00.30.1a.01.02.03_Pass_Production_Test_Record_004.csv"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    for (const std::string& file : c.files) folder.Seed(file);
    CProdRecord record;
    EXPECT_TRUE(record.FindLatestRecord(kMacBytes, folder.path.string()));
    EXPECT_EQ(record.GetLastRun(), c.lastRun) << c.latest;
    EXPECT_EQ(record.GetRecordPath(), folder.path.string() + "/" + c.latest);
    // No SetMac is called here: the lookup itself takes over the address bytes and turns them into
    // the colon form.
    EXPECT_EQ(record.GetMacText(), kColonMac);
  }
}

TEST(ProdRecord, ReadingTheLatestRecordGivesItsCodeAndLoadedFlag) {
  // Only the cells that a device record is read from are set, plus the version that TestRecordText
  // puts in cell 5. The rest stay "0".
  const std::string v4 = [] {
    std::map<size_t, std::string> values = {{0, kColonMac}, {1, "CPU1"}, {2, "RAD2"}, {230, "C"},
                                            {231, "WMX2-QVKB-A"}, {232, "36864"}, {233, "radio"}};
    return TestRecordText(4, 235, values);
  }();
  // The codes depend on cell count and cell 5 together. Four cells give 2; eight cells with 256 in
  // cell 5 give 3, as that is no version with a product; version 3 with 200 cells is too short and
  // gives 5.
  const struct {
    const char* what;
    std::string text;  // nothing seeded when empty
    int code;
    std::string notes;
  } cases[] = {
      {"device record", kHeader + "00:30:1A:01:02:03, CPU1, RAD2, B, DOBK-KV4-A, 256, relooped\n", 0, "relooped"},
      {"version 4 test record", v4, 0, "radio"},
      {"truncated", kHeader + "00:30:1A:01:02:03, CPU1, RAD2, B\n", 2, ""},
      // A comma in the notes shifts the cells: cell 5 reads as a version and no product is taken.
      {"comma in the notes", kHeader + "00:30:1A:01:02:03, CPU1, RAD2, B, DOBK-KV4-A, 256, cable, relooped\n", 3, ""},
      {"another unit", kHeader + "00:30:1A:01:02:04, CPU1, RAD2, B, DOBK-KV4-A, 0, \n", 4, ""},
      {"short version 3", TestRecordText(3, 200, {{0, kColonMac}}), 5, ""},
      {"no file", "", 6, ""},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    // The name says "Pass" and run 007 for device records and test records alike, so the contents
    // alone must decide how the file is read. With nothing seeded, the lookup leaves the run 000
    // path, and opening it fails with 6.
    if (!c.text.empty()) folder.Seed("00.30.1a.01.02.03_Pass_Production_Test_Record_007.csv", c.text);
    CProdRecord record;
    record.FindLatestRecord(kMacBytes, folder.path.string());
    std::string message = "stale";
    EXPECT_EQ(record.ReadRecord(message), c.code) << c.what;
    // The loaded flag must agree with the return code: set for 0 and clear for each failure.
    // Callers may rely on either.
    EXPECT_EQ(record.IsLoaded(), c.code == 0) << c.what;
    EXPECT_EQ(message.empty(), c.code == 0) << c.what << ": " << message;
    if (c.code == 0) {
      EXPECT_EQ(record.GetDeviceRecord().cpuSerial, "CPU1") << c.what;
      EXPECT_EQ(record.GetDeviceRecord().radioSerial, "RAD2") << c.what;
      EXPECT_EQ(record.GetDeviceRecord().reworkNotes, c.notes) << c.what;
    }
  }
}

// A device record goes away when the test written after it has the very next run number: 0 then 1,
// 100 then 101, 1000 then 1001. In the last case 102 follows 100, so both files stay.
TEST(ProdRecord, DeviceRecordsAreWrittenAndTheFirstTestAfterOneReplacesIt) {
  const struct {
    int deviceRun;  // the device record written
    ProdDeviceRecord device;
    std::string line;  // its values line
    int testRun;       // the test written after it
    bool deviceStays;
  } cases[] = {
      {0, {"CPU-1", "RAD-2", "A", "WMX2-QVKB-A", 0, ""}, "00:30:1A:01:02:03, CPU-1, RAD-2, A, WMX2-QVKB-A, 0, \n", 1,
       false},
      {100, {"CPU-1", "RAD-9", "B", "DOBK-KV4-A", 0x9100, "cable A swapped"},
       "00:30:1A:01:02:03, CPU-1, RAD-9, B, DOBK-KV4-A, 37120, cable A swapped\n", 101, false},
      {1000, {"CPU-1", "RAD-9", "B", "DOBK-KV4-A", 0x8400, "radio"},
       "00:30:1A:01:02:03, CPU-1, RAD-9, B, DOBK-KV4-A, 33792, radio\n", 1001, false},
      // Later tests leave the device record of their rework alone.
      {100, {"CPU-1", "RAD-9", "B", "DOBK-KV4-A", 0x8200, "absorber"},
       "00:30:1A:01:02:03, CPU-1, RAD-9, B, DOBK-KV4-A, 33280, absorber\n", 102, true},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    CProdRecord record;
    // Nothing is looked up for this object, so the address in the written line comes from SetMac
    // and has to be set before the write.
    record.SetMac(kMacBytes);
    record.SetDeviceRecord(c.device);
    const std::string deviceName = ProdDeviceRecordName(kMac, c.deviceRun);
    ASSERT_TRUE(record.WriteDeviceRecordCsv(folder.path.string(), deviceName)) << deviceName;
    // The whole file is compared, so the decimal form of the flags counts as well: 0x9100 is
    // written as 37120, 0x8400 as 33792 and 0x8200 as 33280.
    EXPECT_EQ(ReadFile(folder.path / deviceName),
              "MAC Addres, Cpu Serial, Radio Serial, Assembly Rev, Product Num, Rework Flags, Rework Notes\n" + c.line);
    // The test continues from the device record just written.
    CProdRecord test;
    // A second object learns of the device record from the folder alone. The lookup comes before
    // the write, so the object knows the last run when the test record is made.
    test.FindLatestRecord(kMacBytes, folder.path.string());
    EXPECT_EQ(test.GetLastRun(), c.deviceRun);
    std::string message;
    ASSERT_TRUE(test.WriteTestRecordCsv(folder.path.string(), {{"MAC Address", kColonMac}}, c.testRun, "Pass", kMac,
                                        message));
    const std::string testName = ProdTestRecordName(kMac, "Pass", c.testRun);
    std::vector<std::string> expected{testName};
    if (c.deviceStays) expected.push_back(deviceName);
    // The list must be in the same order as Listing returns, whichever names it holds.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(folder.path), expected) << c.testRun;
  }
  // Run numbers are padded to three digits and grow beyond that without being cut: 0 gives 000,
  // and 1000 keeps its four digits.
  EXPECT_EQ(ProdTestRecordName(kMac, "Fail", 1000), "00.30.1a.01.02.03_Fail_Production_Test_Record_1000.csv");
  EXPECT_EQ(ProdDeviceRecordName(kMac, 0), "00.30.1a.01.02.03_Production_Test_Record_000.csv");
}

TEST(ProdRecord, FieldsThatWouldShiftTheCellsAreRefusedAndNothingIsWritten) {
  // A comma would add a cell, and a line feed or carriage return would break the values line, so a
  // later read would take values from the wrong cells.
  const char* bad[] = {"cable A, cable B", "line\nbreak", "carriage\rreturn"};
  for (const char* text : bad) {
    TempFolder folder;
    CProdRecord record;
    std::vector<std::string> boxes;
    record.SetWriteErrorBox([&](const std::string& box) { boxes.push_back(box); });
    record.SetMac(kMacBytes);
    record.SetDeviceRecord({"CPU-1", "RAD-2", "A", "WMX2-QVKB-A", 0x8100, text});
    EXPECT_FALSE(record.WriteDeviceRecordCsv(folder.path.string(), ProdDeviceRecordName(kMac, 100))) << text;
    // The two writers report a refused field differently. The device record raises a box with the
    // column title "Rework Notes", while the test record puts the name it was given,
    // "ReworkNotes", into the message.
    ASSERT_EQ(boxes.size(), 1u) << text;
    EXPECT_NE(boxes[0].find("Rework Notes"), std::string::npos) << boxes[0];
    std::string message;
    EXPECT_FALSE(record.WriteTestRecordCsv(folder.path.string(), {{"MAC Address", kColonMac}, {"ReworkNotes", text}},
                                           101, "Pass", kMac, message));
    EXPECT_NE(message.find("ReworkNotes"), std::string::npos) << message;
    // The folder itself is usable, so an empty listing means the fields were checked before
    // anything was left on disk, not even a partial file.
    EXPECT_TRUE(Listing(folder.path).empty()) << text;
  }
}

TEST(ProdRecord, AFolderThatCannotBeUsedFallsBackToTheDefaultRecordFolder) {
  TempFolder home;
  TempFolder folder;
  // This folder is never created. It stands for an unusable record folder here, and for an
  // unusable home as well in the second block.
  const std::string missing = (folder.path / "gone").string();
  const std::vector<CsvField> pairs = {{"MAC Address", kColonMac}};
  {
    HomeFolder at(home.path.string());
    CProdRecord record;
    std::vector<std::string> boxes;
    record.SetWriteErrorBox([&](const std::string& box) { boxes.push_back(box); });
    std::string message;
    ASSERT_TRUE(record.WriteTestRecordCsv(missing, pairs, 3, "Fail", kMac, message));
    const std::string name = "00.30.1a.01.02.03_Fail_Production_Test_Record_003.csv";
    // The box appears although the write succeeds, so a true result does not mean the record is in
    // the folder that was asked for.
    EXPECT_EQ(boxes, (std::vector<std::string>{"Not able to switch to output directory " + missing +
                                               ". Check Directory!\n The output file will be written to the " +
                                               home.path.string() + " folder!"}));
    EXPECT_EQ(message, "Wrote Test Results CSV (" + home.path.string() + "/" + name + ")");
    // The writer adds the closing "End" to both lines; the caller's pairs do not contain it.
    EXPECT_EQ(ReadFile(home.path / name), "MAC Address, End\n00:30:1A:01:02:03, End\n");
  }
  {
    HomeFolder at(missing);
    CProdRecord record;
    std::vector<std::string> boxes;
    record.SetWriteErrorBox([&](const std::string& box) { boxes.push_back(box); });
    std::string message;
    // Home is the same missing folder, so one box covers the whole failure and no second attempt
    // is reported.
    EXPECT_FALSE(record.WriteTestRecordCsv(missing, pairs, 4, "Fail", kMac, message));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Not able to switch to output directory " + missing + ". Check Directory!\n The file not written!!");
    // The device record has no fallback.
    record.SetMac(kMacBytes);
    EXPECT_FALSE(record.WriteDeviceRecordCsv(missing, ProdDeviceRecordName(kMac, 0)));
    // The boxes of both writes collect in one vector, so the device record's box is the second.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "Not able to switch to output directory " + missing + ". Check Directory. File not Written!");
  }
}

// A folder that can be entered but where the record cannot be made (no file can be made in /proc,
// not even by root), or where it cannot be finished (a folder stands at its name), is no more usable
// than a missing one: the test record goes home. The session log says so in the record's own words
// ("Not able to open file for writing in that directory ..."), then where the record went; the
// "Write Error" box names the path and the system's reason.
TEST(ProdRecord, AFolderWhereTheRecordCannotBeMadeIsUnusableAndEachFailureSaysWhy) {
  // This must equal the name the writer builds from kMac, "Pass" and run 5. Otherwise the
  // directories made below would not stand in its way.
  const std::string name = "00.30.1a.01.02.03_Pass_Production_Test_Record_005.csv";
  const std::vector<CsvField> pairs = {{"MAC Address", kColonMac}};
  const std::string proc = "/proc";
  const struct {
    const char* what;
    bool folderBlocked;  // a folder stands at the record's name in the record folder (else /proc)
    bool homeBlocked;    // the same in the home folder
    bool homeIsProc;
    bool written;
  } cases[] = {
      {"no file can be made", false, false, false, true},
      {"the file cannot be finished", true, false, false, true},
      {"nor at home", false, true, false, false},
      {"home is the same folder", false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder home;
    TempFolder folder;
    if (c.folderBlocked) fs::create_directory(folder.path / name);
    if (c.homeBlocked) fs::create_directory(home.path / name);
    // /proc is the record folder unless a directory blocks the name, so "nor at home" fails first
    // in /proc and then on the blocked home.
    const std::string dir = c.folderBlocked ? folder.path.string() : proc;
    const std::string homeDir = c.homeIsProc ? proc : home.path.string();
    // Declared after both temporary folders, so HOME is restored before they are removed.
    HomeFolder at(homeDir);
    CProdRecord record;
    std::vector<std::string> boxes;
    record.SetWriteErrorBox([&](const std::string& box) { boxes.push_back(box); });
    std::string message;
    EXPECT_EQ(record.WriteTestRecordCsv(dir, pairs, 5, "Pass", kMac, message), c.written);
    ASSERT_FALSE(boxes.empty());
    // A directory in the way has a known system text. For /proc only the colon is expected,
    // leaving the system's reason open.
    const std::string reason = c.folderBlocked ? ": Is a directory." : ": ";
    // rfind with position 0 returns 0 only if the box begins with this text, so what follows the
    // reason is checked separately below.
    EXPECT_EQ(boxes[0].rfind("Not able to write the test record " + dir + "/" + name + reason, 0), 0u) << boxes[0];
    const std::string notOpened = "Not able to open file for writing in that directory " + dir + "\n\n";
    const std::string goesHome = " The output file will be written to the " + homeDir + " folder!\n";
    if (c.written) {
      EXPECT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find("\n The output file will be written to the " + homeDir + " folder!"), std::string::npos)
          << boxes[0];
      // The message grows step by step: the failed folder, the move to home, then the final path.
      // The failure text stays in it even though the record was written.
      EXPECT_EQ(message, notOpened + goesHome + "Wrote Test Results CSV (" + homeDir + "/" + name + ")");
      EXPECT_EQ(ReadFile(home.path / name), "MAC Address, End\n00:30:1A:01:02:03, End\n");
    } else if (c.homeIsProc) {
      EXPECT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find("\n The file not written!!"), std::string::npos) << boxes[0];
      // When home is the folder that just failed, it is not tried again: one box, and a message
      // that stops after the first failure.
      EXPECT_EQ(message, notOpened);
    } else {
      // Two different folders were tried, so there is a box for each, and the message holds both
      // failures in the order they happened.
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[1], "Not able to write the test record " + homeDir + "/" + name +
                              ": Is a directory.\n The file not written!!");
      EXPECT_EQ(message, notOpened + goesHome + "Not able to open file for writing in that directory " + homeDir + "\n\n");
    }
  }
  // The device record stays where it was chosen (its window stays open), with the box.
  for (bool blocked : {false, true}) {
    TempFolder folder;
    const std::string device = ProdDeviceRecordName(kMac, 0);
    if (blocked) fs::create_directory(folder.path / device);
    const std::string dir = blocked ? folder.path.string() : proc;
    CProdRecord record;
    record.SetMac(kMacBytes);
    std::vector<std::string> boxes;
    record.SetWriteErrorBox([&](const std::string& box) { boxes.push_back(box); });
    EXPECT_FALSE(record.WriteDeviceRecordCsv(dir, device));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Not able to write the device record " + dir + "/" + device + ": ", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(". Check Directory. File not Written!"), std::string::npos) << boxes[0];
    if (blocked) {
      EXPECT_NE(boxes[0].find(": Is a directory."), std::string::npos) << boxes[0];
    }
  }
}

TEST(ProdRecord, TheUnitsRecordFilesAreListedByRunNumber) {
  TempFolder folder;
  CProdRecord record;
  // The old entry must disappear even when nothing is found, so the function replaces the caller's
  // list and does not append to it.
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(record.ListRecordFiles(kMacBytes, folder.path.string(), names), 0);
  EXPECT_TRUE(names.empty());
  // The files are seeded out of order. The calibration file starts with the unit's address too, so
  // the prefix alone must not be enough to be listed.
  for (const char* file : {"00.30.1a.01.02.03_Pass_Production_Test_Record_002.csv",
                           "00.30.1a.01.02.03_Production_Test_Record_000.csv",
                           "00.30.1a.01.02.03_Fail_Production_Test_Record_001.csv",
                           "00.30.1a.01.02.04_Pass_Production_Test_Record_005.csv",  // another unit
                           "00.30.1a.01.02.03_Production_Test_Calibration.txt"}) {
    folder.Seed(file);
  }
  fs::create_directory(folder.path / "00.30.1a.01.02.03_Pass_Production_Test_Record_009.csv");  // a folder
  EXPECT_EQ(record.ListRecordFiles(kMacBytes, folder.path.string(), names), 3);
  // The order is by run and not by text; sorted as text, the names would run Fail 001, Pass 002,
  // Production 000.
  EXPECT_EQ(names, (std::vector<std::string>{"00.30.1a.01.02.03_Production_Test_Record_000.csv",
                                             "00.30.1a.01.02.03_Fail_Production_Test_Record_001.csv",
                                             "00.30.1a.01.02.03_Pass_Production_Test_Record_002.csv"}));
}

TEST(ProdRecord, OlderTestRecordVersionsLoadWhatTheyHold) {
  // A version-2 record: no run number, assembly revision, product or rework columns.
  std::map<size_t, std::string> v2 = {{0, kColonMac}, {3, "Fail"}, {4, "01/02/25 10:11:12"}, {6, "2"},
                                      {7, "6"}, {8, "149"}, {9, "40"}, {15, "Pass"}, {16, "Pass"}, {17, "Fail"},
                                      {20, "Pass"}, {24, "Pass"}, {48, "-40"}, {49, "-42"}, {50, "-44"},
                                      {51, "-97"}, {52, "61"}, {53, "62"}, {54, "63"}, {210, "02:5A:00:0A:0B:0C"},
                                      {219, "-99"}, {220, "01/01/25 09:00:00"}, {221, "3"}, {222, "5"},
                                      {223, "60000"}, {224, "149"}, {225, "71000"}, {226, "72000"}, {227, "1"},
                                      {228, "3.4.5.0"}};
  TempFolder folder;
  // The 229 cells run from 0 to 228, so the program version in cell 228 is the last value before
  // "End".
  folder.Seed("v2.csv", TestRecordText(2, 229, v2));
  CProdRecord record;
  ASSERT_TRUE(record.LoadTestRecord(folder.path.string(), "v2.csv"));
  const CProdTestResult& r = record.GetResult();
  EXPECT_EQ(r.macText, kColonMac);
  EXPECT_EQ(r.testResult, "Fail");
  EXPECT_FALSE(r.IsPass());
  EXPECT_EQ(r.testVersion, 2);
  EXPECT_EQ(r.numChannels, 2);
  EXPECT_EQ(r.channels[0], 6);
  EXPECT_EQ(r.channels[1], 149);
  // Cell 6 says two channels, so cells 7 and 8 are taken and the 40 in cell 9 is ignored.
  EXPECT_EQ(r.channels[2], 0);  // past the channel count
  // The expected values fit four cells per channel from cell 15 on. Cells 15 to 17 give 1, 1, 0
  // for channel 0, and cell 20 is the second outcome of channel 1. Cell 24 would be the second of
  // channel 2, which lies past the channel count and stays 0.
  EXPECT_EQ(r.outcomes[0], (std::array<uint8_t, 5>{1, 1, 0, 0, 0}));
  EXPECT_EQ(r.outcomes[1], (std::array<uint8_t, 5>{0, 1, 0, 0, 0}));
  EXPECT_EQ(r.outcomes[2], (std::array<uint8_t, 5>{0, 0, 0, 0, 0}));
  EXPECT_EQ(r.Record(0, kUutMas).adjRssi, -40);
  EXPECT_EQ(r.Record(0, kUutMas).unadjRssi, 0);  // the reading's own column comes after column 49
  // Cells 50, 51 and 54 supply this record's -44, -97 and 63.
  EXPECT_EQ(r.Record(0, kMasRef).unadjRssi, -44);
  EXPECT_EQ(r.Record(0, kMasRef).noiseFloor, -97);
  EXPECT_EQ(r.Record(0, kMasRef).c, 63);
  EXPECT_EQ(r.masterMac, "02:5A:00:0A:0B:0C");
  EXPECT_EQ(r.noiseFloorThreshold, -99);
  EXPECT_EQ(r.calibrationDate, "01/01/25 09:00:00");
  EXPECT_EQ(r.adjRssiThreshold, 3);
  EXPECT_EQ(r.overSignalThreshold, 5);
  EXPECT_EQ(r.throughputThreshold, 60000);
  EXPECT_EQ(r.tputChannel, 149);
  EXPECT_EQ(r.tputRxRate, 71000);
  EXPECT_EQ(r.tputTxRate, 72000);
  EXPECT_EQ(r.programVersion, "3.4.5.0");
  // Columns that a version-2 record lacks come out as zero or an empty string, and their absence
  // does not make the load fail.
  EXPECT_EQ(r.testRunNumber, 0);
  EXPECT_EQ(r.assemblyRev, "");
  EXPECT_EQ(r.productNum, "");
  EXPECT_EQ(r.replaceRadioThreshold, 15);  // what a version-2 test used
  // 229 cells and the closing "End" make 230 fields, each with its name from the first line and
  // its value from the second. The size is asserted first because the checks below index up to
  // 229.
  ASSERT_EQ(record.GetLoadedFields().size(), 230u);
  EXPECT_EQ(record.GetLoadedFields()[229].name, "End");
  EXPECT_EQ(record.GetLoadedFields()[219].name, "n219");
  EXPECT_EQ(record.GetLoadedFields()[219].value, "-99");

  // A version-1 record keeps the thresholds of its time for the columns it lacks.
  folder.Seed("v1.csv", TestRecordText(1, 222, {{6, "1"}, {221, "2"}}));
  // The same object is loaded again on purpose. The version-2 values 5, 60000 and 71000 must not
  // survive, so a load has to start from defaults before it fills in what the file holds.
  ASSERT_TRUE(record.LoadTestRecord(folder.path.string(), "v1.csv"));
  EXPECT_EQ(record.GetResult().overSignalThreshold, 4);
  EXPECT_EQ(record.GetResult().throughputThreshold, 70000);
  EXPECT_EQ(record.GetResult().tputRxRate, 0);
}

TEST(ProdRecord, FilesThatAreNoCompleteTestRecordDoNotLoad) {
  TempFolder folder;
  // The device record has seven cells and the short one nine. The nine-channel record has its full
  // length, so the channel count in cell 6 is what gets it refused.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"device.csv", kHeader + "00:30:1A:01:02:03, CPU1, RAD2, B, DOBK-KV4-A, 0, \n"},
      {"short.csv", "a, b, c, d, e, f, g, h, i\n1, 2, 3, 4, 5, 6, 7, 8, 9\n"},
      {"nine channels.csv", TestRecordText(4, 235, {{6, "9"}})},
      {"missing.csv", ""},
  };
  for (const auto& c : cases) {
    // An empty text means the file is not created at all, so the last case tests a missing file
    // and not an empty one.
    if (!c.text.empty()) folder.Seed(c.name, c.text);
    CProdRecord record;
    EXPECT_FALSE(record.LoadTestRecord(folder.path.string(), c.name)) << c.name;
  }
}

}  // namespace
