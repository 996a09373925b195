// The configuration-update dialog of one unit and the operation that opens it, offscreen: the
// dialog's questions, remembered values and refusals, and the operation's transfer of one unit. The
// many-unit dialog is tested in UpdCfgMultiTest.cpp.
#include <gtest/gtest.h>

#include <QTimer>

#include "UpdCfgFixture.h"
#include "operations/TransferProgressDlg.h"
#include "operations/TransferTask.h"

namespace {

using namespace upd_cfg_fixture;

// Presses OK, notes whether the dialog refused it and stayed open, then cancels what is left.
int OkThenCancel(CUpdCfgDlg& dialog, bool& stayedOpen) {
  dialog.OnOK();
  stayedOpen = dialog.result() != QDialog::Accepted;
  dialog.OnCancel();
  return dialog.result();
}

// Presses OK: accepted without a box when `refused` is empty, else kept open with one box saying it.
void PressOk(CUpdCfgDlg& dialog, const std::vector<Box>& boxes, const std::string& refused) {
  dialog.OnOK();
  if (refused.empty()) {
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    return;
  }
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(refused), std::string::npos) << boxes[0].text;
}

// ---- one unit --------------------------------------------------------------------------------

TEST_F(UpdCfgTest, OldFirmwareIsAskedAboutDhcpAtEveryOpening) {
  const struct {
    SoftwareVersion software;
    bool asked;
  } cases[] = {{{0x05, 0x61, 0xFF, 0, 0, 0}, true}, {{0x05, 0x62, 0, 0, 0, 0}, false}, {{0x06, 0, 0, 0, 0, 0}, false}};
  for (const auto& c : cases) {
    CAccessPoint* unit = Unit(1);
    unit->m_software = c.software;
    for (int opening = 0; opening < 2; ++opening) {
      questions.clear();
      answerYes = true;
      CUpdCfgDlg dialog(*unit);
      dialog.OnInitDialog();
      EXPECT_EQ(questions.size(), c.asked ? 1u : 0u) << int(c.software[1]);
      EXPECT_EQ(dialog.Check(CUpdCfgDlg::kIdUseDhcp)->isChecked(), c.asked);
      EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdAddress)->isEnabled(), !c.asked);
      dialog.OnCancel();
    }
  }
}

TEST_F(UpdCfgTest, InitialValuesVersionsAndChannel) {
  CAccessPoint* unit = Unit(4);
  unit->m_flags = kFlagDhcp;
  CUpdCfgDlg dialog(*unit);
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdName)->text().toStdString(), "ap4");
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdAddress)->text().toStdString(), "10.0.0.4");
  EXPECT_TRUE(dialog.Check(CUpdCfgDlg::kIdUseDhcp)->isChecked());
  EXPECT_FALSE(dialog.Edit(CUpdCfgDlg::kIdAddress)->isEnabled());
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdChannel)->text().toStdString(), "34");
  EXPECT_EQ(dialog.Field(CUpdCfgDlg::kIdBootVersion)->text().toStdString(), "2.7");
  EXPECT_EQ(dialog.Field(CUpdCfgDlg::kIdSoftwareVersion)->text().toStdString(), "05.80.00.00.00.00");
  EXPECT_FALSE(dialog.Check(CUpdCfgDlg::kIdDefaultsChanged)->isEnabled());
  EXPECT_FALSE(dialog.Check(CUpdCfgDlg::kIdSaveOnly)->isEnabled());
  EXPECT_FALSE(dialog.Edit(CUpdCfgDlg::kIdFirmwareFile)->isEnabled());
  dialog.Check(CUpdCfgDlg::kIdSetUserDefaults)->click();
  EXPECT_TRUE(dialog.Check(CUpdCfgDlg::kIdSaveOnly)->isEnabled());

  // Old message versions: no channel override and no extended information.
  CAccessPoint* old = Unit(5);
  old->m_msgVersion = 2;
  old->SetInfoLevel(2);
  CUpdCfgDlg oldDialog(*old);
  oldDialog.OnInitDialog();
  EXPECT_TRUE(oldDialog.Check(CUpdCfgDlg::kIdMaintainChannel)->isHidden());
  EXPECT_TRUE(oldDialog.Edit(CUpdCfgDlg::kIdChannel)->isHidden());
  EXPECT_EQ(oldDialog.Values().m_Channel, 0u);
  EXPECT_EQ(oldDialog.Field(CUpdCfgDlg::kIdSoftwareVersion)->text().toStdString(), "unavailable");
}

