// The settings of the whole program: the named option store (defaults from the resource library,
// then "options.xml"), fixed timings, limits and colours, and the tools' settings kept in the
// per-user profile.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "Common/System/Options.h"

// One remote-scan host name and the address it last resolved to (0 while unresolved).
struct CScanHost {
  std::string m_Name;
  uint32_t m_Address = 0;  // host byte order
  bool operator==(const CScanHost&) const = default;
};

class CAppOptions : public COptions {
 public:
  static constexpr size_t kCalDataSize = 136;  // the production calibration block
  static constexpr int kDefaultPollIntervalMs = 60000;

  CAppOptions();
  ~CAppOptions() override;

  // Every fixed and profile member to its default.
  void SetDefaults();
  // Reads every profile value once (start-up). Clear-text passwords found in the profile are
  // rewritten protected at once.
  void LoadFromRegistry();
  // A stored poll interval that polling cannot use is replaced by the default, with a warning.
  void CheckPollInterval();
  // Stored passwords that could not be read ("section/key"); they are not overwritten by an empty one.
  const std::set<std::string>& UnreadablePasswords() const { return m_UnreadablePasswords; }
  // Writes every profile value back (exit). True when every value was written; inside an outer
  // write batch (the program's end) the values wait for that batch, whose commit tells.
  bool SaveToRegistry();
  // Writes the profile values of `section` named by `keys` now (a value that must survive a killed
  // program); the others wait for SaveToRegistry. True when they were written (as SaveToRegistry).
  bool SaveProfileValues(const char* section, std::initializer_list<const char*> keys);

  // A tool that needs the units polled faster for a while (the production test) sets the interval
  // here, and ends it; meanwhile m_ScanTimeout is that interval, and the profile keeps the user's.
  void BeginPollOverride(int intervalMs);
  void EndPollOverride();
  bool IsPollOverridden() const { return m_bPollOverride; }
  // The poll interval the user chose: m_ScanTimeout, or what it was when an override began.
  int UserPollInterval() const { return m_bPollOverride ? m_UserPollInterval : m_ScanTimeout; }

  // Fixed members: compiled-in defaults only.
  int m_ResponseWindowMs;        // main-frame response window
  int m_TopologyRefreshMs;
  int m_PathPeriodMode2Ms;
  int m_PathPeriodMode3Ms;
  int m_PropertyRefreshMs;
  int m_PropertyResponseMs;
  int m_MaxMissedReplies;        // a unit is lost when its misses are greater
  int m_CascadeStepX;
  int m_CascadeStepY;
  uint32_t m_ApHighlightColour;  // ARGB
  uint32_t m_ApMarkerColour;
  uint32_t m_ConnectorColour;
  uint32_t m_RouteColour;
  float m_ZoomFactor;
  int m_MinZoom;

  // scan
  std::vector<uint32_t> m_ScanRanges;  // pairs: first, last (0 for one address); host byte order
  std::vector<CScanHost> m_ScanHosts;
  int m_LogFileTime;
  int m_LogFileMode;
  int m_ScanTimeout;                   // poll interval, ms; 0 stops polling
  int m_IsFastScan;
  // logging
  std::string m_SerialLogDir;
  // prodtest
  std::string m_RecordDir;
  std::string m_Iperf3ServerAddr;
  std::string m_Iperf3Dir;
  std::string m_Iperf3Options;
  std::array<uint8_t, kCalDataSize> m_CalData;
  std::string m_ProdMacPrefix;  // the maker's first three MAC bytes that a device record's MAC carries
  // AutoCfg
  uint16_t m_AutoCfgDlgOptions;
  int m_AutoCfgLastIp;
  int m_AutoCfgLastNameCnt;
  std::string m_AutoCfgIpAddress;
  std::string m_AutoCfgBaseName;
  std::string m_AutoCfgConfigFile;
  std::string m_AutoCfgFwImage;
  std::string m_AutoCfgConfigFileAp;
  std::string m_AutoCfgFwImageAp;
  std::string m_AutoCfgCsvConfig;
  std::string m_AutoCfgOutDir;
  std::string m_AutoCfgPassword;       // kept protected in the profile
  int m_AutoCfgDsChannel;
  std::string m_AutoCfgLastCsvConfig;
  int m_AutoCfgLastCsvTimeHigh;
  int m_AutoCfgLastCsvTimeLow;
  uint8_t m_AutoCfgMode;
  // config
  std::string m_ConfigIpAddr;
  std::string m_ConfigName;
  int m_ConfigOptions;
  std::string m_ConfigFwImage;
  std::string m_ConfigFile;
  // foreignAP
  uint8_t m_ForeignApDlgOptions;
  int m_ForeignApScanPeriod;
  std::string m_ForeignApLogDir;
  // ConfigMgmt
  std::string m_MgmtPassword;          // kept protected in the profile
  std::string m_MgmtCommPassword;      // kept protected in the profile
  int m_MgmtTxPower;
  int m_MgmtTxPowerEnabled;
  std::string m_MgmtCsvConfig;
  int m_MgmtCsvTimeHigh;
  int m_MgmtCsvTimeLow;
  int m_MgmtOperatingMode;
  int m_MgmtCommOperatingMode;
  int m_MgmtSchedTimeHigh;
  int m_MgmtSchedTimeLow;
  std::string m_MgmtOutDir;
  int m_MgmtMaxFtp;
  int m_MgmtThreadsMax;
  int m_MgmtThreadsMin;
  int m_MgmtLedNotifications;
  // state
  std::string m_SettingsDir;
  std::string m_UpdateFwImage;

  // The profile forms of the scan lists.
  static std::vector<uint32_t> DecodeRanges(const std::vector<uint8_t>& bytes);
  static std::vector<uint8_t> EncodeRanges(const std::vector<uint32_t>& ranges);
  static std::vector<std::string> DecodeNames(const std::vector<uint8_t>& bytes);
  static std::vector<uint8_t> EncodeNames(const std::vector<CScanHost>& hosts);
  static std::vector<uint8_t> EncodeNameAddresses(const std::vector<CScanHost>& hosts);
  // A password as a protected blob, and back; false when the codec refuses.
  static bool ProtectPassword(const std::string& password, std::vector<uint8_t>& blob);
  static bool UnprotectPassword(const std::vector<uint8_t>& blob, std::string& password);

 private:
  // Stored scan lists past kMaxScanTargets (ui/ScanTargets.h) are cut to it, with a warning.
  void CheckScanTargets();
  // Writes the profile values of `section` named by `keys`, or every one (null section).
  bool SaveRows(const char* section, std::initializer_list<const char*> keys);

  std::set<std::string> m_UnreadablePasswords;
  bool m_bPollOverride = false;
  int m_UserPollInterval = kDefaultPollIntervalMs;
};
