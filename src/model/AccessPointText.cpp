// The texts every list column, property page, log line and archive shows for a unit's coded
// fields, and their inverse parsers for archives.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <iterator>

#include "model/AccessPoint.h"
#include "model/UnitText.h"
#include "model/HostIntf.h"
#include "protocol/InfoMessage.h"

namespace {

constexpr const char* kNotAvailable = "n/a";

constexpr uint8_t kSecWep = 0x02;
constexpr uint8_t kSecWep128 = 0x04;
constexpr uint8_t kSecTkip = 0x10;
constexpr uint8_t kSecAes = 0x20;

constexpr uint8_t kStatusSecondary = 0x01;
constexpr uint8_t kStatusCompressed = 0x02;
constexpr uint8_t kStatusAttached = 0x04;
constexpr unsigned kStatusSpeedShift = 3;

const char* const kTrainStates[] = {"Init", "Scanning", "Server", "Decide",
                                    "Pick Me", "Switch", "Connected", "Other End"};

bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Case-insensitive search for an upper-case part.
bool ContainsText(const std::string& text, const char* part) {
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find(part) != std::string::npos;
}

bool AllZero(const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

std::string OrNotAvailable(const std::string& text) { return text.empty() ? kNotAvailable : text; }

}  // namespace

std::string CAccessPoint::GetKindName() const {
  switch (m_kind) {
    case kUnitUnknown: return "Unknown";
    case kUnitBasic: return "Basic";
    case kUnitVardent: return "Vardent";
    case kUnitTrain: return "Train";
    case kUnitUtility: return "Utility";
  }
  return "Invalid";
}

std::string CAccessPoint::GetModeText() const {
  switch (m_mode) {
    case kModeAp: return "AP";
    case kModeMaster: return "Master";
    case kModeSlave: return "Slave";
    case kModeRepeater:
      if ((m_flags & kFlagMnat) != 0) return "MNAT Repeater";
      return IsBridgeClass() ? "Bridge" : "Repeater";
    default:
      if ((m_flags & kFlagBridgingClient) != 0) {
        return (m_flags & kFlagMnat) != 0 ? "MNAT Client" : "Bridging Client";
      }
      return m_mode == kModeClient ? "Ethernet Client" : "N/A";
  }
}

std::string CAccessPoint::GetConnectionStateText() const {
  if (IsTrain()) return m_connState < std::size(kTrainStates) ? kTrainStates[m_connState] : "Unknown";
  if (m_mode == kModeAp || m_mode == kModeUnknown) return kNotAvailable;
  switch (m_connState) {
    case 1: return "Not Connected";
    case 2: return "Scanning";
    case 4: return "Connected";
    default: return "";
  }
}

std::string CAccessPoint::GetSecurityText() const {
  if (m_security == 0) return "none";
  std::string text;
  auto add = [&text](const char* part) {
    if (!text.empty()) text += ", ";
    text += part;
  };
  if ((m_security & kSecWep) != 0) add((m_security & kSecWep128) != 0 ? "WEP128" : "WEP64");
  if ((m_security & kSecTkip) != 0) add("TKIP");
  if ((m_security & kSecAes) != 0) add("AES");
  return text;
}

std::string CAccessPoint::GetRoleText() const {
  if (AllZero(m_bootver.data(), m_bootver.size())) return "Unknown";
  return (m_status & kStatusSecondary) != 0 ? "Secondary" : "Primary";
}

std::string CAccessPoint::GetCompressionText() const {
  return (m_status & kStatusCompressed) != 0 ? "Compressed" : "Uncompressed";
}

std::string CAccessPoint::GetAttachText() const {
  return (m_status & kStatusAttached) != 0 ? "Attached" : "Detached";
}

uint32_t CAccessPoint::GetEthernetSpeed() const {
  if ((m_status & kStatusAttached) == 0) return 0;
  switch ((m_status >> kStatusSpeedShift) & 0x03) {
    case 1: return 10;
    case 2: return 100;
    case 3: return 1000;
    default: return 0;
  }
}

std::string CAccessPoint::GetCarText() const {
  char text[16];
  std::snprintf(text, sizeof text, m_serverFlag != 0 ? "%d*" : "%d", static_cast<int>(m_carNumber));
  return text;
}

std::string CAccessPoint::GetDisplayName() const {
  if (IsTrain()) return GetIp().ToString();
  return m_name;
}

std::string CAccessPoint::GetSoftwareText() const {
  if (IsTrain()) return m_name;
  if (AllZero(m_software.data(), m_software.size())) return kNotAvailable;
  return FormatHex6Dotted(m_software.data());
}

std::string CAccessPoint::GetBootVersionText() const {
  if (AllZero(m_bootver.data(), m_bootver.size())) return kNotAvailable;
  return FormatHex2Dotted(m_bootver.data());
}

std::string CAccessPoint::GetWebVersion() const {
  if (IsTrain()) {
    if (AllZero(m_software.data(), m_software.size())) return kNotAvailable;
    return FormatHex4Dotted(m_software.data());
  }
  return OrNotAvailable(m_webVersion);
}

std::string CAccessPoint::GetOverrideVersion() const {
  if (IsTrain()) return m_name;
  return OrNotAvailable(m_overrideVersion);
}

std::string CAccessPoint::GetEipVersion() const { return OrNotAvailable(m_eipVersion); }
std::string CAccessPoint::GetSuppVersion() const { return OrNotAvailable(m_suppVersion); }
std::string CAccessPoint::GetKernelDate() const { return OrNotAvailable(m_kernelDate); }

UnitKind CAccessPoint::KindFromText(const std::string& text) {
  if (SameText(text, "Basic")) return kUnitBasic;
  if (SameText(text, "Vardent")) return kUnitVardent;
  if (SameText(text, "Train")) return kUnitTrain;
  if (SameText(text, "Utility")) return kUnitUtility;
  return kUnitUnknown;
}

uint8_t CAccessPoint::ModeFromText(const std::string& text) {
  if (SameText(text, "AP")) return kModeAp;
  if (SameText(text, "Master")) return kModeMaster;
  if (SameText(text, "Slave")) return kModeSlave;
  if (SameText(text, "Repeater") || SameText(text, "Bridge") || SameText(text, "MNAT Repeater")) {
    return kModeRepeater;
  }
  if (SameText(text, "Ethernet Client") || SameText(text, "MNAT Client") || SameText(text, "Bridging Client")) {
    return kModeClient;
  }
  return kModeUnknown;
}

void CAccessPoint::ConnectionStateFromText(const std::string& text) {
  m_connState = 0;
  if (IsTrain()) {
    for (size_t i = 0; i < std::size(kTrainStates); ++i) {
      if (SameText(text, kTrainStates[i])) {
        m_connState = static_cast<uint8_t>(i);
        return;
      }
    }
    return;
  }
  if (SameText(text, "Not Connected")) m_connState = 1;
  else if (SameText(text, "Scanning")) m_connState = 2;
  else if (text.empty()) m_connState = 3;
  else if (SameText(text, "Connected") || SameText(text, "Global")) m_connState = 4;
}

void CAccessPoint::SecurityFromText(const std::string& text) {
  m_security = 0;
  if (ContainsText(text, "WEP64")) m_security |= kSecWep;
  if (ContainsText(text, "WEP128")) m_security |= kSecWep | kSecWep128;
  if (ContainsText(text, "TKIP")) m_security |= kSecTkip;
  if (ContainsText(text, "AES")) m_security |= kSecAes;
}

void CAccessPoint::CopySsid(const std::string& ssid) { m_ssid = ssid.substr(0, kMaxSsidChars); }
