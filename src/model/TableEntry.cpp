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
  // The unit's document keeps the records; a row of a unit of no document has no peer, nor has a
  // new MAC once the document holds as many records as it takes for the MACs units name.
  IUnitOwner* doc = m_owner != nullptr ? m_owner->GetUnitOwner() : nullptr;
  m_peer = doc != nullptr ? doc->FindPeerIntf(mac) : nullptr;
}