TEST_F(UpdCfgTest, LastValuesAreShownAtTheNextOpeningForAnyUnit) {
  CAccessPoint* first = Unit(1);
  {
    CUpdCfgDlg dialog(*first);
    dialog.OnInitDialog();
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), ConfigImage(2));
    dialog.Check(CUpdCfgDlg::kIdUseLastValues)->click();
    Type(dialog.Edit(CUpdCfgDlg::kIdName), "kept-name");
    Type(dialog.Edit(CUpdCfgDlg::kIdAddress), "10.9.8.7");
    dialog.Check(CUpdCfgDlg::kIdUseDhcp)->click();
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  CAccessPoint* second = Unit(2);
  second->m_software = {0x05, 0x50, 0, 0, 0, 0};  // asked about DHCP: the remembered flag still wins
  answerYes = false;
  CUpdCfgDlg dialog(*second);
  dialog.OnInitDialog();
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_TRUE(dialog.Check(CUpdCfgDlg::kIdUseLastValues)->isChecked());
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdName)->text().toStdString(), "kept-name");
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdAddress)->text().toStdString(), "10.9.8.7");
  EXPECT_TRUE(dialog.Check(CUpdCfgDlg::kIdUseDhcp)->isChecked());
  // Clearing it brings the unit's own values back.
  dialog.Check(CUpdCfgDlg::kIdUseLastValues)->click();
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdName)->text().toStdString(), "ap2");
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdAddress)->text().toStdString(), "10.0.0.2");
  EXPECT_FALSE(dialog.Check(CUpdCfgDlg::kIdUseDhcp)->isChecked());
  EXPECT_TRUE(dialog.Edit(CUpdCfgDlg::kIdAddress)->isEnabled());
  Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), ConfigImage(2));
  dialog.OnOK();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // That OK cleared the remembered choice.
  CUpdCfgDlg third(*Unit(3));
  third.OnInitDialog();
  EXPECT_FALSE(third.Check(CUpdCfgDlg::kIdUseLastValues)->isChecked());
  EXPECT_EQ(third.Edit(CUpdCfgDlg::kIdName)->text().toStdString(), "ap3");
}

TEST_F(UpdCfgTest, UnsupportedUserDefaultsKeepTheDialogOpen) {
  const struct {
    SoftwareVersion software;
    uint8_t optVersion;
    bool saveOnly;
    const char* error;
  } cases[] = {
      {{0x05, 0x77, 0, 0, 0, 0}, 6, false, "Error: User Defaults not supported by this F/W (05.77.00.00.00.00)."},
      {{0x05, 0x80, 0, 0, 0, 0}, 5, true, "Error: User Defaults Save Only not supported by this F/W (05.80.00.00.00.00)."},
  };
  for (const auto& c : cases) {
    boxes.clear();
    CAccessPoint* unit = Unit(1);
    unit->m_software = c.software;
    unit->m_msgOptVersion = c.optVersion;
    CUpdCfgDlg dialog(*unit);
    dialog.OnInitDialog();
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), ConfigImage(2));
    dialog.Check(CUpdCfgDlg::kIdSetUserDefaults)->click();
    if (c.saveOnly) dialog.Check(CUpdCfgDlg::kIdSaveOnly)->click();
    dialog.OnOK();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind(c.error, 0), 0u) << boxes[0].text;
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.Check(CUpdCfgDlg::kIdSetUserDefaults)->click();  // off: OK closes
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
}

TEST_F(UpdCfgTest, LearnNameNumberAndIncludeFirmwareClearTheirTexts) {
  CUpdCfgDlg dialog(*Unit(1));
  dialog.SetIncludeFirmware(true);
  dialog.SetFirmwareFile("/fw/old.cmb");
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdFirmwareFile)->text().toStdString(), "/fw/old.cmb");
  EXPECT_TRUE(dialog.Button(CUpdCfgDlg::kIdBrowseFirmware)->isEnabled());
  dialog.Check(CUpdCfgDlg::kIdIncludeFirmware)->click();
  dialog.Check(CUpdCfgDlg::kIdIncludeFirmware)->click();
  EXPECT_TRUE(dialog.Edit(CUpdCfgDlg::kIdFirmwareFile)->text().isEmpty());

  dialog.Check(CUpdCfgDlg::kIdLearnNameNumber)->click();
  EXPECT_TRUE(dialog.Edit(CUpdCfgDlg::kIdName)->text().isEmpty());
  EXPECT_FALSE(dialog.Edit(CUpdCfgDlg::kIdName)->isEnabled());
  dialog.Check(CUpdCfgDlg::kIdLearnNameNumber)->click();
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdName)->text().toStdString(), "ap1");
}

