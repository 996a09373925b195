// Finding and reading a unit's production records.
#include "prodtest/ProdRecord.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

constexpr const char* kRecordMarker = "Production_Test_Record_";
constexpr size_t kRunDigitsFromEnd = 7;  // "NNN.csv"
constexpr const char* kProducts[] = {"WMX2-QVKB-A", "WMX2-QVKB-W-A", "DOBK-KV4-A"};
constexpr size_t kTestRecordV3Cells = 233;
constexpr size_t kTestRecordV4Cells = 235;

std::string TrimLeadingBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first);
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
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace

ProdRecordLookup FindLatestRecord(const std::string& folder, const std::string& dottedMac) {
  ProdRecordLookup lookup;
  std::string passFail;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind(dottedMac + "_", 0) != 0) continue;
      if (name.find(kRecordMarker, dottedMac.size() + 1) == std::string::npos) continue;
      if (name.size() < kRunDigitsFromEnd) continue;
      struct stat info {};
      if (::stat((folder + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      const int run = std::atoi(name.substr(name.size() - kRunDigitsFromEnd, 3).c_str());
      if (run <= lookup.lastRun) continue;
      lookup.lastRun = run;
      lookup.found = true;
      // A test record names its verdict after the MAC ("_Pass", "_Fail"); a device record does not.
      passFail = run % 100 != 0 && name.size() >= dottedMac.size() + 5 ? name.substr(dottedMac.size(), 5) : "";
    }
    ::closedir(dir);
  }
  lookup.path = folder + "/" + dottedMac + passFail + Format("_Production_Test_Record_%03d.csv", lookup.lastRun);
  return lookup;
}

bool IsKnownProduct(const std::string& product) {
  for (const char* known : kProducts) {
    if (product == known) return true;
  }
  return false;
}

int ReadProdRecord(const std::string& path, const std::string& colonMac, ProdDeviceRecord& record,
                   std::string& message) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    message = Format("Failed opening file (%s)", path.c_str());
    return 6;
  }
  std::string line;
  std::getline(in, line);
  line.clear();
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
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
  if (cells.size() < 7) {
    message = Format("Failed reading device record CSV - either old version or truncated (num of cells - %d)",
                     static_cast<int>(cells.size()));
    return 2;
  }
  if (cells.size() == 7) {
    record.assemblyRev = TrimLeadingBlanks(cells[3]);
    record.productNum = TrimLeadingBlanks(cells[4]);
    record.reworkFlags = static_cast<uint16_t>(std::atoi(cells[5].c_str()));
    record.reworkNotes = cells[6];
  } else {
    const int version = std::atoi(cells[5].c_str());
    if ((version == 3 && cells.size() < kTestRecordV3Cells) || (version == 4 && cells.size() < kTestRecordV4Cells)) {
      message = Format("Problem with CSV file - version %d num cells %d", version, static_cast<int>(cells.size()));
      return 5;
    }
    if (version == 3 || version == 4) {
      record.assemblyRev = TrimLeadingBlanks(cells[230]);
      record.productNum = TrimLeadingBlanks(cells[231]);
    }
    if (version == 4) {
      record.reworkFlags = static_cast<uint16_t>(std::atoi(cells[232].c_str()));
      record.reworkNotes = cells[233];
    }
  }
  if (!IsKnownProduct(record.productNum)) {
    message = Format("Product Number in file is not valid (ProdNum- %s)", record.productNum.c_str());
    return 3;
  }
  message.clear();
  return 0;
}
