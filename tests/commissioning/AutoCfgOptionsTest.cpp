// The auto-commissioning options in the profile: the defaults of a profile without them, and the
// whole option word (also the bits no control sets) and the counters kept through a save and load.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Common/System/KeyMaterial.h"
#include "Common/System/ProtectedBlob.h"
#include "commissioning/AutoCfgOptions.h"
#include "platform/Profile.h"
#include "ui/AppOptions.h"

namespace {

// Gives each test a profile of its own in a fresh temporary directory and runs the options through
// it. The environment variables, the two profile names and the key provider are set for the whole
// process, so setup puts them in place before a test loads or saves. A test then copies values
// between the settings object and a snapshot and compares the snapshot's fields.
class AutoCfgOptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/wmxqv-autocfg-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_Root = pattern;
    ::setenv("XDG_CONFIG_HOME", (m_Root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_Root + "/data").c_str(), 1);
    std::filesystem::create_directories(m_Root + "/config");
    platform::SetProfileRegistryKey("Vardent Technology");
    platform::SetProfileAppName("Wavimorph Quasar Vane Zurazuz");
    KeyProvider = MakeKeyMaterialProvider(InstallId{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  }
  void TearDown() override {
    // An empty provider keeps this test's key from reaching tests that run later in the same
    // process.
    KeyProvider = KeyProviderFn();
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing out of the teardown.
    std::filesystem::remove_all(m_Root, ec);
  }
  std::string Profile() const {
    // The path repeats the two names given in SetUp, so they must change together.
    std::ifstream in(m_Root + "/config/Vardent Technology/Wavimorph Quasar Vane Zurazuz.ini");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::string m_Root;
};

TEST_F(AutoCfgOptionsTest, AProfileWithoutTheSectionGivesTheDefaults) {
  CAppOptions options;
  options.LoadFromRegistry();
  const CAutoCfgOptions snapshot = CAutoCfgOptions::FromAppOptions(options);
  EXPECT_EQ(snapshot.m_options, kAutoCfgDhcp | kAutoCfgTempIp);
  EXPECT_EQ(snapshot.m_nameCounter, 0);
  EXPECT_EQ(snapshot.m_lastIp, 0u);
  EXPECT_EQ(snapshot.NextNameCounter(), 1);
  EXPECT_EQ(options.m_AutoCfgOutDir, "/tmp");
  EXPECT_EQ(options.m_AutoCfgCsvConfig, "");
}

TEST_F(AutoCfgOptionsTest, TheWholeWordAndTheCountersSurviveASaveAndLoad) {
  // The zero word shows that a stored 0 is kept and not replaced by the defaults.
  const uint16_t words[] = {
      kAutoCfgChannelOverride | kAutoCfgTxPowerOverride | kAutoCfgReserved8000,
      kAutoCfgEnabled | kAutoCfgCsvBased | kAutoCfgChannelOverride | kAutoCfgReserved8000,
      0xFFFF,
      0,
  };
  for (uint16_t word : words) {
    SCOPED_TRACE(word);
    CAppOptions saved;
    CAutoCfgOptions(41, 0x0A000005u, word).StoreInto(saved);
    saved.m_AutoCfgPassword = "commission-secret";
    saved.SaveToRegistry();

    // A second object, so the values compared come from the profile and not from the one saved.
    CAppOptions loaded;
    loaded.LoadFromRegistry();
    const CAutoCfgOptions snapshot = CAutoCfgOptions::FromAppOptions(loaded);
    EXPECT_EQ(snapshot.m_options, word);
    EXPECT_EQ(snapshot.m_nameCounter, 41);
    EXPECT_EQ(snapshot.m_lastIp, 0x0A000005u);
    EXPECT_EQ(snapshot.NextIp(), 0x0A000006u);
    EXPECT_EQ(loaded.m_AutoCfgPassword, "commission-secret");
    // The password is never in the profile in clear.
    EXPECT_EQ(Profile().find("commission-secret"), std::string::npos);
  }
}

}  // namespace
