// The receive side of the document: replies checked and applied to the unit that asked, info
// messages turned into new or updated units, notifications for the views and address conflicts.
#include <cstring>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "model/HostIntf.h"
#include "model/ModelThread.h"
#include "network/IpInterface.h"
#include "protocol/DeviceMsgHeader.h"
#include "protocol/EventLog.h"
#include "protocol/InfoMessage.h"
#include "protocol/MsgCatalogue.h"
#include "protocol/MsgHead.h"
#include "protocol/ReplyRoutes.h"

namespace {


constexpr uint32_t kEventApDiscovered = 19;
constexpr uint32_t kEventUtilityDiscovered = 20;
constexpr uint32_t kEventInfoUpdate = 25;

// Statuses 0 to 12 a reply may carry and still be applied: success, more data, and the three
// authentication answers, which the unit's authentication handles.
constexpr bool kStatusAccepted[] = {true,  false, false, false, false, false, false,
                                    false, false, true,  true,  true,  true};

bool IsStatusAccepted(uint16_t status) {
  return status < std::size(kStatusAccepted) && kStatusAccepted[status];
}

// The address as the %I conversion takes it: its bytes in memory order.
uint32_t IpArg(const CIpAddr& ip) {
  uint32_t value = 0;
  std::memcpy(&value, ip.Bytes(), sizeof value);
  return value;
}

// A reply is believed only from an address the unit is known by: the handle that names the unit
// travels in clear and anyone could echo it.
bool IsKnownSender(const CAccessPoint& unit, const CIpAddr& sender) {
  if (sender == CIpAddr()) return false;
  for (const CHostIntf* intf : unit.GetInterfaces()) {
    if (intf != nullptr && intf->GetIp() == sender) return true;
  }
  return false;
}

// Fills the first "%s" of a resource text with the argument; the resource text is never used as a
// format of its own.
std::string FillTextArgument(const std::string& text, const std::string& argument) {
  const size_t at = text.find("%s");
  if (at == std::string::npos) return text.empty() ? argument : text;
  return text.substr(0, at) + argument + text.substr(at + 2);
}

}  // namespace

CAccessPoint* CLumoraDoc::OnResponse(const MsgBufPtr& msg) {
  WMX_ASSERT_MODEL_THREAD();
  if (!msg || IsFrozen()) return nullptr;
  const MsgHead& head = msg->Head();
  const ReplyRoute* route = head.hasType ? FindReplyRoute(head.type) : nullptr;
  if (route != nullptr && route->handler == EReplyHandler::kInfoMessage) return OnInfoMessage(msg);
  if (!head.complete) return nullptr;

  const uint32_t handle = head.handle;

  CAccessPoint* unit = FindUnitByHandle(handle);
  if (unit == nullptr) {
    LOG_PRINTF(kLogDocWarn, "Received a response for an AP that doesn't exist.\n");
    return nullptr;
  }
  const CIpAddr sender = msg->GetSenderIp();
  if (!IsKnownSender(*unit, sender)) {
    LOG_PRINTF(kLogDocWarn, "Dropped a reply for %s from %I: not one of the unit's addresses.\n",
               unit->GetDisplayName().c_str(), IpArg(sender));
    return nullptr;
  }
  return ApplyReply(unit, msg);
}

CAccessPoint* CLumoraDoc::OnOwnReply(const MsgBufPtr& msg) {
  if (!msg || IsFrozen() || !msg->Head().complete) return nullptr;
  if (IsFrozen() || m_units.empty()) return nullptr;
  CAccessPoint* self = m_units[0];
  if (msg->Head().handle != self->GetHandle()) return nullptr;
  return ApplyReply(self, msg);
}

