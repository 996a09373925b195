// The commissioning plan ("Config.csv"): one row per MAC address saying what a unit gets when it is
// commissioned from the plan. The document owns one table; the device model's trigger asks it
// whether a unit has a row, and the commissioning engine takes the unit's row (FindByMac).
//
// The file: comma-separated text, the first record naming the columns "MacAddr", "UnitName",
// "Channel", "UsingDCHP", "IPAddr", "ConfigFile", "FWFile", "Mode", "UserDfltFile", "FileFlags",
// "SSID", "TxPower" (exact names, any order; other columns are ignored). Records are split by
// CCsvFile::ReadRecord; a record shorter or longer than the header pairs as many fields as both
// have. A malformed line ends the load with the rows before it, and the table says where
// (GetLoadStop), so the user learns that the plan was cut short.
//
// The table belongs to the user-interface thread (see IConfigPlan).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/ConfigPlan.h"

class CAutoCfgCsv : public IConfigPlan {
 public:
  // (column name, value) of one record, in column order.
  using CsvField = std::pair<std::string, std::string>;

  CAutoCfgCsv() = default;

  // IConfigPlan: the document's form of Load below.
  bool Load(const std::string& first, const std::string& path, const std::string& password,
            const std::string& defaultConfig, const std::string& defaultFirmware) override;
  size_t GetRowCount() const override;
  bool HasRow(const CMacAddr& mac) const override;
  std::optional<AutoCfgCsvRow> FindByMac(const CMacAddr& mac) const override;
  PlanLoadStop GetLoadStop() const override { return m_loadStop; }
  std::vector<std::string> GetUnmatchedRows() const override { return m_unmatched; }

  // Reads the plan; false (the table unchanged) when the file cannot be opened, else true, also
  // when no row was read. The defaults stand for a row's empty ConfigFile and FWFile.
  bool Load(const std::string& path, const std::string& defaultConfig, const std::string& defaultFirmware);
  // One row from its fields: a MAC of 12 hexadecimal digits or a separated form of 17 characters
  // or more (else zero); a channel only when it is a non-zero number; UsingDCHP "false" or "no"
  // (any case) asks for a static address, which needs an IPAddr; Mode "accesspoint", "ap",
  // "master" or "client", "cli", "repeater" (any case, blanks ignored), else access point. A row
  // whose MacAddr text is no MAC address (plan_text::CheckMacText: empty, a notes row, dashes, a
  // "5G" pair) keeps the zero MAC and says why: it matches no unit, and the rest of the plan stands.
  static AutoCfgCsvRow ParseRow(const std::vector<CsvField>& fields, const std::string& defaultConfig,
                                const std::string& defaultFirmware);

  std::vector<std::string> GetHeader() const;
  std::vector<AutoCfgCsvRow> GetRows() const;

 private:
  std::vector<std::string> m_header;
  std::vector<AutoCfgCsvRow> m_rows;
  std::vector<std::string> m_unmatched;  // GetUnmatchedRows
  PlanLoadStop m_loadStop;
};
