// A unit's production records in the record folder: finding its latest one, reading the device
// fields the test needs before it may start, listing and loading its test records for the history,
// and writing test and device records.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "prodtest/ProdTestResult.h"

// The record folder of every production window and run: the option `record_dir`, or the home
// folder when it names none (a fresh profile), so no file lands in the root of the file system.
std::string ProdRecordFolder(const std::string& recordDir);

// The unit's latest record file and the run number the test continues from. A new unit's device
// record (run 000) is found like any other. With no record of the unit the path names run 000
// (which does not exist) and the run number is 0.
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

// The products a record may name, in the order a product list shows them.
constexpr const char* kProdProducts[] = {"WMX2-QVKB-A", "WMX2-QVKB-W-A", "DOBK-KV4-A"};
bool IsKnownProduct(const std::string& product);

// Reads a device or test record for the unit with the MAC in colon form; 0 when read, else an
// error code with its message: 2 truncated, 3 unknown product, 4 another unit's record, 5 a test
// record too short for its version, 6 the file cannot be opened. The rework notes come back as they
// were written, without the blank of the ", " before them.
int ReadProdRecord(const std::string& path, const std::string& colonMac, ProdDeviceRecord& record,
                   std::string& message);

// A MAC as the records write it: upper-case pairs joined by ":" in the files, lower-case pairs
// joined by "." in their names.
std::string ProdColonMac(const std::array<uint8_t, 6>& mac);
std::string ProdDottedMac(const std::array<uint8_t, 6>& mac);

// The record file names: the device record of a run number (000, 100, ...) and a test record.
std::string ProdDeviceRecordName(const std::string& dottedMac, int run);
std::string ProdTestRecordName(const std::string& dottedMac, const std::string& passFail, int run);
// The run number of a record file name: the digits between its last "_" and ".csv"; -1 when the
// name has none.
int ProdRecordRunNumber(const std::string& name);

// One column of a test record: its name and its value.
struct CsvField {
  std::string name;
  std::string value;
  CsvField(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
  CsvField(std::string n, const char* v) : name(std::move(n)), value(v) {}
  CsvField(std::string n, int v) : name(std::move(n)), value(std::to_string(v)) {}
};

// Shows a "Write Error" box with the text (the record itself opens no window).
using ProdWriteErrorBox = std::function<void(const std::string& text)>;

class CProdRecord {
 public:
  CProdRecord() = default;

  // Who shows a "Write Error" box; without one the text is only kept (GetWriteError).
  void SetWriteErrorBox(ProdWriteErrorBox box) { m_WriteErrorBox = std::move(box); }
  const std::string& GetWriteError() const { return m_WriteError; }

  // The unit's device fields.
  void SetMac(const std::array<uint8_t, 6>& mac);
  const std::array<uint8_t, 6>& GetMac() const { return m_Mac; }
  const std::string& GetMacText() const { return m_MacText; }  // colon form
  void SetDeviceRecord(const ProdDeviceRecord& device) { m_Device = device; }
  const ProdDeviceRecord& GetDeviceRecord() const { return m_Device; }
  void SetCpuSerial(const std::string& text) { m_Device.cpuSerial = text; }
  void SetRadioSerial(const std::string& text) { m_Device.radioSerial = text; }
  void SetAssemblyRev(const std::string& text) { m_Device.assemblyRev = text; }
  void SetProductNum(const std::string& text) { m_Device.productNum = text; }
  void SetReworkFlags(uint16_t flags) { m_Device.reworkFlags = flags; }
  void SetReworkNotes(const std::string& text) { m_Device.reworkNotes = text; }

  // Stores the MAC and finds the unit's latest record in the folder (record path, last run
  // number); always true.
  bool FindLatestRecord(const std::array<uint8_t, 6>& mac, const std::string& folder);
  const std::string& GetRecordPath() const { return m_RecordPath; }
  int GetLastRun() const { return m_LastRun; }
  bool IsLoaded() const { return m_Loaded; }

  // Reads the device fields from the record found last; 0 when read, else the code of
  // ReadProdRecord with its message.
  int ReadRecord(std::string& message);
  int ReadDeviceRecordCsv(std::string& message);

  // The unit's record files in the folder, oldest run first (by run number); returns their count.
  int ListRecordFiles(const std::array<uint8_t, 6>& mac, const std::string& folder, std::vector<std::string>& names);
  // Builds the result from a test record file; false when the file cannot be read or is no test
  // record (a device record, a truncated file).
  bool LoadTestRecord(const std::string& folder, const std::string& name);
  const CProdTestResult& GetResult() const { return m_Result; }
  CProdTestResult& GetResult() { return m_Result; }
  // The name/value pairs of the test record loaded last, in file order.
  const std::vector<CsvField>& GetLoadedFields() const { return m_Fields; }

  // Writes a test record of `run` into the folder (falling back to the default record folder when
  // it cannot be used) and, for the first test after a device record (run k01), deletes that
  // device record k00. `message` is for the session log. False when nothing was written.
  bool WriteTestRecordCsv(const std::string& folder, const std::vector<CsvField>& pairs, int run,
                          const std::string& passFail, const std::string& dottedMac, std::string& message);
  // Writes the device record fields as the file `name` in the folder; false when nothing was
  // written (the reason went to the "Write Error" box).
  bool WriteDeviceRecordCsv(const std::string& folder, const std::string& name);

 private:
  void WriteErrorBox(const std::string& text);

  CProdTestResult m_Result;
  ProdDeviceRecord m_Device;
  std::string m_MacText;
  std::array<uint8_t, 6> m_Mac{};
  std::string m_RecordPath;
  int m_LastRun = 0;
  bool m_Loaded = false;
  std::vector<CsvField> m_Fields;
  ProdWriteErrorBox m_WriteErrorBox;
  std::string m_WriteError;
};
