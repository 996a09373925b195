// The application options and their profile values.
#include "ui/AppOptions.h"

#include <algorithm>
#include <cstring>
#include <variant>

#include "Common/Logging/Logging.h"
#include "Common/System/ProtectedBlob.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/XdgDirs.h"
#include "ui/ScanTargets.h"

namespace {

constexpr size_t kRangeValueSize = 4;  // one 32-bit address
constexpr size_t kRangePairSize = 2 * kRangeValueSize;
// Header word of a stored password: tag 1, enciphered, key derived from account and install id.
constexpr uint32_t kPasswordBlobTag = 0x00010001;
// The codec enciphers whole blocks; a password is zero-padded to them, so it never holds a zero.
constexpr size_t kPasswordBlock = kProtectedBlobCipherBlock;

// Folders given as drive paths elsewhere: the shared temporary folder and the user's home.
constexpr const char* kTempFolder = "/tmp";

enum class ERowKind {
  kInt,              // int
  kShort,            // int kept in 16 bits
  kByte,             // int kept in 8 bits
  kText,             // text read with the member's default
  kTextNoDefault,    // text read with none: absent gives an empty text
  kProtectedText,    // password: a protected blob, or a clear text that is rewritten protected
  kScanRanges,
  kScanNames,
  kScanNameIps,
  kCalData,
};

using Member = std::variant<std::monostate, int CAppOptions::*, uint16_t CAppOptions::*, uint8_t CAppOptions::*,
                            std::string CAppOptions::*>;

struct CRow {
  const char* m_Section;
  const char* m_Key;
  ERowKind m_Kind;
  Member m_Member;
};

using O = CAppOptions;
// Every profile value, in the order they are read and written.
const CRow kRows[] = {
    {"scan", "IP's", ERowKind::kScanRanges, {}},
    {"scan", "names", ERowKind::kScanNames, {}},
    {"scan", "name_ips", ERowKind::kScanNameIps, {}},
    {"scan", "log_file_time", ERowKind::kInt, &O::m_LogFileTime},
    {"scan", "log_file_mode", ERowKind::kInt, &O::m_LogFileMode},
    {"scan", "timeout", ERowKind::kInt, &O::m_ScanTimeout},
    {"scan", "isfastscan", ERowKind::kInt, &O::m_IsFastScan},
    {"logging", "serial_log_dir", ERowKind::kTextNoDefault, &O::m_SerialLogDir},
    {"prodtest", "record_dir", ERowKind::kTextNoDefault, &O::m_RecordDir},
    {"prodtest", "iperf3_server_ipaddr", ERowKind::kTextNoDefault, &O::m_Iperf3ServerAddr},
    {"prodtest", "iperf3_dir", ERowKind::kTextNoDefault, &O::m_Iperf3Dir},
    {"prodtest", "iperf3_options", ERowKind::kTextNoDefault, &O::m_Iperf3Options},
    {"prodtest", "cal_data", ERowKind::kCalData, {}},
    {"prodtest", "mac_prefix", ERowKind::kText, &O::m_ProdMacPrefix},
    {"AutoCfg", "dlg_options", ERowKind::kShort, &O::m_AutoCfgDlgOptions},
    {"AutoCfg", "last_ip", ERowKind::kInt, &O::m_AutoCfgLastIp},
    {"AutoCfg", "last_name_cnt", ERowKind::kInt, &O::m_AutoCfgLastNameCnt},
    {"AutoCfg", "ip_address", ERowKind::kText, &O::m_AutoCfgIpAddress},
    {"AutoCfg", "base_name", ERowKind::kText, &O::m_AutoCfgBaseName},
    {"AutoCfg", "config_file", ERowKind::kText, &O::m_AutoCfgConfigFile},
    {"AutoCfg", "fw_image", ERowKind::kText, &O::m_AutoCfgFwImage},
    {"AutoCfg", "config_file_AP", ERowKind::kText, &O::m_AutoCfgConfigFileAp},
    {"AutoCfg", "fw_image_AP", ERowKind::kText, &O::m_AutoCfgFwImageAp},
    {"AutoCfg", "csv_config", ERowKind::kText, &O::m_AutoCfgCsvConfig},
    {"AutoCfg", "out_dir", ERowKind::kText, &O::m_AutoCfgOutDir},
    {"AutoCfg", "password", ERowKind::kProtectedText, &O::m_AutoCfgPassword},
    {"AutoCfg", "ds_channel", ERowKind::kInt, &O::m_AutoCfgDsChannel},
    {"AutoCfg", "last_csv_config", ERowKind::kText, &O::m_AutoCfgLastCsvConfig},
    {"AutoCfg", "last_csv_time_high", ERowKind::kInt, &O::m_AutoCfgLastCsvTimeHigh},
    {"AutoCfg", "last_csv_time_low", ERowKind::kInt, &O::m_AutoCfgLastCsvTimeLow},
    {"AutoCfg", "mode", ERowKind::kByte, &O::m_AutoCfgMode},
    {"config", "config_ipaddr", ERowKind::kTextNoDefault, &O::m_ConfigIpAddr},
    {"config", "config_name", ERowKind::kTextNoDefault, &O::m_ConfigName},
    {"config", "config_options", ERowKind::kInt, &O::m_ConfigOptions},
    {"config", "config_fw_image", ERowKind::kTextNoDefault, &O::m_ConfigFwImage},
    {"config", "config_file", ERowKind::kTextNoDefault, &O::m_ConfigFile},
    {"foreignAP", "dlg_options", ERowKind::kByte, &O::m_ForeignApDlgOptions},
    {"foreignAP", "dlg_scan_period", ERowKind::kInt, &O::m_ForeignApScanPeriod},
    {"foreignAP", "dlg_log_dir", ERowKind::kText, &O::m_ForeignApLogDir},
    {"ConfigMgmt", "password", ERowKind::kProtectedText, &O::m_MgmtPassword},
    {"ConfigMgmt", "comm_password", ERowKind::kProtectedText, &O::m_MgmtCommPassword},
    {"ConfigMgmt", "txpower", ERowKind::kInt, &O::m_MgmtTxPower},
    {"ConfigMgmt", "istxpowerenabled", ERowKind::kInt, &O::m_MgmtTxPowerEnabled},
    {"ConfigMgmt", "cfg_csv_config", ERowKind::kText, &O::m_MgmtCsvConfig},
    {"ConfigMgmt", "cfg_csv_time_high", ERowKind::kInt, &O::m_MgmtCsvTimeHigh},
    {"ConfigMgmt", "cfg_csv_time_low", ERowKind::kInt, &O::m_MgmtCsvTimeLow},
    {"ConfigMgmt", "operating_mode", ERowKind::kInt, &O::m_MgmtOperatingMode},
    {"ConfigMgmt", "comm_operating_mode", ERowKind::kInt, &O::m_MgmtCommOperatingMode},
    {"ConfigMgmt", "sched_time_high", ERowKind::kInt, &O::m_MgmtSchedTimeHigh},
    {"ConfigMgmt", "sched_time_low", ERowKind::kInt, &O::m_MgmtSchedTimeLow},
    {"ConfigMgmt", "outdir", ERowKind::kText, &O::m_MgmtOutDir},
    {"ConfigMgmt", "max_ftp", ERowKind::kInt, &O::m_MgmtMaxFtp},
    {"ConfigMgmt", "threads_max", ERowKind::kInt, &O::m_MgmtThreadsMax},
    {"ConfigMgmt", "threads_min", ERowKind::kInt, &O::m_MgmtThreadsMin},
    {"ConfigMgmt", "led_notifications", ERowKind::kInt, &O::m_MgmtLedNotifications},
    {"state", "settings_dir", ERowKind::kText, &O::m_SettingsDir},
    {"state", "update_fw_image", ERowKind::kText, &O::m_UpdateFwImage},
};

std::string PasswordKey(const CRow& row) { return std::string(row.m_Section) + "/" + row.m_Key; }

// The smallest n from 8 up for which n times the factor, truncated, is not n again.
int ComputeMinZoom(float factor) {
  constexpr int kStart = 8;
  constexpr int kLimit = 1 << 16;  // a factor too close to 1 would never get there
  for (int n = kStart; n < kLimit; ++n) {
    if (static_cast<int>(static_cast<float>(n) * factor) != n) return n;
  }
  return kLimit;
}

uint32_t ReadHostWord(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

void AppendHostWord(std::vector<uint8_t>& bytes, uint32_t value) {
  uint8_t raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  bytes.insert(bytes.end(), raw, raw + sizeof raw);
}

}  // namespace

CAppOptions::CAppOptions() { SetDefaults(); }

CAppOptions::~CAppOptions() = default;

void CAppOptions::SetDefaults() {
  m_ResponseWindowMs = 1200;
  m_TopologyRefreshMs = 1200;
  m_PathPeriodMode2Ms = 5000;
  m_PathPeriodMode3Ms = 3000;
  m_PropertyRefreshMs = 4000;
  m_PropertyResponseMs = 1200;
  m_MaxMissedReplies = 5;
  m_CascadeStepX = 60;
  m_CascadeStepY = 60;
  m_ApHighlightColour = 0xFF0000FF;
  m_ApMarkerColour = 0xFFFF0000;
  m_ConnectorColour = 0xFFFF0000;
  m_RouteColour = 0xFF0000FF;
  m_ZoomFactor = 1.14f;
  m_MinZoom = ComputeMinZoom(m_ZoomFactor);

  m_ScanRanges.clear();
  m_ScanHosts.clear();
  m_LogFileTime = 10;
  m_LogFileMode = 0;
  m_ScanTimeout = kDefaultPollIntervalMs;
  m_IsFastScan = 0;
  // These three texts have a value until the profile is read; it reads them without a default, so
  // an absent value empties them.
  m_SerialLogDir = kTempFolder;
  m_RecordDir = platform::HomeFolder();
  m_Iperf3ServerAddr.clear();
  m_Iperf3Dir.clear();
  m_Iperf3Options = "-t15 -w250k";
  m_CalData.fill(0);
  m_ProdMacPrefix = "02:5A:00";
  m_AutoCfgDlgOptions = 9;
  m_AutoCfgLastIp = 0;
  m_AutoCfgLastNameCnt = 0;
  m_AutoCfgIpAddress.clear();
  m_AutoCfgBaseName.clear();
  m_AutoCfgConfigFile.clear();
  m_AutoCfgFwImage.clear();
  m_AutoCfgConfigFileAp.clear();
  m_AutoCfgFwImageAp.clear();
  m_AutoCfgCsvConfig.clear();
  m_AutoCfgOutDir = kTempFolder;
  m_AutoCfgPassword.clear();
  m_AutoCfgDsChannel = 0;
  m_AutoCfgLastCsvConfig.clear();
  m_AutoCfgLastCsvTimeHigh = 0;
  m_AutoCfgLastCsvTimeLow = 0;
  m_AutoCfgMode = 0;
  m_ConfigIpAddr.clear();
  m_ConfigName.clear();
  m_ConfigOptions = 0;
  m_ConfigFwImage.clear();
  m_ConfigFile.clear();
  m_ForeignApDlgOptions = 5;
  m_ForeignApScanPeriod = 120;
  m_ForeignApLogDir = kTempFolder;
  m_MgmtPassword.clear();
  m_MgmtCommPassword.clear();
  m_MgmtTxPower = 0;
  m_MgmtTxPowerEnabled = 0;
  m_MgmtCsvConfig.clear();
  m_MgmtCsvTimeHigh = 0;
  m_MgmtCsvTimeLow = 0;
  m_MgmtOperatingMode = 0;
  m_MgmtCommOperatingMode = 0;
  m_MgmtSchedTimeHigh = 0;
  m_MgmtSchedTimeLow = 0;
  m_MgmtOutDir = kTempFolder;
  m_MgmtMaxFtp = 16;
  m_MgmtThreadsMax = 16;
  m_MgmtThreadsMin = 4;
  m_MgmtLedNotifications = 0;
  m_SettingsDir = platform::DocumentsFolder();
  m_UpdateFwImage = m_SettingsDir + "/fw.img";
}

std::vector<uint32_t> CAppOptions::DecodeRanges(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> ranges;
  // Only whole pairs: a trailing half pair or stray bytes would leave a range without its end.
  const size_t whole = bytes.size() / kRangePairSize * kRangePairSize;
  for (size_t at = 0; at < whole; at += kRangeValueSize) ranges.push_back(ReadHostWord(&bytes[at]));
  return ranges;
}

std::vector<uint8_t> CAppOptions::EncodeRanges(const std::vector<uint32_t>& ranges) {
  std::vector<uint8_t> bytes;
  for (uint32_t value : ranges) AppendHostWord(bytes, value);
  return bytes;
}

std::vector<std::string> CAppOptions::DecodeNames(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = at;
    while (end < bytes.size() && bytes[end] != 0) ++end;
    if (end == at) break;  // the closing zero byte
    names.emplace_back(reinterpret_cast<const char*>(&bytes[at]), end - at);
    at = end + 1;
  }
  return names;
}

