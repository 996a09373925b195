// The firmware dialogs and the firmware operation that runs them, offscreen: the modal runs are
// scripted, the uploads, program starts, boxes and error reports are kept by the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <unistd.h>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "imaging/ImageHeader.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "operations/FirmwareOperation.h"
#include "operations/FirmwarePaths.h"
#include "operations/TransferHost.h"
#include "operations/TransferProgressDlg.h"
#include "operations/TransferTask.h"
#include "operations/UnitLaunch.h"
#include "operations/UpdFwMulti.h"
#include "operations/UnitClaims.h"
#include "operations/UpdTrainDlg.h"
#include "operations/UpdateUnitRow.h"
#include "operations/UpdfwDlg.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/ErrorReporter.h"
#include "ui/OperationKinds.h"

// The system's font library keeps a cache for the life of the process once a widget lays out text;
// the leak checker of the sanitizer build is told that this is not ours. Weak, so that another test
// file of this program may say the same.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

QApplication& Gui() {
  static int argc = 1;
  static char name[] = "test_operations";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
  return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Turns the event loop until `done` or five seconds are up.
bool RunEvents(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ::usleep(1000);
  }
  return true;
}

template <typename T>
T* Control(QWidget& dialog, int id) {
  return dialog.findChild<T*>(QString::number(id));
}

std::string TextOf(QWidget& dialog, int id) { return Control<QLineEdit>(dialog, id)->text().toStdString(); }

struct Box {
  std::string text;
  std::string caption;
};

// One scripted modal run: what the technician does in the dialog, and how it ends.
using Step = std::function<int(QDialog& dialog)>;

class ScriptedHost : public IFirmwareOpHost {
 public:
  int RunModal(QDialog& dialog) override {
    shown.push_back(dialog.metaObject()->className());
    if (steps.empty()) return QDialog::Rejected;
    Step step = steps.front();
    steps.pop_front();
    return step(dialog);
  }
  void OpenStatusDialog(CAccessPoint&) override { ++statusOpened; }
  void CloseStatusDialog() override { ++statusClosed; }
  void RequestInfo(CAccessPoint& unit) override { infoAsked.push_back(unit.GetName()); }
  bool UploadFirmware(QWidget*, CAccessPoint&, const std::string& path, const std::string& password) override {
    uploads.push_back(path + "|" + password);
    return !connects;
  }

  std::deque<Step> steps;
  std::vector<std::string> shown;
  std::vector<std::string> uploads;
  std::vector<std::string> infoAsked;
  int statusOpened = 0;
  int statusClosed = 0;
  bool connects = true;
};

