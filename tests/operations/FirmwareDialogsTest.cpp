// The firmware dialog of one unit and of a train unit, and the firmware operation that runs them,
// offscreen: the modal runs are scripted, the uploads, program starts, boxes and error reports are
// kept by the test. The many-unit dialog is tested in FirmwareDialogsMultiTest.cpp.
#include <gtest/gtest.h>

#include <fstream>

#include "FirmwareDialogsFixture.h"
#include "support/LogCapture.h"

// The system's font library keeps a cache for the life of the process once a widget lays out text;
// the leak checker of the sanitizer build is told that this is not ours. Weak, so that another test
// file of this program may say the same.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

using namespace firmware_fixture;

TEST_F(FirmwareDialogsTest, SingleUnitDialogShowsVersionsByInfoLevel) {
  CAccessPoint* unit = Unit("north mast", "10.0.0.7", 1);
  unit->SetInfoLevel(7);
  unit->m_bootver = {2, 11};
  unit->m_software = {0x05, 0x62, 0x01, 0x00, 0x0a, 0x00};
  CUpdfwDlg dialog(*unit);
  dialog.m_FirmwarePath = "fw/a.img";
  dialog.OnInitDialog();
  EXPECT_EQ(TextOf(dialog, CUpdfwDlg::kIdName), "north mast");
  EXPECT_EQ(TextOf(dialog, CUpdfwDlg::kIdAddress), "10.0.0.7");
  EXPECT_EQ(TextOf(dialog, CUpdfwDlg::kIdBootVersion), "2.11");
  EXPECT_EQ(TextOf(dialog, CUpdfwDlg::kIdSoftware), "05.62.01.00.0a.00");
  EXPECT_EQ(TextOf(dialog, CUpdfwDlg::kIdPath), "fw/a.img");
  EXPECT_EQ(Control<QLineEdit>(dialog, CUpdfwDlg::kIdPassword)->echoMode(), QLineEdit::Password);

  unit->SetInfoLevel(2);
  CUpdfwDlg older(*unit);
  older.OnInitDialog();
  EXPECT_EQ(TextOf(older, CUpdfwDlg::kIdSoftware), "unavailable");
  EXPECT_EQ(TextOf(older, CUpdfwDlg::kIdBootVersion), "");
}

TEST_F(FirmwareDialogsTest, BrowsedFtpPathIsOfferedToTheFtpDialogsButNotTheTrainDialog) {
  std::vector<std::string> offered;
  SetImageFileChooser([&offered](QWidget*, const std::string& title, std::string& path) {
    offered.push_back(title + "|" + path);
    path = "/images/new fw.img";
    return true;
  });
  CAccessPoint* unit = Unit("u", "10.0.0.7", 1);
  CUpdfwDlg single(*unit);
  single.m_FirmwarePath = "/images/old.img";
  single.OnInitDialog();
  Control<QPushButton>(single, CUpdfwDlg::kIdBrowse)->click();
  EXPECT_EQ(TextOf(single, CUpdfwDlg::kIdPath), "/images/new fw.img");
  EXPECT_EQ(RememberedPaths().m_FtpFirmware, "/images/new fw.img");

  CUpdFwMulti multi({unit, Unit("v", "10.0.0.8", 1)});
  multi.m_FirmwarePath = RememberedPaths().m_FtpFirmware;
  multi.OnInitDialog();
  Control<QPushButton>(multi, CUpdFwMulti::kIdBrowse)->click();

  RememberedPaths().m_FtpFirmware = "/images/ftp only.img";
  CUpdTrainDlg train(*unit);
  train.OnInitDialog();
  Control<QPushButton>(train, CUpdTrainDlg::kIdBrowse)->click();
  EXPECT_EQ(TextOf(train, CUpdTrainDlg::kIdPath), "/images/new fw.img");
  EXPECT_EQ(RememberedPaths().m_FtpFirmware, "/images/ftp only.img");
  EXPECT_EQ(offered, (std::vector<std::string>{"Firmware Code Image File|/images/old.img",
                                               "Firmware Image File|/images/new fw.img",
                                               "Firmware Code Image File|"}));
}

