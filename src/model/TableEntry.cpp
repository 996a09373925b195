// Keys of table rows.
#include "model/TableEntry.h"

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/UnitOwner.h"

CAccessPoint* CTableEntry::GetAccessPoint() const {
  return m_peer != nullptr ? m_peer->GetAccessPoint() : nullptr;
}

void CTableEntry::AttachInterface(const CMacAddr& mac) {
  m_mac = mac;
  // The unit's document keeps the records; a row of a unit of no document has no peer.
  IUnitOwner* doc = m_owner != nullptr ? m_owner->GetUnitOwner() : nullptr;
  m_peer = doc != nullptr ? doc->FindHostIntf(mac, true) : nullptr;
}
