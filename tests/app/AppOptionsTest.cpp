// The application options in the per-user profile: defaults, the binary scan lists, narrow
// integers, the calibration block and the protected passwords.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

#include "AppTestSupport.h"
#include "Common/System/KeyMaterial.h"
#include "Common/System/ProtectedBlob.h"
#include "app/App.h"
#include "platform/Profile.h"
#include "support/LogCapture.h"
#include "ui/AppOptions.h"
#include "ui/ScanTargets.h"

namespace {

using Bytes = std::vector<uint8_t>;

class AppOptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::SetProfileRegistryKey("Vardent Technology");
    platform::SetProfileAppName("Wavimorph Quasar Vane Zurazuz");
    KeyProvider = MakeKeyMaterialProvider(InstallId{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  }
  void TearDown() override { KeyProvider = KeyProviderFn(); }

  Bytes Stored(const char* section, const char* key) {
    Bytes bytes;
    EXPECT_TRUE(CApp::GetProfileBinaryValue(section, key, bytes)) << section << "/" << key;
    return bytes;
  }

  CScratch m_Scratch;
};

TEST_F(AppOptionsTest, EmptyProfileGivesTheDefaults) {
  CAppOptions options;
  EXPECT_EQ(options.m_SerialLogDir, "/tmp");  // until the profile is read
  options.LoadFromRegistry();
  EXPECT_EQ(options.m_ScanTimeout, 60000);
  EXPECT_EQ(options.m_SerialLogDir, "");
  EXPECT_EQ(options.m_RecordDir, "");
  EXPECT_EQ(options.m_ProdMacPrefix, "02:5A:00");
  EXPECT_EQ(options.m_Iperf3Options, "");
  EXPECT_EQ(options.m_AutoCfgOutDir, "/tmp");
  EXPECT_EQ(options.m_AutoCfgDlgOptions, 9);
  EXPECT_EQ(options.m_ForeignApDlgOptions, 5);
  EXPECT_EQ(options.m_MgmtThreadsMin, 4);
  EXPECT_EQ(options.m_SettingsDir, std::string(std::getenv("XDG_DOCUMENTS_DIR")));
  EXPECT_EQ(options.m_UpdateFwImage, options.m_SettingsDir + "/fw.img");
  EXPECT_TRUE(options.m_ScanRanges.empty());
  EXPECT_TRUE(options.m_ScanHosts.empty());
  EXPECT_EQ(options.m_MinZoom, 8);  // 8 x 1.14 truncates to 9
  EXPECT_EQ(options.m_MaxMissedReplies, 5);
  EXPECT_EQ(options.GetCount(), 0u);
}

TEST_F(AppOptionsTest, EverythingSavedReadsBackAlike) {
  CAppOptions saved;
  saved.m_ScanRanges = {0x0A000001, 0x0A000003, 0xC0A80105, 0};
  saved.m_ScanHosts = {{"a", 0x01020304}, {"bc", 0}};
  saved.m_ScanTimeout = 5000;
  saved.m_SerialLogDir = "/var/log/units";
  saved.m_Iperf3Options = "-t5";
  saved.m_ProdMacPrefix = "00:A0:B1";
  saved.m_CalData[0] = 0xAA;
  saved.m_CalData[135] = 0x55;
  saved.m_AutoCfgDlgOptions = 0xFFFF;
  saved.m_AutoCfgMode = 200;
  saved.m_AutoCfgPassword = "s3cret&<>";
  saved.m_MgmtCommPassword = "a password of more than sixteen characters";
  saved.m_ForeignApLogDir = "12345";  // a text that looks like a number stays a text
  saved.m_MgmtMaxFtp = -1;
  saved.SaveToRegistry();

  CAppOptions loaded;
  loaded.LoadFromRegistry();
  EXPECT_EQ(loaded.m_ScanRanges, saved.m_ScanRanges);
  EXPECT_EQ(loaded.m_ScanHosts, saved.m_ScanHosts);
  EXPECT_EQ(loaded.m_ScanTimeout, 5000);
  EXPECT_EQ(loaded.m_SerialLogDir, "/var/log/units");
  EXPECT_EQ(loaded.m_Iperf3Options, "-t5");
  EXPECT_EQ(loaded.m_ProdMacPrefix, "00:A0:B1");
  EXPECT_EQ(loaded.m_CalData, saved.m_CalData);
  EXPECT_EQ(loaded.m_AutoCfgDlgOptions, 0xFFFF);
  EXPECT_EQ(loaded.m_AutoCfgMode, 200);
  EXPECT_EQ(loaded.m_AutoCfgPassword, "s3cret&<>");
  EXPECT_EQ(loaded.m_MgmtCommPassword, saved.m_MgmtCommPassword);
  EXPECT_EQ(loaded.m_MgmtPassword, "");
  EXPECT_EQ(loaded.m_ForeignApLogDir, "12345");
  EXPECT_EQ(loaded.m_MgmtMaxFtp, -1);

  EXPECT_EQ(Stored("scan", "names"), (Bytes{'a', 0, 'b', 'c', 0, 0}));
  EXPECT_EQ(Stored("scan", "IP's").size(), 16u);
  EXPECT_EQ(Stored("scan", "name_ips").size(), 8u);
  EXPECT_EQ(Stored("prodtest", "cal_data").size(), CAppOptions::kCalDataSize);
  // No password is ever in the profile in clear.
  const std::string profile = CScratch::Read(m_Scratch.Profile());
  EXPECT_EQ(profile.find("s3cret"), std::string::npos);
  EXPECT_EQ(profile.find("sixteen"), std::string::npos);
}

TEST_F(AppOptionsTest, ProfileValuesOutsideTheMembersAreCutOrIgnored) {
  // Ranges of 12 bytes: one whole pair and half of the next.
  const Bytes ranges = {1, 0, 0, 10, 3, 0, 0, 10, 9, 9, 9, 9};
  CApp::WriteProfileBinaryValue("scan", "IP's", ranges.data(), ranges.size());
  const Bytes names = {'x', 0, 'y', 0, 'z', 0, 0};
  CApp::WriteProfileBinaryValue("scan", "names", names.data(), names.size());
  const Bytes addresses = {1, 2, 3, 4};  // one address for three names
  CApp::WriteProfileBinaryValue("scan", "name_ips", addresses.data(), addresses.size());
  const Bytes longCal(200, 0x77);
  CApp::WriteProfileBinaryValue("prodtest", "cal_data", longCal.data(), longCal.size());
  CApp::WriteProfileIntValue("AutoCfg", "dlg_options", 0x12345);
  CApp::WriteProfileIntValue("AutoCfg", "mode", 0x1FF);

  CAppOptions options;
  options.LoadFromRegistry();
  EXPECT_EQ(options.m_ScanRanges, (std::vector<uint32_t>{0x0A000001, 0x0A000003}));
  ASSERT_EQ(options.m_ScanHosts.size(), 3u);
  EXPECT_EQ(options.m_ScanHosts[0].m_Address, 0x04030201u);
  EXPECT_EQ(options.m_ScanHosts[1].m_Address, 0u);
  EXPECT_EQ(options.m_ScanHosts[2].m_Name, "z");
  EXPECT_EQ(options.m_CalData[135], 0x77);
  EXPECT_EQ(options.m_AutoCfgDlgOptions, 0x2345);
  EXPECT_EQ(options.m_AutoCfgMode, 0xFF);
}

TEST_F(AppOptionsTest, StoredScanListsPastTheLimitAreCutAsTheyAreRead) {
  constexpr uint32_t kNet = 0x0A000000;  // 10.0.0.0
  const std::vector<uint32_t> k500 = {kNet + 1, kNet + 500};
  // `count` names, every `resolvedEvery`-th one resolved to an address of its own, the others not.
  auto names = [](size_t count, size_t resolvedEvery) {
    std::vector<CScanHost> hosts;
    for (size_t i = 0; i < count; ++i) {
      hosts.push_back({"host" + std::to_string(i), i % resolvedEvery == 0 ? 0x0B000000u + static_cast<uint32_t>(i) : 0});
    }
    return hosts;
  };
  auto plus = [](std::vector<uint32_t> ranges, std::initializer_list<uint32_t> more) {
    ranges.insert(ranges.end(), more);
    return ranges;
  };
  std::vector<uint32_t> thirteenSingles = k500;
  for (uint32_t i = 0; i < 13; ++i) thirteenSingles.insert(thirteenSingles.end(), {kNet + 1000 + i, 0});
  struct Case {
    const char* what;
    std::vector<uint32_t> ranges;
    std::vector<CScanHost> hosts;
    std::vector<uint32_t> keptRanges;
    size_t keptHosts;     // the first ones, in stored order
    const char* warning;  // null when nothing is left out
  };
  const Case cases[] = {
      {"under the limit", {kNet + 1, kNet + 100, kNet + 0x200, 0}, names(10, 3), {kNet + 1, kNet + 100, kNet + 0x200, 0},
       10, nullptr},
      {"at the limit, unresolved names counting", k500, names(12, 6), k500, 12, nullptr},
      {"over by addresses", thirteenSingles, names(2, 1),
       std::vector<uint32_t>(thirteenSingles.begin(), thirteenSingles.end() - 2), 0,
       "1 address or range entries and 2 names are left out."},
      // 500 + 20 does not fit: the range goes whole, the single address after it still fits.
      {"over by a range crossing the limit", plus(k500, {kNet + 601, kNet + 620, kNet + 700, 0}), names(15, 3),
       plus(k500, {kNet + 700, 0}), 11, "1 address or range entries and 4 names are left out."},
      // 500 addresses and 5 resolved names were under the limit while only resolved names counted.
      {"over by names, most unresolved", k500, names(100, 20), k500, 12,
       "0 address or range entries and 88 names are left out."},
  };
  CLogCapture log;
  for (const Case& c : cases) {
    CAppOptions saved;
    saved.m_ScanRanges = c.ranges;
    saved.m_ScanHosts = c.hosts;
    saved.SaveToRegistry();
    log.Clear();
    CAppOptions loaded;
    loaded.LoadFromRegistry();
    EXPECT_EQ(loaded.m_ScanRanges, c.keptRanges) << c.what;
    EXPECT_EQ(loaded.m_ScanHosts, std::vector<CScanHost>(c.hosts.begin(), c.hosts.begin() + c.keptHosts)) << c.what;
    EXPECT_LE(CountScanTargets(loaded.m_ScanRanges, loaded.m_ScanHosts), kMaxScanTargets) << c.what;
    const std::vector<std::string> warnings = log.TextsAt(kLogWarn);
    if (c.warning == nullptr) {
      EXPECT_TRUE(warnings.empty()) << c.what << ": " << (warnings.empty() ? "" : warnings[0]);
    } else {
      EXPECT_TRUE(log.Logged(kLogWarn, std::string("The stored remote scan lists cover more than 512 addresses and "
                                                   "names: ") + c.warning + "\n"))
          << c.what << ": " << (warnings.empty() ? "nothing logged" : warnings[0]);
    }
  }
}

TEST_F(AppOptionsTest, ClearPasswordIsReadOnceAndRewrittenProtected) {
  CApp::WriteProfileStringValue("ConfigMgmt", "password", "plain-old");
  CAppOptions options;
  options.LoadFromRegistry();
  EXPECT_EQ(options.m_MgmtPassword, "plain-old");
  // Rewritten at once, not only at exit.
  EXPECT_EQ(CScratch::Read(m_Scratch.Profile()).find("plain-old"), std::string::npos);
  const Bytes blob = Stored("ConfigMgmt", "password");
  std::string decoded;
  ASSERT_TRUE(CAppOptions::UnprotectPassword(blob, decoded));
  EXPECT_EQ(decoded, "plain-old");

  CAppOptions again;
  again.LoadFromRegistry();
  EXPECT_EQ(again.m_MgmtPassword, "plain-old");
}

TEST_F(AppOptionsTest, StoredPollIntervalOutsideItsRangeGivesTheDefault) {
  struct Case {
    int stored;
    int loaded;
  };
  // 0 stops polling; a round must be at least its 1200 ms response window and at most a day.
  // 4294967295 in the profile reads as -1.
  for (const Case& c : {Case{0, 0}, Case{1200, 1200}, Case{86400000, 86400000}, Case{1, 60000}, Case{1199, 60000},
                        Case{86400001, 60000}, Case{-1, 60000}, Case{2147483647, 60000}}) {
    CApp::WriteProfileIntValue("scan", "timeout", c.stored);
    CAppOptions options;
    options.LoadFromRegistry();
    EXPECT_EQ(options.m_ScanTimeout, c.loaded) << c.stored;
  }
}

TEST_F(AppOptionsTest, PasswordOfAnotherInstallationLoadsEmpty) {
  CAppOptions saved;
  saved.m_AutoCfgPassword = "elsewhere";
  saved.SaveToRegistry();
  KeyProvider = MakeKeyMaterialProvider(InstallId{9});
  CAppOptions loaded;
  loaded.LoadFromRegistry();
  EXPECT_EQ(loaded.m_AutoCfgPassword, "");
  EXPECT_EQ(loaded.UnreadablePasswords().count("AutoCfg/password"), 1u);
  // Saving does not write an empty password over the blob it could not read; a new password replaces it.
  const Bytes blob = Stored("AutoCfg", "password");
  loaded.SaveToRegistry();
  EXPECT_EQ(Stored("AutoCfg", "password"), blob);
  KeyProvider = MakeKeyMaterialProvider(InstallId{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  CAppOptions original;
  original.LoadFromRegistry();
  EXPECT_EQ(original.m_AutoCfgPassword, "elsewhere");
  KeyProvider = MakeKeyMaterialProvider(InstallId{9});
  loaded.m_AutoCfgPassword = "new";
  loaded.SaveToRegistry();
  CAppOptions again;
  again.LoadFromRegistry();
  EXPECT_EQ(again.m_AutoCfgPassword, "new");
  EXPECT_EQ(again.UnreadablePasswords().count("AutoCfg/password"), 0u);
  // Blobs too short for their header, or not whole cipher blocks, are refused the same way.
  for (const Bytes& bad : {Bytes{1, 2, 3}, Bytes(8 + 5, 0)}) {
    CApp::WriteProfileBinaryValue("AutoCfg", "password", bad.data(), bad.size());
    CAppOptions options;
    options.LoadFromRegistry();
    EXPECT_EQ(options.m_AutoCfgPassword, "");
  }
}

TEST_F(AppOptionsTest, WithoutAKeyNoPasswordIsWrittenAtAll) {
  CApp::WriteProfileStringValue("unrelated", "x", "1");
  KeyProvider = KeyProviderFn();
  CAppOptions options;
  options.m_AutoCfgPassword = "no-key";
  options.SaveToRegistry();
  Bytes bytes;
  EXPECT_FALSE(CApp::GetProfileBinaryValue("AutoCfg", "password", bytes));
  EXPECT_EQ(CScratch::Read(m_Scratch.Profile()).find("no-key"), std::string::npos);
}

// Counts the times a file of a folder is written anew: the profile store writes a temporary file and
// puts it in place under the file's name.
class CFileWrites {
 public:
  explicit CFileWrites(const std::string& path) : m_Name(std::filesystem::path(path).filename().string()) {
    m_Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The temporary files' events keep the kernel from folding two renames in a row into one.
    ::inotify_add_watch(m_Fd, std::filesystem::path(path).parent_path().c_str(),
                        IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
  }
  ~CFileWrites() { ::close(m_Fd); }
  CFileWrites(const CFileWrites&) = delete;
  CFileWrites& operator=(const CFileWrites&) = delete;
  // The writes since the last call.
  int Take() {
    int writes = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(m_Fd, buffer, sizeof buffer);
      if (got <= 0) return writes;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_MOVED_TO) != 0 && event->len != 0 && m_Name == event->name) ++writes;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  std::string m_Name;
  int m_Fd = -1;
};

// Saving the options writes the profile file once, not once for each value: all of them at exit
// or from a window, and the few a running tool stores as they change (commissioning's counters).
TEST_F(AppOptionsTest, SavingWritesTheProfileFileOnce) {
  CAppOptions options;
  options.SaveToRegistry();  // the file and its folder are there
  CFileWrites writes(m_Scratch.Profile());
  ASSERT_EQ(writes.Take(), 0);
  options.m_AutoCfgLastNameCnt = 7;
  options.m_AutoCfgLastIp = 0x0A000007;
  options.SaveProfileValues("AutoCfg", {"last_name_cnt", "last_ip", "ip_address"});
  EXPECT_EQ(writes.Take(), 1);
  options.SaveToRegistry();
  EXPECT_EQ(writes.Take(), 1);
  CAppOptions loaded;
  loaded.LoadFromRegistry();
  EXPECT_EQ(loaded.m_AutoCfgLastNameCnt, 7);
  EXPECT_EQ(loaded.m_AutoCfgLastIp, 0x0A000007);
}

}  // namespace
