// The document's two CSV plans: loading a chosen file, keeping a copy of it in the user's data
// folder and loading that copy again, writing the units as a management plan, validating the
// management records against the files they name and comparing a unit with its record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Common/Base/CrtFile.h"
#include "model/AccessPoint.h"
#include "model/ImageTargets.h"
#include "model/LumoraDoc.h"
#include "platform/Clock.h"
#include "platform/LocalTime.h"
#include "platform/ShellFolders.h"
#include "platform/WholeFile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlanFolder = "Vardent";
constexpr uint32_t kUnknownSignature = 0xFFFFFFFF;

// Bits of the difference masks.
constexpr uint16_t kDiffChannel = 0x1;
constexpr uint16_t kDiffConfig = 0x2;
constexpr uint16_t kDiffFirmware = 0x4;
constexpr uint16_t kDiffUserDefaults = 0x8;
constexpr uint16_t kDiffTxPower = 0x10;
constexpr uint16_t kDiffName = 0x20;
constexpr uint16_t kDiffAnyConfig = 0x100;
constexpr uint16_t kDiffAnyCommission = 0x200;

class CUnreadableConfigPlan : public IConfigPlan {
 public:
  bool Load(const std::string&, const std::string&, const std::string&, const std::string&,
            const std::string&) override {
    return false;
  }
  size_t GetRowCount() const override { return 0; }
  bool HasRow(const CMacAddr&) const override { return false; }
  std::optional<AutoCfgCsvRow> FindByMac(const CMacAddr&) const override { return std::nullopt; }
};

class CUnreadableMgmtPlan : public IMgmtPlan {
 public:
  bool Load(const std::string&, const std::string&) override { return false; }
  int Save(const std::vector<CAccessPoint*>&, const std::string&) override { return 0; }
  void Clear() override { m_records.clear(); }
  MgmtPlanRecordPtr MatchForCommission(const CAccessPoint&, std::string& match) override {
    match.clear();
    return nullptr;
  }
  MgmtPlanRecordPtr MatchForConfig(const CAccessPoint&, std::string& match) override {
    match.clear();
    return nullptr;
  }
  std::vector<MgmtPlanRecordPtr>& Records() override { return m_records; }

 private:
  std::vector<MgmtPlanRecordPtr> m_records;
};

std::string Format(const char* format, const std::string& text) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, text.c_str());
  return buffer;
}

std::string Format(const char* format, const std::string& text, size_t count) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, text.c_str(), static_cast<int>(count));
  return buffer;
}

// Copies `from` over `to` through the durable writer: the bytes reach the disk in a temporary file
// beside `to` before it replaces the stored plan, so a failed copy or a power cut leaves the stored
// plan as it was, never cut short (it is read again at every start). `error` says why it failed.
// Copying a file onto itself succeeds without doing anything.
bool ReplaceWithCopy(const std::string& from, const std::string& to, std::string* error) {
  std::error_code ec;
  if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) return true;
  const auto failed = [error](int number) {
    if (error != nullptr) *error = std::strerror(number != 0 ? number : EIO);
    return false;
  };
  std::string bytes;
  if (!platform::ReadWholeFile(from, bytes)) return failed(errno);
  CCrtFile out;
  if (!out.OpenReplace(to)) return failed(errno);
  out.Write(bytes.data(), bytes.size());
  if (out.Close() != 0) return failed(errno);
  return true;
}

bool IsApRow(const MgmtPlanRecord& r) { return r.mode == kMgmtModeAccessPoint; }
bool IsClientRow(const MgmtPlanRecord& r) { return r.mode == kMgmtModeClient; }

uint32_t UnitUserDefaultSignature(const CAccessPoint& unit) {
  const auto& s = unit.m_fileSignatures;
  const size_t at = kUserDefaultsSignatureOffset;
  return static_cast<uint32_t>(s[at]) | (static_cast<uint32_t>(s[at + 1]) << 8) |
         (static_cast<uint32_t>(s[at + 2]) << 16) | (static_cast<uint32_t>(s[at + 3]) << 24);
}

}  // namespace