// Types into the dialog's edits and presses OK (the dialog reads its controls on OK).
Step Accept(std::vector<std::pair<int, std::string>> edits) {
  return [edits](QDialog& dialog) {
    for (const auto& [id, text] : edits) Control<QLineEdit>(dialog, id)->setText(QString::fromStdString(text));
    dialog.accept();
    return static_cast<int>(QDialog::Accepted);
  };
}
Step Cancel() {
  return [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
}

class FirmwareDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gui();
    char dir[] = "/tmp/fwdialogs.XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    m_Dir = dir;
    m_OldDir = std::filesystem::current_path();
    std::filesystem::current_path(m_Dir);
    CErrorReporter::SHooks hooks;
    hooks.m_LoadText = [](int number) { return "text " + std::to_string(number); };
    hooks.m_ShowOwned = [this](QWidget*, const std::string& text) { m_Errors.push_back(text); };
    hooks.m_QueueToFrame = [this](const std::string& text) { m_Errors.push_back(text); };
    hooks.m_IsUiThread = [] { return true; };
    hooks.m_Now = [] { return 0u; };
    AppErrorReporter().SetHooks(hooks);
    SetAppMessageBox([this](const std::string& text, const std::string& caption) { m_Boxes.push_back({text, caption}); });
    SetProgramStarter([this](const std::string& program, const std::vector<std::string>& args) {
      std::string line = program;
      for (const std::string& arg : args) line += "|" + arg;
      m_Started.push_back(line);
      return m_StartSucceeds;
    });
    RememberedPaths() = CRememberedPaths();
    // The images the dialogs send, under the test's folder (the working folder).
    std::filesystem::create_directory(m_Dir / "fw");
    for (const char* name : {"fw/mast fw.img", "fw/a.img", "fw/x.img"}) WriteFirmwareImage(m_Dir / name, 4096);
  }
  // A file the firmware check takes: a unit image header with its CRC, then `size` bytes in all.
  static void WriteFirmwareImage(const std::filesystem::path& path, size_t size) {
    std::string bytes(size, '\x5a');
    auto* header = reinterpret_cast<uint8_t*>(bytes.data());
    std::fill(header, header + kImageHeaderSize, 0);
    InitUnitImageHeader(header, 8);
    PutLe32(header + kImgHeaderCrc, ImageHeaderCrc(header));
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void TearDown() override {
    // A transfer a test left running ends here, its unit let go: none is held into the next test.
    EndAllTransferThreads();
    TakeWindowMail();
    SetProgramStarter({});
    SetWatchedStarter({});
    SetAppMessageBox({});
    SetImageFileChooser({});
    AppErrorReporter().CloseErrorRecord();
    AppErrorReporter().SetHooks({});
    std::filesystem::current_path(m_OldDir);
    std::filesystem::remove_all(m_Dir);
  }

  CAccessPoint* Unit(const std::string& name, const char* address, uint8_t hops, uint8_t mode = kModeAp) {
    CAccessPoint& unit = m_Units.emplace_back();
    unit.SetName(name);
    unit.SetFeatureMask(1u << kOpFirmwareUpdate);
    unit.m_mode = mode;
    unit.SetHopCount(hops);
    const uint8_t mac[6] = {0x00, 0x30, 0x1a, 0x0b, 0x00, static_cast<uint8_t>(m_Units.size())};
    CHostIntf& intf = m_Intfs.emplace_back(CMacAddr(mac));
    unsigned a, b, c, d;
    EXPECT_EQ(std::sscanf(address, "%u.%u.%u.%u", &a, &b, &c, &d), 4);
    intf.SetIp(CIpAddr((a << 24) | (b << 16) | (c << 8) | d));
    unit.AddInterface(&intf);
    return &unit;
  }

  std::filesystem::path m_Dir, m_OldDir;
  std::deque<CHostIntf> m_Intfs;
  std::deque<CAccessPoint> m_Units;
  std::vector<std::string> m_Errors;
  std::vector<Box> m_Boxes;
  std::vector<std::string> m_Started;
  bool m_StartSucceeds = true;
};