TEST_F(FirmwareDialogsTest, EmptyPathIsRefusedAndTheDialogComesBackWithItsValues) {
  CAccessPoint* unit = Unit("mast", "10.0.0.7", 1);
  ScriptedHost host;
  std::string passwordOnSecondShow;
  host.steps = {Accept({{CUpdfwDlg::kIdPath, ""}, {CUpdfwDlg::kIdPassword, "s3cret"}}),
                [&](QDialog& dialog) {
                  passwordOnSecondShow = TextOf(dialog, CUpdfwDlg::kIdPassword);
                  return Accept({{CUpdfwDlg::kIdPath, "fw/mast fw.img"}})(dialog);
                }};
  EXPECT_EQ(FirmwareUpdateOperation({unit}, host), 1);
  EXPECT_EQ(host.shown, (std::vector<std::string>{"CUpdfwDlg", "CUpdfwDlg"}));
  // Error 173 with its own text, as a many-unit run reports it, and no status window behind it.
  ASSERT_EQ(m_Errors.size(), 1u);
  EXPECT_EQ(m_Errors[0].rfind("text 173", 0), 0u) << m_Errors[0];
  EXPECT_EQ(m_Errors[0].find("mast"), std::string::npos) << m_Errors[0];
  EXPECT_EQ(passwordOnSecondShow, "s3cret");
  EXPECT_EQ(host.uploads, (std::vector<std::string>{"fw/mast fw.img|s3cret"}));
  EXPECT_EQ(RememberedPaths().m_FtpFirmware, "fw/mast fw.img");
  EXPECT_EQ(host.statusOpened, 1);
  EXPECT_EQ(host.statusClosed, 1);
  EXPECT_EQ(host.infoAsked, (std::vector<std::string>{"mast"}));
}

TEST_F(FirmwareDialogsTest, NoConnectionShowsTheDialogAgainAndCancelEnds) {
  CAccessPoint* unit = Unit("mast", "10.0.0.7", 1);
  ScriptedHost host;
  host.connects = false;
  host.steps = {Accept({{CUpdfwDlg::kIdPath, "fw/a.img"}}), Cancel()};
  FirmwareUpdateOperation({unit}, host);
  EXPECT_EQ(host.shown.size(), 2u);
  EXPECT_EQ(host.uploads.size(), 1u);
  EXPECT_EQ(host.infoAsked.size(), 1u);

  // A unit that does not take firmware gets no dialog at all.
  unit->SetFeatureMask(0);
  ScriptedHost other;
  EXPECT_EQ(FirmwareUpdateOperation({unit}, other), 1);
  EXPECT_TRUE(other.shown.empty());
}

TEST_F(FirmwareDialogsTest, TrainUnitGoesThroughTftpFirstWithOneArgumentPerValue) {
  CLogCapture log;
  CAccessPoint* train = Unit("car 12", "10.20.0.7", 1);
  train->SetKind(kUnitTrain);
  RememberedPaths().m_ConfigFirmware = "/cfg/fw.img";
  ScriptedHost host;
  std::string seeded;
  host.steps = {[&](QDialog& dialog) {
                  seeded = TextOf(dialog, CUpdTrainDlg::kIdPath);
                  return Accept({{CUpdTrainDlg::kIdPath, ""}})(dialog);
                },
                Accept({{CUpdTrainDlg::kIdPath, "fw dir/train; fw.img"}, {CUpdTrainDlg::kIdRemoteName, "train fw.img"}}),
                Cancel()};
  FirmwareUpdateOperation({train}, host);
  EXPECT_EQ(seeded, "/cfg/fw.img");
  EXPECT_EQ(host.shown, (std::vector<std::string>{"CUpdTrainDlg", "CUpdTrainDlg", "CUpdfwDlg"}));
  ASSERT_EQ(m_Errors.size(), 1u);
  EXPECT_EQ(m_Errors[0].rfind("text 173", 0), 0u) << m_Errors[0];
  EXPECT_EQ(m_Errors[0].find("car 12"), std::string::npos) << m_Errors[0];
  EXPECT_EQ(m_Started, (std::vector<std::string>{"tftp|-m|binary|10.20.0.7|-c|put|fw dir/train; fw.img|train fw.img"}));
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes[0].caption, "WARNING");
  EXPECT_EQ(m_Boxes[0].icon, EBoxIcon::kWarning);
  EXPECT_EQ(RememberedPaths().m_ConfigFirmware, "fw dir/train; fw.img");
  EXPECT_TRUE(host.uploads.empty());
  // The client ended with 0 and without a word: the image went through. The unit is free again, the
  // program log says so, and no box follows the one that announced the transfer.
  ASSERT_TRUE(RunEvents([&] { return ClaimedUnits() == 0; }));
  EXPECT_TRUE(LogContains(log, "The firmware image train fw.img was sent to car 12 (10.20.0.7) over TFTP."));
  EXPECT_EQ(m_Boxes.size(), 1u);
}

