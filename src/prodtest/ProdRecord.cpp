// Finding, reading, listing, loading and writing a unit's production records.
#include "prodtest/ProdRecord.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/Base/InFileStream.h"
#include "Common/System/CsvFile.h"
#include "platform/XdgDirs.h"

namespace {

constexpr const char* kRecordMarker = "Production_Test_Record_";
constexpr const char* kRecordExtension = ".csv";
constexpr size_t kTestRecordV3Cells = 233;
constexpr size_t kTestRecordV4Cells = 235;
constexpr size_t kDeviceRecordCells = 7;
// A file of this many cells or fewer is no test record (a device record has 7).
constexpr size_t kMinTestRecordCells = 9;

std::string TrimLeadingBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first);
}

// A cell as it was written: the records join their fields with ", ", so the blank after the comma
// belongs to the separator. Kept, it would be written again with the next record, and a text read
// and written run after run would gain a blank each time.
std::string WithoutSeparatorBlank(const std::string& cell) {
  return !cell.empty() && cell.front() == ' ' ? cell.substr(1) : cell;
}

std::vector<std::string> SplitCells(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    const size_t comma = line.find(',', start);
    cells.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return cells;
}

std::string Format(const char* format, auto... args) {
  char text[1024];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// A file of the unit's records: its MAC, "_", and the record marker somewhere after.
bool IsUnitRecordName(const std::string& name, const std::string& dottedMac) {
  if (name.rfind(dottedMac + "_", 0) != 0) return false;
  return name.find(kRecordMarker, dottedMac.size() + 1) != std::string::npos;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A folder we may enter; whether a file can be made in it only the making tells.
bool IsUsableFolder(const std::string& folder) {
  struct stat info {};
  return !folder.empty() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::access(folder.c_str(), X_OK) == 0;
}

// The unit's record file names in the folder, in the order of the directory listing.
std::vector<std::string> UnitRecordNames(const std::string& folder, const std::string& dottedMac) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (IsUnitRecordName(name, dottedMac) && IsRegularFile(folder + "/" + name)) names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

// A field that would split or end the line it is written in, so the file would read back shifted.
bool BreaksRecordLine(const std::string& field) { return field.find_first_of(",\r\n") != std::string::npos; }

bool ReadLine(std::istream& in, std::string& line) {
  line.clear();
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

int ToInt(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

}  // namespace

std::string ProdColonMac(const std::array<uint8_t, 6>& mac) {
  return Format("%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

std::string ProdDottedMac(const std::array<uint8_t, 6>& mac) {
  return Format("%02x.%02x.%02x.%02x.%02x.%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

std::string ProdDeviceRecordName(const std::string& dottedMac, int run) {
  return dottedMac + Format("_Production_Test_Record_%03d.csv", run);
}

std::string ProdTestRecordName(const std::string& dottedMac, const std::string& passFail, int run) {
  return Format("%s_%s_Production_Test_Record_%03d.csv", dottedMac.c_str(), passFail.c_str(), run);
}

int ProdRecordRunNumber(const std::string& name) {
  const size_t extension = name.size() >= 4 ? name.size() - 4 : std::string::npos;
  if (extension == std::string::npos || name.compare(extension, 4, kRecordExtension) != 0) return -1;
  const size_t underscore = name.rfind('_', extension);
  if (underscore == std::string::npos) return -1;
  const std::string digits = name.substr(underscore + 1, extension - underscore - 1);
  // Run numbers are 16-bit: more digits than that is no run number of ours.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::atoi(digits.c_str());
}

std::string ProdRecordFolder(const std::string& recordDir) {
  return recordDir.empty() ? platform::HomeFolder() : recordDir;
}

ProdRecordLookup FindLatestRecord(const std::string& folder, const std::string& dottedMac) {
  ProdRecordLookup lookup;
  std::string latest;
  for (const std::string& name : UnitRecordNames(folder, dottedMac)) {
    const int run = ProdRecordRunNumber(name);
    // A new unit's device record is run 000: the first record found counts whatever its number.
    if (run < 0 || (lookup.found && run <= lookup.lastRun)) continue;
    lookup.lastRun = run;
    lookup.found = true;
    latest = name;
  }
  // The file found is named as it stands; with none, the device record of run 000.
  lookup.path = folder + "/" + (lookup.found ? latest : ProdDeviceRecordName(dottedMac, 0));
  return lookup;
}

bool IsKnownProduct(const std::string& product) {
  for (const char* known : kProdProducts) {
    if (product == known) return true;
  }
  return false;
}

int ReadProdRecord(const std::string& path, const std::string& colonMac, ProdDeviceRecord& record,
                   std::string& message) {
  CInFileStream in(path);
  if (!in) {
    message = Format("Failed opening file (%s)", path.c_str());
    return 6;
  }
  std::string line;
  ReadLine(in, line);
  ReadLine(in, line);
  const std::vector<std::string> cells = SplitCells(line);
  record.assemblyRev.clear();
  record.productNum.clear();
  record.reworkNotes.clear();
  record.reworkFlags = 0;
  if (cells[0] != colonMac) {
    message = Format("MAC address in file does not match Unit under test (uut- %s file - %s)", colonMac.c_str(),
                     cells[0].c_str());
    return 4;
  }
  record.cpuSerial = TrimLeadingBlanks(cells.size() > 1 ? cells[1] : "");
  record.radioSerial = TrimLeadingBlanks(cells.size() > 2 ? cells[2] : "");
  if (cells.size() < kDeviceRecordCells) {
    message = Format("Failed reading device record CSV - either old version or truncated (num of cells - %d)",
                     static_cast<int>(cells.size()));
    return 2;
  }
  if (cells.size() == kDeviceRecordCells) {
    record.assemblyRev = TrimLeadingBlanks(cells[3]);
    record.productNum = TrimLeadingBlanks(cells[4]);
    record.reworkFlags = static_cast<uint16_t>(ToInt(cells[5]));
    record.reworkNotes = WithoutSeparatorBlank(cells[6]);
  } else {
    const int version = ToInt(cells[5]);
    if ((version == 3 && cells.size() < kTestRecordV3Cells) || (version == 4 && cells.size() < kTestRecordV4Cells)) {
      message = Format("Problem with CSV file - version %d num cells %d", version, static_cast<int>(cells.size()));
      return 5;
    }
    if (version == 3 || version == 4) {
      record.assemblyRev = TrimLeadingBlanks(cells[230]);
      record.productNum = TrimLeadingBlanks(cells[231]);
    }
    if (version == 4) {
      record.reworkFlags = static_cast<uint16_t>(ToInt(cells[232]));
      record.reworkNotes = WithoutSeparatorBlank(cells[233]);
    }
  }
  if (!IsKnownProduct(record.productNum)) {
    message = Format("Product Number in file is not valid (ProdNum- %s)", record.productNum.c_str());
    return 3;
  }
  message.clear();
  return 0;
}

void CProdRecord::SetMac(const std::array<uint8_t, 6>& mac) {
  m_Mac = mac;
  m_MacText = ProdColonMac(mac);
}

bool CProdRecord::FindLatestRecord(const std::array<uint8_t, 6>& mac, const std::string& folder) {
  SetMac(mac);
  const ProdRecordLookup lookup = ::FindLatestRecord(folder, ProdDottedMac(mac));
  m_RecordPath = lookup.path;
  m_LastRun = lookup.lastRun;
  return true;
}

int CProdRecord::ReadDeviceRecordCsv(std::string& message) {
  return ReadProdRecord(m_RecordPath, m_MacText, m_Device, message);
}

int CProdRecord::ReadRecord(std::string& message) {
  m_Loaded = false;
  int code = ReadDeviceRecordCsv(message);
  if (code == 2 || code == 3) {
    message.clear();
    code = ReadDeviceRecordCsv(message);
  }
  m_Loaded = code == 0;
  return code;
}

int CProdRecord::ListRecordFiles(const std::array<uint8_t, 6>& mac, const std::string& folder,
                                 std::vector<std::string>& names) {
  names = UnitRecordNames(folder, ProdDottedMac(mac));
  // By run number, as they were written (a Pass and a Fail record would otherwise sort by that word,
  // and the device record after its own tests); the name decides between equal numbers.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int runA = ProdRecordRunNumber(a);
    const int runB = ProdRecordRunNumber(b);
    return runA != runB ? runA < runB : a < b;
  });
  return static_cast<int>(names.size());
}

bool CProdRecord::LoadTestRecord(const std::string& folder, const std::string& name) {
  m_Loaded = false;
  m_Fields.clear();
  CInFileStream in(folder + "/" + name);
  if (!in) return false;
  std::string namesLine;
  std::string valuesLine;
  ReadLine(in, namesLine);
  ReadLine(in, valuesLine);
  const std::vector<std::string> names = SplitCells(namesLine);
  const std::vector<std::string> values = SplitCells(valuesLine);
  const size_t count = values.size();
  if (count <= kMinTestRecordCells) return false;
  for (size_t i = 0; i < count; ++i) {
    m_Fields.emplace_back(i < names.size() ? TrimLeadingBlanks(names[i]) : "", TrimLeadingBlanks(values[i]));
  }
  const auto cell = [this](size_t i) -> const std::string& { return m_Fields[i].value; };
  const auto number = [&](size_t i) { return i < count ? ToInt(cell(i)) : 0; };
  const auto text = [&](size_t i) { return i < count ? cell(i) : std::string(); };
  const auto passed = [&](size_t i) -> uint8_t { return i < count && cell(i) == "Pass" ? 1 : 0; };

  const int channelCount = number(6);
  // A record of more channels than a run can test is not one of ours.
  if (channelCount < 0 || channelCount > static_cast<int>(kMaxTestChannels)) return false;

  CProdTestResult r;
  // Older versions lack these; they keep the values the test used then.
  r.overSignalThreshold = 4;
  r.throughputThreshold = 70000;
  r.replaceRadioThreshold = 15;
  r.macText = text(0);
  r.cpuSerial = text(1);
  r.radioSerial = text(2);
  r.testResult = text(3);
  r.testDate = text(4);
  r.testVersion = static_cast<uint16_t>(number(5));
  r.numChannels = static_cast<uint16_t>(channelCount);
  const auto tested = [&](size_t i) { return i < r.numChannels; };
  for (size_t i = 0; i < kMaxTestChannels; ++i) r.channels[i] = tested(i) ? static_cast<uint16_t>(number(7 + i)) : 0;
  r.outcomes[0][0] = passed(15);
  for (size_t i = 0; i < kMaxTestChannels; ++i) {
    for (size_t t = 1; t <= 4; ++t) r.outcomes[i][t] = tested(i) ? passed(16 + 4 * i + (t - 1)) : 0;
  }
  r.records.assign(kRecordsPerChannel * kMaxTestChannels, ProdRssiRecord{});
  // The first position's uut_mas reading has adjusted and unadjusted RSSI columns of its own ahead
  // of the readings, whose unadjusted RSSI then takes the place of the second.
  r.records[kUutMas].adjRssi = static_cast<int8_t>(number(48));
  r.records[kUutMas].unadjRssi = static_cast<int8_t>(number(49));
  for (size_t i = 0; i < kMaxTestChannels; ++i) {
    for (size_t kind = 0; kind < kRecordsPerChannel; ++kind) {
      ProdRssiRecord& rec = r.records[kRecordsPerChannel * i + kind];
      rec.channel = r.channels[i];
      if (!tested(i)) continue;
      const size_t at = 50 + 5 * (kRecordsPerChannel * i + kind);
      rec.unadjRssi = static_cast<int8_t>(number(at));
      rec.noiseFloor = static_cast<int8_t>(number(at + 1));
      rec.a = static_cast<uint8_t>(number(at + 2));
      rec.b = static_cast<uint8_t>(number(at + 3));
      rec.c = static_cast<uint8_t>(number(at + 4));
    }
  }
  r.masterMac = text(210);
  r.referenceMac = text(211);
  r.channelWaitTime = static_cast<uint16_t>(number(212));
  r.reconnectDelay = static_cast<uint16_t>(number(213));
  r.noiseSettleTime = static_cast<uint16_t>(number(214));
  r.reconnectCheckMax = static_cast<uint16_t>(number(215));
  r.queryUpdateTime = static_cast<uint16_t>(number(216));
  r.rssiChainThreshold = static_cast<uint16_t>(number(217));
  r.refSignalThreshold = static_cast<uint16_t>(number(218));
  r.noiseFloorThreshold = number(219);
  r.calibrationDate = text(220);
  r.adjRssiThreshold = static_cast<uint16_t>(number(221));
  if (r.testVersion > 1 && count > 228) {
    r.overSignalThreshold = static_cast<uint16_t>(number(222));
    r.throughputThreshold = number(223);
    r.tputChannel = number(224);
    r.tputRxRate = number(225);
    r.tputTxRate = number(226);
    r.tputPass = number(227);
    r.programVersion = text(228);
  }
  if (r.testVersion > 2 && count > 231) {
    r.testRunNumber = static_cast<uint16_t>(number(229));
    r.assemblyRev = text(230);
    r.productNum = text(231);
  }
  if (r.testVersion > 3 && count > 234) {
    r.reworkFlags = static_cast<uint16_t>(number(232));
    r.reworkNotes = text(233);
    r.replaceRadioThreshold = static_cast<uint16_t>(number(234));
  }
  m_Result = std::move(r);
  m_Loaded = true;
  return true;
}

void CProdRecord::WriteErrorBox(const std::string& text) {
  m_WriteError = text;
  if (m_WriteErrorBox) m_WriteErrorBox(text);
}

namespace {

// Writes the lines of a record as the file `path` (replacing one there); "" when written, else why
// not ("the path: the system's reason"), whether the file could not be made or not be finished.
std::string WriteRecordFile(const std::string& path, const std::vector<CsvField>& pairs, bool withEnd) {
  CCsvFile file;
  if (!file.OpenReplace(path)) return Format("%s: %s", path.c_str(), std::strerror(errno));
  const size_t last = pairs.size() - 1;
  for (size_t i = 0; i < pairs.size(); ++i) file.WriteField(pairs[i].name, !withEnd && i == last);
  if (withEnd) file.WriteField("End", true);
  for (size_t i = 0; i < pairs.size(); ++i) file.WriteField(pairs[i].value, !withEnd && i == last);
  if (withEnd) file.WriteField("End", true);
  if (file.Close() != 0) return Format("%s: %s", path.c_str(), std::strerror(errno));
  return {};
}

}  // namespace

bool CProdRecord::WriteTestRecordCsv(const std::string& folder, const std::vector<CsvField>& pairs, int run,
                                     const std::string& passFail, const std::string& dottedMac,
                                     std::string& message) {
  for (const CsvField& field : pairs) {
    if (BreaksRecordLine(field.name) || BreaksRecordLine(field.value)) {
      message = Format("Test record not written: the field %s holds a comma or a line break\n\n", field.name.c_str());
      return false;
    }
  }
  const std::string name = ProdTestRecordName(dottedMac, passFail, run);
  const std::string fallback = platform::HomeFolder();
  const bool canFallBack = fallback != folder && IsUsableFolder(fallback);
  std::string dir = folder;
  // What the session log hears before the outcome: a folder where the record could not be made,
  // and where it goes instead.
  std::string told;
  if (!IsUsableFolder(dir)) {
    std::string text = Format("Not able to switch to output directory %s. Check Directory!", folder.c_str());
    if (!canFallBack) {
      text += "\n The file not written!!";
      WriteErrorBox(text);
      message = text;
      return false;
    }
    WriteErrorBox(text + Format("\n The output file will be written to the %s folder!", fallback.c_str()));
    dir = fallback;
  }
  // A folder that can be entered but where the record cannot be made (or finished) counts as
  // unusable all the same: the default record folder stands in for it.
  std::string failure = WriteRecordFile(dir + "/" + name, pairs, true);
  if (!failure.empty() && dir != fallback && canFallBack) {
    told = Format("Not able to open file for writing in that directory %s\n\n", dir.c_str()) +
           Format(" The output file will be written to the %s folder!\n", fallback.c_str());
    WriteErrorBox(Format("Not able to write the test record %s. Check Directory!", failure.c_str()) +
                  Format("\n The output file will be written to the %s folder!", fallback.c_str()));
    dir = fallback;
    failure = WriteRecordFile(dir + "/" + name, pairs, true);
  }
  if (!failure.empty()) {
    message = told + Format("Not able to open file for writing in that directory %s\n\n", dir.c_str());
    WriteErrorBox(Format("Not able to write the test record %s.\n The file not written!!", failure.c_str()));
    return false;
  }
  message = told + Format("Wrote Test Results CSV (%s/%s)", dir.c_str(), name.c_str());
  // The first test after a device record (run k01) takes its place.
  if (run % 100 == 1) std::remove((dir + "/" + ProdDeviceRecordName(dottedMac, run - 1)).c_str());
  return true;
}

bool CProdRecord::WriteDeviceRecordCsv(const std::string& folder, const std::string& name) {
  const std::vector<CsvField> fields = {
      {"MAC Addres", m_MacText},
      {"Cpu Serial", m_Device.cpuSerial},
      {"Radio Serial", m_Device.radioSerial},
      {"Assembly Rev", m_Device.assemblyRev},
      {"Product Num", m_Device.productNum},
      {"Rework Flags", static_cast<int>(m_Device.reworkFlags)},
      {"Rework Notes", m_Device.reworkNotes},
  };
  for (const CsvField& field : fields) {
    if (BreaksRecordLine(field.value)) {
      WriteErrorBox(Format("The %s holds a comma or a line break. File not Written!", field.name.c_str()));
      return false;
    }
  }
  if (!IsUsableFolder(folder)) {
    WriteErrorBox(Format("Not able to switch to output directory %s. Check Directory. File not Written!", folder.c_str()));
    return false;
  }
  const std::string failure = WriteRecordFile(folder + "/" + name, fields, false);
  if (!failure.empty()) {
    WriteErrorBox(Format("Not able to write the device record %s. Check Directory. File not Written!", failure.c_str()));
    return false;
  }
  return true;
}