TEST_F(UpdCfgTest, BrowsingForTheImageShowsItsModeOrItsFault) {
  CUpdCfgDlg dialog(*Unit(1));
  dialog.OnInitDialog();
  chosen = ConfigImage(7);
  dialog.Button(CUpdCfgDlg::kIdBrowseConfig)->click();
  EXPECT_EQ(chooserTitles.back(), "Config Image File");
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdConfigFile)->text().toStdString(), chosen);
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdModeText)->text().toStdString(), "Repeater");
  EXPECT_EQ(dialog.ConfigMode(), 7u);
  EXPECT_TRUE(boxes.empty());

  chosen = scratch.Path("missing.img");
  dialog.Button(CUpdCfgDlg::kIdBrowseConfig)->click();
  ASSERT_EQ(boxes.size(), 1u);  // the check's own message; the path stays
  EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdConfigFile)->text().toStdString(), chosen);
}

// A typed address goes out as typed or not at all: what is not four numbers 0-255 is refused naming
// the field (the dialog stays open), an address another host holds is warned about first; the row
// editor of the many-unit dialog does the same.
TEST_F(UpdCfgTest, TypedAddressesAreRefusedOrWarnedAbout) {
  CAccessPoint* unit = Unit(5);
  CArpRow taken;
  taken.address = CIpAddr(0x0A000063u);  // 10.0.0.99
  taken.inUse = true;
  const uint8_t otherMac[] = {0x02, 0, 0, 0, 0, 0x63};
  taken.mac = CMacAddr(otherMac);
  SetArpCacheReader([&] { return std::vector<CArpRow>{taken}; });
  CUpdCfgDlg dialog(*unit);
  dialog.OnInitDialog();
  Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), ConfigImage(2));
  for (const char* bad : {"10.0.0.300", "10.0.0.3OO", "10.0.0"}) {
    boxes.clear();
    Type(dialog.Edit(CUpdCfgDlg::kIdAddress), bad);
    dialog.OnOK();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << bad;
    ASSERT_EQ(boxes.size(), 1u) << bad;
    EXPECT_NE(boxes[0].text.find(std::string("IP address \"") + bad + "\""), std::string::npos) << boxes[0].text;
  }
  questions.clear();
  answerYes = false;
  answerOk = true;  // the clash is asked Yes/No: an OK/Cancel box would let this through
  Type(dialog.Edit(CUpdCfgDlg::kIdAddress), "10.0.0.99");
  dialog.OnOK();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("10.0.0.99 is in use"), std::string::npos) << questions[0];
  answerYes = true;
  Type(dialog.Edit(CUpdCfgDlg::kIdAddress), " 10.0.0.98 ");
  dialog.OnOK();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Values().m_IpAddress, "10.0.0.98");

  UpdateUnitRow row = BuildUpdateRows({unit}).front();
  CUpdCfgModDlg mod(row);
  mod.OnInitDialog();
  boxes.clear();
  Type(mod.AddressEdit(), "10.0.0.256");
  mod.accept();
  EXPECT_NE(mod.result(), QDialog::Accepted);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("IP address \"10.0.0.256\""), std::string::npos);
  // The row editor warns about a taken address too; No keeps the row as it was.
  questions.clear();
  answerYes = false;
  Type(mod.AddressEdit(), "10.0.0.99");
  mod.accept();
  EXPECT_NE(mod.result(), QDialog::Accepted);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("10.0.0.99 is in use"), std::string::npos) << questions[0];
  EXPECT_EQ(mod.IpAddress(), row.m_IpAddress);
  answerYes = true;
  Type(mod.AddressEdit(), "10.0.0.97");
  mod.accept();
  EXPECT_EQ(mod.result(), QDialog::Accepted);
  EXPECT_EQ(mod.IpAddress(), "10.0.0.97");
  SetArpCacheReader({});
}

