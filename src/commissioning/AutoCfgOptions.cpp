// The auto-commissioning snapshot and the application options.
#include "commissioning/AutoCfgOptions.h"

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
