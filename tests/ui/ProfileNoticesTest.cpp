// The application options' saves as the profile lets them happen: whether they reached the file,
// a failed save logged and shown once (and its recovery logged), and a tool's faster poll that never
// reaches the profile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Common/Logging/LogItem.h"
#include "platform/Profile.h"
#include "platform/Scratch.h"
#include "support/LogCapture.h"
#include "support/QueueingUiHost.h"
#include "ui/AppOptions.h"
#include "ui/ProfileNotices.h"
#include "ui/UiHost.h"

namespace {

class ProfileNoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_Scratch.Root().empty());
    m_Scratch.SetEnv("XDG_CONFIG_HOME", m_Scratch.Path("config"));
    platform::SetProfileRegistryKey("Vardent Technology");
    platform::SetProfileAppName("Wavimorph QV Zurazuz");
    m_Folder = m_Scratch.Path("config/Vardent Technology");
    m_File = m_Folder + "/Wavimorph QV Zurazuz.ini";
  }
  void TearDown() override { RemoveProfileNotices(); }

  // The profile's folder gives way to a plain file (root may write anywhere, but never into a
  // file), and comes back.
  void Block() {
    std::filesystem::rename(m_Folder, m_Folder + ".away");
    m_Scratch.WriteFile("config/Vardent Technology", "not a folder");
  }
  void Unblock() {
    std::filesystem::remove(m_Folder);
    std::filesystem::rename(m_Folder + ".away", m_Folder);
  }

  CScratch m_Scratch;
  std::string m_Folder;
  std::string m_File;
};

TEST_F(ProfileNoticesTest, AFailedSaveIsToldOnceInTheLogAndAWindowBoxAndItsReturnIsFalse) {
  CAppOptions options;
  ASSERT_TRUE(options.SaveToRegistry());  // saving works, whatever an earlier test left
  CLogCapture log;
  support::CQueueingUiHost frame;
  InstallProfileNotices();

  Block();
  options.m_AutoCfgLastNameCnt = 8;
  EXPECT_FALSE(options.SaveProfileValues("AutoCfg", {"last_name_cnt"}));
  EXPECT_FALSE(options.SaveToRegistry());
  EXPECT_FALSE(options.SaveProfileValues("prodtest", {"cal_data"}));
  const std::string failed = "The program's settings could not be saved to " + m_File;
  ASSERT_EQ(frame.m_Queued.size(), 1u);
  EXPECT_EQ(frame.m_Queued[0].rfind(failed, 0), 0u) << frame.m_Queued[0];
  int told = 0;
  for (const std::string& error : log.TextsAt(kLogError)) told += error.find(failed) != std::string::npos ? 1 : 0;
  EXPECT_EQ(told, 1);

  Unblock();
  EXPECT_TRUE(options.SaveProfileValues("AutoCfg", {"last_name_cnt"}));
  EXPECT_TRUE(LogContains(log, "The program's settings are saved to " + m_File + " again ("));
  EXPECT_TRUE(LogContains(log, " saves failed meanwhile)."));
  EXPECT_EQ(frame.m_Queued.size(), 1u);
  CAppOptions loaded;
  loaded.LoadFromRegistry();
  EXPECT_EQ(loaded.m_AutoCfgLastNameCnt, 8);
}

// While a tool polls faster (the production test), any save of the options keeps the user's
// interval: a program that ends abnormally meanwhile starts again at the user's rate.
TEST_F(ProfileNoticesTest, AToolsFasterPollNeverReachesTheProfile) {
  CAppOptions options;
  options.m_ScanTimeout = 45000;
  options.BeginPollOverride(1000);
  EXPECT_EQ(options.m_ScanTimeout, 1000);
  EXPECT_EQ(options.UserPollInterval(), 45000);
  options.BeginPollOverride(500);  // a second override keeps the user's interval, not the first one's
  ASSERT_TRUE(options.SaveToRegistry());
  EXPECT_EQ(platform::GetProfileInt("scan", "timeout", 0), 45000u);
  ASSERT_TRUE(options.SaveProfileValues("scan", {"timeout"}));
  EXPECT_EQ(platform::GetProfileInt("scan", "timeout", 0), 45000u);
  options.EndPollOverride();
  EXPECT_EQ(options.m_ScanTimeout, 45000);
  EXPECT_FALSE(options.IsPollOverridden());
  options.m_ScanTimeout = 30000;  // the user's own change is saved as before
  ASSERT_TRUE(options.SaveToRegistry());
  EXPECT_EQ(platform::GetProfileInt("scan", "timeout", 0), 30000u);
}

}  // namespace
