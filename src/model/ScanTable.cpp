// The scan list and its rows.
#include "model/ScanTable.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/TableText.h"
#include "model/UnitText.h"
#include "protocol/WireBytes.h"

namespace {
template <class T>
T Field(const ScanRecord& r, size_t offset);
template <>
uint8_t Field<uint8_t>(const ScanRecord& r, size_t offset) { return r[offset]; }
template <>
uint16_t Field<uint16_t>(const ScanRecord& r, size_t offset) { return wire::Get16(r.data(), offset); }
template <>
uint32_t Field<uint32_t>(const ScanRecord& r, size_t offset) { return wire::Get32(r.data(), offset); }
template <>
uint64_t Field<uint64_t>(const ScanRecord& r, size_t offset) {
  return wire::Get32(r.data(), offset) | (static_cast<uint64_t>(wire::Get32(r.data(), offset + 4)) << 32);
}

void PutField(ScanRecord& r, size_t offset, size_t width, uint64_t value) {
  for (size_t i = 0; i < width; ++i) r[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The plain numbers of the record in archive order, with their width in bytes.
struct NumberField {
  const char* name;
  size_t offset;
  size_t width;
};
constexpr NumberField kLeadingNumbers[] = {
    {"beacon_period", kScanBeaconPeriodOffset, 2},
    {"timestamp", kScanTimestampOffset, 8},
    {"local_timestamp", kScanLocalTimestampOffset, 8},
    {"entry_timer", kScanEntryTimerOffset, 4},
    {"entry_timeout_val", kScanEntryTimeoutOffset, 4},
    {"channel", kScanChannelOffset, 1},
    {"band", kScanBandOffset, 1},
    {"station_basic_rate", kScanBasicRateOffset, 1},
};
constexpr NumberField kRateMasks[] = {
    {"bss_sup_rates_mask", kScanSupRatesOffset, 2},
    {"bss_basic_rates_mask", kScanBasicRatesOffset, 2},
};
constexpr NumberField kTrailingNumbers[] = {
    {"hop_count", kScanHopCountOffset, 1},
    {"root_path", kScanRootPathOffset, 1},
    {"status", kScanStatusOffset, 1},
    {"capability_info", kScanCapabilityOffset, 2},
    {"cost", kScanCostOffset, 2},
    {"encryption", kScanEncryptionOffset, 1},
};

uint64_t ReadNumber(const ScanRecord& r, const NumberField& f) {
  switch (f.width) {
    case 1: return Field<uint8_t>(r, f.offset);
    case 2: return Field<uint16_t>(r, f.offset);
    case 4: return Field<uint32_t>(r, f.offset);
    default: return Field<uint64_t>(r, f.offset);
  }
}

void WriteNumbers(ITreeOut& out, const ScanRecord& r, std::span<const NumberField> fields) {
  for (const NumberField& f : fields) out.Value(f.name, std::to_string(ReadNumber(r, f)).c_str());
}

bool ReadNumberByName(ScanRecord& r, const std::string& name, const std::string& text,
                      std::span<const NumberField> fields) {
  for (const NumberField& f : fields) {
    if (SameName(name, f.name)) {
      PutField(r, f.offset, f.width, ParseDecimalUnsigned(text));
      return true;
    }
  }
  return false;
}
}  // namespace

void CScanEntry::SetRecord(const ScanRecord& record) { m_record = record; }

bool CScanEntry::IsValid() const { return m_record[kScanNameLengthOffset] <= kScanMaxNameLength; }

void CScanEntry::Assign(const CScanEntry& other) {
  m_record = other.m_record;
  AssignKey(other);
}

std::string CScanEntry::GetName() const {
  const size_t length = std::min<size_t>(GetNameLength(), kScanMaxNameLength);
  return std::string(reinterpret_cast<const char*>(m_record.data() + kScanNameOffset), length);
}

uint16_t CScanEntry::GetCost() const { return Field<uint16_t>(m_record, kScanCostOffset); }

bool CScanEntry::EvaluateAlternatePath() {
  CAccessPoint* unit = GetOwner();
  bool usable = unit != nullptr && !unit->IsMaster();
  usable = usable && GetCost() != kScanCostNoPath;
  usable = usable && (GetStatus() & kScanStatusUsable) == kScanStatusUsable;
  usable = usable && GetRootPath() == 1;
  usable = usable && GetName() == unit->m_ssid;
  if (usable) {
    if (CAccessPoint* other = GetAccessPoint()) {
      usable = other != unit && other->FindParent() != unit && unit->FindParent() != other;
    }
  }
  if (usable && unit->m_param145 != 0) usable = GetHopCount() == unit->m_param145;
  if (usable && unit->m_param138 != 0) {
    usable = std::find(unit->m_param139.begin(), unit->m_param139.end(), GetMac()) !=
             unit->m_param139.end();
  }
  m_alternatePath = usable ? 1 : 0;
  return usable;
}

void CScanEntry::Write(ITreeOut& out) const {
  out.BeginNode(kNodeName, -1);
  out.Value("bssid", FormatMac(GetMac().Bytes()).c_str());
  WriteNumbers(out, m_record, kLeadingNumbers);
  out.Value("last_rssi", std::to_string(GetRssi()).c_str());
  WriteNumbers(out, m_record, kRateMasks);
  out.Value("ssid", GetName().c_str());
  WriteNumbers(out, m_record, kTrailingNumbers);
  out.Value("scan_time", std::to_string(m_scanTime).c_str());
  out.EndNode(-1);
}

void CScanEntry::Read(IDeviceIn& in) {
  std::string name;
  std::string text;
  while (in.NextValue(name, text)) {
    if (SameName(name, "bssid")) {
      uint8_t mac[CMacAddr::kSize];
      ParseHex6(text, mac);
      std::memcpy(m_record.data() + kScanBssidOffset, mac, sizeof mac);
      AttachInterface(mac);
    } else if (SameName(name, "ssid")) {
      const size_t length = std::min(text.size(), kScanMaxNameLength);
      std::memset(m_record.data() + kScanNameOffset, 0, kScanMaxNameLength);
      std::memcpy(m_record.data() + kScanNameOffset, text.data(), length);
      m_record[kScanNameLengthOffset] = static_cast<uint8_t>(length);
    } else if (SameName(name, "last_rssi")) {
      m_record[kScanRssiOffset] = static_cast<uint8_t>(ParseDecimalSigned(text));
    } else if (SameName(name, "hops")) {
      m_record[kScanHopCountOffset] = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "scan_time")) {
      m_scanTime = ParseDecimalSigned(text);
    } else if (!ReadNumberByName(m_record, name, text, kLeadingNumbers) &&
               !ReadNumberByName(m_record, name, text, kRateMasks)) {
      ReadNumberByName(m_record, name, text, kTrailingNumbers);  // unknown names are skipped
    }
  }
}

CScanEntry* CScanTable::AddRecord(const ScanRecord& record) {
  auto* row = new CScanEntry(m_owner);
  row->SetRecord(record);
  row->AttachInterface(record.data() + kScanBssidOffset);
  TableRowAddRef(row);
  Insert(row);
  return row;
}

bool CScanTable::UpdateFromResponse(std::span<const uint8_t> reply, int64_t nowSeconds, int64_t receivedAt) {
  std::vector<ScanRecord> records;
  if (DecodeScanReply(reply, records) != EReplyDecode::kOk) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaDoc),
               "Scan list reply from %s refused: its count does not match its %u bytes.\n",
               m_owner != nullptr ? m_owner->GetDisplayName().c_str() : "?",
               static_cast<unsigned>(reply.size()));
    return false;
  }
  Clear();
  for (const ScanRecord& record : records) {
    CScanEntry* row = AddRecord(record);
    row->SetScanTime(nowSeconds);
    row->SetReceivedAt(receivedAt);
  }
  if (!records.empty()) OnChanged();
  return true;
}

void CScanTable::CountAlternatePaths() {
  m_alternatePaths = 0;
  for (CScanEntry* row : m_rows) {
    if (row->EvaluateAlternatePath()) ++m_alternatePaths;
  }
}
