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

// One unit: without a configuration image no typed name, channel or address is sent, so none is
// judged: OK neither refuses nor asks. With an image the same values are refused or asked about.
TEST_F(UpdCfgTest, OneUnitWithoutAConfigImageJudgesNoTypedValue) {
  CAccessPoint* unit = Unit(4);  // reports no country the program knows
  CAccessPoint* live = Unit(8);
  CAccessPoint* lost = Unit(9);
  lost->SetMissCount(kMaxMissedReplies + 1);
  owner.units = {unit, live, lost};
  answerYes = false;
  answerOk = false;
  const struct {
    const char* what;
    std::string name;
    const char* channel;  // "": "Maintain channel" stays off
    const char* address;
  } cases[] = {
      {"a name no unit can hold", std::string(40, 'n'), "", "10.0.0.4"},
      {"a channel the unit may not take", "ap4", "11", "10.0.0.4"},
      {"a live unit's address", "ap4", "", "10.0.0.8"},
      {"a lost unit's address", "ap4", "", "10.0.0.9"},
      {"no address", "ap4", "", "10.0.0.300"},
  };
  for (const auto& c : cases) {
    for (const bool withImage : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (withImage ? " with an image" : " without an image"));
      boxes.clear();
      questions.clear();
      CUpdCfgDlg dialog(*unit);
      dialog.OnInitDialog();
      Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), withImage ? ConfigImage(2) : "");
      Type(dialog.Edit(CUpdCfgDlg::kIdName), c.name);
      if (c.channel[0] != 0) {
        dialog.Check(CUpdCfgDlg::kIdMaintainChannel)->setChecked(true);
        Type(dialog.Edit(CUpdCfgDlg::kIdChannel), c.channel);
      }
      Type(dialog.Edit(CUpdCfgDlg::kIdAddress), c.address);
      dialog.OnOK();
      if (withImage) {
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(boxes.size() + questions.size(), 1u);
      } else {
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(boxes.empty()) << boxes[0].text;
        EXPECT_TRUE(questions.empty()) << questions[0];
      }
    }
  }
  owner.units.clear();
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

// Many units without a configuration image: Start asks nothing about a row's address (here one a
// lost unit holds, which Start asks about when an image is set), and no row is judged at its turn,
// though the lost unit answers again by then: each goes to its transfer, which reports that it had
// no image.
TEST_F(UpdCfgTest, ManyUnitStartWithoutAConfigImageAsksNothingAndSkipsNoRow) {
  transfertest::CRecordingHost host;
  CAccessPoint* lost = Unit(9);
  lost->SetMissCount(kMaxMissedReplies + 1);
  CUpdCfgMulti dialog({Unit(1, 2, 2), Unit(2, 2, 1)});
  owner.units = {dialog.Rows()[0].m_Unit.Get(), dialog.Rows()[1].m_Unit.Get(), lost};
  dialog.OnInitDialog();
  dialog.SelectRow(0);
  dialog.SetModDlgRunner([&](CUpdCfgModDlg& mod) {
    Type(mod.AddressEdit(), "10.0.0.9");
    mod.accept();
    return mod.result();
  });
  dialog.OnEdit();
  ASSERT_EQ(dialog.Rows()[0].m_IpAddress, "10.0.0.9");
  questions.clear();
  answerYes = false;
  Type(dialog.Edit(CUpdCfgMulti::kIdConfigFile), ConfigImage(2));
  dialog.OnStart();  // asked, and No ends it
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_FALSE(dialog.IsRunning());
  EXPECT_TRUE(host.errors.empty());

  questions.clear();
  boxes.clear();
  lost->SetMissCount(0);
  Type(dialog.Edit(CUpdCfgMulti::kIdConfigFile), "");
  dialog.OnStart();
  ASSERT_TRUE(WaitRun(dialog));
  EXPECT_TRUE(questions.empty()) << questions[0];
  EXPECT_EQ(host.errors, (std::vector<int>{kErrorNoConfigFile, kErrorNoConfigFile}));
  EXPECT_EQ(dialog.LogText().find("skipped"), std::string::npos) << dialog.LogText();
  EXPECT_NE(dialog.LogText().find("Success on 0 out of 2 APs"), std::string::npos) << dialog.LogText();
  owner.units.clear();
}

}  // namespace