std::vector<uint8_t> CAppOptions::EncodeNames(const std::vector<CScanHost>& hosts) {
  std::vector<uint8_t> bytes;
  for (const CScanHost& host : hosts) {
    bytes.insert(bytes.end(), host.m_Name.begin(), host.m_Name.end());
    bytes.push_back(0);
  }
  bytes.push_back(0);
  return bytes;
}

std::vector<uint8_t> CAppOptions::EncodeNameAddresses(const std::vector<CScanHost>& hosts) {
  std::vector<uint8_t> bytes;
  for (const CScanHost& host : hosts) AppendHostWord(bytes, host.m_Address);
  return bytes;
}

bool CAppOptions::ProtectPassword(const std::string& password, std::vector<uint8_t>& blob) {
  const size_t padded = (password.size() / kPasswordBlock + 1) * kPasswordBlock;
  std::vector<uint8_t> plain(padded, 0);
  std::memcpy(plain.data(), password.data(), password.size());
  blob.assign(kProtectedBlobHeaderSize + padded, 0);
  return EncodeProtectedBlob(blob.data(), plain.data(), plain.size(), kPasswordBlobTag) == kBlobOk;
}

bool CAppOptions::UnprotectPassword(const std::vector<uint8_t>& blob, std::string& password) {
  std::vector<uint8_t> plain;
  if (DecodeProtectedBlob(plain, blob) != kBlobOk) return false;
  size_t length = 0;
  while (length < plain.size() && plain[length] != 0) ++length;
  password.assign(reinterpret_cast<const char*>(plain.data()), length);
  return true;
}