CAccessPoint* CLumoraDoc::ApplyReply(CAccessPoint* unit, const MsgBufPtr& msg) {
  const MsgHead& head = msg->Head();
  const uint16_t status = head.status;
  unit->ClearPending();

  const ReplyRoute* route = FindReplyRoute(head.type);
  if (route != nullptr && route->handler == EReplyHandler::kChannelChange) {
    unit->OnChannelChangeReply(status);
    return unit;
  }
  if (status != 0) {
    if (status == kStatusSecurityFailure) unit->GetAuthState().SetFailed(status);
    if (!IsStatusAccepted(status)) {
      LOG_PRINTF(kLogDocError, "Error: response status = %i (%s).\n", static_cast<int>(status), StatusName(status));
      Host().ReportError(kErrReplyStatus,
                         Host().LoadString(kErrReplyStatus) + "\nStatus=" + StatusName(status) + ".");
      return nullptr;
    }
  }
  if (!head.HoldsPayload()) {
    LOG_PRINTF(kLogDocError, "Discarding msg: msg size is too small (size=%i).\n", static_cast<int>(head.size));
    return nullptr;
  }
  const EUnitRole roleBefore = unit->GetRole();
  unit->UpdateTable(*msg);
  QueueNotification(unit, head.type);
  // Only this unit can have changed its role: a count over every unit per reply made a large
  // site's replies cost in proportion to the site.
  if (unit->GetRole() != roleBefore) {
    CountRole(roleBefore, -1);
    CountRole(unit->GetRole(), 1);
  }
  return unit;
}

CAccessPoint* CLumoraDoc::OnInfoMessage(const MsgBufPtr& msg) {
  if (!msg) return nullptr;
  const uint8_t* data = msg->GetData();
  const size_t size = msg->GetSize();
  if (InfoLevelFromLength(size) == 0) {
    LOG_PRINTF(kLogDocError, "InfoMsg received with invalid length (%i).\n", static_cast<int>(size));
    return nullptr;
  }
  const CMacAddr mac(data + kInfoMacOffset);
  CIpInterface* adapter = msg->GetAdapter();

  if (IsFrozen()) return nullptr;
  // A full list takes no new unit: an unknown MAC then leaves no record behind either.
  CHostIntf* intf = FindHostIntf(mac, false);
  const bool newRecord = intf == nullptr;
  if (newRecord) {
    if (IsUnitListFull()) return nullptr;
    intf = FindHostIntf(mac, true);
  }
  if (intf->IsLocalInterface()) return m_units.empty() ? nullptr : m_units[0];

  const bool wasInvalid = IsInvalidMacKnown(mac);
  // The receiving adapter's record is looked up by its MAC: the document's map is the one place
  // that knows which records exist.
  CHostIntf* observer = adapter != nullptr ? FindHostIntf(adapter->GetMac(), false) : nullptr;
  intf->AddSighting(observer);
  intf->SetFromInfo(data, size);

  CAccessPoint* result = nullptr;
  if (CAccessPoint* unit = FindUnitByFirstMac(mac)) {
    // The record as it was, to go back to when the answer fails validation. One record kept for
    // this: a record of its own per answer would cost an allocation and a unit handle every time.
    if (!m_infoSnapshot) m_infoSnapshot = std::make_unique<CAccessPoint>();
    CAccessPoint& snapshot = *m_infoSnapshot;
    unit->Accept(snapshot);
    const EUnitRole roleBefore = unit->GetRole();
    const CHostIntf* firstBefore = unit->GetFirstInterface();
    CHostIntf* first = unit->GetFirstInterface();
    const CIpInterface* recorded = first != nullptr ? first->GetLocalInterface() : nullptr;
    const bool fresh = recorded != nullptr && recorded->GetMask() == CIpAddr();
    unit->UpdateFromInfo(data, size, fresh);
    if (!IsAcceptable(*unit)) {
      LOG_PRINTF(kLogDocWarn, "Info message failed validation - discarding.\n");
      unit->Assign(snapshot);
      if (unit->GetFirstInterface() != firstBefore) m_unitIndexStale = true;
      return nullptr;
    }
    // Only now may a new boot identity start a clock epoch: a refused message above went back to
    // the snapshot, which does not cover the history.
    unit->ApplyBootIdentity();
    first = unit->GetFirstInterface();
    if (first != firstBefore) m_unitIndexStale = true;
    if (first != nullptr) LOG_EVENT(kLogDocEvent, kEventInfoUpdate, first->GetMac().Bytes());
    unit->ClearPending();
    if (first != nullptr && adapter != first->GetLocalInterface()) unit->SetLocalInterface(adapter);
    unit->RunInfoTriggers();
    // The totals follow a unit whose mode changed at once, not only at the next table reply.
    if (unit->GetRole() != roleBefore) {
      CountRole(roleBefore, -1);
      CountRole(unit->GetRole(), 1);
    }
    result = unit;
  } else {
    if (IsUnitListFull()) return nullptr;
    auto fresh = std::make_unique<CAccessPoint>(data, size, this);
    fresh->SetLocalInterface(adapter);
    if (!IsAcceptable(*fresh)) {
      LOG_PRINTF(kLogDocWarn, "Found new AP but invalid - discarding.\n");
      if (!wasInvalid) {
        m_invalidMacs.Insert(mac);
        Host().ReportError(kErrNewUnitInvalid,
                           FillTextArgument(Host().LoadString(kErrNewUnitInvalid), fresh->GetDisplayName()));
      }
      // The record this message made goes with the unit: strangers that invent a MAC per message
      // leave nothing behind. The unit first, since it lets go of its interfaces as it goes.
      fresh.reset();
      if (newRecord) RemoveUnownedHostIntf(mac);
      return nullptr;
    }
    const CHostIntf* first = fresh->GetFirstInterface();
    const CMacAddr firstMac = first != nullptr ? first->GetMac() : mac;
    const CIpAddr firstIp = first != nullptr ? first->GetIp() : CIpAddr();
    const std::string name = fresh->GetName();
    LOG_EVENT(kLogDocEvent, fresh->GetKind() == kUnitUtility ? kEventUtilityDiscovered : kEventApDiscovered,
              firstMac.Bytes(), IpArg(firstIp), name.c_str());
    result = fresh.release();
    AddAccessPoint(result);
    CountRole(result->GetRole(), 1);
    if (wasInvalid) m_invalidMacs.Erase(mac);
    result->RunInfoTriggers();
  }
  QueueNotification(result, kNotifyInfoMessage);
  return result;
}

