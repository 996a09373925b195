// Host-interface records: addresses, sightings and the local adapter of each MAC seen on the LAN.
#include "model/HostIntf.h"

#include "Common/Logging/Logging.h"
#include "Common/Base/ProgramClock.h"
#include "model/AccessPoint.h"
#include "model/UnitOwner.h"
#include "model/UnitText.h"
#include "protocol/InfoMessage.h"

void CHostIntf::SetIp(const CIpAddr& address) {
  if (address == m_ip) return;
  m_ip = address;
  if (m_ip == CIpAddr()) return;
  if (m_owner != nullptr) m_owner->OnIpConflict(*this);
}

void CHostIntf::SetAddresses(const CIpAddr& address, const CIpAddr& mask, const CIpAddr& gateway) {
  m_ip = address;
  m_mask = mask;
  m_gateway = gateway;
}

bool CHostIntf::SetFromInfo(const uint8_t* message, size_t length) {
  InfoBasicPart basic;
  if (message == nullptr || !DecodeInfoBasic(std::span<const uint8_t>(message, length), basic)) return false;
  m_mac = basic.mac;
  SetIp(basic.ip);
  m_mask = basic.mask;
  m_gateway = basic.gateway;
  return true;
}

void CHostIntf::UpdateFromAdapter(const CAdapterInfo& record) {
  if (m_mac.IsZero()) m_mac = record.mac;
  m_mask = record.mask;
  m_gateway = record.gateway;
  m_description = TrimAdapterDescription(record.description);
  SetIp(record.address);
  m_own = 1;
}

void CHostIntf::AddSighting(CHostIntf* observer) {
  if (observer == nullptr) return;
  m_sightings[observer] = GetHighTimeElapsed();
  CIpInterface* adapter = observer->AsIpInterface();
  if (adapter == nullptr || adapter == m_localAdapter) return;
  const CIpInterface* previous = SetLocalInterface(adapter);
  if (previous != nullptr) {
    LOG_PRINTF(LogFlags(kLogInfo, kAreaNetwork), "A MAC address has switched to a different interface.\n");
  }
}

void CHostIntf::AddImportedSighting(const CHostIntf* observer) {
  if (observer == nullptr) return;
  m_sightings.emplace(observer, kImportedSightingTime);
}

CAccessPoint* CHostIntf::GetAccessPoint() const { return dynamic_cast<CAccessPoint*>(m_host); }

CIpInterface* CHostIntf::SetLocalInterface(CIpInterface* adapter) {
  CIpInterface* previous = m_localAdapter;
  m_localAdapter = adapter;
  return previous;
}

void CHostIntf::ClearLocalInterface(const CIpInterface* adapter) {
  if (adapter != nullptr && m_localAdapter == adapter) m_localAdapter = nullptr;
}

std::string CHostIntf::GetDisplayName() const {
  if (m_host != nullptr) return m_host->GetName();
  return FormatMac(m_mac.Bytes());
}

void DetachLocalAdapter(IUnitOwner& model, const CIpInterface* adapter, const CHostIntf* asObserver) {
  model.ForEachHostIntf([adapter, asObserver](CHostIntf& intf) {
    intf.ClearLocalInterface(adapter);
    intf.ForgetObserver(asObserver);
  });
}