// What OK would send is checked as it stands: a name, a channel to keep and an address the
// technician typed. A value the unit cannot hold or use keeps the dialog open with a message naming
// its field; the unit's own name, channel and address go back as they came.
TEST_F(UpdCfgTest, NamesChannelsAndAddressesAUnitCannotTakeAreRefusedAtOk) {
  CAccessPoint* unit = Unit(5);
  unit->m_product = "WMX2-QVKB-A";  // channels 1-11 (and 5 GHz ones) allowed
  ASSERT_TRUE(unit->SetCountryFromProduct());
  unit->m_channel = 6;
  unit->GetFirstInterface()->SetMask(CIpAddr(0xFFFFFF00u));
  CAccessPoint* other = Unit(7);
  owner.units = {unit, other};
  const std::string image = ConfigImage(2);
  struct Case {
    const char* name;
    const char* channel;  // "": maintain channel off
    const char* address;
    const char* refused;  // "": accepted
  } cases[] = {
      {"ap5", "", "10.0.0.5", ""},
      {"ap5", "11", "10.0.0.5", ""},
      {"ap5", "6", "10.0.0.5", ""},
      {"a-name-of-thirty-three-characters", "", "10.0.0.5", "unit name \"a-name-of-thirty-three-characters\" is 33"},
      {"exactly-thirty-two-characters-ok", "", "10.0.0.5", ""},
      {"caf\xc3\xa9", "", "10.0.0.5", ""},
      {"ap5", "12", "10.0.0.5", "\"Maintain channel\" channel 12 is not allowed in the country (A)"},
      {"ap5", "0", "10.0.0.5", "channel 0 is not allowed"},
      {"ap5", "", "239.1.1.1", "multicast"},
      {"ap5", "", "0.1.2.3", "IP address 0.1.2.3 lies in 0.0.0.0/8"},
      {"ap5", "", "240.0.0.1", "reserved range"},
      {"ap5", "", "255.255.255.255", "broadcast address of every network"},
      {"ap5", "", "10.0.0.7", "IP address 10.0.0.7 is held by the unit ap7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.channel + " " + c.address);
    boxes.clear();
    questions.clear();
    CUpdCfgDlg dialog(*unit);
    dialog.OnInitDialog();
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), image);
    Type(dialog.Edit(CUpdCfgDlg::kIdName), c.name);
    if (c.channel[0] != 0) {
      dialog.Check(CUpdCfgDlg::kIdMaintainChannel)->setChecked(true);
      Type(dialog.Edit(CUpdCfgDlg::kIdChannel), c.channel);
    }
    Type(dialog.Edit(CUpdCfgDlg::kIdAddress), c.address);
    PressOk(dialog, boxes, c.refused);
    EXPECT_TRUE(questions.empty());
  }
  // Learning the name number sends no name: the name field is not read.
  boxes.clear();
  CUpdCfgDlg learning(*unit);
  learning.OnInitDialog();
  Type(learning.Edit(CUpdCfgDlg::kIdConfigFile), image);
  Type(learning.Edit(CUpdCfgDlg::kIdName), "a-name-of-thirty-three-characters");
  learning.Check(CUpdCfgDlg::kIdLearnNameNumber)->click();
  learning.OnOK();
  EXPECT_EQ(learning.result(), QDialog::Accepted);
  owner.units.clear();
}

// What came from the unit is never a reason to refuse. Its own name (bytes outside the printable set
// too) goes back byte for byte, and its own channel is kept whether or not its country is in the
// table. Another channel is refused at OK where the transfer would leave it out, saying why: the
// country does not allow it, or the unit reports no country the program knows.
TEST_F(UpdCfgTest, TheUnitsOwnNameAndChannelAreNeverRefused) {
  struct Case {
    const char* product;
    const char* ownName;
    const char* channel;  // typed into the channel field; "" leaves the unit's own (6)
    const char* refused;  // "": accepted
  } cases[] = {
      {"WMX2", "ap5", "", ""},                         // no country known: its own channel
      {"WMX2", "ap5", "6", ""},                        // ... typed as it is
      {"WMX2", "ap5", "11", "reports no country the program knows"},
      {"WMX2-QVKB-Q", "ap5", "165", "reports no country the program knows"},  // a code the table lacks
      {"WMX2-QVKB-A", "caf\xe9", "", ""},              // its own name, not UTF-8
      {"WMX2-QVKB-A", "line\x01" "feed\x7f", "", ""},     // its own name, control bytes
      {"WMX2-QVKB-E", "ap5", "165", "channel 165 is not allowed in the country (E)"},
  };
  uint8_t n = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.product) + " " + c.channel);
    CAccessPoint* unit = Unit(n++, 2, 1, c.product);
    unit->SetCountryFromProduct();
    unit->SetName(c.ownName);
    unit->m_channel = 6;
    boxes.clear();
    questions.clear();
    CUpdCfgDlg dialog(*unit);
    dialog.OnInitDialog();
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), ConfigImage(2));
    dialog.Check(CUpdCfgDlg::kIdMaintainChannel)->setChecked(true);
    if (c.channel[0] != 0) Type(dialog.Edit(CUpdCfgDlg::kIdChannel), c.channel);
    PressOk(dialog, boxes, c.refused);
    if (c.refused[0] != 0) continue;
    EXPECT_EQ(dialog.Values().m_Name, c.ownName);
    const ConfigTransferRequest request = MakeConfigUpdateRequest(*unit, dialog.Values());
    EXPECT_EQ(request.m_Name, c.ownName);
    EXPECT_EQ(request.m_Channel, c.channel[0] != 0 ? c.channel : "6");
  }
}

