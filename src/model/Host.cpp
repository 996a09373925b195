// The host part of every unit record.
#include "model/Host.h"

#include "Common/Logging/Logging.h"
#include "model/HostIntf.h"

CHost::~CHost() {
  for (CHostIntf* intf : m_interfaces) {
    if (intf == nullptr) {
      LOG_PRINTF(LogFlags(kLogError, kAreaDoc), "~CHost. Bad data in host.\n");
      continue;
    }
    if (intf->GetHost() == this) intf->SetHost(nullptr);
  }
}

bool CHost::HasFeature(uint32_t kind) const { return kind < 32 && (m_featureMask >> kind) & 1u; }

void CHost::Reset() {
  // The records stay with the document; they must not keep naming this host.
  for (CHostIntf* intf : m_interfaces) {
    if (intf != nullptr && intf->GetHost() == this) intf->SetHost(nullptr);
  }
  m_interfaces.clear();
  m_name.clear();
  m_thisComputer = 0;
  m_kind = kUnitUnknown;
  m_awaitingAnswer = 0;
  m_missCount = 0;
  m_serverVersion.fill(0);
  m_featureMask = 0;
  m_port = 0;
  m_pingResults = nullptr;
}

bool CHost::CountMiss() {
  if (m_awaitingAnswer == 0) return false;
  m_awaitingAnswer = 0;
  ++m_missCount;
  return true;
}

void CHost::AddInterface(CHostIntf* intf) {
  m_interfaces.push_back(intf);
  if (intf != nullptr) intf->SetHost(this);
}

CIpAddr CHost::GetIp() const {
  const CHostIntf* first = GetFirstInterface();
  return first != nullptr ? first->GetIp() : CIpAddr();
}
