// The interface an event record of a unit is about, and the targets of the unit's ping sessions.
#include "model/AccessPoint.h"

#include <optional>
#include <string_view>

#include "Common/Logging/EventRecordHead.h"
#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "model/HostIntf.h"
#include "model/UnitOwner.h"
#include "protocol/EventRecord.h"
#include "protocol/WireBytes.h"

namespace {

constexpr uint16_t kEventPingStarted = 68;
// Ping-session events that carry the session number but not the target's MAC.
constexpr uint16_t kPingSessionEvents[] = {69, 70, 71, 75};
// A session number this far past the known ones is taken for a damaged record: the target list is
// grown to the number, so an unchecked one could ask for gigabytes.
constexpr uint32_t kMaxPingSessionLead = 8000;
constexpr std::string_view kMacCode = "m";
constexpr std::string_view kNumberCodes = "dIi";  // the 32-bit number arguments

// A record too short for the two type bytes yields kEventTypeCount, which both lookups below
// reject just as they do an unknown type.
uint16_t TypeOf(std::span<const uint8_t> record) {
  return record.size() > kEventOffType + 1 ? wire::Get16(record.data(), kEventOffType) : kEventTypeCount;
}

std::optional<CMacAddr> MacArgument(std::span<const uint8_t> record) {
  const std::optional<EventArgAt> arg = FindEventArg(record, kMacCode);
  if (!arg) return std::nullopt;
  return CMacAddr(arg->bytes.data());
}

// The session number: the record's first 32-bit number argument.
std::optional<uint32_t> SessionOf(std::span<const uint8_t> record) {
  const std::optional<EventArgAt> arg = FindEventArg(record, kNumberCodes);
  if (!arg) return std::nullopt;
  return wire::Get32(arg->bytes.data(), 0);
}

bool IsPingSessionEvent(uint16_t type) {
  for (uint16_t t : kPingSessionEvents) {
    if (t == type) return true;
  }
  return false;
}

}  // namespace

// The result says whether the session number is plausible, not whether anything was stored: with a
// null target the call is a pure range check that leaves the list alone. With 10 slots known,
// session 8010 passes and 8011 is refused.
bool CAccessPoint::NotePingTarget(uint32_t session, CHostIntf* target) {
  if (session > m_pingTargets.size() + kMaxPingSessionLead) {
    LOG_PRINTF(kLogDocWarn, "Encountered an event with ping session #%d!!  Ignoring.\n", static_cast<int>(session));
    return false;
  }
  if (target == nullptr) return true;
  if (session < m_pingTargets.size()) {
    const CHostIntf* earlier = m_pingTargets[session];
    // This only warns: the newer target still replaces the earlier one below.
    if (earlier != nullptr && earlier != target) {
      LOG_PRINTF(kLogDocWarn, "New target for existing ping session (%s -> %s)?\n",
                 earlier->GetDisplayName().c_str(), target->GetDisplayName().c_str());
    }
  } else {
    // Skipped numbers get null slots, which the lookups treat as an unknown session: session 5 on
    // an empty list makes six slots, with 0 to 4 null.
    m_pingTargets.resize(static_cast<size_t>(session) + 1, nullptr);
  }
  m_pingTargets[session] = target;
  return true;
}

// Session events are answered from a target noted earlier, as the ping-start branch below does, so
// records have to be looked up in the order they occurred. mac is written only when the result is
// true.
bool CAccessPoint::GetEventPeerMac(CMacAddr& mac, std::span<const uint8_t> record) {
  const uint16_t type = TypeOf(record);
  if (type >= kEventTypeCount) return false;
  if (IsPingSessionEvent(type)) {
    const std::optional<uint32_t> session = SessionOf(record);
    if (!session || *session >= m_pingTargets.size() || m_pingTargets[*session] == nullptr) return false;
    mac = m_pingTargets[*session]->GetMac();
    return true;
  }
  const std::optional<CMacAddr> found = MacArgument(record);
  if (!found) return false;
  mac = *found;
  if (type == kEventPingStarted) {
    const std::optional<uint32_t> session = SessionOf(record);
    // The call with a null target tests the number before the owner is searched; the second call
    // does the storing.
    if (session && NotePingTarget(*session, nullptr)) {
      CHostIntf* target = m_unitOwner != nullptr ? m_unitOwner->FindHostIntf(mac, false) : nullptr;
      if (target == nullptr) {
        LOG_PRINTF(kLogDocWarn, "Couldn't find ping session target, mac=%m.\n", mac.Bytes());
      } else {
        NotePingTarget(*session, target);
      }
    }
  }
  return true;
}

// Stricter than GetEventPeerMac: a zero MAC, a missing owner or a peer the owner cannot find all
// fail, and intf then keeps its old value.
bool CAccessPoint::GetEventPeerInterface(CHostIntf*& intf, std::span<const uint8_t> record) {
  const uint16_t type = TypeOf(record);
  if (type >= kEventTypeCount) return false;
  if (IsPingSessionEvent(type)) {
    const std::optional<uint32_t> session = SessionOf(record);
    if (!session || *session >= m_pingTargets.size() || m_pingTargets[*session] == nullptr) return false;
    intf = m_pingTargets[*session];
    return true;
  }
  const std::optional<CMacAddr> mac = MacArgument(record);
  if (!mac || mac->IsZero() || m_unitOwner == nullptr) return false;
  CHostIntf* found = m_unitOwner->FindPeerIntf(*mac);
  if (found == nullptr) return false;
  intf = found;
  if (type == kEventPingStarted) {
    const std::optional<uint32_t> session = SessionOf(record);
    // The result is ignored on purpose of the lookup: a refused session number loses only the
    // note, and the interface found is still returned.
    if (session) NotePingTarget(*session, found);
  }
  return true;
}
