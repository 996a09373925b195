// Device management's unit rows: filled from the units, compared with the plan, shown as texts and
// sorted; and the schedule's time arithmetic.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <strings.h>

#include "commissioning/CommissionCsv.h"
#include "commissioning/DeviceMgmt.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/UnitText.h"
#include "platform/LocalTime.h"

namespace {

constexpr uint32_t kFeatureDhcp = 0x200;  // information flag: the unit takes its address by DHCP
constexpr uint32_t kNoSignature = 0xFFFFFFFFu;
// Control bytes of the LED notifications: no record known, and back to normal.
constexpr uint8_t kLedNoRecord = 0xB8;
constexpr uint8_t kLedNormal = 0x08;
constexpr size_t kCompareChars = 255;  // the cell text a comparison looks at
constexpr int64_t kFileTimeTicksPerSecond = 10000000;
constexpr int64_t kFileTimeTo1970 = 11644473600LL;  // seconds from 1601-01-01 to 1970-01-01
constexpr std::time_t kScheduleAdvance = 6 * 3600;
constexpr std::time_t kSchedulePastFix = 30 * 60;

// The buffer holds 512 bytes, so longer output is cut to 511 characters without notice. The
// arguments go straight to snprintf, which means each must match its conversion and a std::string
// has to be passed as c_str().
template <typename... Args>
std::string Printf(const char* format, Args... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// The four bytes are stored lowest first: 78 56 34 12 gives 0x12345678. Each byte is widened to 32
// bits before its shift, because shifting a promoted int by 24 could run into the sign bit.
uint32_t UserDefaultsSignature(const CAccessPoint& unit) {
  const auto& s = unit.m_fileSignatures;
  const size_t at = kUserDefaultsSignatureOffset;
  return static_cast<uint32_t>(s[at]) | (static_cast<uint32_t>(s[at + 1]) << 8) |
         (static_cast<uint32_t>(s[at + 2]) << 16) | (static_cast<uint32_t>(s[at + 3]) << 24);
}

std::string TxPowerText(int limit) { return limit == 0 ? std::string("No Limit") : Printf("%d", limit); }

// Dotted or colon-separated numbers, compared field by field.
bool ParseFields(const std::string& text, int base, char separator, unsigned (&out)[6], int count) {
  const char* p = text.c_str();
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    out[i] = static_cast<unsigned>(std::strtoul(p, &end, base));
    // strtoul leaves end at p when it finds no digits, which is how an empty or non-numeric field
    // is told from a real 0.
    if (end == p) return false;
    p = end;
    if (i + 1 < count) {
      if (*p != separator) return false;
      ++p;
    }
  }
  return true;
}

int CompareFields(const std::string& a, const std::string& b, int base, char separator, int count) {
  unsigned fa[6] = {}, fb[6] = {};
  const bool okA = ParseFields(a, base, separator, fa, count);
  const bool okB = ParseFields(b, base, separator, fb, count);
  // Text that does not parse sorts below text that does, and two unparsable texts count as equal.
  // This keeps the order consistent for a sort.
  if (!okA || !okB) return okA == okB ? 0 : (okA ? 1 : -1);
  for (int i = 0; i < count; ++i) {
    if (fa[i] != fb[i]) return fa[i] < fb[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace

CDeviceMgmt::CDeviceMgmt(CLumoraDoc& doc, IDeviceMgmtHost& host) : m_Doc(doc), m_Host(host) {}

CDeviceMgmt::~CDeviceMgmt() = default;

// The lookup goes by the unit's handle, not by its address. Null is accepted and simply finds no
// row.
DeviceMgmtRow* CDeviceMgmt::FindRow(const CAccessPoint* unit) const {
  if (unit == nullptr) return nullptr;
  const auto it = m_RowOfUnit.find(unit->GetHandle());
  return it != m_RowOfUnit.end() ? it->second : nullptr;
}

// m_Rows owns the row, while m_RowOfUnit keeps a plain pointer to it. The row lives on the heap,
// so its address stays valid when the vector grows, but removing a row must also remove its map
// entry.
DeviceMgmtRow& CDeviceMgmt::FindOrAddRow(CAccessPoint& unit) {
  if (DeviceMgmtRow* row = FindRow(&unit)) return *row;
  auto row = std::make_unique<DeviceMgmtRow>();
  row->unit = CUnitRef(&unit);
  // The raw pointer has to be taken before the next statement moves the unique_ptr away.
  m_RowOfUnit.emplace(unit.GetHandle(), row.get());
  m_Rows.push_back(std::move(row));
  return *m_Rows.back();
}

// Takes a snapshot of what the unit reports. The results of a comparison (Record, Mask,
// PlanChannel, NoMonitorRecord) are left alone, so a row can show fresh unit values beside an
// older mask until it is compared again.
void CDeviceMgmt::CopyUnit(DeviceMgmtRow& row, CAccessPoint& unit, bool clearNotes) {
  row.Name = unit.GetName();
  const CHostIntf* first = unit.GetFirstInterface();
  row.Mac = first != nullptr ? first->GetMac() : CMacAddr();
  row.IpText = unit.GetIp().ToString();
  row.Dhcp = (unit.m_flags & kFeatureDhcp) != 0 ? 1 : 0;
  row.Channel = unit.m_channel;
  row.TxPower = unit.m_txPwrLmt;
  row.FirmwareVersion = unit.m_imageVer;
  row.ConfigSignature = unit.m_configSignature;
  row.UserDfltSignature = UserDefaultsSignature(unit);
  row.Ssid = unit.m_ssid;
  row.Mode = unit.m_mode;
  row.ModeText = unit.GetModeText();
  row.ChildMode = unit.IsChildMode();
  row.CountryCode = unit.m_countryCode;
  row.Uncommissioned = unit.m_uncommissioned != 0 ? 1 : 0;
  row.BridgeClass = unit.IsBridgeClass() ? 1 : 0;
  if (clearNotes) row.Notes.clear();
}

// Adds and updates rows but neither compares them with the plan nor drops rows whose unit is not
// in the list. Null entries and hosts that are not radios are skipped.
void CDeviceMgmt::RefreshRows(const std::vector<CAccessPoint*>& units, bool clearNotes) {
  for (CAccessPoint* unit : units) {
    if (unit == nullptr || !CHost::IsRadio(unit)) continue;
    CopyUnit(FindOrAddRow(*unit), *unit, clearNotes);
  }
}

void CDeviceMgmt::CompareMonitor(DeviceMgmtRow& row, CAccessPoint& unit) {
  uint16_t mask = 0;
  std::string match;
  MgmtPlanRecordPtr record = m_Doc.CompareWithConfigRecord(unit, mask, match);
  // The result is dropped for an uncommissioned unit: its Record, Mask and Notes belong to
  // CompareCommission, and overwriting them here would lose that comparison. The LED is not
  // touched either.
  if (unit.m_uncommissioned != 0) {
    row.NoMonitorRecord = 0;
    return;
  }
  if (record) {
    row.Record = record;
    row.Notes = match;
    row.NoMonitorRecord = 0;
    row.Mask = mask;
    // The plan keeps the channel as text. "11" becomes 11, while empty or non-numeric text becomes
    // 0, which CellText takes as no planned channel.
    row.PlanChannel = static_cast<uint8_t>(std::strtol(record->channel.c_str(), nullptr, 10));
    // A comparison only ever raises this flag. RescanMonitorRows lowers it before walking the
    // rows, so one matching row cannot hide another that differs.
    if (mask != 0) m_MonitorRowsDiffer = true;
  } else {
    row.Record = nullptr;
    row.NoMonitorRecord = 1;
    row.Mask = 0;
    // An empty match text means that no entry was found; otherwise the text is the reason the
    // comparison gave and is shown as an error.
    row.Notes = match.empty() ? std::string("No matching Monitoring entry in CSV File!") : "Error: " + match;
  }
  SetUnitLed(unit, row.NoMonitorRecord != 0);
}

// Callers check first that the unit is uncommissioned, since the row is marked so without a test.
// Unlike CompareMonitor, this sends no LED byte and leaves NoMonitorRecord as it was.
void CDeviceMgmt::CompareCommission(DeviceMgmtRow& row, CAccessPoint& unit) {
  uint16_t mask = 0;
  std::string match;
  MgmtPlanRecordPtr record = m_Doc.CompareWithCommissionRecord(unit, mask, match);
  row.Record = record;
  row.Uncommissioned = 1;
  if (record) {
    row.Notes = match;
    row.Mask = mask;
    row.CommissionSsid = record->commissionSsid;
    if (mask != 0) m_CommissionRowsDiffer = true;
  } else {
    row.Mask = 0;
    row.Notes = match.empty() ? std::string("No matching commissioning entry in CSV File!") : "Error: " + match;
  }
}

// Returns whether any row was compared again, not whether rows differ; that answer is left in
// m_MonitorRowsDiffer. Rows are compared only if their unit is marked as changed or the whole plan
// has changed.
bool CDeviceMgmt::RescanMonitorRows() {
  bool changed = false;
  m_MonitorRowsDiffer = false;
  // Read once before the loop, so that every row sees the same answer; the flag is lowered only
  // after all rows have been visited.
  const bool planChanged = m_Doc.IsMgmtPlanChanged();
  for (auto& row : m_Rows) {
    CAccessPoint* unit = row->unit.Get();
    if (unit != nullptr && (unit->m_changedForMgmt != 0 || planChanged)) {
      changed = true;
      unit->m_changedForMgmt = 0;
      CompareMonitor(*row, *unit);
    } else if (row->Mask != 0) {
      // A row that is not compared again keeps its old mask, and that mask must still count
      // because the flag was lowered at the start.
      m_MonitorRowsDiffer = true;
    }
  }
  m_Doc.SetMgmtPlanChanged(false);
  return changed;
}

// Compares every uncommissioned unit on each call, without looking at change marks, and returns
// whether any of them differs from its record. RescanMonitorRows returns something else, so the
// two results are not interchangeable.
bool CDeviceMgmt::RescanCommissionRows() {
  m_CommissionRowsDiffer = false;
  for (auto& row : m_Rows) {
    CAccessPoint* unit = row->unit.Get();
    if (unit == nullptr) continue;
    if (unit->m_uncommissioned != 0) {
      CompareCommission(*row, *unit);
    } else {
      // The unit has been commissioned since the last look, so its row leaves the commissioning
      // view.
      row->Uncommissioned = 0;
    }
  }
  return m_CommissionRowsDiffer;
}

// Brings one unit's row up to date and returns its mask, or 0 without touching the row if the unit
// is uncommissioned. The comparison must come before HandMaskToUnit, which reads the mask just
// stored in the row.
uint16_t CDeviceMgmt::MatchMonitorRow(CAccessPoint& unit) {
  if (unit.m_uncommissioned != 0) return 0;
  DeviceMgmtRow& row = FindOrAddRow(unit);
  CopyUnit(row, unit, false);
  // The unit is compared right here, so the next rescan need not do it again unless the plan
  // changes.
  unit.m_changedForMgmt = 0;
  CompareMonitor(row, unit);
  HandMaskToUnit(row, unit, kMgmtMatchMonitor);
  return row.Mask;
}

// The counterpart of MatchMonitorRow for uncommissioned units; a commissioned unit returns 0. The
// change mark stays set, as only the monitoring comparison uses it up.
uint16_t CDeviceMgmt::MatchCommissionRow(CAccessPoint& unit) {
  if (unit.m_uncommissioned == 0) return 0;
  DeviceMgmtRow& row = FindOrAddRow(unit);
  CopyUnit(row, unit, false);
  CompareCommission(row, unit);
  HandMaskToUnit(row, unit, kMgmtMatchCommission);
  return row.Mask;
}

void CDeviceMgmt::HandMaskToUnit(const DeviceMgmtRow& row, CAccessPoint& unit, uint16_t bit) {
  // The bit only decides whether the mask is handed over. The unit then receives the whole mask,
  // with the bits that say what to update.
  if ((row.Mask & bit) != 0) {
    unit.m_deviceMgmtMatch = row.Mask;
    return;
  }
  // The unit matches now (put right by hand, or a plan it matches was loaded): a mask an earlier
  // comparison handed over would still update it at its next restart. An update under way keeps
  // the mask it runs on.
  if ((unit.m_deviceMgmtMatch & bit) != 0 && !row.Engine && unit.m_mgmtPending == 0) unit.m_deviceMgmtMatch = 0;
}

void CDeviceMgmt::CopyFlags(uint16_t bit) {
  for (auto& row : m_Rows) {
    if (CAccessPoint* unit = row->unit.Get()) HandMaskToUnit(*row, *unit, bit);
  }
}

void CDeviceMgmt::CopyMonitorFlags() { CopyFlags(kMgmtMatchMonitor); }

void CDeviceMgmt::CopyCommissionFlags() { CopyFlags(kMgmtMatchCommission); }

// Tests the mask held by the unit, not the one in the row, so flags have to be copied to the units
// first for a new difference to count. Clearing the count lets RequestUnitUpdate start units again
// that had passed the failure limit.
void CDeviceMgmt::ResetFailures(uint16_t bit) {
  for (auto& row : m_Rows) {
    CAccessPoint* unit = row->unit.Get();
    if (unit != nullptr && (unit->m_deviceMgmtMatch & bit)) unit->m_mgmtFailures = 0;
  }
}

void CDeviceMgmt::SetUnitLed(CAccessPoint& unit, bool noRecord) {
  if (!m_Host.LedNotificationsOn()) return;
  m_Host.SendControlByte(unit, noRecord ? kLedNoRecord : kLedNormal);
}

// ---- texts ------------------------------------------------------------------------------------

bool CDeviceMgmt::ShownInView(const DeviceMgmtRow& row, int view) {
  switch (view) {
    case kViewDifferences:
      return row.NoMonitorRecord == 0 && row.Mask != 0 && row.Uncommissioned == 0;
    // NoMonitorRecord covers commissioned units; an uncommissioned one is listed when its mask is
    // 0. If such a unit does have a record, it appears in the commissioning view as well.
    case kViewUnmatched:
      return row.NoMonitorRecord != 0 || (row.Uncommissioned != 0 && row.Mask == 0);
    case kViewCommissioning:
      return row.Uncommissioned != 0 && row.Record != nullptr;
    default:
      return false;
  }
}

// When the options' power replaces the unit's own, both are shown: an option of 20 on a unit
// without a limit reads "20 (No Limit)".
std::string CDeviceMgmt::TxPowerCellText(const DeviceMgmtRow& row) const {
  const std::string own = TxPowerText(row.TxPower);
  if (m_Options.txPowerEnabled != 0 && (row.Mask & kUpdateChannel) && row.TxPower != m_Options.txPower) {
    return TxPowerText(m_Options.txPower) + " (" + own + ")";
  }
  return own;
}

// Where an update is due, the planned value comes first and the unit's own follows in brackets, as
// in "6 (11)" for a move from channel 11 to 6. CompareItems relies on this order. The planned
// texts need a record, hence the null checks beside the mask tests. Column 12 has no unit value
// and stays empty.
std::string CDeviceMgmt::CellText(const DeviceMgmtRow& row, int column) const {
  const MgmtPlanRecord* r = row.Record.get();
  switch (column) {
    case 0:
      if ((row.Mask & kUpdateName) && r != nullptr) return r->name + " (" + row.Name + ")";
      return row.Name;
    case 1:
      if ((row.Mask & kUpdateChannel) && row.PlanChannel != 0) return Printf("%d (%d)", row.PlanChannel, row.Channel);
      return Printf("%d", row.Channel);
    case 2:
      if ((row.Mask & kUpdateTxPower) && r != nullptr) {
        return TxPowerText(r->txPower) + " (" + TxPowerCellText(row) + ")";
      }
      return TxPowerCellText(row);
    case 3:
      return row.IpText;
    case 4:
      return row.Ssid;
    case 5:
      return FormatMac(row.Mac.Bytes());
    case 6:
      return row.ModeText;
    case 7:
      if ((row.Mask & kUpdateFirmware) && r != nullptr) return r->fwVersion + " (" + row.FirmwareVersion + ")";
      return row.FirmwareVersion;
    case 8:
      if ((row.Mask & kUpdateConfig) && r != nullptr) {
        return Printf("0x%X (0x%X)", r->configSignature, row.ConfigSignature);
      }
      return Printf("0x%X", row.ConfigSignature);
    case 9:
      // Checked before the mask, so a signature of four 0xFF bytes is never printed as a number,
      // even when an update is planned.
      if (row.UserDfltSignature == kNoSignature) return "Not Avail";
      if ((row.Mask & kUpdateUserDefaults) && r != nullptr) {
        return Printf("0x%X (0x%X)", r->userDefaultSignature, row.UserDfltSignature);
      }
      return Printf("0x%X", row.UserDfltSignature);
    case 10:
      return row.Notes;
    case 11:
      return row.Dhcp != 0 ? "Yes" : "No";
    case 13:
      return row.CommissionSsid;
    case 14:
      return row.BridgeClass != 0 ? "DOBK" : "WMX2";
    default:
      return std::string();
  }
}

std::string CDeviceMgmt::PlanCellText(const MgmtPlanRecord& r, int column) {
  switch (column) {
    case 0:
      return r.name;
    case 1: {
      const long channel = std::strtol(r.channel.c_str(), nullptr, 10);
      // A channel of 0, or text without a leading number, is shown as an empty cell.
      return channel == 0 ? std::string() : Printf("%ld", channel);
    }
    case 2:
      // Not set and 0 are different here: the first leaves the cell empty, the second reads "No
      // Limit".
      return r.txPower == kMgmtTxPowerNotSet ? std::string() : TxPowerText(r.txPower);
    case 3:
      return r.ip;
    case 4:
      return r.ssid;
    case 5:
      // An all-zero MAC in a record is shown as "*".
      return r.mac.IsZero() ? std::string("*") : FormatMac(r.mac.Bytes());
    case 6:
      return r.mode == kMgmtModeAccessPoint ? "AP" : (r.mode == kMgmtModeClient ? "Client" : "");
    case 7:
      return r.fwFile;
    case 8:
      return r.configFile;
    case 9:
      return r.userDefaultFile;
    case 10:
      // The hint appears only for a record that names a particular device, matched none and has no
      // result text of its own.
      if (!r.matched && r.resultText.empty() && !r.wildcard) return "No matching Device found!!";
      return r.resultText;
    case 11:
      return r.dhcp ? "Yes" : "No";
    case 12: {
      const char* operation = CCommissionCsv::OperationText(r.operation);
      // The null check is needed because building a std::string from a null pointer is undefined.
      return operation != nullptr ? operation : std::string();
    }
    case 13:
      return r.commissionSsid;
    case 14:
      return r.deviceType == kMgmtDevDobk ? "DOBK" : (r.deviceType == kMgmtDevWmx2 ? "WMX2" : "");
    default:
      return std::string();
  }
}

// True when the first text sorts strictly after the second. Equal texts give false in both
// directions, as a sort needs.
bool CDeviceMgmt::CompareItems(const std::string& firstText, const std::string& secondText, int column) {
  const std::string a = firstText.substr(0, kCompareChars);
  const std::string b = secondText.substr(0, kCompareChars);
  switch (column) {
    case 1:
      // strtol stops at the first non-digit, so "6 (11)" sorts by the planned channel 6, and an
      // empty cell sorts as 0.
      return std::strtol(a.c_str(), nullptr, 10) > std::strtol(b.c_str(), nullptr, 10);
    case 3:
      return CompareFields(a, b, 10, '.', 4) > 0;
    case 5:
      // The "*" of a plan record is not a MAC and therefore sorts below every real address.
      return CompareFields(a, b, 16, ':', 6) > 0;
    default:
      return ::strcasecmp(a.c_str(), b.c_str()) > 0;
  }
}

// ---- schedule ---------------------------------------------------------------------------------

int64_t CDeviceMgmt::ToFileTime(std::time_t localSeconds) {
  // The wall-clock fields read as if they were UTC: the stored value carries no time zone.
  std::tm local{};
  platform::LocalTimeOf(localSeconds, local);
  // timegm applies no zone, so 12:00 on the local clock is stored as 12:00 whatever the zone. The
  // result counts 100 ns ticks from 1601; midnight of 1970-01-01 becomes 116444736000000000.
  const std::time_t asUtc = ::timegm(&local);
  return (static_cast<int64_t>(asUtc) + kFileTimeTo1970) * kFileTimeTicksPerSecond;
}

// Reverses ToFileTime: the stored fields are unpacked without a zone and then read as local time.
// Fractions of a second are lost in the division.
std::time_t CDeviceMgmt::FromFileTime(int64_t fileTime) {
  const std::time_t asUtc = static_cast<std::time_t>(fileTime / kFileTimeTicksPerSecond - kFileTimeTo1970);
  std::tm fields{};
  ::gmtime_r(&asUtc, &fields);
  // gmtime_r sets this to 0, which would claim standard time. The stored value does not say
  // whether daylight saving applied, so it is marked as unknown.
  fields.tm_isdst = -1;
  return platform::LocalFieldsToTime(fields);
}

// A schedule that has passed moves to six hours from now, not from its old time: 08:00 seen at
// 09:30 becomes 15:30. One that is due exactly now, or later, is returned unchanged.
int64_t CDeviceMgmt::AdvanceSchedule(int64_t scheduled, std::time_t now) {
  if (FromFileTime(scheduled) < now) return ToFileTime(now + kScheduleAdvance);
  return scheduled;
}

// A choice in the past is replaced by half an hour from now and reported through past: 10:00
// chosen at 10:05 becomes 10:35. The flag is written on every call.
int64_t CDeviceMgmt::CheckScheduleChoice(int64_t chosen, std::time_t now, bool& past) {
  past = FromFileTime(chosen) < now;
  return past ? ToFileTime(now + kSchedulePastFix) : chosen;
}

std::string CDeviceMgmt::FormatSchedule(int64_t fileTime) {
  // The value already holds wall-clock fields, so it is unpacked as UTC; converting it to local
  // time would shift the shown hour by the zone offset.
  const std::time_t asUtc = static_cast<std::time_t>(fileTime / kFileTimeTicksPerSecond - kFileTimeTo1970);
  std::tm fields{};
  ::gmtime_r(&asUtc, &fields);
  char text[64];
  std::strftime(text, sizeof text, "%d-%m-%Y %H:%M:%S", &fields);
  return text;
}