// An address that only a unit the list shows as lost holds (a dead radio, or one restarting after
// an update) is asked about, naming that unit: No keeps the dialog open, Yes goes on. A unit that
// answers keeps its address refused, whatever a lost one holds.
TEST_F(UpdCfgTest, ALostUnitsAddressIsAskedAboutALiveUnitsRefused) {
  CAccessPoint* unit = Unit(5);
  CAccessPoint* dead = Unit(7);
  CAccessPoint* live = Unit(8);
  dead->SetName("dead radio");
  dead->SetMissCount(kMaxMissedReplies + 1);
  owner.units = {unit, dead, live};
  struct Case {
    const char* address;
    bool answer;
    const char* asked;    // "": no question
    const char* refused;  // "": no refusal
    bool accepted;
  } cases[] = {
      {"10.0.0.7", false, "10.0.0.7 is held by the unit dead radio, which the list shows as lost", "", false},
      {"10.0.0.7", true, "10.0.0.7 is held by the unit dead radio, which the list shows as lost", "", true},
      {"10.0.0.8", true, "", "10.0.0.8 is held by the unit ap8: two hosts cannot share one address", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + (c.answer ? " yes" : " no"));
    boxes.clear();
    questions.clear();
    answerYes = c.answer;
    CUpdCfgDlg dialog(*unit);
    dialog.OnInitDialog();
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), ConfigImage(2));
    Type(dialog.Edit(CUpdCfgDlg::kIdAddress), c.address);
    dialog.OnOK();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    if (c.asked[0] != 0) {
      ASSERT_EQ(questions.size(), 1u);
      EXPECT_NE(questions[0].find(c.asked), std::string::npos) << questions[0];
    } else {
      EXPECT_TRUE(questions.empty());
    }
    if (c.refused[0] != 0) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].text.find(c.refused), std::string::npos) << boxes[0].text;
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
  // The lost unit answers again: its address is its own once more.
  dead->ClearPending();
  boxes.clear();
  questions.clear();
  CUpdCfgDlg dialog(*unit);
  dialog.OnInitDialog();
  Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), ConfigImage(2));
  Type(dialog.Edit(CUpdCfgDlg::kIdAddress), "10.0.0.7");
  dialog.OnOK();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("held by the unit dead radio: two hosts"), std::string::npos) << boxes[0].text;
  owner.units.clear();
}

// "Include firmware" sends the image Update Firmware would take: one that fails the firmware check
// keeps the dialog open and nothing goes out.
TEST_F(UpdCfgTest, IncludedFirmwareGetsTheFirmwareCheckAtOk) {
  CAccessPoint* unit = Unit(5);
  const std::string good = scratch.Path("fw.img");
  WriteBytes(good, MakeFirmwareCombo());
  Bytes broken = MakeFirmwareCombo();
  broken[kImgFileName] ^= 0x01;  // the header no longer matches its CRC
  const std::string corrupt = scratch.Path("corrupt.img");
  WriteBytes(corrupt, broken);
  struct Case {
    std::string firmware;
    const char* refused;  // "": accepted
  } cases[] = {{good, ""},
               {corrupt, "is not a firmware image"},
               {scratch.Path("missing.img"), "No such file or directory"},
               {scratch.Root(), "Is a directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    boxes.clear();
    CUpdCfgDlg dialog(*unit);
    dialog.SetIncludeFirmware(true);
    dialog.OnInitDialog();
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), ConfigImage(2));
    Type(dialog.Edit(CUpdCfgDlg::kIdFirmwareFile), c.firmware);
    PressOk(dialog, boxes, c.refused);
    if (c.refused[0] != 0 && !boxes.empty()) {
      EXPECT_NE(boxes[0].text.find("othing was sent"), std::string::npos) << boxes[0].text;
    }
  }
}

