// Fuzz target: the production test's files read back. The first byte picks the reader (its value
// modulo 4, so the corpus starts with a digit), the rest is the file:
//   0  a unit's latest record (device or test record) read before a test may start;
//   1  a test record opened in the test history, with the calibration text file of its calibration
//      date after a form feed (the history reloads it by its fixed positions) and, after another,
//      the application's stored calibration block (136 bytes) the history starts from;
//   2  a calibration text file alone: what it reads must come back from what the writer makes of it;
//   3  the station's options file ("prod_test.xml"), loaded, rewritten and loaded again, and the
//      settings it gives used by the analysis and the summary.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "prodtest/ProdCalibration.h"
#include "prodtest/ProdHistoryLog.h"
#include "prodtest/ProdRecord.h"
#include "prodtest/ProdTestAnalysis.h"
#include "prodtest/ProdTestOptions.h"
#include "prodtest/ProdTestResult.h"

namespace {

[[noreturn]] void Broken() { __builtin_trap(); }
void Check(bool condition) {
  if (!condition) Broken();
}

namespace fs = std::filesystem;

// The unit of the tests' record fixtures.
constexpr std::array<uint8_t, 6> kUut = {0x02, 0x5A, 0x00, 0x01, 0x02, 0x03};

const std::string& Folder() {
  static const std::string folder = [] {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    return fuzz_scratch::MakeFolder("prod");
  }();
  return folder;
}

void Empty(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void ReadLatestRecord(const std::string& folder, const std::string& text) {
  WriteFile(folder + "/" + ProdDeviceRecordName(ProdDottedMac(kUut), 100), text);
  CProdRecord record;
  record.FindLatestRecord(kUut, folder);
  Check(record.GetLastRun() == 100);
  std::string message;
  const int code = record.ReadRecord(message);
  Check(code == 0 || code == 2 || code == 3 || code == 4 || code == 5);
  Check(record.IsLoaded() == (code == 0));
  Check((code == 0) == message.empty());
  if (code == 0) Check(IsKnownProduct(record.GetDeviceRecord().productNum));
}

void OpenInHistory(const std::string& folder, const std::string& text) {
  const size_t cut = text.find('\f');
  const size_t blockCut = cut == std::string::npos ? cut : text.find('\f', cut + 1);
  const std::string name = ProdTestRecordName(ProdDottedMac(kUut), "Fail", 102);
  WriteFile(folder + "/" + name, text.substr(0, cut));
  // The application's stored block the history starts from, when the input holds one.
  ProdCalibrationBlock block;
  if (blockCut != std::string::npos) {
    const std::string stored = text.substr(blockCut + 1);
    (void)ProdCalibrationBlock::Decode(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), block);
  }
  CProdRecord record;
  const bool loaded = record.LoadTestRecord(folder, name);
  if (loaded) {
    const CProdTestResult& result = record.GetResult();
    Check(result.numChannels <= kMaxTestChannels);
    Check(result.records.size() == kRecordsPerChannel * kMaxTestChannels);
    // The calibration file goes where the history looks for the record's date.
    std::string calibration;
    if (cut != std::string::npos && RecordCalibrationFileName(result.calibrationDate, calibration) &&
        calibration.find('/') == std::string::npos) {
      WriteFile(folder + "/" + calibration,
                text.substr(cut + 1, blockCut == std::string::npos ? blockCut : blockCut - cut - 1));
    }
  }
  std::vector<std::string> names;
  Check(record.ListRecordFiles(kUut, folder, names) >= 1);
  const ProdLog log = SelectRecordLog(record, folder, name, block);
  Check(!log.empty());
  Check(record.IsLoaded() == loaded);
}

void ReadCalibration(const std::string& text) {
  std::istringstream in(text);
  ProdCalibrationBlock block;
  if (!ParseCalibrationFile(in, block)) return;
  Check(block.numChannels >= 1 && block.numChannels <= static_cast<int32_t>(kMaxTestChannels));
  Check(block.time == 0);
  // The history reads what the calibration writes: the text made of the block gives the block.
  bool writable = true;
  for (int i = 0; i < block.numChannels; ++i) writable = writable && block.channels[i].channel <= 0x7FFFFFFF;
  if (writable) {
    std::istringstream again(CalibrationFileText(block));
    ProdCalibrationBlock reread;
    Check(ParseCalibrationFile(again, reread));
    Check(reread.Encode() == block.Encode());
  }
  ProdCalibrationBlock decoded;
  const auto bytes = block.Encode();
  Check(ProdCalibrationBlock::Decode(bytes.data(), bytes.size(), decoded));
  Check(decoded.Encode() == bytes);
  ProdTestSettings settings;
  (void)IsCalibrationValid(block, settings, block.masterMac, block.referenceMac);
}

bool SameSettings(const ProdTestSettings& a, const ProdTestSettings& b) {
  bool dobk = true;
  for (size_t i = 0; i < kMaxTestChannels; ++i) {
    dobk = dobk && a.dobk[i].umA == b.dobk[i].umA && a.dobk[i].umB == b.dobk[i].umB &&
           a.dobk[i].muA == b.dobk[i].muA && a.dobk[i].muB == b.dobk[i].muB;
  }
  return dobk && a.channelTime == b.channelTime && a.reconnectDelay == b.reconnectDelay &&
         a.noiseSettle == b.noiseSettle && a.reconnectCheckMax == b.reconnectCheckMax &&
         a.numChannels == b.numChannels && a.channels == b.channels && a.rssiThreshold == b.rssiThreshold &&
         a.refSignalThreshold == b.refSignalThreshold && a.overPowerThreshold == b.overPowerThreshold &&
         a.noiseThreshold == b.noiseThreshold && a.adjRssiThreshold == b.adjRssiThreshold &&
         a.throughputThreshold == b.throughputThreshold && a.replaceRadioThreshold == b.replaceRadioThreshold &&
         a.queryUpdate == b.queryUpdate && a.dobkNoiseFloor == b.dobkNoiseFloor;
}

void LoadOptions(const std::string& folder, const std::string& text) {
  WriteFile(folder + "/" + kProdTestOptionsFile, text);
  const auto quiet = [](const std::string&) {};
  CProdTestOptions options;
  Check(LoadAndSaveProdTestOptions(folder, options, quiet));
  const ProdTestSettings settings = ReadProdTestSettings(options);
  Check(settings.numChannels >= 1 && settings.numChannels <= kMaxTestChannels);
  // The file written back gives the same settings.
  CProdTestOptions again;
  Check(LoadAndSaveProdTestOptions(folder, again, quiet));
  Check(SameSettings(ReadProdTestSettings(again), settings));
  (void)ProdTestSettingsReport(settings);

  // A run of readings on every channel of the settings, analysed and summed up with them.
  std::vector<ProdRssiRecord> records(kRecordsPerChannel * settings.numChannels);
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].channel = static_cast<uint16_t>(settings.channels[i / kRecordsPerChannel]);
    records[i].unadjRssi = static_cast<int8_t>(-40 - static_cast<int>(i % 7));
    records[i].adjRssi = records[i].unadjRssi;
    records[i].noiseFloor = -95;
    records[i].a = 50;
    records[i].b = 51;
    records[i].c = static_cast<uint8_t>(40 + i % 20);
  }
  ProdLog log;
  ApplyDobkAdjustments(settings, records, log);
  ProdCalibrationBlock calibration;
  calibration.numChannels = static_cast<int32_t>(settings.numChannels);
  ProdAnalysisInput input;
  input.settings = &settings;
  input.calibration = &calibration;
  input.records = &records;
  input.testRun = 101;
  input.time = "11/14/23 22:13:20";
  ProdTestResults results{};
  const uint32_t flags = AnalyseResults(input, results, log);
  ProdThroughputResult throughput;
  throughput.txRate = 80000;
  throughput.rxRate = 60000;
  (void)PrimaryFailureText(input, flags, throughput);
  (void)TestingSummary(input, "02:5A:00:01:02:03", throughput, "", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string& folder = Folder();
  Empty(folder);
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      ReadLatestRecord(folder, text);
      break;
    case 1:
      OpenInHistory(folder, text);
      break;
    case 2:
      ReadCalibration(text);
      break;
    default:
      LoadOptions(folder, text);
      break;
  }
  return 0;
}
