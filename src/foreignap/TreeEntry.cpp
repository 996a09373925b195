// The detection tree's entries: building from scan rows, ageing, whitelist values and links.
#include "foreignap/TreeEntry.h"

#include <cstring>

#include "Common/Base/ProgramClock.h"
#include "Common/Base/TreeIn.h"
#include "Common/Base/TreeOut.h"
#include "model/ScanEntry.h"
#include "model/TableText.h"
#include "model/UnitText.h"
#include "platform/Clock.h"
#include "protocol/WireBytes.h"

namespace {

constexpr int64_t kWallTicksPerSecond = platform::kFileTimeUnitsPerSecond;

// An SSID is text: a zero byte ends it, as it ends every text the program stores or writes.
std::string SsidOf(const CScanEntry& row) {
  std::string ssid = row.GetName();
  const size_t nul = ssid.find('\0');
  if (nul != std::string::npos) ssid.resize(nul);
  return ssid;
}

// Seconds since the unit last heard the BSSID.
int64_t EntryTimer(const CScanEntry& row) { return wire::Get32(row.GetRecord().data(), kScanEntryTimerOffset); }

bool SameNameNoCase(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

}  // namespace

int64_t CTreeEntry::LastHeardSeconds() const {
  const int64_t sinceUnix = HighTimeSteadyToCurrent(m_LastHeard) - platform::kFileTimeUnixEpoch;
  // Down to the whole second, before 1970 too.
  if (sinceUnix >= 0) return sinceUnix / kWallTicksPerSecond;
  return -((-sinceUnix + kWallTicksPerSecond - 1) / kWallTicksPerSecond);
}

bool CTreeEntry::IsOlderThan(int n, int64_t now) const {
  return static_cast<double>(now - LastHeardSeconds()) > static_cast<double>(n) + 1.0;
}

CfAPentry::CfAPentry(const CScanEntry& row, int64_t scanTime) : CTreeEntry(kEntryKindDetected) {
  m_DetectedBy = CUnitRef(row.GetOwner());
  m_Bssid = row.GetMac();
  Update(row, scanTime);
  m_FirstDetected = m_LastDetected;
}

void CfAPentry::Update(const CScanEntry& row, int64_t scanTime) {
  const ScanRecord& r = row.GetRecord();
  // A row of a reply brings the reply's steady arrival; a row without one (read from an archive)
  // is put on the steady scale from its wall-clock time as the clock is set now.
  const int64_t heardAt = row.GetReceivedAt() != 0
                              ? row.GetReceivedAt()
                              : HighTimeCurrentToSteady(platform::UnixTimeToFileTime(scanTime, 0));
  m_LastHeard = heardAt - EntryTimer(row) * kWallTicksPerSecond;
  m_LastDetected = LastHeardSeconds();
  m_BeaconPeriod = wire::Get16(r.data(), kScanBeaconPeriodOffset);
  m_Channel = row.GetChannel();
  m_Band = r[kScanBandOffset];
  m_BasicRate = r[kScanBasicRateOffset];
  SetRssi(row.GetRssi());
  m_HopCount = row.GetHopCount();
  m_IsVardent = m_HopCount != 0 ? 1 : 0;
  m_Ssid = SsidOf(row);
}

CWLentry::CWLentry(ITreeIn& in, std::string* loose) : CTreeEntry(kEntryKindWhitelist) { Read(in, loose); }

CWLentry::CWLentry(const CfAPentry& detected, int64_t now) : CTreeEntry(kEntryKindWhitelist) {
  m_Bssid = detected.m_Bssid;
  m_Channel = detected.m_Channel;
  m_Ssid = detected.m_Ssid;
  m_IsVardent = detected.m_IsVardent;
  m_AddTime = now;
}

void CWLentry::Read(ITreeIn& in, std::string* loose) {
  if (loose != nullptr) loose->clear();
  // Read as the file has always been read; what did not read whole is named, not refused.
  const auto note = [loose](const char* what, const std::string& text, const std::string& read) {
    if (loose == nullptr) return;
    if (!loose->empty()) *loose += ", ";
    *loose += std::string(what) + " \"" + text + "\" read as " + read;
  };
  std::string name;
  std::string value;
  while (in.ReadValue(name, value)) {
    if (SameNameNoCase(name, "BSSID")) {
      uint8_t bytes[CMacAddr::kSize] = {};
      ParseHex6NoClear(value, bytes);
      m_Bssid = CMacAddr(bytes);
      if (!IsWholeHexFields(value, CMacAddr::kSize)) note("BSSID", value, FormatMac(bytes));
    } else if (SameNameNoCase(name, "AddTime")) {
      m_AddTime = ParseDecimalSigned(value);
    } else if (SameNameNoCase(name, "Ssid")) {
      m_Ssid = value;
    } else if (SameNameNoCase(name, "Channel")) {
      const int64_t channel = ParseDecimalSigned(value);
      m_Channel = static_cast<uint8_t>(channel);
      const bool whole = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
                         channel <= UINT8_MAX;
      if (!whole) note("channel", value, std::to_string(m_Channel));
    } else if (SameNameNoCase(name, "IsVardent")) {
      m_IsVardent = static_cast<int>(ParseDecimalSigned(value));
    }
  }
}

void CWLentry::Write(ITreeOut& out) const {
  out.BeginNode("WLEntry", 1);
  out.Value("BSSID", FormatMacDotted(m_Bssid.Bytes()).c_str());
  out.Value("AddTime", std::to_string(m_AddTime).c_str());
  out.Value("Ssid", m_Ssid.c_str());
  out.Value("Channel", std::to_string(m_Channel).c_str());
  out.Value("IsVardent", std::to_string(m_IsVardent).c_str());
  out.EndNode(1);
}

int CWLentry::Link(CfAPentry* detected) {
  m_pLinked = detected;
  m_LinkFlags = kLinkLinked;
  if (detected->m_Channel != m_Channel || detected->m_Ssid != m_Ssid) {
    m_LinkFlags |= kLinkModified;
    return 1;
  }
  return 0;
}

void CWLentry::Unlink() {
  m_pLinked = nullptr;
  m_LinkFlags = 0;
}

void CWLentry::AcceptLinked() {
  if (m_pLinked != nullptr) {
    m_Channel = m_pLinked->m_Channel;
    m_Ssid = m_pLinked->m_Ssid;
  }
  m_LinkFlags = kLinkLinked;
  m_Colour = kEntryWhite;
}
