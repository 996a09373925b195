// Reading the commissioning plan and finding a unit's row.
#include "commissioning/AutoCfgCsv.h"

#include <cstdint>
#include <utility>

#include "commissioning/PlanText.h"

namespace {

constexpr size_t kAnyWidth = SIZE_MAX;  // the commissioning plan reads records of any width

}  // namespace

bool CAutoCfgCsv::Load(const std::string&, const std::string& path, const std::string&,
                       const std::string& defaultConfig, const std::string& defaultFirmware) {
  return Load(path, defaultConfig, defaultFirmware);
}

bool CAutoCfgCsv::Load(const std::string& path, const std::string& defaultConfig,
                       const std::string& defaultFirmware) {
  std::vector<std::string> header;
  std::vector<AutoCfgCsvRow> rows;
  std::vector<std::string> unmatched;
  PlanLoadStop stop;
  const auto take = [&](const std::vector<CsvField>& fields) {
    rows.push_back(ParseRow(fields, defaultConfig, defaultFirmware));
    AutoCfgCsvRow& row = rows.back();
    row.row = static_cast<int>(rows.size());
    if (!row.noMatch.empty()) {
      unmatched.push_back("Row " + std::to_string(row.row) + ": " + row.noMatch + "; the row matches no unit");
    }
  };
  if (!plan_text::ReadPlanFile(path, false, kAnyWidth, header, stop, take)) return false;
  m_loadStop = stop;
  m_header = std::move(header);
  m_rows = std::move(rows);
  m_unmatched = std::move(unmatched);
  return true;
}

AutoCfgCsvRow CAutoCfgCsv::ParseRow(const std::vector<CsvField>& fields, const std::string& defaultConfig,
                                    const std::string& defaultFirmware) {
  AutoCfgCsvRow row;
  row.configFile = defaultConfig;
  row.fwFile = defaultFirmware;
  for (const auto& [name, value] : fields) {
    if (plan_text::ReadSharedColumn(name, value, row)) continue;
    if (name == "Mode") {
      if (value.empty()) continue;
      const std::string v = plan_text::Keyword(value);
      if (v == "accesspoint" || v == "ap" || v == "master") {
        row.mode = kPlanModeAccessPoint;
      } else if (v == "client" || v == "cli" || v == "repeater") {
        row.mode = kPlanModeClient;
      }
    } else if (name == "FileFlags") {
      if (!value.empty()) row.fileFlags = plan_text::ReadInt(value) & 0xFF;
    } else if (name == "TxPower") {
      if (!value.empty()) row.txPower = plan_text::ReadInt(value);
    }
  }
  if (row.ip.empty()) row.dhcp = true;
  // A row is a unit's by its MAC address: a text that would read as another unit's, or as none,
  // names no unit.
  row.noMatch = plan_text::CheckMacText(row.macText);
  if (!row.noMatch.empty()) row.mac = CMacAddr();
  return row;
}

size_t CAutoCfgCsv::GetRowCount() const { return m_rows.size(); }

bool CAutoCfgCsv::HasRow(const CMacAddr& mac) const { return FindByMac(mac).has_value(); }

std::optional<AutoCfgCsvRow> CAutoCfgCsv::FindByMac(const CMacAddr& mac) const {
  // The last row of the MAC wins: a plan corrected by a row appended at its end.
  for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it) {
    if (it->mac == mac && it->noMatch.empty()) return *it;
  }
  return std::nullopt;
}

std::vector<std::string> CAutoCfgCsv::GetHeader() const { return m_header; }

std::vector<AutoCfgCsvRow> CAutoCfgCsv::GetRows() const { return m_rows; }
