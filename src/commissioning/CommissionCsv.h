// The management plan ("MgmtConfig.csv"): what each radio must look like, by its MAC address or by
// wildcard rows ("*") for whole classes of units, and whether it is commissioned, monitored or
// both. The document owns one table (IMgmtPlan); it loads, stores, validates and compares, and
// device management asks the table for the record that applies to a unit.
//
// The file: comma-separated text, the first line naming the columns (exact names, any order;
// other columns are ignored). A row pairs with the header as far as both go; a record of more than
// 20 fields (header and row both) or a malformed line ends the load with the rows before it, and
// the table says where (GetLoadStop). Bad values never refuse a row: they leave the field at its
// default and the document's validation says what makes a record unusable (resultCode,
// resultText). Names and SSIDs written from the units that start with = + - @ get a leading
// apostrophe, so a spreadsheet shows them as text; reading takes it off again.
//
// Using the table (device-management dialog, update engine):
// - Matching: MatchForCommission for a unit that reports itself uncommissioned, MatchForConfig for
//   a commissioned one. Only records with resultCode 0 take part; the unit's own record is tried
//   first and, when it exists but does not fit, no wildcard record is tried. A refusal writes its
//   message into `match` and the record's resultText; a match writes its message into `match`.
// - Records are shared: a record handed out stays valid after the plan was reloaded or cleared, but
//   it is then no longer in the plan.
// - Everything runs on the document's thread (the user-interface thread); the table has no lock.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/MgmtPlan.h"

class CCommissionCsv : public IMgmtPlan {
 public:
  // (column name, value) of one record, in column order.
  using CsvField = std::pair<std::string, std::string>;
  // Shows a message box with its text and caption (the write error of WriteRecords).
  using MessageSink = std::function<void(const std::string& text, const std::string& caption)>;

  // The widest record that is read: header and row both wider end the load.
  static constexpr size_t kMaxColumns = 20;
  // Save's answer when the file could not be written.
  static constexpr int kSaveFailed = -1;

  CCommissionCsv() = default;
  explicit CCommissionCsv(MessageSink sink) : m_messageSink(std::move(sink)) {}

  // Reads the plan; false (the table unchanged) when the file cannot be opened or its first line
  // holds no comma, else true, also when no record was read.
  bool Load(const std::string& path, const std::string& second = std::string()) override;
  // Adds a record for every radio among the units (BuildFromUnits) and writes all records to
  // `path` (WriteRecords): the number written; 0 when no unit is a radio (no file is written),
  // kSaveFailed when the file could not be written (an old file of the name stays whole).
  int Save(const std::vector<CAccessPoint*>& units, const std::string& path) override;
  void Clear() override;
  MgmtPlanRecordPtr MatchForCommission(const CAccessPoint& unit, std::string& match) override;
  MgmtPlanRecordPtr MatchForConfig(const CAccessPoint& unit, std::string& match) override;
  std::vector<MgmtPlanRecordPtr>& Records() override { return m_records; }
  PlanLoadStop GetLoadStop() const override { return m_loadStop; }
  std::vector<std::string> GetHeader() const;

  // One record from its fields, in their order (a TxPower column counts only after a Mode column
  // that gave access point).
  static MgmtPlanRecord ParseRecord(const std::vector<CsvField>& fields);
  // The text read as a decimal number (leading blanks allowed) is not 0.
  static bool IsChannelValid(const std::string& text);
  // The "Operation" column's text of an operation: "Commission", "Monitor" or "Both"; null for any
  // other value.
  static const char* OperationText(int operation);
  // Appends a record for every radio among the units, in list order: name, MAC, address, DHCP bit,
  // channel, SSID, mode (client for modes 1 and 7, else access point with the TX power limit),
  // device family and operation monitor. The number of records added.
  int BuildFromUnits(const std::vector<CAccessPoint*>& units);
  // Writes the header and every record, fields quoted where they need it so that they read back
  // whole, to a new file that replaces `path` only when all of it was written. False, with the
  // message "Not able to open file for writing - <path>" (caption "Write Error") through the
  // message sink, when the file cannot be made, or "Not able to write file - <path> (<reason>)"
  // when a write or the close failed; the old file is then as it was.
  bool WriteRecords(const std::string& path);
  // The 15 columns of a written plan with the values of a record; "Operation" only when the
  // record's operation is one of the three.
  static std::vector<CsvField> RecordColumns(const MgmtPlanRecord& record);

 private:
  MessageSink m_messageSink;
  std::vector<std::string> m_header;
  std::vector<MgmtPlanRecordPtr> m_records;
  PlanLoadStop m_loadStop;
};
