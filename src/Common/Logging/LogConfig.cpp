// Reading the appender configurations and starting the logging service with them.
#include "Common/Logging/LogConfig.h"

#include <cstdio>
#include <string>

#include "Common/Base/SettingArchive.h"
#include "Common/Logging/Logging.h"
#include "platform/Thread.h"

std::vector<CApndrCfg> ReadAppenderConfigs(ISettingArchive& archive) {
  std::vector<CApndrCfg> configs;
  if (!archive.Open()) return configs;
  for (unsigned index = 0;; ++index) {
    char section[16];
    std::snprintf(section, sizeof section, "log%u", index);
    if (!archive.EnterSection(section)) break;

    CApndrCfg cfg;
    uint32_t dword = 0;
    std::string text;
    if (archive.ReadDword("type", dword)) cfg.m_Type = dword;
    if (archive.ReadDword("items", dword)) cfg.m_Items = dword != 0;
    if (archive.ReadDword("markup", dword)) cfg.m_Markup = dword != 0;
    if (archive.ReadDword("view", dword)) cfg.m_View = dword != 0;
    if (archive.ReadString("level", text)) {
      const int32_t level = LogLevelFromName(text.c_str());
      if (level != -1) cfg.m_Level = static_cast<uint32_t>(level);
    }
    if (archive.ReadDword("areas", dword)) cfg.m_Areas = dword;
    if (archive.ReadString("dest", text)) cfg.m_Dest = text;
    configs.push_back(std::move(cfg));
  }
  return configs;
}

bool InitLoggingFromArchive(ISettingArchive& archive) {
  CLogging* log = CLogging::Instance();
  if (log == nullptr) log = new CLogging;
  log->SetCreatingThread(platform::CurrentThreadId());
  for (const CApndrCfg& cfg : ReadAppenderConfigs(archive)) log->AddAppenderFromCfg(cfg);
  return true;
}