// The TFTP put is a transfer like the others: the unit is held for it from the start until the
// client ends, other tools are refused meanwhile, and a unit another tool holds is refused to it
// with the claims' words (the dialog comes back). The client's end shows how it went.
TEST_F(FirmwareDialogsTest, TrainTransferHoldsTheUnitUntilTheClientEnds) {
  CAccessPoint* train = Unit("car 12", "10.20.0.7", 1);
  const CMacAddr mac = train->GetFirstInterface()->GetMac();
  // The client runs until the test ends it (or its transfer is cancelled).
  std::promise<ProgramEnd> ending;
  std::shared_future<ProgramEnd> ended = ending.get_future().share();
  std::atomic<int> waits{0};
  SetWatchedStarter([&](const std::string& program, const std::vector<std::string>& args) -> ProgramWait {
    std::string line = program;
    for (const std::string& arg : args) line += "|" + arg;
    m_Started.push_back(line);
    return [&waits, ended](const std::function<bool()>& cancelled) {
      ++waits;
      while (ended.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        if (cancelled()) return ProgramEnd{137, true, ""};
      }
      return ended.get();
    };
  });

  // Held by device management: refused, nothing started, the dialog again (then Cancel).
  std::string refusal;
  UnitClaimPtr managed = ClaimUnitTransfer(*train, "Device Management", refusal);
  ASSERT_TRUE(managed);
  ScriptedHost refused;
  refused.steps = {Accept({{CUpdTrainDlg::kIdPath, "fw/t.img"}}), Cancel()};
  TftpPutToUnit(*train, refused);
  EXPECT_EQ(refused.shown, (std::vector<std::string>{"CUpdTrainDlg", "CUpdTrainDlg"}));
  EXPECT_TRUE(m_Started.empty());
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes[0].caption, kProgramTitle);
  EXPECT_NE(m_Boxes[0].text.find("car 12 (00:30:1A:0B:00:01) is in a transfer of Device Management: a unit takes "
                                 "one transfer at a time"),
            std::string::npos)
      << m_Boxes[0].text;
  managed->Release();

  // Free: the client starts, and the unit is the train update's while it runs.
  m_Boxes.clear();
  ScriptedHost host;
  host.steps = {Accept({{CUpdTrainDlg::kIdPath, "fw/t.img"}})};
  TftpPutToUnit(*train, host);
  ASSERT_EQ(m_Started.size(), 1u);
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes[0].caption, "WARNING");
  ASSERT_TRUE(RunEvents([&] { return waits.load() == 1; }));
  EXPECT_EQ(UnitTransferHolder(mac), kTrainFirmwareTool);
  EXPECT_FALSE(ClaimUnitTransfer(*train, "Firmware Update", refusal));
  EXPECT_NE(refusal.find("is in a transfer of Train Unit Firmware Update"), std::string::npos) << refusal;
  // A second put to the same unit meanwhile is refused as well.
  ScriptedHost again;
  again.steps = {Accept({{CUpdTrainDlg::kIdPath, "fw/t.img"}}), Cancel()};
  TftpPutToUnit(*train, again);
  EXPECT_EQ(m_Started.size(), 1u);
  ASSERT_EQ(m_Boxes.size(), 2u);
  EXPECT_NE(m_Boxes[1].text.find("is in a transfer of Train Unit Firmware Update"), std::string::npos);

  // The client fails (with exit code 0, as tftp does): its words are shown, and the unit is free.
  ending.set_value(ProgramEnd{0, false, "Error code 1: File not found\n"});
  ASSERT_TRUE(RunEvents([&] { return m_Boxes.size() == 3; }));
  EXPECT_EQ(m_Boxes[2].text, "The firmware image t.img could not be sent to car 12 (10.20.0.7) over TFTP:\n"
                             "Error code 1: File not found");
  EXPECT_EQ(m_Boxes[2].caption, kProgramTitle);
  EXPECT_EQ(UnitTransferHolder(mac), "");
}