TEST_F(FirmwareDialogsTest, RowsGoFurthestUnitFirstAndMoveWithinTheList) {
  CAccessPoint* one = Unit("one", "10.0.0.1", 1);
  CAccessPoint* three = Unit("three", "10.0.0.3", 3);
  CAccessPoint* two = Unit("two", "10.0.0.2", 2);
  std::vector<UpdateUnitRow> rows = BuildUpdateRows({one, three, two});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].m_Name, "three");
  EXPECT_EQ(rows[1].m_Name, "two");
  EXPECT_EQ(rows[2].m_Name, "one");
  EXPECT_EQ(rows[0].m_IpAddress, "10.0.0.3");

  // Move up on the first row and down on the last change nothing.
  EXPECT_EQ(MoveUpdateRowUp(rows, 0), -1);
  EXPECT_EQ(MoveUpdateRowDown(rows, 2), -1);
  EXPECT_EQ(MoveUpdateRowUp(rows, -1), -1);
  EXPECT_EQ(MoveUpdateRowDown(rows, 0), 1);
  EXPECT_EQ(rows[1].m_Name, "three");
  EXPECT_FALSE(RemoveUpdateRow(rows, -1));
  EXPECT_TRUE(RemoveUpdateRow(rows, 0));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].m_Name, "three");

  // A first-hop unit names no parent.
  const std::vector<std::string> texts = UpdateRowTexts(rows[1]);
  ASSERT_EQ(texts.size(), static_cast<size_t>(kUpdateRowColumns));
  EXPECT_EQ(texts[2], "No");
  EXPECT_EQ(texts[3], "00:30:1A:0B:00:01");
  EXPECT_EQ(texts[5], "");
  EXPECT_EQ(texts[6], "1");
}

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
  // The box names the firmware image that is missing, and no status window stands behind it.
  ASSERT_EQ(m_Errors.size(), 1u);
  EXPECT_EQ(m_Errors[0].rfind(NoFirmwareImageText("mast"), 0), 0u) << m_Errors[0];
  EXPECT_NE(m_Errors[0].find("No firmware image was given for mast"), std::string::npos);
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
  CAccessPoint* train = Unit("car 12", "10.20.0.7", 1);
  train->SetKind(kUnitTrain);
  RememberedPaths().m_ConfigFirmware = "/cfg/fw.img";
  ScriptedHost host;
  std::string seeded;
  host.steps = {[&](QDialog& dialog) {
                  seeded = TextOf(dialog, CUpdTrainDlg::kIdPath);
                  return Accept({{CUpdTrainDlg::kIdPath, ""}})(dialog);
                },
                Accept({{CUpdTrainDlg::kIdPath, "/srv/fw dir/train; fw.img"}, {CUpdTrainDlg::kIdRemoteName, "train fw.img"}}),
                Cancel()};
  FirmwareUpdateOperation({train}, host);
  EXPECT_EQ(seeded, "/cfg/fw.img");
  EXPECT_EQ(host.shown, (std::vector<std::string>{"CUpdTrainDlg", "CUpdTrainDlg", "CUpdfwDlg"}));
  ASSERT_EQ(m_Errors.size(), 1u);
  EXPECT_EQ(m_Errors[0].rfind(NoFirmwareImageText("car 12"), 0), 0u) << m_Errors[0];
  EXPECT_EQ(m_Started, (std::vector<std::string>{"tftp|-m|binary|10.20.0.7|-c|put|/srv/fw dir/train; fw.img|train fw.img"}));
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes[0].caption, "WARNING");
  EXPECT_EQ(RememberedPaths().m_ConfigFirmware, "/srv/fw dir/train; fw.img");
  EXPECT_TRUE(host.uploads.empty());
  // The client ended without a word: the image went through, and the unit is free again.
  ASSERT_TRUE(RunEvents([&] { return m_Boxes.size() == 2; }));
  EXPECT_EQ(m_Boxes[1].text, "The firmware image train fw.img was sent to car 12 (10.20.0.7) over TFTP.");
  EXPECT_EQ(ClaimedUnits(), 0u);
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
  refused.steps = {Accept({{CUpdTrainDlg::kIdPath, "/fw/t.img"}}), Cancel()};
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
  host.steps = {Accept({{CUpdTrainDlg::kIdPath, "/fw/t.img"}})};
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
  again.steps = {Accept({{CUpdTrainDlg::kIdPath, "/fw/t.img"}}), Cancel()};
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
  host.steps = {Accept({{CUpdTrainDlg::kIdPath, "/fw/t.img"}})};
  TftpPutToUnit(*train, host);
  ASSERT_EQ(m_Started.size(), 1u);
  // Without a remote name the image keeps its own name on the unit.
  EXPECT_EQ(m_Started[0], "tftp|-m|binary|10.20.0.7|-c|put|/fw/t.img");
  ASSERT_EQ(m_Errors.size(), 1u);
  EXPECT_EQ(m_Errors[0].rfind("text 169", 0), 0u);
  EXPECT_TRUE(m_Boxes.empty());
  EXPECT_EQ(ClaimedUnits(), 0u);  // nothing runs: the unit is not held
}