void CAppOptions::LoadFromRegistry() {
  m_UnreadablePasswords.clear();
  for (const CRow& row : kRows) {
    std::vector<uint8_t> bytes;
    switch (row.m_Kind) {
      case ERowKind::kInt: {
        int& member = this->*std::get<int O::*>(row.m_Member);
        member = static_cast<int>(platform::GetProfileInt(row.m_Section, row.m_Key, member));
        break;
      }
      case ERowKind::kShort: {
        uint16_t& member = this->*std::get<uint16_t O::*>(row.m_Member);
        member = static_cast<uint16_t>(static_cast<int>(platform::GetProfileInt(row.m_Section, row.m_Key, member)));
        break;
      }
      case ERowKind::kByte: {
        uint8_t& member = this->*std::get<uint8_t O::*>(row.m_Member);
        member = static_cast<uint8_t>(static_cast<int>(platform::GetProfileInt(row.m_Section, row.m_Key, member)));
        break;
      }
      case ERowKind::kText: {
        std::string& member = this->*std::get<std::string O::*>(row.m_Member);
        member = platform::GetProfileString(row.m_Section, row.m_Key, member.c_str());
        break;
      }
      case ERowKind::kTextNoDefault:
        this->*std::get<std::string O::*>(row.m_Member) = platform::GetProfileString(row.m_Section, row.m_Key);
        break;
      case ERowKind::kProtectedText: {
        std::string& member = this->*std::get<std::string O::*>(row.m_Member);
        if (platform::GetProfileBinary(row.m_Section, row.m_Key, bytes)) {
          if (!UnprotectPassword(bytes, member)) {
            // Made with another user id or damaged: kept as it is in the profile until a new
            // password is entered, so that a lost id does not wipe every stored password.
            member.clear();
            m_UnreadablePasswords.insert(PasswordKey(row));
            LOG_PRINTF(LogFlags(kLogWarn, kAreaApp), "The stored %s/%s could not be decoded; it is left empty.\n",
                       row.m_Section, row.m_Key);
          }
          break;
        }
        member = platform::GetProfileString(row.m_Section, row.m_Key, member.c_str());
        // A password found in clear is taken once and stored protected from now on.
        std::vector<uint8_t> blob;
        if (!member.empty() && ProtectPassword(member, blob)) {
          platform::WriteProfileBinary(row.m_Section, row.m_Key, blob.data(), blob.size());
        }
        break;
      }
      case ERowKind::kScanRanges:
        m_ScanRanges.clear();
        if (platform::GetProfileBinary(row.m_Section, row.m_Key, bytes)) m_ScanRanges = DecodeRanges(bytes);
        break;
      case ERowKind::kScanNames:
        m_ScanHosts.clear();
        if (platform::GetProfileBinary(row.m_Section, row.m_Key, bytes)) {
          for (std::string& name : DecodeNames(bytes)) m_ScanHosts.push_back({std::move(name), 0});
        }
        break;
      case ERowKind::kScanNameIps:
        if (platform::GetProfileBinary(row.m_Section, row.m_Key, bytes)) {
          for (size_t i = 0; i < m_ScanHosts.size() && (i + 1) * kRangeValueSize <= bytes.size(); ++i) {
            m_ScanHosts[i].m_Address = ReadHostWord(&bytes[i * kRangeValueSize]);
          }
        }
        break;
      case ERowKind::kCalData:
        if (platform::GetProfileBinary(row.m_Section, row.m_Key, bytes)) {
          std::memcpy(m_CalData.data(), bytes.data(), std::min(bytes.size(), m_CalData.size()));
        }
        break;
    }
  }
  CheckScanTargets();
  CheckPollInterval();
}

