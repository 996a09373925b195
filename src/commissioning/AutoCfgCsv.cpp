// Reading the commissioning plan and finding a unit's row.
#include "commissioning/AutoCfgCsv.h"

#include <algorithm>

#include "Common/System/CsvFile.h"
#include "commissioning/PlanText.h"

bool CAutoCfgCsv::Load(const std::string&, const std::string& path, const std::string&,
                       const std::string& defaultConfig, const std::string& defaultFirmware) {
  return Load(path, defaultConfig, defaultFirmware);
}

bool CAutoCfgCsv::Load(const std::string& path, const std::string& defaultConfig,
                       const std::string& defaultFirmware) {
  CCsvFile file;
  if (!file.Open(path, false, false, false) || !file.IsOpen()) return false;
  std::vector<std::string> header;
  std::vector<AutoCfgCsvRow> rows;
  std::vector<CsvField> fields;
  int status = kCsvOk;
  while ((status = ReadRow(file, header, fields)) == kCsvOk) {
    rows.push_back(ParseRow(fields, defaultConfig, defaultFirmware));
    fields.clear();
  }
  m_loadStop = status == kCsvBadLine ? plan_text::StopAtLastLine(file) : PlanLoadStop();
  file.Close();
  m_header = std::move(header);
  m_rows = std::move(rows);
  return true;
}

int CAutoCfgCsv::ReadRow(CCsvFile& file, std::vector<std::string>& header, std::vector<CsvField>& fields) {
  if (header.empty()) {
    const int status = file.ReadRecord(header);
    if (status != kCsvOk) return status;
  }
  std::vector<std::string> record;
  const int status = file.ReadRecord(record);
  if (status != kCsvOk) return status;
  // Every documented column counts, however many there are: the fields pair with the header as far
  // as both go.
  const size_t n = std::min(header.size(), record.size());
  for (size_t i = 0; i < n; ++i) fields.emplace_back(header[i], record[i]);
  return kCsvOk;
}

AutoCfgCsvRow CAutoCfgCsv::ParseRow(const std::vector<CsvField>& fields, const std::string& defaultConfig,
                                    const std::string& defaultFirmware) {
  AutoCfgCsvRow row;
  row.configFile = defaultConfig;
  row.fwFile = defaultFirmware;
  for (const auto& [name, value] : fields) {
    if (name == "MacAddr") {
      row.macText = value;
      row.mac = plan_text::ParseMac(value);
    } else if (name == "UnitName") {
      row.name = plan_text::UnguardFormula(value);
    } else if (name == "Channel") {
      row.channel = plan_text::IsChannelValid(value) ? value : std::string();
    } else if (name == "UsingDCHP") {
      const std::string v = plan_text::Lower(value);
      if (v == "false" || v == "no") row.dhcp = false;
    } else if (name == "IPAddr") {
      row.ip = value;
    } else if (name == "ConfigFile") {
      if (!value.empty()) row.configFile = value;
    } else if (name == "FWFile") {
      if (!value.empty()) row.fwFile = value;
    } else if (name == "UserDfltFile") {
      if (!value.empty()) row.userDefaultFile = value;
    } else if (name == "SSID") {
      if (!value.empty()) row.ssid = plan_text::UnguardFormula(value);
    } else if (name == "Mode") {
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
  return row;
}

size_t CAutoCfgCsv::GetRowCount() const { return m_rows.size(); }

bool CAutoCfgCsv::HasRow(const CMacAddr& mac) const { return FindByMac(mac).has_value(); }

std::optional<AutoCfgCsvRow> CAutoCfgCsv::FindByMac(const CMacAddr& mac) const {
  // The last row of the MAC wins: a plan corrected by a row appended at its end.
  for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it) {
    if (it->mac == mac) return *it;
  }
  return std::nullopt;
}

std::vector<std::string> CAutoCfgCsv::GetHeader() const { return m_header; }

std::vector<AutoCfgCsvRow> CAutoCfgCsv::GetRows() const { return m_rows; }
