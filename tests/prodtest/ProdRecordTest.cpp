// A unit's production records: the latest one found in a seeded folder, and its fields read.
#include "prodtest/ProdRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

constexpr const char* kMac = "00.30.1a.01.02.03";
constexpr const char* kColonMac = "00:30:1A:01:02:03";

struct TempFolder {
  fs::path path;
  TempFolder() {
    char pattern[] = "/tmp/prodtest records XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
  fs::path Seed(const std::string& name, const std::string& text = "") const {
    std::ofstream(path / name) << text;
    return path / name;
  }
};

const std::string kHeader = "MAC Addres, Cpu Serial, Radio Serial, Assembly Rev, Product Num, Rework Flags, Rework Notes\n";

TEST(ProdRecord, TheLatestRecordOfTheUnitIsFoundAndNamesItsVerdict) {
  TempFolder folder;
  EXPECT_FALSE(FindLatestRecord(folder.path, kMac).found);
  EXPECT_EQ(FindLatestRecord(folder.path, kMac).path,
            folder.path.string() + "/00.30.1a.01.02.03_Production_Test_Record_000.csv");
  folder.Seed("00.30.1a.01.02.03_Production_Test_Record_100.csv");
  folder.Seed("00.30.1a.01.02.03_Pass_Production_Test_Record_101.csv");
  folder.Seed("00.30.1a.01.02.03_Fail_Production_Test_Record_102.csv");
  folder.Seed("00.30.1a.01.02.04_Pass_Production_Test_Record_109.csv");  // another unit
  fs::create_directory(folder.path / "00.30.1a.01.02.03_Pass_Production_Test_Record_150.csv");  // a folder
  const ProdRecordLookup lookup = FindLatestRecord(folder.path, kMac);
  EXPECT_TRUE(lookup.found);
  EXPECT_EQ(lookup.lastRun, 102);
  EXPECT_EQ(lookup.path, folder.path.string() + "/00.30.1a.01.02.03_Fail_Production_Test_Record_102.csv");
  fs::remove(folder.path / "00.30.1a.01.02.03_Fail_Production_Test_Record_102.csv");
  fs::remove(folder.path / "00.30.1a.01.02.03_Pass_Production_Test_Record_101.csv");
  EXPECT_EQ(FindLatestRecord(folder.path, kMac).path,
            folder.path.string() + "/00.30.1a.01.02.03_Production_Test_Record_100.csv");
}

TEST(ProdRecord, DeviceRecordsAreReadAndTheirFaultsNamed) {
  TempFolder folder;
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
    const fs::path file = folder.Seed("record.csv", kHeader + c.values);
    ProdDeviceRecord record;
    std::string message = "stale";
    EXPECT_EQ(ReadProdRecord(file, kColonMac, record, message), c.code) << c.values;
    EXPECT_EQ(message, c.message);
    if (c.code == 0) {
      EXPECT_EQ(record.cpuSerial, "CPU1");
      EXPECT_EQ(record.radioSerial, "RAD2");
      EXPECT_EQ(record.assemblyRev, "B");
      EXPECT_EQ(record.productNum, "DOBK-KV4-A");
      EXPECT_EQ(record.reworkFlags, 0x8100);
      EXPECT_EQ(record.reworkNotes, " new cable");
    }
  }
  ProdDeviceRecord record;
  std::string message;
  EXPECT_EQ(ReadProdRecord(folder.path / "none.csv", kColonMac, record, message), 6);
}

TEST(ProdRecord, AVersionFourTestRecordGivesItsDeviceFields) {
  TempFolder folder;
  std::string values = std::string(kColonMac) + ", CPU1, RAD2, x, y, 4";
  for (size_t cell = 6; cell < 235; ++cell) {
    values += ", ";
    values += cell == 230 ? "C" : cell == 231 ? "WMX2-QVKB-W-A" : cell == 232 ? "36864" : cell == 233 ? "radio" : "0";
  }
  ProdDeviceRecord record;
  std::string message;
  ASSERT_EQ(ReadProdRecord(folder.Seed("test.csv", "names\n" + values + "\n"), kColonMac, record, message), 0) << message;
  EXPECT_EQ(record.assemblyRev, "C");
  EXPECT_EQ(record.productNum, "WMX2-QVKB-W-A");
  EXPECT_EQ(record.reworkFlags, 0x9000);
  EXPECT_EQ(record.reworkNotes, " radio");
}

}  // namespace