TEST_F(FirmwareDialogsTest, ManyUnitsOpenTheMultiDialogWithTheCapableOnes) {
  CAccessPoint* near = Unit("near", "10.0.0.1", 1);
  CAccessPoint* far = Unit("far", "10.0.0.3", 3);
  CAccessPoint* unable = Unit("unable", "10.0.0.4", 4);
  unable->SetFeatureMask(0);
  RememberedPaths().m_FtpFirmware = "/fw/start.img";
  ScriptedHost host;
  std::vector<std::string> listed;
  std::string offeredPath;
  host.steps = {[&](QDialog& dialog) {
    auto* list = Control<QTreeWidget>(dialog, CUpdFwMulti::kIdList);
    for (int i = 0; i < list->topLevelItemCount(); ++i) listed.push_back(list->topLevelItem(i)->text(0).toStdString());
    offeredPath = TextOf(dialog, CUpdFwMulti::kIdPath);
    return Accept({{CUpdFwMulti::kIdPath, "/fw/chosen.img"}})(dialog);
  }};
  EXPECT_EQ(FirmwareUpdateOperation({near, unable, far}, host), 1);
  EXPECT_EQ(listed, (std::vector<std::string>{"far", "near"}));
  EXPECT_EQ(offeredPath, "/fw/start.img");
  EXPECT_EQ(RememberedPaths().m_FtpFirmware, "/fw/chosen.img");
  EXPECT_TRUE(host.uploads.empty());
}

TEST_F(FirmwareDialogsTest, MultiRunCountsOnlyConfirmedUnitsAndTellsWhichBoxToShow) {
  CAccessPoint* a = Unit("a", "10.0.0.1", 3);
  CAccessPoint* b = Unit("b", "10.0.0.2", 2);
  CAccessPoint* c = Unit("c", "10.0.0.3", 1);
  CUpdFwMulti dialog({c, a, b});
  dialog.OnInitDialog();
  std::mutex lock;
  std::vector<std::string> order;
  std::vector<std::string> asked;
  dialog.SetRequestInfo([&asked](CAccessPoint& unit) { asked.push_back(unit.GetName()); });
  dialog.SetUploader([&](const TransferUnitFacts& unit, const std::string& path, const std::string& password,
                         const TransferControlPtr&, const QPointer<QObject>&, std::string& reply) {
    {
      std::lock_guard<std::mutex> guard(lock);
      order.push_back(unit.m_Name + "|" + unit.m_Address + "|" + path + "|" + password);
    }
    if (unit.m_Name == "a") {
      reply = "Transfer Succeeded (226 Transfer complete).";
      return 1;
    }
    if (unit.m_Name == "b") {
      reply = "426 Connection closed; transfer aborted.";
      return 1;
    }
    reply = "Connection refused";
    return 0;
  });
  Control<QLineEdit>(dialog, CUpdFwMulti::kIdPath)->setText("fw/x.img");
  Control<QLineEdit>(dialog, CUpdFwMulti::kIdPassword)->setText("pw");
  // Start runs from its timer, after the click; the uploads run behind the window.
  Control<QPushButton>(dialog, CUpdFwMulti::kIdStart)->click();
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(RunEvents([&] { return !m_Boxes.empty(); }));
  EXPECT_FALSE(dialog.IsRunning());
  EXPECT_EQ(order, (std::vector<std::string>{"a|10.0.0.1|fw/x.img|pw", "b|10.0.0.2|fw/x.img|pw",
                                             "c|10.0.0.3|fw/x.img|pw"}));
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));
  const std::string log = dialog.LogText();
  EXPECT_NE(log.find("Starting to update firmware on devices\n"), std::string::npos);
  EXPECT_NE(log.find("Updating firmware on AP a IP 10.0.0.1\n"), std::string::npos);
  EXPECT_NE(log.find("FTP returned Error : Connection refused\n"), std::string::npos);
  EXPECT_NE(log.find("Completed Firmware Update on AP c\n"), std::string::npos);
  // The rows' lines come before the summary.
  EXPECT_LT(log.find("Completed Firmware Update on AP c"), log.find("Success on 1 out of 3 APs."));
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes[0].caption, "Error");

  // Every row confirmed: the summary in a success box.
  dialog.SetUploader([](const TransferUnitFacts&, const std::string&, const std::string&, const TransferControlPtr&,
                        const QPointer<QObject>&, std::string& reply) {
    reply = "Transfer Succeeded (226 Transfer complete).";
    return 1;
  });
  dialog.RunUpdates();
  ASSERT_TRUE(RunEvents([&] { return m_Boxes.size() == 2; }));
  EXPECT_EQ(dialog.LastResult().m_Successes, 3);
  EXPECT_EQ(m_Boxes[1].caption, "Success");
  EXPECT_NE(m_Boxes[1].text.find("Success on 3 out of 3 APs."), std::string::npos);

  // A unit another tool is transferring to is not sent a second transfer: its row fails with the
  // tool named, and the run goes on with the others.
  std::string refusal;
  UnitClaimPtr held = ClaimUnitTransfer(*b, "Device Management", refusal);
  ASSERT_TRUE(held);
  dialog.RunUpdates();
  ASSERT_TRUE(RunEvents([&] { return m_Boxes.size() == 3; }));
  EXPECT_EQ(dialog.LastResult().m_Successes, 2);
  const std::string refused = dialog.LogText();
  const size_t line = refused.find("FTP returned Error : b (00:30:1A:0B:00:");
  ASSERT_NE(line, std::string::npos) << refused;
  EXPECT_NE(refused.find(") is in a transfer of Device Management: a unit takes one transfer at a time", line),
            std::string::npos)
      << refused;
  EXPECT_EQ(UnitTransferHolder(held->Mac()), "Device Management");
}

