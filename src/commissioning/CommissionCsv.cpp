// Reading and writing the management plan.
#include "commissioning/CommissionCsv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Common/System/CsvFile.h"
#include "commissioning/PlanText.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/TableText.h"
#include "model/UnitText.h"

namespace {

constexpr uint32_t kFeatureDhcp = 0x200;  // information flag: the unit takes its address by DHCP

// A repeater counts as a client here, just as ParseRecord reads the word "repeater" as client
// mode, so such a unit is written to the plan as "Client".
bool IsClientModeCode(uint8_t mode) { return mode == kModeClient || mode == kModeRepeater; }

}  // namespace

bool CCommissionCsv::IsChannelValid(const std::string& text) { return plan_text::IsChannelValid(text); }

// Gives null for any other operation value; RecordColumns relies on that to leave the Operation
// column out.
const char* CCommissionCsv::OperationText(int operation) {
  switch (operation) {
    case kMgmtCommission:
      return "Commission";
    case kMgmtMonitor:
      return "Monitor";
    case kMgmtBoth:
      return "Both";
    default:
      return nullptr;
  }
}

// Reads into locals and swaps them in at the end, so a failed read leaves the records, header and
// load stop of the previous plan untouched.
bool CCommissionCsv::Load(const std::string& path, const std::string&) {
  std::vector<std::string> header;
  std::vector<MgmtPlanRecordPtr> records;
  PlanLoadStop stop;
  const auto take = [&records](const std::vector<CsvField>& fields) {
    records.push_back(std::make_shared<MgmtPlanRecord>(ParseRecord(fields)));
    // Taken after the push, so rows count from 1: the first data row gets 1.
    records.back()->row = static_cast<int>(records.size());
  };
  if (!plan_text::ReadPlanFile(path, true, kMaxColumns, header, stop, take)) return false;
  m_loadStop = stop;
  m_header = std::move(header);
  m_records = std::move(records);
  return true;
}

// Columns are handled in the order the file gives them and unknown names are skipped. The shared
// columns are tried first; a name they take never reaches the chain below. A repeated column
// overwrites what the earlier one set.
MgmtPlanRecord CCommissionCsv::ParseRecord(const std::vector<CsvField>& fields) {
  MgmtPlanRecord r;
  r.dhcp = true;
  r.operation = kMgmtMonitor;
  for (const auto& [name, value] : fields) {
    if (plan_text::ReadSharedColumn(name, value, r)) {
      // A wildcard row stands for whole classes of units; the address is also kept parsed. A text
      // that is no MAC address is the validation's to refuse (an empty one is its zero MAC).
      if (name == "MacAddr") {
        r.wildcard = value == "*";
        r.macError = r.wildcard || value.empty() ? std::string() : plan_text::CheckMacText(value);
      }
      if (name == "IPAddr") r.ipAddr = ParseIpv4(value);
      continue;
    }
    if (name == "Mode") {
      // An empty cell, like a word not listed below, leaves the mode as it was.
      if (value.empty()) continue;
      const std::string v = plan_text::Keyword(value);
      if (v == "accesspoint" || v == "ap" || v == "master") {
        r.mode = kMgmtModeAccessPoint;
      } else if (v == "client" || v == "cli" || v == "repeater" || v == "bridgingclient") {
        r.mode = kMgmtModeClient;
      }
    } else if (name == "Operation") {
      if (value.empty()) continue;
      const std::string v = plan_text::Keyword(value);
      if (v == "commission") {
        r.operation = kMgmtCommission;
      } else if (v == "monitor") {
        r.operation = kMgmtMonitor;
      } else if (v == "both") {
        r.operation = kMgmtBoth;
      }
    } else if (name == "UserDfltFlags") {
      // Only the low byte is kept: 259 (0x103) becomes 3.
      if (!value.empty()) r.userDefaultFlags = static_cast<uint8_t>(plan_text::ReadInt(value) & 0xFF);
    } else if (name == "CommissionSSID") {
      if (!value.empty()) r.commissionSsid = plan_text::UnguardFormula(value);
    } else if (name == "TxPower") {
      // A limit is an access point's: it counts only after a Mode column that made the row one.
      if (value.empty() || r.mode != kMgmtModeAccessPoint) continue;
      // A refused limit leaves its reason in txPowerError and txPower unchanged, so the number
      // must not be read from a text that failed the check.
      r.txPowerError = plan_text::CheckTxPowerText(value);
      if (r.txPowerError.empty()) r.txPower = plan_text::ReadInt(value);
    } else if (name == "AutoAssignIP") {
      r.autoAssignIp = plan_text::IsYes(value);
    } else if (name == "NameAutoInc") {
      r.nameAutoInc = plan_text::IsYes(value);
    } else if (name == "IPAutoInc") {
      r.ipAutoInc = plan_text::IsYes(value);
    } else if (name == "DevType") {
      const std::string v = plan_text::Lower(value);
      // Unlike Mode and Operation, an empty or unknown type resets the field to 0, which
      // RecordColumns writes back as an empty cell.
      r.deviceType = v == "wmx" || v == "wmx2" ? kMgmtDevWmx2 : v == "dobk" ? kMgmtDevDobk : 0;
    }
  }
  // A row without an address cannot be static, whatever its DHCP column said. This waits for the
  // end of the loop because the address column may come after the DHCP one.
  if (r.ip.empty()) r.dhcp = true;
  return r;
}

void CCommissionCsv::Clear() {
  m_records.clear();
  m_header.clear();
}