// The image is checked on the path that is sent, as typed: a folder, an empty file or a file of
// another kind is refused at OK and nothing is sent; the mode warning compares the unit with that
// file, not with the one browsed before.
TEST_F(UpdCfgTest, TheImageIsCheckedOnThePathThatIsSent) {
  CAccessPoint* unit = Unit(2, 2);
  scratch.WriteFile("empty.img", "");
  scratch.WriteFile("notes.img", "These are the site notes, not a configuration exported from a unit.\n");
  struct Case {
    std::string path;
    const char* says;
  } cases[] = {{scratch.Root(), "Is a directory"},
               {scratch.Path("empty.img"), "too short to be a configuration image"},
               {scratch.Path("notes.img"), "is not a configuration image"},
               {scratch.Path("missing.img"), "No such file or directory"}};
  const std::string browsed = ConfigImage(2);  // a mode the unit is in as far as the check can tell
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    boxes.clear();
    bool stayedOpen = false;
    ConfigUpdateRunners run;
    run.m_One = [&](CUpdCfgDlg& dialog) {
      chosen = browsed;
      dialog.Button(CUpdCfgDlg::kIdBrowseConfig)->click();
      Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), c.path);
      return OkThenCancel(dialog, stayedOpen);
    };
    ConfigUpdateOperation({unit}, env, run);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(env.requests.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("\"Config image\""), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(c.says), std::string::npos) << boxes[0].text;
  }
  // Browsed one file, typed another: the warning is about the typed one, which is sent.
  const std::string repeater = ConfigImage(7);
  boxes.clear();
  questions.clear();
  answerOk = false;
  ConfigUpdateRunners run;
  run.m_One = [&](CUpdCfgDlg& dialog) {
    chosen = browsed;
    dialog.Button(CUpdCfgDlg::kIdBrowseConfig)->click();
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), repeater);
    dialog.OnOK();
    return dialog.result();
  };
  ConfigUpdateOperation({unit}, env, run);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("The netmode (Repeater) in the config file selected (" + repeater + ")"),
            std::string::npos)
      << questions[0];
  EXPECT_TRUE(env.requests.empty());
  answerOk = true;
  ConfigUpdateOperation({unit}, env, run);
  ASSERT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(env.requests[0].m_ConfigFile, repeater);
}

// ---- the operation, one unit -----------------------------------------------------------------

TEST_F(UpdCfgTest, OneUnitTransfersTheDialogsValues) {
  CAccessPoint* master = Unit(6, 6);
  const std::string image = ConfigImage(6);
  // The firmware that goes along passes the firmware check.
  const std::string firmware = scratch.Path("new.cmb");
  WriteBytes(firmware, MakeFirmwareCombo());
  ConfigUpdateRunners run;
  run.m_One = [&](CUpdCfgDlg& dialog) {
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), image);
    dialog.Check(CUpdCfgDlg::kIdIncludeFirmware)->click();
    Type(dialog.Edit(CUpdCfgDlg::kIdFirmwareFile), firmware);
    Type(dialog.Edit(CUpdCfgDlg::kIdPassword), "secret");
    dialog.Check(CUpdCfgDlg::kIdLearnNameNumber)->click();
    dialog.OnOK();
    return dialog.result();
  };
  EXPECT_EQ(ConfigUpdateOperation({master}, env, run), 1);
  ASSERT_EQ(env.requests.size(), 1u);
  const ConfigTransferRequest& r = env.requests[0];
  EXPECT_EQ(r.m_Unit.Get(), master);
  EXPECT_EQ(r.m_Flags & (kTransferFirmware | kTransferFirmwareMaster), kTransferFirmwareMaster);
  EXPECT_EQ(r.m_Role, kTransferRoleMaster);
  EXPECT_EQ(r.m_ConfigFile, image);
  EXPECT_EQ(r.m_FirmwareFile, firmware);
  EXPECT_EQ(r.m_Password, "secret");
  EXPECT_TRUE(r.m_Name.empty());
  EXPECT_EQ(r.m_IpAddress, "10.0.0.6");
  EXPECT_EQ(r.m_Channel, "36");
  // The progress window hears the transfer's steps.
  EXPECT_EQ(env.owned, std::vector<bool>{true});
  EXPECT_EQ(env.quiets[0], 0);
  EXPECT_TRUE(questions.empty());  // the image's mode is the unit's
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Transfer Succeeded!");
  EXPECT_EQ(env.statusOpened, 1);
  EXPECT_EQ(env.statusClosed, 1);
  EXPECT_EQ(env.infoAsked, std::vector<CAccessPoint*>{master});

  // The paths come back at the next opening.
  run.m_One = [&](CUpdCfgDlg& dialog) {
    EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdConfigFile)->text().toStdString(), image);
    EXPECT_EQ(dialog.Edit(CUpdCfgDlg::kIdFirmwareFile)->text().toStdString(), firmware);
    EXPECT_TRUE(dialog.Check(CUpdCfgDlg::kIdIncludeFirmware)->isChecked());
    dialog.OnCancel();
    return dialog.result();
  };
  ConfigUpdateOperation({master}, env, run);
  EXPECT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(env.infoAsked.size(), 2u);  // asked after a cancel too
}