void CAppOptions::CheckScanTargets() {
  // A profile written while only resolved names counted can hold more than the probes may cover. The
  // first poll round must already keep to the limit, so the rest is left out as the lists are read;
  // the profile holds the cut lists from the next save on.
  const CScanTargetsCut cut = CutScanTargets(m_ScanRanges, m_ScanHosts);
  if (cut.ranges == 0 && cut.names == 0) return;
  LOG_PRINTF(LogFlags(kLogWarn, kAreaApp),
             "The stored remote scan lists cover more than %u addresses and names: %u address or range entries "
             "and %u names are left out.\n",
             static_cast<unsigned>(kMaxScanTargets), static_cast<unsigned>(cut.ranges),
             static_cast<unsigned>(cut.names));
}

void CAppOptions::CheckPollInterval() {
  // 0 stops polling. A damaged profile must neither flood the network with a round every few
  // milliseconds (a round shorter than its own response window) nor stop polling silently (a value
  // past what a timer takes, read as negative).
  constexpr int kMaxPollIntervalMs = 24 * 60 * 60 * 1000;  // a day: longer is no poll at all
  if (m_ScanTimeout == 0 || (m_ScanTimeout >= m_ResponseWindowMs && m_ScanTimeout <= kMaxPollIntervalMs)) return;
  LOG_PRINTF(LogFlags(kLogWarn, kAreaApp),
             "The stored poll interval scan/timeout=%d ms is outside %d..%d ms; the default %d ms is used.\n",
             m_ScanTimeout, m_ResponseWindowMs, kMaxPollIntervalMs, kDefaultPollIntervalMs);
  m_ScanTimeout = kDefaultPollIntervalMs;
}

