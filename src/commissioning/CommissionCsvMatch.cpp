// Finding the management-plan record that applies to a unit: its own record first, else the first
// wildcard record that fits it.
#include <cstdio>
#include <cstdlib>

#include "commissioning/CommissionCsv.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/TableText.h"

namespace {

CMacAddr UnitMac(const CAccessPoint& unit) {
  const CHostIntf* intf = unit.GetFirstInterface();
  return intf != nullptr ? intf->GetMac() : CMacAddr();
}

// The record's family (WMX2 or the bridge-class DOBK) is not the unit's.
bool FamilyFails(const MgmtPlanRecord& r, const CAccessPoint& unit) {
  const bool bridge = unit.IsBridgeClass();
  return (r.deviceType == kMgmtDevDobk && !bridge) || (r.deviceType == kMgmtDevWmx2 && bridge);
}

// Monitoring only: an access-point record wants an access point or master, a client record a
// client or repeater; a record without a mode fits nothing.
bool ModeFits(const MgmtPlanRecord& r, const CAccessPoint& unit) {
  if (r.mode == kMgmtModeAccessPoint) return unit.m_mode == kModeAp || unit.m_mode == kModeMaster;
  if (r.mode == kMgmtModeClient) return unit.m_mode == kModeClient || unit.m_mode == kModeRepeater;
  return false;
}

// The record's channel, when it names one, is allowed in the unit's country.
bool ChannelFits(const MgmtPlanRecord& r, const CAccessPoint& unit) {
  if (r.channel.empty()) return true;
  const int64_t channel = ParseDecimalSigned(r.channel);
  if (channel <= 0 || channel > UINT32_MAX) return false;
  return unit.LookupKeyedValue(static_cast<uint32_t>(channel));
}

std::string ChannelText(const char* format, const std::string& channel) {
  char text[256];
  std::snprintf(text, sizeof text, format, channel.c_str());
  return text;
}

bool TakesPart(const MgmtPlanRecord& r, bool commission) {
  if (r.resultCode != 0) return false;
  if (commission) return r.operation == kMgmtCommission || r.operation == kMgmtBoth;
  return r.operation == kMgmtMonitor || r.operation == kMgmtBoth;
}

MgmtPlanRecordPtr Refuse(MgmtPlanRecord& r, std::string& match, std::string text) {
  r.resultText = text;
  match = std::move(text);
  return nullptr;
}

constexpr const char* kIndividualChannel =
    "Matching CSV record doesn't have valid Channel(%s) for this product's country";
constexpr const char* kWildcardChannel =
    "Matching wildcard CSV record doesn't have valid Channel(%s) for this product's country";

}  // namespace

MgmtPlanRecordPtr CCommissionCsv::MatchForCommission(const CAccessPoint& unit, std::string& match) {
  match.clear();
  const CMacAddr mac = UnitMac(unit);
  // A unit without an address of its own has no record of its own.
  for (const MgmtPlanRecordPtr& record : m_records) {
    MgmtPlanRecord& r = *record;
    if (!TakesPart(r, true) || mac.IsZero() || r.mac != mac) continue;
    // The unit's own record decides: when it does not fit, no wildcard record stands in.
    if (!r.commissionSsid.empty() && r.commissionSsid != unit.m_ssid) {
      return Refuse(r, match, "Matching CSV record doesn't have correct commissioning SSID");
    }
    if (FamilyFails(r, unit)) {
      return Refuse(r, match, "Commission Matching CSV record doesn't have correct Device Type!");
    }
    match = "Individual Commissioning Match found";
    r.matched = true;
    if (!ChannelFits(r, unit)) return Refuse(r, match, ChannelText(kIndividualChannel, r.channel));
    return record;
  }
  for (const MgmtPlanRecordPtr& record : m_records) {
    MgmtPlanRecord& r = *record;
    if (!TakesPart(r, true) || !r.wildcard) continue;
    if (!r.commissionSsid.empty() && r.commissionSsid != unit.m_ssid) continue;
    if (FamilyFails(r, unit)) continue;
    if (!ChannelFits(r, unit)) return Refuse(r, match, ChannelText(kWildcardChannel, r.channel));
    match = "Wildcard Commissioning Match found";
    return record;
  }
  return nullptr;
}

MgmtPlanRecordPtr CCommissionCsv::MatchForConfig(const CAccessPoint& unit, std::string& match) {
  match.clear();
  const CMacAddr mac = UnitMac(unit);
  for (const MgmtPlanRecordPtr& record : m_records) {
    MgmtPlanRecord& r = *record;
    if (!TakesPart(r, false) || mac.IsZero() || r.mac != mac) continue;
    // A record that also commissions keeps the unit whatever its mode; a monitor-only one does not.
    if (!ModeFits(r, unit) && r.operation == kMgmtMonitor) {
      return Refuse(r, match, "Matching CSV record doesn't have valid mode");
    }
    match = "Individual Match found";
    r.matched = true;
    if (FamilyFails(r, unit)) return Refuse(r, match, "Matching CSV record doesn't have correct Device Type!");
    if (!ChannelFits(r, unit)) return Refuse(r, match, ChannelText(kIndividualChannel, r.channel));
    return record;
  }
  for (const MgmtPlanRecordPtr& record : m_records) {
    MgmtPlanRecord& r = *record;
    if (!TakesPart(r, false) || !r.wildcard) continue;
    if (!r.ssid.empty() && r.ssid != unit.m_ssid) continue;
    if (FamilyFails(r, unit) || !ModeFits(r, unit)) continue;
    match = "Wildcard Match found";
    if (!ChannelFits(r, unit)) return Refuse(r, match, ChannelText(kWildcardChannel, r.channel));
    r.matched = true;
    return record;
  }
  return nullptr;
}
