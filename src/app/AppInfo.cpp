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

std::string FormatAppTime(std::time_t when) {
  struct tm local {};
  platform::LocalTimeOf(when, local);
  // %a shortens the day while %B writes the month in full, so a September date is longer than a
  // May one; %y keeps two digits of the year.
  return platform::FormatTimeInC("%a,  %d %B %y  (%H:%M:%S)", local);
}

std::string CApp::GetVersionText() const { return FormatDottedIp(m_FileVersion.data()); }

uint32_t CApp::GetVersionNumber() const {
  // The four version bytes are copied as they lie in memory, so the number depends on byte order:
  // 1, 2, 3, 4 gives 0x04030201 on a little-endian machine. Comparing two such numbers there does
  // not order versions by their first byte.
  uint32_t value;
  std::memcpy(&value, m_FileVersion.data(), sizeof value);
  return value;
}

void CApp::WriteAppInfo(ITreeOut& out) const {
  out.Value("AppStartup", StartupStamp().c_str());
  out.Value("AppVersion", GetVersionText().c_str());
  out.Value("AppBuildTime", m_BuildTime.c_str());
  // Read at the call, so each export carries its own time; the temporary string lives until Value
  // returns.
  out.Value("AppExportTime", FormatAppTime(std::time(nullptr)).c_str());
  out.Value("Windows", g_OsVersion.GetName());
  out.Value("WinBuild", std::to_string(g_OsVersion.m_Build).c_str());
  out.Value("WinPack", std::to_string(g_OsVersion.m_ServicePack).c_str());
  out.Value("Host", GetHostName().c_str());
  out.Value("ClientMode", GetClientModeName(m_ClientMode));
}