// The train unit's image is checked as a file before the transfer program starts: a folder, a file
// that cannot be read or an empty one is refused with the reason, the dialog comes back, and the
// unit is not held. Its contents are the train unit's business: a file without the FTP firmware
// header goes.
TEST_F(FirmwareDialogsTest, TrainImageIsCheckedAsAFileOnly) {
  std::ofstream("notes.img") << "a train unit's image, without the FTP firmware header\n";
  std::ofstream("empty.img");
  CAccessPoint* train = Unit("car 12", "10.20.0.7", 1);
  struct Case {
    const char* path;
    const char* says;  // "": sent
  } cases[] = {{"fw", "is not a file (it is a folder)"},
               {"missing.img", "No such file or directory"},
               {"empty.img", "is empty"},
               {"notes.img", ""},
               {"fw/t.img", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    m_Boxes.clear();
    m_Started.clear();
    ScriptedHost host;
    host.steps = {Accept({{CUpdTrainDlg::kIdPath, c.path}}), Cancel()};
    TftpPutToUnit(*train, host);
    if (c.says[0] == 0) {
      EXPECT_EQ(host.shown, (std::vector<std::string>{"CUpdTrainDlg"}));
      ASSERT_EQ(m_Started.size(), 1u);
      EXPECT_EQ(m_Started[0], std::string("tftp|-m|binary|10.20.0.7|-c|put|") + c.path);
      EXPECT_EQ(RememberedPaths().m_ConfigFirmware, c.path);
      // The transfer's warning only: the client ended without a word, and the unit is free again.
      ASSERT_TRUE(RunEvents([&] { return ClaimedUnits() == 0; }));
      EXPECT_EQ(m_Boxes.size(), 1u);
      continue;
    }
    EXPECT_EQ(host.shown, (std::vector<std::string>{"CUpdTrainDlg", "CUpdTrainDlg"}));
    EXPECT_TRUE(m_Started.empty());
    ASSERT_EQ(m_Boxes.size(), 1u);
    EXPECT_NE(m_Boxes[0].text.find(c.says), std::string::npos) << m_Boxes[0].text;
    EXPECT_NE(m_Boxes[0].text.find("Nothing was sent"), std::string::npos) << m_Boxes[0].text;
    EXPECT_EQ(ClaimedUnits(), 0u);
    EXPECT_NE(RememberedPaths().m_ConfigFirmware, c.path);  // remembered only once it is accepted
  }
}

TEST_F(FirmwareDialogsTest, TftpResultsSayHowTheClientEnded) {
  struct Case {
    ProgramEnd end;
    const char* text;
  };
  const Case cases[] = {
      {{0, false, "\n"}, "The firmware image fw.img was sent to car (10.0.0.9) over TFTP."},
      {{0, false, "Transfer timed out.\n"},
       "The firmware image fw.img could not be sent to car (10.0.0.9) over TFTP:\nTransfer timed out."},
      {{3, false, ""}, "The firmware image fw.img could not be sent to car (10.0.0.9) over TFTP:\n"
                       "tftp ended with exit code 3."},
      {{137, true, ""}, "The firmware transfer of fw.img to car (10.0.0.9) over TFTP was stopped before it ended."},
  };
  for (const Case& c : cases) EXPECT_EQ(TftpResultText("car (10.0.0.9)", "fw.img", c.end), c.text);
}

TEST_F(FirmwareDialogsTest, TrainTransferThatCannotStartIsAnErrorNotAWarning) {
  m_StartSucceeds = false;
  CAccessPoint* train = Unit("car 12", "10.20.0.7", 1);
  ScriptedHost host;
  host.steps = {Accept({{CUpdTrainDlg::kIdPath, "fw/t.img"}})};
  TftpPutToUnit(*train, host);
  ASSERT_EQ(m_Started.size(), 1u);
  // Without a remote name the image keeps its own name on the unit.
  EXPECT_EQ(m_Started[0], "tftp|-m|binary|10.20.0.7|-c|put|fw/t.img");
  ASSERT_EQ(m_Errors.size(), 1u);
  EXPECT_EQ(m_Errors[0].rfind("text 169", 0), 0u);
  EXPECT_TRUE(m_Boxes.empty());
  EXPECT_EQ(ClaimedUnits(), 0u);  // nothing runs: the unit is not held
}

}  // namespace
