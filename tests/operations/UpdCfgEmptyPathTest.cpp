// Update Configuration with an empty image path, offscreen: the one-unit window sends nothing and
// says nothing, but remembers the paths and asks the unit for its information; the many-unit run
// goes ahead and each transfer tells its own failure. A ticked "Include firmware" with an empty
// firmware path goes to the transfer in both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TransferTestSupport.h"
#include "UpdCfgFixture.h"
#include "operations/FirmwarePaths.h"

namespace {

using namespace upd_cfg_fixture;

// One unit: an empty configuration path is not refused and not checked (nor is the firmware that
// would have gone with it); no box, no transfer; the paths are remembered for the next opening.
TEST_F(UpdCfgTest, OneUnitEmptyConfigPathSendsNothingAndSaysNothing) {
  CAccessPoint* unit = Unit(4);
  scratch.WriteFile("notes.img", "not a firmware image\n");
  const std::string firmware = scratch.Path("notes.img");
  RememberedPaths().m_ConfigFile = ConfigImage(2);  // offered, and cleared by the technician
  ConfigUpdateRunners run;
  run.m_One = [&](CUpdCfgDlg& dialog) {
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), "");
    dialog.Check(CUpdCfgDlg::kIdIncludeFirmware)->click();
    Type(dialog.Edit(CUpdCfgDlg::kIdFirmwareFile), firmware);
    dialog.OnOK();
    return dialog.result();
  };
  EXPECT_EQ(ConfigUpdateOperation({unit}, env, run), 1);
  EXPECT_TRUE(boxes.empty()) << boxes[0].text;
  EXPECT_TRUE(questions.empty());
  EXPECT_TRUE(env.requests.empty());
  EXPECT_EQ(env.statusOpened, 1);
  EXPECT_EQ(env.statusClosed, 1);
  EXPECT_EQ(env.infoAsked, std::vector<CAccessPoint*>{unit});
  EXPECT_EQ(RememberedPaths().m_ConfigFile, "");
  EXPECT_EQ(RememberedPaths().m_ConfigFirmware, firmware);
  EXPECT_TRUE(RememberedPaths().m_ConfigIncludeFirmware);
}

// One unit: "Include firmware" with no firmware image goes to the transfer as it stands.
TEST_F(UpdCfgTest, OneUnitIncludedFirmwareWithAnEmptyPathGoesToTheTransfer) {
  CAccessPoint* unit = Unit(4);
  const std::string image = ConfigImage(2);
  ConfigUpdateRunners run;
  run.m_One = [&](CUpdCfgDlg& dialog) {
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), image);
    dialog.Check(CUpdCfgDlg::kIdIncludeFirmware)->click();
    Type(dialog.Edit(CUpdCfgDlg::kIdFirmwareFile), "");
    dialog.OnOK();
    return dialog.result();
  };
  ConfigUpdateOperation({unit}, env, run);
  ASSERT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(env.requests[0].m_ConfigFile, image);
  EXPECT_EQ(env.requests[0].m_FirmwareFile, "");
  EXPECT_NE(env.requests[0].m_Flags & kTransferFirmware, 0);
  ASSERT_EQ(boxes.size(), 1u);  // the transfer's own result, nothing before it
  EXPECT_EQ(boxes[0].text, "Transfer Succeeded!");
}

// Many units, through the real transfer engine: Start refuses neither path. With no configuration
// image each transfer reports application error 173; with firmware ticked and no firmware image
// each transfer says why its image could not be built and sends nothing. Every row fails.
TEST_F(UpdCfgTest, ManyUnitRunGoesAheadAndEachTransferTellsWhyItFailed) {
  transfertest::CRecordingHost host;
  struct Case {
    std::string config;
    bool firmware;
    std::vector<int> errors;
    const char* message;  // "": none
    const char* logged;
  } cases[] = {
      {"", false, {kErrorNoConfigFile, kErrorNoConfigFile}, "", "   config file - \n"},
      {ConfigImage(2), true, {}, "Error in add_comboimg (The /b file () must have a .img extension.",
       "Download Configuration Update - FTP returned Error : Error in add_comboimg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    host.errors.clear();
    host.messages.clear();
    boxes.clear();
    CUpdCfgMulti dialog({Unit(1, 2, 1), Unit(2, 2, 2)});
    dialog.OnInitDialog();
    Type(dialog.Edit(CUpdCfgMulti::kIdConfigFile), c.config);
    if (c.firmware) dialog.Check(CUpdCfgMulti::kIdIncludeFirmware)->click();
    Type(dialog.Edit(CUpdCfgMulti::kIdFirmwareFile), "");
    dialog.OnStart();
    ASSERT_TRUE(WaitRun(dialog));
    const std::string log = dialog.LogText();
    EXPECT_EQ(log.rfind("Starting to update configuration on devices\n", 0), 0u) << log;
    EXPECT_EQ(host.errors, c.errors);
    if (c.message[0] != 0) {
      ASSERT_EQ(host.messages.size(), 2u);
      for (const std::string& message : host.messages) EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    } else {
      EXPECT_TRUE(host.messages.empty()) << host.messages[0];
    }
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_NE(log.find("Success on 0 out of 2 APs"), std::string::npos) << log;
    EXPECT_EQ(dialog.LastSuccesses(), 0);
    ASSERT_EQ(boxes.size(), 1u);  // the run's own end, nothing before it
    EXPECT_EQ(boxes[0].caption, "Error");
  }
}

}  // namespace
