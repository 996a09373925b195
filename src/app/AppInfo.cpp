// How the program describes itself: its version and the information written into exports.
#include <cstring>
#include <ctime>

#include "Common/Base/TreeOut.h"
#include "Common/System/IpAddr.h"
#include "Common/System/OsVersion.h"
#include "Common/System/SystemInfo.h"
#include "app/App.h"
#include "platform/LocalTime.h"
#include "ui/ClientMode.h"

namespace {
constexpr size_t kExportTimeSize = 64;  // the export time is at most 63 characters
}

std::string CApp::GetVersionText() const { return FormatDottedIp(m_FileVersion.data()); }

uint32_t CApp::GetVersionNumber() const {
  uint32_t value;
  std::memcpy(&value, m_FileVersion.data(), sizeof value);
  return value;
}

void CApp::WriteAppInfo(ITreeOut& out) const {
  out.Value("AppStartup", StartupStamp().c_str());
  out.Value("AppVersion", GetVersionText().c_str());
  out.Value("AppBuildTime", m_BuildTime.c_str());
  const time_t now = std::time(nullptr);
  struct tm local {};
  platform::LocalTimeOf(now, local);
  char exportTime[kExportTimeSize] = {};
  std::strftime(exportTime, sizeof exportTime, "%a,  %d %B %y  (%H:%M:%S)", &local);
  out.Value("AppExportTime", exportTime);
  out.Value("Windows", g_OsVersion.GetName());
  out.Value("WinBuild", std::to_string(g_OsVersion.m_Build).c_str());
  out.Value("WinPack", std::to_string(g_OsVersion.m_ServicePack).c_str());
  out.Value("Host", GetHostName().c_str());
  out.Value("ClientMode", GetClientModeName(m_ClientMode));
}