bool CLumoraDoc::IsInvalidMacKnown(const CMacAddr& mac) const {
  return m_invalidMacs.Contains(mac);
}

// ---- Notifications -------------------------------------------------------------------------------

void CLumoraDoc::PushNotification(CAccessPoint* unit, uint8_t kind) {
  CHostIntf* first = unit != nullptr ? unit->GetFirstInterface() : nullptr;
  if (first != nullptr) NotificationQueue.Push({first, kind});
}

void CLumoraDoc::QueueNotification(CAccessPoint* unit, uint8_t kind) {
  PushNotification(unit, kind);
  Host().PostUnitsChanged(unit, kind);
}

void CLumoraDoc::QueueInterfaceChange(CHostIntf& intf) {
  NotificationQueue.Push({&intf, kNotifyMissOrInterface});
  Host().PostUnitsChanged(nullptr, kNotifyMissOrInterface);
}

void CLumoraDoc::ClearNotifications() {
  NotificationQueue.Clear();
  Host().UnitsCleared();
}

void CLumoraDoc::OnIpConflict(CHostIntf& intf) {
  LOG_PRINTF(kLogDocInfo, "A new IP address %I has been attached to %m.\n", IpArg(intf.GetIp()), intf.GetMac().Bytes());
  const CIpInterface* adapter = intf.GetLocalInterface();
  if (adapter == nullptr) return;
  for (auto& [mac, other] : m_interfaces) {
    if (other.get() == &intf || other->GetLocalInterface() != adapter || !(other->GetIp() == intf.GetIp())) continue;
    LOG_PRINTF(LogFlags(kLogWarn, kAreaDoc), "The AP %m is losing its IP %I because %m is now using it.\n",
               other->GetMac().Bytes(), IpArg(intf.GetIp()), intf.GetMac().Bytes());
    other->ClearIp();
    QueueInterfaceChange(*other);
  }
}
