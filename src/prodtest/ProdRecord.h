// A unit's production records in the record folder: finding its latest one and reading the device
// fields the test needs before it may start.
#pragma once

#include <cstdint>
#include <string>

// The unit's latest record file and the run number the test continues from. With no record the
// path names run 000 (which does not exist) and the run number is 0.
struct ProdRecordLookup {
  std::string path;
  int lastRun = 0;
  bool found = false;
};
ProdRecordLookup FindLatestRecord(const std::string& folder, const std::string& dottedMac);

struct ProdDeviceRecord {
  std::string cpuSerial;
  std::string radioSerial;
  std::string assemblyRev;
  std::string productNum;
  uint16_t reworkFlags = 0;
  std::string reworkNotes;
};

// The products a record may name.
bool IsKnownProduct(const std::string& product);

// Reads a device or test record for the unit with the MAC in colon form; 0 when read, else an
// error code with its message: 2 truncated, 3 unknown product, 4 another unit's record, 5 a test
// record too short for its version, 6 the file cannot be opened.
int ReadProdRecord(const std::string& path, const std::string& colonMac, ProdDeviceRecord& record,
                   std::string& message);
