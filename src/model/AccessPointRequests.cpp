// Requests about one unit and the routing of its replies to its tables, state and stores.
// (Bodies still to come: every request is a no-op and replies are ignored.)
#include "model/AccessPoint.h"

int32_t CAccessPoint::RequestTemplateVersion() { return m_settingsAttempts; }
int32_t CAccessPoint::RequestConfigTemplate() { return m_templateAttempts; }
int32_t CAccessPoint::RequestConfigSettings() { return m_settingsAttempts; }
int32_t CAccessPoint::RequestFileSignatures() { return m_signatureAttempts; }
void CAccessPoint::RequestVersion() {}
void CAccessPoint::SendControlStatus() {}
void CAccessPoint::SendControlByte(uint8_t) {}
void CAccessPoint::RequestEvents(int64_t) {}
void CAccessPoint::RequestScanAndParams() {}
bool CAccessPoint::SendCommissionControl(int) { return false; }
bool CAccessPoint::PollFileSignatures() { return true; }
int CAccessPoint::GetSettingsState() { return 0; }
void CAccessPoint::RedecodeSettings() {}
void CAccessPoint::UpdateTable(const CMsgBuf&) {}
void CAccessPoint::OnChannelChangeReply(uint16_t) {}