// A unit that never answers holds only its own row: Cancel ends its upload at once (logged as
// cancelled, never counted), the run goes on with the next unit, and the window keeps working.
TEST_F(FirmwareDialogsTest, CancelEndsTheStuckUnitAndTheRunGoesOn) {
  CUpdFwMulti dialog({Unit("stuck", "10.0.0.1", 2), Unit("good", "10.0.0.2", 1)});
  dialog.OnInitDialog();
  std::atomic<bool> started{false};
  dialog.SetUploader([&](const TransferUnitFacts& unit, const std::string&, const std::string&,
                         const TransferControlPtr& control, const QPointer<QObject>&, std::string& reply) {
    if (unit.m_Name == "stuck") {
      started = true;
      while (!control->IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      reply = "The transfer was cancelled.";
      return 0;
    }
    reply = "Transfer Succeeded (226 Transfer complete).";
    return 1;
  });
  Control<QLineEdit>(dialog, CUpdFwMulti::kIdPath)->setText("fw/x.img");
  dialog.RunUpdates();
  ASSERT_TRUE(RunEvents([&] { return started.load(); }));
  EXPECT_TRUE(dialog.IsRunning());
  EXPECT_FALSE(Control<QPushButton>(dialog, CUpdFwMulti::kIdStart)->isEnabled());
  auto* cancel = Control<QPushButton>(dialog, CUpdFwMulti::kIdCancelTransfer);
  ASSERT_TRUE(cancel->isEnabled());
  const auto clicked = std::chrono::steady_clock::now();
  cancel->click();
  ASSERT_TRUE(RunEvents([&] { return !m_Boxes.empty(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(1));
  EXPECT_EQ(dialog.LastResult().m_Successes, 1);
  EXPECT_EQ(dialog.LastResult().m_Cancelled, 1);
  const std::string log = dialog.LogText();
  EXPECT_NE(log.find("FTP returned Error : Transfer cancelled by the user."), std::string::npos) << log;
  EXPECT_NE(log.find("Completed Firmware Update on AP good"), std::string::npos) << log;
  EXPECT_NE(log.find("Success on 1 out of 2 APs."), std::string::npos) << log;
  EXPECT_EQ(m_Boxes[0].caption, "Error");
}

// Closing the window during a run asks first; No keeps the run, Yes cancels it and closes the window
// once the current upload has ended, without the run's result box.
TEST_F(FirmwareDialogsTest, ClosingDuringARunAsksThenCancels) {
  CUpdFwMulti dialog({Unit("one", "10.0.0.1", 2), Unit("two", "10.0.0.2", 1)});
  dialog.OnInitDialog();
  std::atomic<int> uploads{0};
  dialog.SetUploader([&](const TransferUnitFacts&, const std::string&, const std::string&,
                         const TransferControlPtr& control, const QPointer<QObject>&, std::string& reply) {
    ++uploads;
    while (!control->IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    reply = "cancelled";
    return 0;
  });
  std::vector<std::string> asked;
  bool answer = false;
  CTransferProgressDlg::SetConfirm([&](const std::string& question) {
    asked.push_back(question);
    return answer;
  });
  Control<QLineEdit>(dialog, CUpdFwMulti::kIdPath)->setText("fw/x.img");
  dialog.show();
  dialog.RunUpdates();
  ASSERT_TRUE(RunEvents([&] { return uploads.load() == 1; }));
  dialog.reject();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.IsRunning());
  answer = true;
  dialog.reject();
  ASSERT_TRUE(RunEvents([&] { return !dialog.isVisible(); }));
  EXPECT_FALSE(dialog.IsRunning());
  EXPECT_EQ(uploads.load(), 1) << "the second unit was not started";
  EXPECT_TRUE(m_Boxes.empty());
  EXPECT_NE(dialog.LogText().find("Firmware Transfers cancelled by the user."), std::string::npos);
  CTransferProgressDlg::SetConfirm({});
}

// The columns are shared out over the list's width once the window is laid out, not before.
TEST_F(FirmwareDialogsTest, ManyUnitColumnsFollowTheLaidOutWidth) {
  CUpdFwMulti dialog({Unit("a", "10.0.0.1", 2), Unit("b", "10.0.0.2", 1)});
  dialog.OnInitDialog();
  dialog.show();
  ASSERT_TRUE(RunEvents([&] { return dialog.isVisible(); }));
  auto* list = Control<QTreeWidget>(dialog, CUpdFwMulti::kIdList);
  const int share = list->viewport()->width() / 27;
  ASSERT_GT(share, 10);
  EXPECT_EQ(list->columnWidth(0), 3 * share);
  EXPECT_EQ(list->columnWidth(3), 4 * share);
  EXPECT_GT(list->columnWidth(2), 26);
}

TEST_F(FirmwareDialogsTest, MultiRunWithoutImageReportsEachRowAndListButtonsFollowTheSelection) {
  CUpdFwMulti dialog({Unit("a", "10.0.0.1", 3), Unit("b", "10.0.0.2", 2), Unit("c", "10.0.0.3", 1)});
  dialog.OnInitDialog();
  std::atomic<int> uploads{0};
  dialog.SetUploader([&uploads](const TransferUnitFacts&, const std::string&, const std::string&,
                                const TransferControlPtr&, const QPointer<QObject>&, std::string&) {
    ++uploads;
    return 1;
  });
  dialog.RunUpdates();
  ASSERT_TRUE(RunEvents([&] { return !m_Boxes.empty(); }));
  EXPECT_EQ(dialog.LastResult().m_Successes, 0);
  EXPECT_EQ(uploads.load(), 0);
  EXPECT_EQ(m_Errors.size(), 3u);
  EXPECT_NE(dialog.LogText().find("Success on 0 out of 3 APs."), std::string::npos);
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes[0].caption, "Error");

  auto* list = Control<QTreeWidget>(dialog, CUpdFwMulti::kIdList);
  auto* up = Control<QPushButton>(dialog, CUpdFwMulti::kIdMoveUp);
  auto* down = Control<QPushButton>(dialog, CUpdFwMulti::kIdMoveDown);
  list->setCurrentItem(list->topLevelItem(0));
  EXPECT_FALSE(up->isEnabled());
  EXPECT_TRUE(down->isEnabled());
  down->click();
  EXPECT_EQ(dialog.Rows()[1].m_Name, "a");
  EXPECT_EQ(list->topLevelItem(1)->text(0).toStdString(), "a");
  EXPECT_TRUE(up->isEnabled());
  down->click();
  EXPECT_EQ(dialog.Rows()[2].m_Name, "a");
  EXPECT_FALSE(down->isEnabled());
  Control<QPushButton>(dialog, CUpdFwMulti::kIdRemove)->click();
  EXPECT_EQ(dialog.Rows().size(), 2u);
  EXPECT_EQ(list->topLevelItemCount(), 2);
}

// The one-unit upload, for real, to a unit whose FTP port refuses the connection:
// it runs behind a progress window, the status window closes before the result is shown (it would
// still read "Connection close!"), and the box says what failed in the technician's words, without
// the library's own text.
TEST_F(FirmwareDialogsTest, AFailedUploadSaysWhatFailedAfterTheStatusWindowCloses) {
  class CSessionHost : public ITransferHost {
   public:
    platform::CInetSession* SharedSession() override { return &session; }
    platform::CInetSession session;
  } transferHost;
  SetTransferHost(&transferHost);
  struct CRealHost : IFirmwareOpHost {
    int RunModal(QDialog& dialog) override {
      if (runs++ > 0) return QDialog::Rejected;
      dialog.findChild<QLineEdit*>(QString::number(CUpdfwDlg::kIdPath))->setText(QString::fromStdString(path));
      dialog.accept();
      return QDialog::Accepted;
    }
    void CloseStatusDialog() override { events->push_back("status closed"); }
    std::string path;
    int runs = 0;
    std::vector<std::string>* events = nullptr;
  } host;
  std::vector<std::string> events;
  host.events = &events;
  host.path = (m_Dir / "fw" / "real.img").string();
  WriteFirmwareImage(host.path, 200 * 1024);
  SetAppMessageBox([&](const std::string& text, const std::string&) { events.push_back("box: " + text); });
  CAccessPoint* unit = Unit("mast", "127.0.0.1", 1);
  FirmwareUpdateOperation({unit}, host);
  SetTransferHost(nullptr);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "status closed");
  EXPECT_EQ(events[1].rfind("box: The unit at 127.0.0.1 did not accept an FTP connection on port 21", 0), 0u)
      << events[1];
  for (const std::string& e : events) EXPECT_EQ(e.find("Couldn't connect"), std::string::npos) << e;
  EXPECT_EQ(host.runs, 2) << "no connection: the dialog is shown again";
}

// A file that is no firmware image (random bytes, a missing file) is refused before any connection, in
// the technician's words naming the file: the one-unit dialog comes back, the many-unit run does not
// start.
TEST_F(FirmwareDialogsTest, AFileThatIsNoFirmwareImageIsRefusedBeforeAnyTransfer) {
  const std::string random = (m_Dir / "random.img").string();
  { std::ofstream(random, std::ios::binary) << std::string(200 * 1024, '\x5a'); }
  const std::string shortFile = (m_Dir / "short.img").string();
  { std::ofstream(shortFile, std::ios::binary) << "ImageStr"; }
  const std::string missing = (m_Dir / "gone.img").string();
  struct Case {
    std::string path;
    const char* said;
  } cases[] = {{random, "is not a firmware image"}, {shortFile, "is not a firmware image"},
               {missing, "cannot be read"}};
  for (const Case& c : cases) {
    m_Boxes.clear();
    CAccessPoint* unit = Unit("mast", "10.0.0.7", 1);
    ScriptedHost host;
    host.steps = {Accept({{CUpdfwDlg::kIdPath, c.path}}), Cancel()};
    FirmwareUpdateOperation({unit}, host);
    EXPECT_TRUE(host.uploads.empty()) << c.path;
    EXPECT_EQ(host.statusOpened, 0) << c.path;
    EXPECT_EQ(host.shown.size(), 2u) << "the dialog comes back: " << c.path;
    ASSERT_EQ(m_Boxes.size(), 1u) << c.path;
    EXPECT_NE(m_Boxes[0].text.find(c.said), std::string::npos) << m_Boxes[0].text;
    EXPECT_NE(m_Boxes[0].text.find(c.path), std::string::npos) << m_Boxes[0].text;
  }

  m_Boxes.clear();
  CUpdFwMulti dialog({Unit("a", "10.0.0.1", 2), Unit("b", "10.0.0.2", 1)});
  dialog.OnInitDialog();
  int uploads = 0;
  dialog.SetUploader([&](const TransferUnitFacts&, const std::string&, const std::string&, const TransferControlPtr&,
                         const QPointer<QObject>&, std::string&) { return ++uploads, 1; });
  Control<QLineEdit>(dialog, CUpdFwMulti::kIdPath)->setText(QString::fromStdString(random));
  dialog.RunUpdates();
  EXPECT_FALSE(dialog.IsRunning());
  EXPECT_EQ(uploads, 0);
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_NE(m_Boxes[0].text.find("is not a firmware image"), std::string::npos) << m_Boxes[0].text;
  EXPECT_NE(dialog.LogText().find("is not a firmware image"), std::string::npos);
}

}  // namespace