std::vector<std::string> CCommissionCsv::GetHeader() const { return m_header; }

// Appends to the records already held and returns only the number added now. Units that are not
// radios are skipped.
int CCommissionCsv::BuildFromUnits(const std::vector<CAccessPoint*>& units) {
  int added = 0;
  for (const CAccessPoint* unit : units) {
    if (!CHost::IsRadio(unit)) continue;
    auto r = std::make_shared<MgmtPlanRecord>();
    r->name = unit->GetName();
    // A unit without an interface keeps the record's initial MAC, and the text below is formatted
    // from that.
    if (const CHostIntf* intf = unit->GetFirstInterface()) r->mac = intf->GetMac();
    r->macText = FormatMac(r->mac.Bytes());
    r->ip = unit->GetIp().ToString();
    r->ipAddr = unit->GetIp();
    r->dhcp = (unit->m_flags & kFeatureDhcp) != 0;
    r->channel = std::to_string(unit->m_channel);
    r->ssid = unit->m_ssid;
    if (IsClientModeCode(unit->m_mode)) {
      r->mode = kMgmtModeClient;
      // A client has no limit of its own; this marker makes RecordColumns write an empty cell.
      r->txPower = kMgmtTxPowerNotSet;
    } else {
      r->mode = kMgmtModeAccessPoint;
      r->txPower = unit->m_txPwrLmt;
    }
    r->deviceType = unit->IsBridgeClass() ? kMgmtDevDobk : kMgmtDevWmx2;
    r->operation = kMgmtMonitor;
    r->userDefaultFlags = 0;
    m_records.push_back(std::move(r));
    ++added;
  }
  return added;
}

// The one list of names and values behind both the header and the rows, so the two stay in step.
// An access point's channel is written, a client's is left empty.
std::vector<CCommissionCsv::CsvField> CCommissionCsv::RecordColumns(const MgmtPlanRecord& r) {
  const bool ap = r.mode == kMgmtModeAccessPoint;
  // Mode must stay ahead of TxPower: ParseRecord ignores a limit it meets before the row is known
  // to be an access point, so swapping them would lose the limits on reading back.
  std::vector<CsvField> columns = {
      {"MacAddr", FormatMac(r.mac.Bytes())},
      {"UnitName", plan_text::GuardFormula(r.name)},
      {"Channel", ap ? r.channel : std::string()},
      {"UsingDCHP", r.dhcp ? "true" : "false"},
      {"IPAddr", r.ip},
      {"ConfigFile", r.configFile},
      {"FWFile", r.fwFile},
      {"Mode", ap ? "AccessPoint" : "Client"},
      {"SSID", plan_text::GuardFormula(r.ssid)},
      {"CommissionSSID", plan_text::GuardFormula(r.commissionSsid)},
      {"UserDfltFile", r.userDefaultFile},
      {"UserDfltFlags", std::to_string(r.userDefaultFlags)},
      {"TxPower", r.txPower == kMgmtTxPowerNotSet || r.mode == kMgmtModeClient ? std::string()
                                                                                : std::to_string(r.txPower)},
      {"DevType", r.deviceType == kMgmtDevWmx2 ? "WMX2" : r.deviceType == kMgmtDevDobk ? "DOBK" : ""},
  };
  // Added last, so a row without it keeps its other values under the right names.
  if (const char* operation = OperationText(r.operation)) columns.emplace_back("Operation", operation);
  return columns;
}

namespace {

void WriteLine(CCsvFile& file, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    // The flag marks the line's last field: with 15 fields it is true at i = 14. An empty list
    // writes nothing, not even a line end.
    file.WriteField(CCsvFile::QuoteField(fields[i]), i + 1 == fields.size());
  }
}

}  // namespace

bool CCommissionCsv::WriteRecords(const std::string& path) {
  CCsvFile file;
  // The records go to a new file that replaces the old one only once every byte is on the disk: a
  // disk that fills part way keeps the old plan whole.
  if (!file.OpenReplace(path)) {
    if (m_messageSink) m_messageSink("Not able to open file for writing - " + path + "\n\n", "Write Error");
    return false;
  }
  // With no records there is no first one to take the column names from, and the file is written
  // empty.
  if (!m_records.empty()) {
    std::vector<std::string> header;
    for (const CsvField& column : RecordColumns(*m_records.front())) header.push_back(column.first);
    WriteLine(file, header);
  }
  for (const MgmtPlanRecordPtr& record : m_records) {
    std::vector<std::string> values;
    for (CsvField& column : RecordColumns(*record)) values.push_back(std::move(column.second));
    WriteLine(file, values);
  }
  // Cleared so that a stale error from an earlier call is not reported as the reason; if Close
  // fails without setting it, the general text is used.
  errno = 0;
  if (file.Close() != 0) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "the file could not be written";
    if (m_messageSink) {
      m_messageSink("Not able to write file - " + path + " (" + reason + ")\n\nThe file was not changed.\n\n",
                    "Write Error");
    }
    return false;
  }
  return true;
}

// Returns 0 when no unit gave a record, and the file is then not touched, even if records are held
// from before. Otherwise every held record is written and counted, including those of an earlier
// Load, unless Clear was called first.
int CCommissionCsv::Save(const std::vector<CAccessPoint*>& units, const std::string& path) {
  if (BuildFromUnits(units) == 0) return 0;
  if (!WriteRecords(path)) return kSaveFailed;
  return static_cast<int>(m_records.size());
}
