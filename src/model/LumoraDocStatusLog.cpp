// The JSON status log "output_log.json": the program's own status, the commissioning and
// device-management settings, the management plan and every access point and client, rewritten
// every so many response windows for other programs on the PC to read.
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Common/Base/CrtFile.h"
#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/AutoCfgBits.h"
#include "model/LumoraDoc.h"
#include "model/PrettyJson.h"
#include "model/UnitJson.h"
#include "model/UnitText.h"
#include "model/HostIntf.h"
#include "platform/LocalTime.h"
#include "platform/ShellFolders.h"

namespace json = boost::json;

namespace {

constexpr const char* kProgramVersionText = "3.4.6.0";
constexpr int kLogFileVersion[2] = {1, 1};
constexpr size_t kTimeTextMax = 64;  // the longest time text is 63 characters
constexpr int kSecondsPerMinute = 60;
constexpr int kMsPerSecond = 1000;
constexpr uint8_t kEthernetLinkBit = 0x04;
constexpr uint32_t kUnknownSignature = 0xFFFFFFFF;
constexpr size_t kJsonIndentStep = 4;  // the pretty layout's indent per level

const char* TrueFalse(bool on) { return on ? "true" : "false"; }

const char* OutputModeText(int mode) {
  switch (mode) {
    case 1: return "AllDevices";
    case 2: return "APOnly";
    case 3: return "Clients";
    default: return "Disabled";
  }
}

const char* OperatingModeText(int mode) {
  switch (mode) {
    case 3: return "Scheduled";
    case 2: return "NextRestart";
    case 1: return "Manual";
    default: return "Disabled";
  }
}

const char* CommissioningModeText(int mode) {
  switch (mode) {
    case 2: return "Immediate";
    case 1: return "Manual";
    default: return "Disabled";
  }
}

std::string HexWord(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

uint32_t UserDefaultSignature(const CAccessPoint& unit) {
  const auto& s = unit.m_fileSignatures;
  const size_t at = kUserDefaultsSignatureOffset;
  return static_cast<uint32_t>(s[at]) | (static_cast<uint32_t>(s[at + 1]) << 8) |
         (static_cast<uint32_t>(s[at + 2]) << 16) | (static_cast<uint32_t>(s[at + 3]) << 24);
}

// The shared data folder of the status log, created when needed; empty when there is none. The
// process's working folder is left alone (other files are opened relative to it).
std::string StatusLogFolder() {
  const std::string folder = platform::CommonAppDataFolder() + "/" + CLumoraDoc::kStatusLogFolder;
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return folder;
  ::mkdir(folder.c_str(), 0777);
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? folder : std::string();
}

}  // namespace

std::string FormatJsonLocalTime(int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  if (!platform::LocalTimeOf(t, local)) return std::string();
  char text[kTimeTextMax];
  const size_t n = std::strftime(text, sizeof text, "%FT%H:%M:%S%z", &local);
  return std::string(text, n);
}

std::string FormatUptimeText(uint32_t seconds) {
  if (seconds == 0) return std::string();
  char text[64];
  std::snprintf(text, sizeof text, "%dd,%02dh,%02dm,%02ds", static_cast<int>(seconds / 86400),
                static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  return text;
}

const std::string& CJsonTimeTexts::Get(int64_t time) {
  auto it = m_texts.find(time);
  if (it == m_texts.end()) it = m_texts.emplace(time, FormatJsonLocalTime(time)).first;
  return it->second;
}

namespace {

// The members of a unit's object, in order: into a JSON object, or straight into the text of the
// status log (CPrettyJsonObjectText).
template <typename Object>
void WriteUnitFields(const CAccessPoint& unit, Object& out, int64_t time, int pollIntervalMs, CJsonTimeTexts* times) {
  const CHostIntf* first = unit.GetFirstInterface();
  out.emplace("mac", FormatMac((first != nullptr ? first->GetMac() : CMacAddr()).Bytes()));
  out.emplace("name", unit.GetName());
  out.emplace("mode", unit.GetModeText());
  out.emplace("channel", unit.m_channel);
  out.emplace("misses", unit.GetMissCount());
  out.emplace("ssid", unit.m_ssid);
  out.emplace("image_version", unit.m_imageVer);
  out.emplace("tx_pwr_limit", unit.m_txPwrLmt);
  out.emplace("ether_status", (unit.m_status & kEthernetLinkBit) != 0 ? 1 : 0);
  out.emplace("ether_speed", unit.GetEthernetSpeed());
  out.emplace("associations", static_cast<int64_t>(unit.m_associations) - static_cast<int64_t>(unit.m_bridges));
  out.emplace("bridges", unit.m_bridges);
  out.emplace("uptime", FormatUptimeText(unit.m_upTime));
  const int64_t pollSeconds = pollIntervalMs / kMsPerSecond;
  const int64_t dataTime = time - pollSeconds * unit.GetMissCount();
  if (times != nullptr) {
    out.emplace("data_time", times->Get(dataTime));
  } else {
    out.emplace("data_time", FormatJsonLocalTime(dataTime));
  }
  out.emplace("tx_pps", static_cast<uint64_t>(unit.m_txPktThput));
  out.emplace("rx_pps", static_cast<uint64_t>(unit.m_rxPktThput));
  out.emplace("config_sig", HexWord(unit.m_configSignature));
  out.emplace("user_default_sig", HexWord(UserDefaultSignature(unit)));
}

}  // namespace

void WriteUnitJson(const CAccessPoint& unit, json::object& out, int64_t time, int pollIntervalMs,
                   CJsonTimeTexts* times) {
  WriteUnitFields(unit, out, time, pollIntervalMs, times);
}

void CLumoraDoc::CsvRecordsToJson(json::array& out) {
  for (const MgmtPlanRecordPtr& record : m_mgmtPlan->Records()) {
    const MgmtPlanRecord& r = *record;
    json::object o(out.storage());
    o.emplace("mac", r.macText);
    o.emplace("name", r.name);
    o.emplace("mode", r.mode == kMgmtModeClient ? "Client" : r.mode == kMgmtModeAccessPoint ? "AccessPoint" : "");
    o.emplace("operation", r.operation == kMgmtCommission ? "Commission" : r.operation == kMgmtMonitor ? "Monitor" : "Both");
    o.emplace("IP", r.ip);
    o.emplace("ssid", r.ssid);
    o.emplace("dhcp", TrueFalse(r.dhcp));
    o.emplace("devicetype", r.deviceType == kMgmtDevDobk ? "DOBK" : r.deviceType == kMgmtDevWmx2 ? "WMX2" : "");
    o.emplace("channel", r.channel);
    if (r.txPower == kMgmtTxPowerNotSet) {
      o.emplace("TxPower", "");
    } else {
      o.emplace("TxPower", r.txPower);
    }
    o.emplace("fwfile", r.fwFile);
    o.emplace("configfile", r.configFile);
    o.emplace("userDeffile", r.userDefaultFile);
    o.emplace("commissionSSID", r.commissionSsid);
    o.emplace("flags", r.userDefaultFlags);
    out.emplace_back(std::move(o));
  }
}

int CLumoraDoc::WriteStatusLog() {
  const int remembered = m_statusLogCountdown--;
  if (remembered > 0) return 0;

  const StatusLogSettings s = Host().GetStatusLogSettings();
  // A poll interval below one second (or polling stopped) counts as one second, so the log is
  // still written at its interval.
  const int pollSeconds = std::max(1, s.pollIntervalMs / kMsPerSecond);
  // The interval comes from the profile: one of any size (a damaged file) counts without overflow,
  // and one below zero writes at every round like zero.
  const int64_t rounds = static_cast<int64_t>(s.logFileMinutes) * kSecondsPerMinute / pollSeconds - 1;
  m_statusLogCountdown = static_cast<int>(std::clamp<int64_t>(rounds, -1, INT_MAX));

  const int64_t now = Host().CurrentTime();
  const std::string folder = StatusLogFolder();
  if (folder.empty()) {
    NoteStatusLogWrite(false, platform::CommonAppDataFolder() + "/" + kStatusLogFolder + "/" + kStatusLogFile,
                       "its folder cannot be made");
    return 0;
  }

  json::object log;
  log.emplace("LogTime", FormatJsonLocalTime(now));
  log.emplace("QVVezazezVersion", kProgramVersionText);
  log.emplace("LogFileVer", json::array{kLogFileVersion[0], kLogFileVersion[1]});
  log.emplace("OutputMode", OutputModeText(s.outputMode));
  log.emplace("AppBuildTime", s.buildTime);
  // The counts and the device list follow one rule, so that a reader finds listed as many access
  // points and clients as the counts say: masters (mode 6) and units in a child mode, counted over
  // the units as they are listed now. (The window's totals count a plain access point, mode 2, too;
  // the file's readers know no such unit.)
  int apCount = 0;
  int clientCount = 0;
  for (const CAccessPoint* unit : m_units) {
    if (unit->IsMaster()) ++apCount;
    if (unit->IsChildMode()) ++clientCount;
  }
  log.emplace("NumAPs", apCount);
  log.emplace("NumClients", clientCount);
  log.emplace("SerialLoggingEnabled", TrueFalse(s.serialLoggingActive));
  log.emplace("SerialLoggingDir", s.serialLoggingDir);

  const uint16_t o = s.autoCfgOptions;
  json::object autoCfg;
  autoCfg.emplace("AutoCfgEnabled", TrueFalse(o & kAutoCfgEnabled));
  autoCfg.emplace("CSVBased", TrueFalse(o & kAutoCfgCsvBased));
  autoCfg.emplace("CSVFile", s.autoCfgCsvFile);
  autoCfg.emplace("ClientConfigImage", s.clientConfigImage);
  autoCfg.emplace("ClientFWImage", s.clientFwImage);
  autoCfg.emplace("APConfigImage", s.apConfigImage);
  autoCfg.emplace("APFWImage", s.apFwImage);
  autoCfg.emplace("ZeroTouchEnabled", TrueFalse(o & kAutoCfgZeroTouch));
  autoCfg.emplace("IncludeFactoryDefaultUnits", TrueFalse(o & kAutoCfgIncludeFactory));
  autoCfg.emplace("AutoAssignTempIP", TrueFalse(o & kAutoCfgTempIp));
  autoCfg.emplace("SetUserDefaults", TrueFalse(o & kAutoCfgUserDefaults));
  autoCfg.emplace("SetAsUncommissioned", TrueFalse(o & kAutoCfgSetUncommissioned));
  autoCfg.emplace("EnableNameDetection", TrueFalse(o & kAutoCfgNameDetection));
  log.emplace("AutoConfig", std::move(autoCfg));
  log.emplace("OperatingMode", OperatingModeText(s.mgmtOperatingMode));
  log.emplace("CommissioningOperatingMode", CommissioningModeText(s.mgmtCommissioningMode));

  // The members before the device list as the printer lays them out; the device list, the bulk
  // of the file at a large site, is written unit by unit straight into the text in the same layout.
  std::string indent(kJsonIndentStep, ' ');
  const std::string unitIndent(2 * kJsonIndentStep, ' ');
  std::string bytes;
  try {
    bytes.reserve(m_statusLogSizeHint);
    bytes += "{\n";
    json::object mgmt;
    mgmt.emplace("CSVFileInUse", s.mgmtCsvFileInUse);
    mgmt.emplace("EnableLEDNotification", TrueFalse(s.ledNotification));
    json::array records;
    CsvRecordsToJson(records);
    mgmt.emplace("CSVDataList", std::move(records));
    log.emplace("DeviceMgmt", std::move(mgmt));
    for (const auto& member : log) {
      bytes += indent;
      AppendJsonString(bytes, member.key());
      bytes += " : ";
      PrettyPrintJson(bytes, member.value(), &indent);
      bytes += ",\n";
    }

    bytes += indent;
    AppendJsonString(bytes, "DeviceList");
    bytes += " : [\n";
    const bool masters = s.outputMode == 1 || s.outputMode == 2;
    const bool children = s.outputMode == 1 || s.outputMode == 3;
    CJsonTimeTexts times;
    // Every unit's object has the same members: their keys are laid out once per write.
    CPrettyJsonKeyTexts keys;
    size_t listed = 0;
    for (const CAccessPoint* unit : m_units) {
      // Masters and units in a child mode, as counted above.
      if (!(unit->IsMaster() && masters) && !(unit->IsChildMode() && children)) continue;
      if (listed++ != 0) bytes += ",\n";
      bytes += unitIndent;
      CPrettyJsonObjectText object(bytes, unitIndent, &keys);
      WriteUnitFields(*unit, object, now, s.pollIntervalMs, &times);
      object.Close();
    }
  } catch (const std::exception&) {
    return 0;  // nothing half-written reaches the file
  }
  bytes += "\n";
  bytes += indent;
  bytes += "]\n}\n";
  m_statusLogSizeHint = bytes.size() + bytes.size() / 8;
  // Written beside the file and renamed over it, so a reader never sees half a file. It is written
  // again at its interval (as often as every response window), so it does not wait for the disk.
  const std::string path = folder + "/" + kStatusLogFile;
  CCrtFile file;
  bool written = file.OpenReplace(path, CCrtFile::kKeepMode, false);
  if (written) {
    file.Write(bytes.data(), bytes.size());
    written = file.Close() == 0;
  }
  NoteStatusLogWrite(written, path, written ? "" : std::strerror(errno));
  return 0;
}

void CLumoraDoc::NoteStatusLogWrite(bool written, const std::string& path, const std::string& reason) {
  // The file is rewritten every few minutes (or every round): a disk that stays full would fill the
  // program's log with the same line. Told when writing starts failing and when it works again,
  // with how many were not written (the JSON has no room for a line of its own); a failed write
  // leaves the last whole file in place for its readers.
  if (written) {
    if (const platform::CFileFailure::SNotice again = m_statusLogFailure.Written()) {
      LOG_PRINTF(LogFlags(kLogInfo, kAreaDoc),
                 "The status log %s is written again; it could not be written %s times.\n", path.c_str(),
                 std::to_string(again.m_Lost).c_str());
    }
  } else if (m_statusLogFailure.Failed()) {
    LOG_PRINTF(LogFlags(kLogError, kAreaDoc),
               "The status log %s could not be written (%s); its readers see the last one written until writing "
               "works again.\n",
               path.c_str(), reason.c_str());
  }
}