std::string PlanLoadStop::Describe() const {
  if (!Stopped()) return std::string();
  char text[192];
  std::snprintf(text, sizeof text, "Line %d of the CSV file could not be read: it and the %d line(s) after it were not loaded.",
                line, unread > 0 ? unread - 1 : 0);
  return text;
}

std::unique_ptr<IConfigPlan> MakeUnreadableConfigPlan() { return std::make_unique<CUnreadableConfigPlan>(); }
std::unique_ptr<IMgmtPlan> MakeUnreadableMgmtPlan() { return std::make_unique<CUnreadableMgmtPlan>(); }

std::string CLumoraDoc::PlanFolder() const {
  const std::string folder = platform::UserAppDataFolder() + "/" + kPlanFolder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

int CLumoraDoc::LoadConfigCsv(const std::string& path, const std::string& a, const std::string& b,
                              const std::string& c, std::string& message) {
  if (m_configPlan->Load(std::string(), path, a, b, c)) {
    message = Format("Loaded CSV File (%s) - %d records", path, m_configPlan->GetRowCount());
    return 0;
  }
  message = Format("Unable to Load CSV file - %s", path);
  return 1;
}

int CLumoraDoc::LoadMgmtCsv(const std::string& path, const std::string& second, std::string& message) {
  if (m_mgmtPlan->Load(path, second)) {
    m_mgmtPlanLoaded = true;
    m_mgmtPlanChanged = true;
    message = Format("Loaded Mgmt CSV File (%s) - %d records", path, m_mgmtPlan->Records().size());
    return 0;
  }
  message = Format("Unable to Mgmt Load CSV file - %s", path);
  return 1;
}

int CLumoraDoc::StoreConfigCsv(const std::string& path) {
  m_configPlanPath = PlanFolder() + "/" + kConfigPlanFile;
  return ReplaceWithCopy(path, m_configPlanPath, nullptr) ? 0 : 1;
}

int CLumoraDoc::StoreMgmtCsv(const std::string& path, std::string* error) {
  m_mgmtPlanPath = PlanFolder() + "/" + kMgmtPlanFile;
  return ReplaceWithCopy(path, m_mgmtPlanPath, error) ? 0 : 1;
}

int CLumoraDoc::LoadStoredConfigCsv(const std::string& a, const std::string& b, const std::string& c,
                                    std::string& message) {
  m_configPlanPath = PlanFolder() + "/" + kConfigPlanFile;
  std::error_code ec;
  if (!fs::exists(m_configPlanPath, ec)) {
    message = "Stored CSV file doesn't exist";
    return 1;
  }
  if (!m_configPlan->Load(std::string(), m_configPlanPath, a, b, c)) {
    message = "Stored CSV file not able to load";
    return 1;
  }
  message = Format("Loaded CSV File (%s) - %d records", m_configPlanPath, m_configPlan->GetRowCount());
  return 0;
}

int CLumoraDoc::LoadStoredMgmtCsv(const std::string& second, std::string& message) {
  m_mgmtPlanPath = PlanFolder() + "/" + kMgmtPlanFile;
  std::error_code ec;
  if (!fs::exists(m_mgmtPlanPath, ec)) {
    message = "Stored Mgmt CSV file doesn't exist";
    return 1;
  }
  if (!m_mgmtPlan->Load(m_mgmtPlanPath, second)) {
    message = "Stored Mgmt CSV file not able to load";
    return 1;
  }
  m_mgmtPlanLoaded = true;
  m_mgmtPlanChanged = true;
  return 0;
}

int CLumoraDoc::DeleteStoredMgmtCsv(std::string* error) {
  m_mgmtPlanPath = PlanFolder() + "/" + kMgmtPlanFile;
  // A stored plan that stays would come back at the next start: the plan is emptied only with it.
  std::error_code failed;
  if (!fs::remove(m_mgmtPlanPath, failed) && failed) {
    if (error != nullptr) *error = failed.message();
    return 1;
  }
  m_mgmtPlan->Clear();
  return 0;
}

int CLumoraDoc::SaveDevicesAsMgmtCsv(const std::string& path) {
  std::unique_ptr<IMgmtPlan> table = Host().CreateMgmtPlan();
  if (!table) table = MakeUnreadableMgmtPlan();
  const std::vector<CAccessPoint*> units = m_units;
  return table->Save(units, path);
}

int CLumoraDoc::ValidateMgmtRecords() {
  int lastFailed = 0;
  int number = 0;
  for (const MgmtPlanRecordPtr& record : m_mgmtPlan->Records()) {
    MgmtPlanRecord& r = *record;
    ++number;
    r.resultCode = 0;
    r.resultText.clear();
    auto fail = [&](int code, const std::string& text) {
      r.resultCode = code;
      r.resultText = text;
      lastFailed = number;
    };
    const bool dobk = r.deviceType == kMgmtDevDobk;
    const bool wmx2 = r.deviceType == kMgmtDevWmx2;

    if (r.operation != kMgmtCommission && !IsApRow(r) && !IsClientRow(r)) {
      fail(1, "Mode field must be set");
      continue;
    }
    if (!r.macError.empty()) {
      fail(kMgmtRowMacText, r.macError);
      continue;
    }
    if (r.mac.IsZero() && !r.wildcard) {
      fail(2, "MAC address is not valid");
      continue;
    }
    if (r.deviceType == 0) {
      fail(13, "Device Type not set!");
      continue;
    }
    if (!r.txPowerError.empty()) {
      fail(kMgmtRowTxPower, r.txPowerError);
      continue;
    }
    if (r.wildcard && !r.dhcp && !r.ip.empty()) {
      // One static address for every unit the row matches would put them all on it.
      fail(kMgmtRowWildcardStaticIp, "IPAddr \"" + r.ip + "\" with UsingDCHP false is one static address for "
                                     "every unit of a wildcard row: a wildcard row must use DHCP");
      continue;
    }

    r.fwVersion.clear();
    if (!r.fwFile.empty()) {
      std::string error, version;
      uint32_t platform = 0;
      if (Host().ChkFWFileVer(error, r.fwFile, version, platform) != 0) {
        fail(3, Format("F/W file error - %s", error));
        continue;
      }
      if (dobk && platform != kPlatformDobk) {
        fail(18, "F/W file error - target platform does not match DevType (DOBK) !");
        continue;
      }
      if (wmx2 && platform != kPlatformWmx2) {
        fail(19, "F/W file error - target platform does not match DevType (WMX2) !");
        continue;
      }
      r.fwVersion = version;
    }

    r.configSignature = 0;
    if (!r.configFile.empty()) {
      std::string error;
      uint32_t mode = 0, platform = 0, version = 0;
      if (Host().ChkConfigFile(error, r.configFile, mode, platform) != 0) {
        fail(4, Format("Mgmt Config file error - %s", error));
        continue;
      }
      if (IsApRow(r) && mode != kFileModeAp && mode != kFileModeApAlt) {
        fail(5, "Mgmt Config file error - Mode not AP ");
        continue;
      }
      if (IsClientRow(r) && mode != kFileModeClient && mode != kFileModeClientAlt) {
        fail(6, "Mgmt Config file error - Mode not Client ");
        continue;
      }
      if (dobk && platform == kPlatformWmx2) {
        fail(14, "Mgmt Config file error - DevType not correct (DOBK) !");
        continue;
      }
      if (wmx2 && platform == kPlatformDobk) {
        fail(15, "Mgmt Config file error - DevType not correct (WMX2) !");
        continue;
      }
      if (Host().ChkConfigFileVer(error, r.configFile, version) != 0) {
        fail(7, Format("Mgmt Config file error - %s", error));
        continue;
      }
      r.configSignature = version;
    } else if (r.operation == kMgmtCommission || r.operation == kMgmtBoth) {
      // The user-default file is still checked after this one.
      fail(12, "Config file error - Must be specified for Commissioning row");
    }

    r.userDefaultSignature = 0;
    if (!r.userDefaultFile.empty()) {
      std::string error;
      uint32_t mode = 0, platform = 0, version = 0;
      if (Host().ChkConfigFile(error, r.userDefaultFile, mode, platform) != 0) {
        fail(8, Format("User Default Config file error - %s", error));
        continue;
      }
      if (r.operation != kMgmtCommission) {
        if (IsApRow(r) && mode != kFileModeAp && mode != kFileModeApAlt) {
          fail(9, "User Default Config file error - Mode not AP ");
          continue;
        }
        if (IsClientRow(r) && mode != kFileModeClient && mode != kFileModeClientAlt) {
          fail(10, "User Default Config file error - Mode not Client ");
          continue;
        }
      }
      if (dobk && platform == kPlatformWmx2) {
        fail(16, "User Default Config file error - DevType not correct (DOBK) !");
        continue;
      }
      if (wmx2 && platform == kPlatformDobk) {
        fail(17, "User Default Config file error - DevType not correct (WMX2) !");
        continue;
      }
      if (Host().ChkConfigFileVer(error, r.userDefaultFile, version) != 0) {
        fail(11, Format("User Default Config file error - %s", error));
        continue;
      }
      r.userDefaultSignature = version;
    }
  }
  return lastFailed;
}

MgmtPlanRecordPtr CLumoraDoc::CompareWithCommissionRecord(const CAccessPoint& unit, uint16_t& mask,
                                                          std::string& match) {
  mask = 0;
  MgmtPlanRecordPtr r = m_mgmtPlan->MatchForCommission(unit, match);
  if (r == nullptr) return nullptr;
  if (IsApRow(*r) && !r->channel.empty()) mask |= kDiffChannel;
  if (r->configSignature != 0 && r->configSignature != unit.m_configSignature) mask |= kDiffConfig;
  if (!r->fwVersion.empty() && r->fwVersion != unit.m_imageVer) mask |= kDiffFirmware;
  if (r->txPower != kMgmtTxPowerNotSet) mask |= kDiffTxPower;
  if (mask != 0) mask |= kDiffAnyCommission;
  return r;
}

MgmtPlanRecordPtr CLumoraDoc::CompareWithConfigRecord(const CAccessPoint& unit, uint16_t& mask,
                                                      std::string& match) {
  mask = 0;
  MgmtPlanRecordPtr r = m_mgmtPlan->MatchForConfig(unit, match);
  if (r == nullptr) return nullptr;
  if (IsApRow(*r) && !r->channel.empty() && std::strtol(r->channel.c_str(), nullptr, 10) != unit.m_channel) {
    mask |= kDiffChannel;
  }
  if (r->configSignature != 0 && r->configSignature != unit.m_configSignature) mask |= kDiffConfig;
  if (!r->fwVersion.empty() && r->fwVersion != unit.m_imageVer) mask |= kDiffFirmware;
  const uint32_t unitUserDefaults = UnitUserDefaultSignature(unit);
  if (r->userDefaultSignature != 0 && unitUserDefaults != kUnknownSignature &&
      r->userDefaultSignature != unitUserDefaults) {
    mask |= kDiffUserDefaults;
  }
  if (r->txPower != kMgmtTxPowerNotSet && r->txPower != unit.m_txPwrLmt) mask |= kDiffTxPower;
  if (!r->name.empty() && r->name != unit.GetName()) mask |= kDiffName;
  if (mask != 0) mask |= kDiffAnyConfig;
  return r;
}

void GetFileWriteTime(const std::string& path, int64_t& time) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!ok) return;
  time = platform::UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

std::string FormatFileTimeLocal(int64_t fileTime) {
  platform::LocalTime t;
  if (!platform::FileTimeToLocalTime(fileTime, t)) return std::string();
  char text[64];
  std::snprintf(text, sizeof text, "%02d/%02d/%d  %02d:%02d", t.month, t.day, t.year, t.hour, t.minute);
  return text;
}
