// The archive form of a host-interface record: written into an export archive, read back on import.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Common/Base/TreeOut.h"
#include "model/DeviceIn.h"
#include "model/TableText.h"
#include "model/UnitOwner.h"
#include "model/UnitText.h"
#include "model/HostIntf.h"

namespace {
// Depths of the interface's nodes in an archive: root, "Interfaces" and "Interface" stay open
// around "Sightings".
constexpr int kInterfaceLevel = 2;
constexpr int kSightingsLevel = 3;
constexpr int kSightingLevel = 4;
}  // namespace

void CHostIntf::WriteTo(ITreeOut& out) const {
  out.BeginNode("Interface", kInterfaceLevel);
  out.Value("MAC", FormatMac(m_mac.Bytes()).c_str());
  out.Value("IP", m_ip.ToString().c_str());
  out.Value("mask", m_mask.ToString().c_str());
  out.Value("gateway", m_gateway.ToString().c_str());
  if (m_own == 1) out.Value("me", "yes");
  out.Value("description", m_description.c_str());
  if (m_sightings.empty()) return;
  // The map is ordered by the observers' addresses in memory; the archive lists them by MAC so
  // that the same network always gives the same file.
  std::vector<std::pair<CMacAddr, int64_t>> sightings;
  sightings.reserve(m_sightings.size());
  for (const auto& [observer, time] : m_sightings) sightings.emplace_back(observer->GetMac(), time);
  std::stable_sort(sightings.begin(), sightings.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  out.BeginNode("Sightings", kSightingsLevel);
  for (const auto& [mac, time] : sightings) {
    out.BeginNode("Sighting", kSightingLevel);
    out.Value("MAC", FormatMac(mac.Bytes()).c_str());
    out.Value("time", std::to_string(time).c_str());
  }
  // The "Interface" node stays open, as a unit's node does: the next node of its level or the
  // end of "Interfaces" closes it.
  out.EndNode(kSightingsLevel);
}

CHostIntf::CHostIntf(IDeviceIn& in, IUnitOwner* owner) : m_owner(owner) {
  std::string name;
  std::string text;
  while (in.NextValue(name, text)) {
    if (SameName(name, "MAC")) {
      uint8_t mac[CMacAddr::kSize];
      ParseHex6(text, mac);
      m_mac.Assign(mac);
    } else if (SameName(name, "IP")) {
      SetIp(ParseIpv4(text));
    } else if (SameName(name, "mask")) {
      m_mask = ParseIpv4(text);
    } else if (SameName(name, "gateway")) {
      m_gateway = ParseIpv4(text);
    } else if (SameName(name, "me")) {
      m_own = 1;
    } else if (SameName(name, "description")) {
      m_description = text;
    } else if (SameName(name, "Sightings")) {
      std::string child;
      while (in.NextChild(child)) {
        CMacAddr observerMac;
        int64_t time = 0;
        while (in.NextValue(name, text)) {
          if (SameName(name, "MAC")) {
            uint8_t mac[CMacAddr::kSize];
            ParseHex6(text, mac);
            observerMac.Assign(mac);
          } else if (SameName(name, "time")) {
            time = ParseDecimalSigned(text);
          }
        }
        const CHostIntf* observer = m_owner != nullptr ? m_owner->FindHostIntf(observerMac, true) : nullptr;
        if (observer != nullptr) m_sightings[observer] = time;
      }
    }
  }
}
