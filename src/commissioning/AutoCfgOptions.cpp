// The auto-commissioning snapshot and the application options.
#include "commissioning/AutoCfgOptions.h"

#include "platform/Profile.h"
#include "ui/AppOptions.h"

CAutoCfgOptions CAutoCfgOptions::FromAppOptions(const CAppOptions& options) {
  return CAutoCfgOptions(options.m_AutoCfgLastNameCnt, static_cast<uint32_t>(options.m_AutoCfgLastIp),
                         options.m_AutoCfgDlgOptions);
}

void CAutoCfgOptions::StoreInto(CAppOptions& options) const {
  options.m_AutoCfgLastNameCnt = m_nameCounter;
  options.m_AutoCfgLastIp = static_cast<int>(m_lastIp);
  options.m_AutoCfgDlgOptions = m_options;
}

bool SaveAutoCfgCounters(const CAppOptions& options) {
  if (platform::ProfileKeyPath(kAutoCfgProfileSection).empty()) return true;
  // Each value on its own, without a write batch, so that every result is the file's.
  bool saved = platform::WriteProfileInt(kAutoCfgProfileSection, "last_name_cnt", options.m_AutoCfgLastNameCnt);
  saved = platform::WriteProfileInt(kAutoCfgProfileSection, "last_ip", options.m_AutoCfgLastIp) && saved;
  saved = platform::WriteProfileString(kAutoCfgProfileSection, "ip_address", options.m_AutoCfgIpAddress.c_str()) &&
          saved;
  return saved;
}
