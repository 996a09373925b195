// Fuzz target: the per-user profile and the logging configuration as a hand-edited or damaged INI
// file reaches the program, read through the file-backed registry: every profile value of the options
// (scan ranges and names, intervals, blobs, passwords), two list layouts' user data and the appender
// configurations. What is read must be usable as the program uses it.
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Common/Logging/LogApndr.h"
#include "Common/Logging/LogConfig.h"
#include "Common/System/RegSettings.h"
#include "network/ScanList.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/ScanTargets.h"
#include "views/ListCfg.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Two layouts of the program: one plain, one with sort keys and hidden columns.
constexpr const char* kLayouts[] = {
    "<ListData view=\"ClientDlg\" ver=\"2\" images=\"no\">"
    "<Col><Heading>Unit</Heading><Width>120</Width><Pos>0</Pos></Col>"
    "<Col><Heading>IP</Heading><Width>100</Width><Pos>1</Pos><SortPos>0</SortPos></Col>"
    "<Col><Heading>Age</Heading><Width>60</Width><Pos>2</Pos></Col></ListData>",
    "<ListData view=\"MainList\" ver=\"7\" images=\"yes\">"
    "<Col><Heading>Name</Heading><Width>150</Width><Pos>2</Pos><SortPos>1</SortPos></Col>"
    "<Col><Heading>Mode</Heading><Width>80</Width><Pos>0</Pos><Hide>1</Hide></Col>"
    "<Col><Heading>MAC</Heading><Width>120</Width><Pos>1</Pos><SortPos>0</SortPos></Col>"
    "<Col><Heading>Signal</Heading><Width>60</Width><Pos>3</Pos></Col></ListData>",
};

const std::string& Scratch() {
  static const std::string root = [] {
    // Each input writes files: in memory where the system offers it, the flushes cost nothing there.
    const bool shm = ::access("/dev/shm", W_OK) == 0;
    char pattern[] = "/dev/shm/wmxqv-fuzz-profile-XXXXXX";
    char fallback[] = "/tmp/wmxqv-fuzz-profile-XXXXXX";
    const char* made = ::mkdtemp(shm ? pattern : fallback);
    if (made == nullptr) std::abort();
    const std::string path(made);
    ::setenv("XDG_CONFIG_HOME", (path + "/user").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (path + "/machine").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (path + "/data").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    for (const char* sub : {"/user", "/user/Fuzz", "/machine", "/data"}) ::mkdir((path + sub).c_str(), 0700);
    static int argc = 1;
    static char name[] = "fuzz_profile";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // lives for the whole run
    SetAppMessageBox([](const std::string&, const std::string&) {});
    platform::SetProfileRegistryKey("Fuzz");
    return path;
  }();
  return root;
}

void WriteFile(const std::string& path, const std::string& content) {
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(content.data(), 1, content.size(), out);
    std::fclose(out);
  }
}

void CheckOptions() {
  CAppOptions options;
  {
    // As at start-up and exit: a batch writes the file once (clear passwords are rewritten protected).
    platform::CRegistryWriteBatch writes;
    options.LoadFromRegistry();
  }
  Check(options.m_ScanTimeout == 0 ||
        (options.m_ScanTimeout >= options.m_ResponseWindowMs && options.m_ScanTimeout <= 24 * 60 * 60 * 1000));
  Check(options.m_ScanRanges.size() % 2 == 0);
  std::vector<RemoteScanRange> ranges;
  for (size_t i = 0; i + 1 < options.m_ScanRanges.size(); i += 2) {
    ranges.push_back({options.m_ScanRanges[i], options.m_ScanRanges[i + 1]});
  }
  std::vector<uint32_t> hosts;
  for (const CScanHost& host : options.m_ScanHosts) {
    Check(!host.m_Name.empty());
    hosts.push_back(host.m_Address);
  }
  Check(ExpandScanTargets(ranges, hosts, nullptr).size() <= kMaxScanAddresses);
  Check(CountScanTargets(options.m_ScanRanges, options.m_ScanHosts) <= kMaxScanTargets);
  // What is saved reads back the same.
  {
    platform::CRegistryWriteBatch writes;
    options.SaveToRegistry();
  }
  CAppOptions again;
  again.LoadFromRegistry();
  Check(again.m_ScanRanges == options.m_ScanRanges && again.m_ScanHosts == options.m_ScanHosts);
  Check(again.m_ScanTimeout == options.m_ScanTimeout);
}

void CheckLayout(const char* definition) {
  CListCfg layout;
  Check(layout.LoadWithUserDataFromText(definition, 129) == 1);
  const size_t count = static_cast<size_t>(layout.GetColumnCount());
  std::vector<bool> seen(count, false);
  Check(layout.UserOrder().size() == count);
  for (int32_t c : layout.UserOrder()) {
    Check(c >= 0 && static_cast<size_t>(c) < count && !seen[static_cast<size_t>(c)]);
    seen[static_cast<size_t>(c)] = true;
  }
  for (int32_t c : layout.UserSortColumns()) Check(c >= -1 && c < static_cast<int32_t>(count));
  for (size_t c = 0; c < count; ++c) {
    const int32_t width = layout.UserWidths()[c];
    Check((width >= 0 && width <= CListCfg::kMaxStoredWidth) || width == layout.GetDefaultWidth(static_cast<int32_t>(c)));
    Check(layout.UserShown()[c] == 0 || layout.UserShown()[c] == 1);
    Check(layout.UserSortDirections()[c] == kSortAscending || layout.UserSortDirections()[c] == kSortDescending);
  }
}

void CheckLogging(const std::string& machineKey) {
  CRegSettings settings;
  settings.SetPath(("HKLM\\SOFTWARE\\" + machineKey + "\\").c_str());
  for (const CApndrCfg& cfg : ReadAppenderConfigs(settings)) {
    // Made and configured as at start-up, never opened: a socket appender would connect.
    std::unique_ptr<CLogApndr> appender(CreateAppender(cfg));
    if (appender) appender->Configure(cfg);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = Scratch();
  static unsigned counter = 0;
  // A new file each time: the settings cache may not notice a same-size rewrite in one tick.
  const std::string name = "Input" + std::to_string(counter++);
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::string profile = root + "/user/Fuzz/" + name + ".ini";
  WriteFile(profile, content);
  platform::SetProfileAppName(name);
  CheckOptions();
  for (const char* layout : kLayouts) CheckLayout(layout);
  ::unlink(profile.c_str());

  // The same text as the first appender's section of the machine-wide logging key.
  const std::string folder = root + "/machine/" + name;
  ::mkdir(folder.c_str(), 0700);
  WriteFile(folder + "/log0.ini", content);
  CheckLogging(name);
  ::unlink((folder + "/log0.ini").c_str());
  ::rmdir(folder.c_str());
  return 0;
}
