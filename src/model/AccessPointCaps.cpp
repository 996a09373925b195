// What a unit may be sent, judged from its feature mask and its software version, and the values
// that depend on the firmware generation.
#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "protocol/MsgCapabilities.h"

namespace {

// Operation kinds that need a unit address: web page, firmware update, configuration update.
constexpr uint32_t kKindWebPage = 0;
constexpr uint32_t kKindFirmwareUpdate = 2;
constexpr uint32_t kKindConfigUpdate = 14;

// A Utility peer answers only event-log requests.
constexpr uint32_t kUtilityOnlyMsgType = 7;

constexpr VersionBytes kUserDefaultsAbove = {0x05, 0x78, 0, 0, 0, 0};
constexpr VersionBytes kNoDriftFrom = {0x05, 0x67, 0, 0, 0, 0};  // firmware after it keeps time
constexpr uint8_t kOptVersionSaveOnly = 6;
constexpr uint8_t kMsgVersionSaveOnly = 3;
// Units from this message version and option version on take overrides in an uploaded image.
constexpr uint8_t kMsgVersionOverrides = 3;
constexpr uint8_t kOptVersionOverrides = 4;

// Event time-stamp clocks of the two radio platforms (ticks per second), told apart by the high
// nibble of the sixth software byte, and their drift factors.
constexpr uint8_t kPlatformNibble = 5;
constexpr uint32_t kTimestampRateP5 = 12209000;
constexpr uint32_t kTimestampRateOther = 18775000;
constexpr double kDriftFactorP5 = 0.006683202;
constexpr double kDriftFactorOther = 0.0067298211;

constexpr uint32_t kHardwareClassAlias = 12;  // reported as class 8
constexpr uint32_t kHardwareClassAliasOf = 8;
constexpr uint32_t kBridgeHardwareClass = 11;

bool IsZeroVersion(const VersionBytes& v) {
  for (uint8_t b : v) {
    if (b != 0) return false;
  }
  return true;
}

}  // namespace

bool CAccessPoint::CanSend(uint32_t kind) const {
  if (!HasFeature(kind)) return false;
  if (kind == kKindWebPage || kind == kKindFirmwareUpdate || kind == kKindConfigUpdate) {
    return GetFirstInterface() != nullptr && !HasZeroIp();
  }
  return true;
}

bool CAccessPoint::SupportsMsgType(uint32_t type) const {
  if (type > kMaxCheckedMsgType) {
    LOG_PRINTF(LogFlags(kLogError, kAreaDoc), "No version table entry for message type %u.\n", type);
    return false;
  }
  if (IsUtility()) return type == kUtilityOnlyMsgType;
  VersionBytes v = m_software;
  v[0] &= 0x0F;  // the high nibble of the first byte is not part of the version order
  return CompareVersions(v, MinMsgVersion(type)) >= 0;
}

bool CAccessPoint::SupportsUserDefaults() const {
  if (IsZeroVersion(m_software)) return false;
  return CompareVersions(m_software, kUserDefaultsAbove) > 0;
}

bool CAccessPoint::SupportsUserDefaultsSaveOnly() const {
  return SupportsUserDefaults() && m_msgVersion >= kMsgVersionSaveOnly && m_msgOptVersion >= kOptVersionSaveOnly;
}

bool CAccessPoint::SupportsOverrides() const {
  return m_msgVersion >= kMsgVersionOverrides && m_msgOptVersion >= kOptVersionOverrides;
}

uint32_t CAccessPoint::GetHardwareClass() const {
  const uint32_t hwClass = m_software[4] & 0x0F;
  return hwClass == kHardwareClassAlias ? kHardwareClassAliasOf : hwClass;
}

bool CAccessPoint::IsBridgeClass() const { return (m_software[4] & 0x0F) == kBridgeHardwareClass; }

uint32_t CAccessPoint::GetTimestampRate() const {
  if (!IsZeroVersion(m_software) && (m_software[5] >> 4) == kPlatformNibble) return kTimestampRateP5;
  return kTimestampRateOther;
}

double CAccessPoint::GetDriftFactor() const {
  // An unknown (all-zero) version takes the factor of its platform nibble like any other.
  if (CompareVersions(m_software, kNoDriftFrom) > 0) return 0.0;
  return (m_software[5] >> 4) == kPlatformNibble ? kDriftFactorP5 : kDriftFactorOther;
}