bool CAppOptions::SaveToRegistry() { return SaveRows(nullptr, {}); }

bool CAppOptions::SaveProfileValues(const char* section, std::initializer_list<const char*> keys) {
  return SaveRows(section, keys);
}

void CAppOptions::BeginPollOverride(int intervalMs) {
  if (!m_bPollOverride) m_UserPollInterval = m_ScanTimeout;
  m_bPollOverride = true;
  m_ScanTimeout = intervalMs;
}

void CAppOptions::EndPollOverride() {
  if (!m_bPollOverride) return;
  m_bPollOverride = false;
  m_ScanTimeout = m_UserPollInterval;
}

bool CAppOptions::SaveRows(const char* section, std::initializer_list<const char*> keys) {
  // Each profile file is written once, with every value of this call in it, not once per value.
  platform::CRegistryWriteBatch batch;
  bool written = true;
  for (const CRow& row : kRows) {
    if (section != nullptr &&
        (std::strcmp(row.m_Section, section) != 0 ||
         std::none_of(keys.begin(), keys.end(), [&row](const char* key) { return std::strcmp(row.m_Key, key) == 0; }))) {
      continue;
    }
    std::vector<uint8_t> bytes;
    bool ok = true;
    switch (row.m_Kind) {
      case ERowKind::kInt: {
        const int O::*member = std::get<int O::*>(row.m_Member);
        // A faster poll that a tool set for a while is never what the next start polls at.
        const int value = member == &O::m_ScanTimeout ? UserPollInterval() : this->*member;
        ok = platform::WriteProfileInt(row.m_Section, row.m_Key, value);
        break;
      }
      case ERowKind::kShort:
        ok = platform::WriteProfileInt(row.m_Section, row.m_Key, this->*std::get<uint16_t O::*>(row.m_Member));
        break;
      case ERowKind::kByte:
        ok = platform::WriteProfileInt(row.m_Section, row.m_Key, this->*std::get<uint8_t O::*>(row.m_Member));
        break;
      case ERowKind::kText:
      case ERowKind::kTextNoDefault:
        ok = platform::WriteProfileString(row.m_Section, row.m_Key,
                                          (this->*std::get<std::string O::*>(row.m_Member)).c_str());
        break;
      case ERowKind::kProtectedText:
        // A stored password that could not be read stays untouched until a new one is entered.
        if (this->*std::get<std::string O::*>(row.m_Member) == "" && m_UnreadablePasswords.count(PasswordKey(row))) break;
        // Never in clear: without a key the stored value stays as it was (said here, not a failed
        // write of the profile).
        if (ProtectPassword(this->*std::get<std::string O::*>(row.m_Member), bytes)) {
          ok = platform::WriteProfileBinary(row.m_Section, row.m_Key, bytes.data(), bytes.size());
        } else {
          LOG_PRINTF(LogFlags(kLogError, kAreaApp), "The %s/%s could not be protected; it is not saved.\n",
                     row.m_Section, row.m_Key);
        }
        break;
      case ERowKind::kScanRanges:
        bytes = EncodeRanges(m_ScanRanges);
        ok = platform::WriteProfileBinary(row.m_Section, row.m_Key, bytes.data(), bytes.size());
        break;
      case ERowKind::kScanNames:
        bytes = EncodeNames(m_ScanHosts);
        ok = platform::WriteProfileBinary(row.m_Section, row.m_Key, bytes.data(), bytes.size());
        break;
      case ERowKind::kScanNameIps:
        bytes = EncodeNameAddresses(m_ScanHosts);
        ok = platform::WriteProfileBinary(row.m_Section, row.m_Key, bytes.data(), bytes.size());
        break;
      case ERowKind::kCalData:
        ok = platform::WriteProfileBinary(row.m_Section, row.m_Key, m_CalData.data(), m_CalData.size());
        break;
    }
    written = written && ok;
  }
  // Every value is tried, whatever failed before it.
  return batch.Commit() && written;
}
