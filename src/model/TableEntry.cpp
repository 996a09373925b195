// Keys of table rows.
#include "model/TableEntry.h"

#include "model/UnitModelHost.h"
#include "model/HostIntf.h"

CAccessPoint* CTableEntry::GetAccessPoint() const {
  return m_peer != nullptr ? m_peer->GetAccessPoint() : nullptr;
}

void CTableEntry::AttachInterface(const CMacAddr& mac) {
  m_mac = mac;
  IUnitModelHost* host = GetUnitModelHost();
  m_peer = host != nullptr ? host->FindHostIntf(mac, true) : nullptr;
}
