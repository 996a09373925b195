// The test history's calibration files and record log.
#include "prodtest/ProdHistoryLog.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "Common/Base/InFileStream.h"
#include "prodtest/ProdDeviceEntry.h"
#include "prodtest/ProdRecord.h"
#include "prodtest/ProdTestResult.h"
#include "prodtest/SessionLog.h"

namespace {

// Builds the log for one selected record and finds the calibration that belongs to it.
// SelectRecordLog drives the rest: it loads the record, has CheckCalibration keep the caller's
// block or replace it from a text file named after the record's calibration date, and then appends
// the summary and, for a failed run, the recommendations. The calibration text is read by fixed
// columns, so the offsets below must agree with the file's wording.
constexpr size_t kDateLength = 17;  // "%m/%d/%y %H:%M:%S"
// Where the calibration text file's values start on their lines.
constexpr size_t kMasterMacAt = 17;     // "Reference Master "
constexpr size_t kReferenceMacAt = 19;  // "Reference Repeater "
constexpr size_t kMacLength = 17;
constexpr size_t kChannelCountAt = 16;  // "Num of Channels "
constexpr size_t kChannelAt = 20;       // "Calibration Channel "
constexpr size_t kOffsetsAt = 25;       // "  from master values   a:", "  from repeater values a:"

bool ReadLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  // Files with CRLF line ends leave a carriage return that getline does not remove.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Fails when the line ends before the column or no number starts there. Text after the number is
// ignored.
bool ReadInt(const std::string& line, size_t at, long& value) {
  if (line.size() <= at) return false;
  const char* start = line.c_str() + at;
  char* end = nullptr;
  value = std::strtol(start, &end, 10);
  return end != start;
}

bool ReadOffsets(const std::string& line, std::array<int8_t, 3>& offsets) {
  if (line.size() <= kOffsetsAt) return false;
  int a = 0, b = 0, c = 0;
  if (std::sscanf(line.c_str() + kOffsetsAt, "%d b:%d c:%d", &a, &b, &c) != 3) return false;
  // The range is checked before narrowing to int8_t, where 200 would otherwise turn into -56.
  for (int value : {a, b, c}) {
    if (value < -128 || value > 127) return false;
  }
  offsets = {static_cast<int8_t>(a), static_cast<int8_t>(b), static_cast<int8_t>(c)};
  return true;
}

// Text beyond 1023 bytes is cut off, so long notes or recommendations should not be passed through
// here.
std::string Format(const char* format, auto... args) {
  char text[1024];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// A whole log line (a line break follows), in the size given (0 keeps the size before it).
ProdLogPiece Line(std::string text, int size) {
  ProdLogPiece piece;
  piece.text = std::move(text);
  piece.size = size;
  return piece;
}


bool ReadMac(const std::string& line, size_t at, std::array<uint8_t, 6>& mac) {
  // The length test comes first because substr would quietly return a shorter piece. With exactly
  // 17 characters, ParseMacText can only accept the separated form.
  return line.size() >= at + kMacLength && ParseMacText(line.substr(at, kMacLength), mac);
}

}  // namespace

bool RecordCalibrationFileName(const std::string& date, std::string& name) {
  // The two-digit parts start at 0, 3, 6, 9, 12 and 15, so 17 characters are the least that hold
  // the last one. The characters themselves are not checked; a malformed date just gives a name
  // that has to be found in the folder.
  if (date.size() < kDateLength) return false;
  const auto part = [&date](size_t at) { return date.substr(at, 2); };
  name = "Production_Test_Calibration_Data_" + part(0) + "." + part(3) + ".20" + part(6) + "." + part(9) + "." +
         part(12) + "." + part(15) + ".txt";
  return true;
}

bool FindCalibrationFile(const std::string& folder, const std::string& date, std::string& path) {
  std::string name;
  if (!RecordCalibrationFileName(date, name)) return false;
  const std::string candidate = folder + "/" + name;
  struct stat info {};
  // A folder that happens to have this name is turned down too, and `path` is set only on success.
  if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  path = candidate;
  return true;
}

// Expects a heading line, the two MAC lines, one more line that is skipped, the channel count, and
// then three lines for each channel: its number, the master offsets and the reference offsets. Two
// channels thus need 11 lines. Everything is gathered in a local block, so a failure at any line
// leaves the caller's block as it was.
bool ParseCalibrationFile(std::istream& in, ProdCalibrationBlock& block) {
  ProdCalibrationBlock read;
  std::string line;
  if (!ReadLine(in, line)) return false;
  if (!ReadLine(in, line) || !ReadMac(line, kMasterMacAt, read.masterMac)) return false;
  if (!ReadLine(in, line) || !ReadMac(line, kReferenceMacAt, read.referenceMac)) return false;
  if (!ReadLine(in, line)) return false;
  long count = 0;
  if (!ReadLine(in, line) || !ReadInt(line, kChannelCountAt, count)) return false;
  // The count bounds the index into `channels` in the loop below, so it must be checked before the
  // loop runs.
  if (count <= 0 || count > static_cast<long>(kMaxTestChannels)) return false;
  read.numChannels = static_cast<int32_t>(count);
  for (long i = 0; i < count; ++i) {
    ProdCalibrationChannel& channel = read.channels[static_cast<size_t>(i)];
    long number = 0;
    if (!ReadLine(in, line) || !ReadInt(line, kChannelAt, number) || number < 0) return false;
    channel.channel = static_cast<uint32_t>(number);
    if (!ReadLine(in, line) || !ReadOffsets(line, channel.master)) return false;
    if (!ReadLine(in, line) || !ReadOffsets(line, channel.reference)) return false;
  }
  read.time = 0;
  block = read;
  return true;
}

bool LoadCalibrationFile(const std::string& path, ProdCalibrationBlock& block) {
  CInFileStream in(path);
  return in && ParseCalibrationFile(in, block);
}

std::string CalibrationDateText(const ProdCalibrationBlock& block) {
  return ProdLogTime(static_cast<std::time_t>(block.time));
}

// On failure the block keeps its former calibration, which does not belong to this record, so
// callers must heed the result before using it.
bool CheckCalibration(ProdCalibrationBlock& block, const std::string& folder, const std::string& date) {
  if (CalibrationDateText(block) == date) return true;
  std::string path;
  return FindCalibrationFile(folder, date, path) && LoadCalibrationFile(path, block);
}

ProdLog HistorySummary(const CProdTestResult& result, const ProdCalibrationBlock& block) {
  const ProdTestSettings settings = result.Settings();
  std::vector<ProdRssiRecord> records;
  for (size_t i = 0; i < settings.numChannels; ++i) {
    // Records are laid out channel by channel, with all kinds of one channel together: record
    // `kind` of channel `i` lands at kRecordsPerChannel * i + kind, the same order LoadTestRecord
    // stores them in.
    for (int kind = 0; kind < kRecordsPerChannel; ++kind) records.push_back(result.Record(i, kind));
  }
  ProdAnalysisInput input;
  // The input holds pointers to these locals and to the caller's block, so it must not be used
  // after this function returns.
  input.settings = &settings;
  input.calibration = &block;
  input.records = &records;
  input.testRun = result.testRunNumber;
  ProdThroughputResult throughput;
  throughput.txRate = result.tputTxRate;
  throughput.rxRate = result.tputRxRate;
  throughput.channel = static_cast<unsigned>(result.tputChannel);
  // Version 1 records hold no throughput and one upper threshold; version 2 no run number; only
  // version 4 the rework fields.
  ProdSummaryVariant variant;
  variant.showRunNumber = result.testVersion >= 3;
  variant.reworkAllowed = result.testVersion > 3;
  variant.noiseThresholdOnly = result.testVersion < 2;
  variant.showThroughput = result.testVersion > 1;
  // A block read from a text file has time 0 and no date to compare, so it raises no notice.
  // SelectRecordLog gets here only with equal dates or such a block, so the notice can appear only
  // for a caller that skips CheckCalibration.
  if (block.time != 0 && CalibrationDateText(block) != result.calibrationDate) {
    variant.calibrationMismatch = Format("The Calibration Data does not match the data in the Record %s (%s)",
                                         CalibrationDateText(block).c_str(), result.calibrationDate.c_str());
  }
  ProdLog log = TestingSummary(input, result.macText, throughput, CProdTestResult::ReworkFlagsText(result.reworkFlags),
                               result.reworkNotes, variant);
  log.push_back(StyledPiece(Format("\nTest Results - %s\n", result.testResult.c_str()),
                      result.IsPass() ? EProdLogColour::kGreen : EProdLogColour::kRed, 14, true, false));
  return log;
}

// Each early return still hands back a log that says why it stopped, so the caller can print the
// result without a separate error path. Both `record` and `block` may be changed by the call.
ProdLog SelectRecordLog(CProdRecord& record, const std::string& folder, const std::string& name,
                        ProdCalibrationBlock& block) {
  ProdLog log;
  // This also fails for a device record, whose 7 cells are too few for a test record, and for a
  // channel count out of range.
  if (!record.LoadTestRecord(folder, name)) {
    log.push_back(Line("\n*****\n\nUnable to load file - It was not a complete CSV test record", 12));
    log.push_back(Line(Format("   Dir - %s, File - %s\n\n", folder.c_str(), name.c_str()), 12));
    return log;
  }
  CProdTestResult& result = record.GetResult();
  log.push_back(Line(Format("\nFile Version %d loaded - %s", result.testVersion, name.c_str()), 0));
  // Stops before the summary, because the readings would otherwise be shown with another
  // calibration's offsets.
  if (!CheckCalibration(block, folder, result.calibrationDate)) {
    log.push_back(Line("Unable to load matching Calibration Data", 12));
    return log;
  }
  const ProdLog summary = HistorySummary(result, block);
  log.insert(log.end(), summary.begin(), summary.end());
  if (!result.IsPass()) {
    // The summary was given the block as an argument, but the loaded result has not received it
    // yet. It must be set before Recommendation is called, and since `result` is a reference it
    // stays set in the caller's record.
    result.SetCalibration(block);
    std::string text;
    result.Recommendation(text);
    log.push_back(StyledPiece("Recommendation(s):\n", EProdLogColour::kBlack, 14, true, true));
    log.push_back(StyledPiece(text, EProdLogColour::kBlack, 14, false, false));
  }
  return log;
}