// A Cancel that comes once the transfer has ended (its result on its way to the window) changes
// nothing: the box says how the transfer really ended, never that it was cancelled.
TEST_F(UpdCfgTest, OneUnitCancelAfterTheTransferEndedReportsItsRealResult) {
  CAccessPoint* unit = Unit(6, 6);
  const std::string image = ConfigImage(6);
  CTransferProgressDlg::SetConfirm([](const std::string&) { return true; });
  struct Case {
    const char* failName;
    const char* box;
  } cases[] = {{"", "Transfer Succeeded!"}, {"ap6", "FTP returned Error : 530 Login incorrect."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    env.Reset();
    env.failName = c.failName;
    env.hold = true;
    env.release = false;
    boxes.clear();
    bool cancelClicked = false;
    ConfigUpdateRunners run;
    run.m_One = [&](CUpdCfgDlg& dialog) {
      Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), image);
      dialog.OnOK();
      // In the progress window: the transfer ends, its thread is done (the result waits for the
      // window's thread), and then Cancel is pressed.
      QTimer::singleShot(0, [&] {
        env.release = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (RunningTransferTasks() != 0 && std::chrono::steady_clock::now() < end) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
          auto* progress = qobject_cast<CTransferProgressDlg*>(window);
          if (progress == nullptr || !progress->isVisible() || progress->Finished()) continue;
          progress->OnCancel();
          cancelClicked = true;
        }
      });
      return dialog.result();
    };
    ConfigUpdateOperation({unit}, env, run);
    EXPECT_TRUE(cancelClicked);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.box);
  }
  env.hold = false;
  CTransferProgressDlg::SetConfirm({});
}

TEST_F(UpdCfgTest, OneUnitModeMismatchAsksAndEmptyPathSendsNothing) {
  CAccessPoint* unit = Unit(2, 2);
  const std::string image = ConfigImage(7);
  ConfigUpdateRunners run;
  chosen = image;
  run.m_One = [&](CUpdCfgDlg& dialog) {
    dialog.Button(CUpdCfgDlg::kIdBrowseConfig)->click();
    dialog.OnOK();
    return dialog.result();
  };
  answerOk = false;
  ConfigUpdateOperation({unit}, env, run);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0],
            " The netmode (Repeater) in the config file selected (" + image +
                ") does not match with the device's currrent setting (AP). Please confirm that would like to "
                "continue and change the operating mode!");
  EXPECT_TRUE(env.requests.empty());
  answerOk = true;
  ConfigUpdateOperation({unit}, env, run);
  EXPECT_EQ(env.requests.size(), 1u);

  // An empty path: nothing is sent and nothing said; the unit is still asked for its information.
  run.m_One = [&](CUpdCfgDlg& dialog) {
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), "");
    dialog.OnOK();
    return dialog.result();
  };
  env.infoAsked.clear();
  boxes.clear();
  ConfigUpdateOperation({unit}, env, run);
  EXPECT_EQ(env.requests.size(), 1u);
  EXPECT_EQ(env.infoAsked.size(), 1u);
  EXPECT_TRUE(boxes.empty()) << boxes[0].text;
}

}  // namespace
