// The device record and history windows offscreen: a MAC refused or taken in either form, the
// rework controls following the reworked box, the checks of OK in their order, the exact record
// written for a new and a reworked unit, the folder chooser, and the history's list and log.
#ifdef WMXQV_PRODTEST_WINDOWS

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "prodtest/ProdDeviceDlg.h"
#include "prodtest/ProdHistory.h"
#include "prodtest/ProdRecord.h"
#include "prodtest/ProdTestTool.h"
#include "support/FakeUnitModelHost.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"

namespace {

namespace fs = std::filesystem;

// These bytes are compared as part of whole files, so the spelling of the first heading and the
// blank after each comma count. A change here has to go together with a change in what the record
// writer puts out.
constexpr const char* kHeader =
    "MAC Addres, Cpu Serial, Radio Serial, Assembly Rev, Product Num, Rework Flags, Rework Notes\n";
// A record's name starts with the unit's MAC in lower case with dots, then the run in at least
// three digits. For 02:5A:00:A1:B2:C3 as a new unit, run 0, that gives this name.
constexpr const char* kNewName = "02.5a.00.a1.b2.c3_Production_Test_Record_000.csv";
// The fixtures' unit.
constexpr const char* kFixtureDotted = "02.5a.00.01.02.03";
// The same address as kFixtureDotted in the form a record's first cell holds. Tests use the dotted
// form to build file names and this one to type the MAC and to check contents.
constexpr const char* kFixtureColon = "02:5A:00:01:02:03";

// Opened in binary so that line ends are compared exactly as written. A file that cannot be opened
// gives an empty string, so a missing record shows up as a failed comparison.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Fixture(const std::string& name) {
  return ReadAll(fs::path(WMXQV_SOURCE_DIR) / "tests/prodtest/fixtures" / name);
}

// Sorted because directory_iterator gives no fixed order. A folder that does not exist makes the
// iterator throw, so tests list folders they have created.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test a temporary record folder, collects message boxes instead of showing them, and
// notes how the dialog finished. A test calls Open, then Fill, then a handler such as OnOK
// directly, and looks at boxes, finished and the folder. The dialog pointer is null until Open, so
// Fill and ClickReworked must come after it.
class ProdDeviceDlgTest : public ::testing::Test {
 public:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal. The blanks in the name put a path with spaces through each test.
    char pattern[] = "/tmp/prodtest device XXXXXX";
    dir = ::mkdtemp(pattern);
    // The handler receives the text first, while the pair stores the caption first. It captures
    // this fixture, so it must be taken out again before the fixture goes away.
    SetAppMessageBox([this](const std::string& text, const std::string& caption, EBoxIcon icon) {
      boxes.emplace_back(caption, text);
      icons.push_back(icon);
    });
    // Set before a test calls Open, as the dialog shows this folder from the start. A test that
    // wants another folder changes it before Open too.
    options.m_RecordDir = dir.string();
  }
  // The dialog goes first, while the options it points to and the box handler still exist. Then
  // the handler that captures this fixture is removed, and last the folder with whatever the test
  // wrote.
  void TearDown() override {
    dialog.reset();
    SetAppMessageBox(nullptr);
    fs::remove_all(dir);
  }

  // Replaces the dialog of an earlier round, so a loop gets fresh fields for each case.
  // OnInitDialog is called by hand because the window is not run here. The options go in by
  // pointer, which lets a test read back what the dialog changed. Neither boxes nor finished is
  // cleared, so loops do that themselves.
  CProdDeviceDlg& Open(CAccessPoint* unit = nullptr) {
    dialog = std::make_unique<CProdDeviceDlg>(unit, nullptr, &options);
    dialog->OnInitDialog();
    QObject::connect(dialog.get(), &QDialog::finished, [this](int result) { finished.push_back(result); });
    return *dialog;
  }
  // The defaults make a complete entry, so a test spells out just the field it is about. The
  // product is an index in the combo box: 1 is WMX2-QVKB-W-A, and -1 leaves nothing selected.
  void Fill(const std::string& mac, const std::string& cpu = "CPU-1", const std::string& radio = "RAD-1",
            const std::string& rev = "B", int product = 1) {
    dialog->MacEdit()->setText(QString::fromStdString(mac));
    dialog->CpuSerialEdit()->setText(QString::fromStdString(cpu));
    dialog->RadioSerialEdit()->setText(QString::fromStdString(radio));
    dialog->AssemblyRevEdit()->setText(QString::fromStdString(rev));
    dialog->ProductCombo()->setCurrentIndex(product);
  }
  // Clicks the reworked box as the user does.
  void ClickReworked() { dialog->ReworkedBox()->click(); }
  // Gives an empty string when no box came up, so it can be streamed into a failure message
  // without a check.
  std::string LastBox() const { return boxes.empty() ? std::string() : boxes.back().second; }
  // Asks for exactly one finish, so a dialog that finished twice, or a result left from an earlier
  // round, does not count as accepted.
  bool Accepted() const { return finished.size() == 1 && finished[0] == QDialog::Accepted; }

  fs::path dir;
  // Declared before the dialog that holds a pointer to it, so it is destroyed after the dialog.
  CAppOptions options;
  std::unique_ptr<CProdDeviceDlg> dialog;
  std::vector<std::pair<std::string, std::string>> boxes;  // caption, text
  std::vector<EBoxIcon> icons;  // of every box, never cleared
  std::vector<int> finished;
};

// The other fields are filled by default, so the MAC alone can be the reason. The list holds a
// foreign prefix, a wrong third byte, 13 and 14 plain digits, two texts of 16 characters (a
// separator missing, a digit missing), and a letter that is not hex.
TEST_F(ProdDeviceDlgTest, InvalidMacsAreRefusedAndTheDialogStaysOpen) {
  for (const char* mac : {"00:A0:B1:C2:D3:E4", "02:5A:01:A1:B2:C3", "025A00A1B2C3D", "025A00A1B2C3DE",
                          "02:5A:00:A1:B2C3", "02:5A:00:A1:B2:C", "02:5A:00:A1:B2:Z3"}) {
    // Without this, LastBox could return the box of the previous MAC and hide that the current one
    // raised none.
    boxes.clear();
    Open();
    Fill(mac);
    dialog->OnOK();
    EXPECT_EQ(LastBox(), " Invalid Mac address ") << mac;
    EXPECT_TRUE(finished.empty()) << mac;
    // Keeps one wrongly accepted MAC from failing the rounds after it as well.
    finished.clear();
  }
  EXPECT_TRUE(Listing(dir).empty());
}

// Colons, no separators and dots must end in one file name and one content. The name takes the MAC
// in lower case with dots, the record cell in upper case with colons, whatever was typed.
TEST_F(ProdDeviceDlgTest, BothMacFormsWriteTheSameRecordOfRun000) {
  for (const char* mac : {"02:5a:00:a1:b2:c3", "025A00A1B2C3", "02.5A.00.A1.B2.C3"}) {
    finished.clear();
    Open();
    Fill(mac, "CPU-0042", "RAD-7781", "C", 1);
    dialog->OnOK();
    ASSERT_TRUE(Accepted()) << mac << ": " << LastBox();
    EXPECT_EQ(Listing(dir), std::vector<std::string>{kNewName});
    // A new unit has rework flags 0 and no notes, so the line ends in a comma, a blank and the
    // line break.
    EXPECT_EQ(ReadAll(dir / kNewName),
              std::string(kHeader) + "02:5A:00:A1:B2:C3, CPU-0042, RAD-7781, C, WMX2-QVKB-W-A, 0, \n");
    EXPECT_EQ(dialog->MacEdit()->text().toStdString(), "02:5A:00:A1:B2:C3");  // shown in the record's form
    // The next form has to write the file itself; a leftover with the same name would satisfy both
    // the listing and the content check.
    fs::remove(dir / kNewName);
  }
  EXPECT_TRUE(boxes.empty());
}

// Several cases are wrong in more than one way, which fixes the order. With MAC "zz", no serials
// and no product, the product is reported; with "zz" and just the CPU serial missing, the
// incomplete entry is reported and not the MAC. The comma cases have a valid MAC and filled
// serials, so they get as far as the field check.
TEST_F(ProdDeviceDlgTest, OkChecksInOrderAndRefusesWhatWouldBreakTheRecord) {
  const struct {
    const char* what;
    // A function and not a set of values, because the fields exist only once Open has run for the
    // case. It takes the fixture so that it can call Fill.
    std::function<void(ProdDeviceDlgTest&)> set;
    const char* box;
  } cases[] = {
      {"no product", [](ProdDeviceDlgTest& t) { t.Fill("zz", "", "", "", -1); },
       "Product Number must be selected before continuing!!"},
      {"no CPU serial", [](ProdDeviceDlgTest& t) { t.Fill("zz", "", "RAD-1"); },
       " All Three of CPU, Radio and MAC must be filled in for a complete record"},
      {"no radio serial", [](ProdDeviceDlgTest& t) { t.Fill("025A00A1B2C3", "CPU-1", ""); },
       " All Three of CPU, Radio and MAC must be filled in for a complete record"},
      {"no MAC", [](ProdDeviceDlgTest& t) { t.Fill(""); },
       " All Three of CPU, Radio and MAC must be filled in for a complete record"},
      {"a comma in the CPU serial", [](ProdDeviceDlgTest& t) { t.Fill("025A00A1B2C3", "CPU,1"); },
       "A record field cannot hold a comma or a line break:\nCPU,1"},
      {"a comma in the assembly revision", [](ProdDeviceDlgTest& t) { t.Fill("025A00A1B2C3", "CPU-1", "RAD-1", "B,2"); },
       "A record field cannot hold a comma or a line break:\nB,2"},
  };
  for (const auto& c : cases) {
    boxes.clear();
    finished.clear();
    Open();
    c.set(*this);
    dialog->OnOK();
    // Exactly one box: OK stops at the first check that fails and does not go on to report the
    // others.
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].second, c.box) << c.what;
    EXPECT_EQ(boxes[0].first, "") << c.what;
    EXPECT_TRUE(finished.empty()) << c.what;
  }
  EXPECT_TRUE(Listing(dir).empty());
}

// Goes through the box three times: refused for a bad MAC, accepted with a stored record, and
// cleared again.
TEST_F(ProdDeviceDlgTest, ReworkControlsFollowTheReworkedBoxAndNeedAValidMacFirst) {
  // Gives the unit a run 003 to load. Ticking the box reads the latest record, so without this
  // file the second click would raise the load error.
  fs::copy_file(fs::path(WMXQV_SOURCE_DIR) / "tests/prodtest/fixtures/pass_record.csv",
                dir / (std::string(kFixtureDotted) + "_Pass_Production_Test_Record_003.csv"));
  Open();
  // The flag boxes and the notes go together, and the MAC field is their opposite: it is locked
  // while the unit counts as reworked, since the loaded fields belong to that MAC.
  const auto reworkEnabled = [this](bool on) {
    for (int i = 0; i < CProdDeviceDlg::kFlagBoxCount; ++i) EXPECT_EQ(dialog->FlagBox(i)->isEnabled(), on) << i;
    EXPECT_EQ(dialog->ReworkNotesEdit()->isEnabled(), on);
    EXPECT_EQ(dialog->MacEdit()->isEnabled(), !on);
  };
  reworkEnabled(false);
  // Five pairs instead of six, so the click must be undone by the dialog itself.
  Fill("02:5A:00:01:02");
  ClickReworked();
  EXPECT_EQ(LastBox(), "you must first enter valid Mac Address!!");
  EXPECT_FALSE(dialog->ReworkedBox()->isChecked());
  reworkEnabled(false);

  boxes.clear();
  // The serials are left empty on purpose, as the record fills in just those that are empty.
  Fill(kFixtureColon, "", "", "", 0);
  // The box and the notes are disabled at this point, but can still be set from code. That plants
  // old rework data which the next click has to clear.
  dialog->FlagBox(0)->setChecked(true);
  dialog->ReworkNotesEdit()->setText("left over");
  ClickReworked();
  EXPECT_TRUE(boxes.empty()) << LastBox();
  EXPECT_TRUE(dialog->ReworkedBox()->isChecked());
  reworkEnabled(true);
  // The latest record's fields come in; the rework of before is cleared.
  EXPECT_EQ(dialog->CpuSerialEdit()->text(), "CPU-0042");
  EXPECT_EQ(dialog->RadioSerialEdit()->text(), "RAD-7781");
  EXPECT_EQ(dialog->AssemblyRevEdit()->text(), "C");
  EXPECT_EQ(dialog->ProductCombo()->currentText(), "WMX2-QVKB-W-A");
  EXPECT_FALSE(dialog->FlagBox(0)->isChecked());
  EXPECT_EQ(dialog->ReworkNotesEdit()->text(), "");

  ClickReworked();  // cleared again
  reworkEnabled(false);
  // With the box ticked the flags carry 0x8000 even without a rework chosen, so 0 shows that this
  // mark went away too.
  EXPECT_EQ(dialog->GetReworkFlags(), 0);
}

// The counterpart of empty serials: what was typed wins over the record for CPU and radio, while
// the assembly revision A and product index 2 give way to the record's C and index 1.
TEST_F(ProdDeviceDlgTest, SerialsTypedBeforeTheReworkedBoxAreKept) {
  fs::copy_file(fs::path(WMXQV_SOURCE_DIR) / "tests/prodtest/fixtures/pass_record.csv",
                dir / (std::string(kFixtureDotted) + "_Pass_Production_Test_Record_003.csv"));
  Open();
  Fill(kFixtureColon, "CPU-NEW", "RAD-NEW", "A", 2);
  ClickReworked();
  EXPECT_EQ(dialog->CpuSerialEdit()->text(), "CPU-NEW");
  EXPECT_EQ(dialog->RadioSerialEdit()->text(), "RAD-NEW");
  EXPECT_EQ(dialog->AssemblyRevEdit()->text(), "C");  // always the record's
  EXPECT_EQ(dialog->ProductCombo()->currentIndex(), 1);
}

// No file is seeded, so the search for a latest record finds nothing. The message then names the
// file with XXX in place of the run number.
TEST_F(ProdDeviceDlgTest, AReworkedUnitWithoutARecordReportsTheLoadError) {
  Open();
  Fill("02:5A:00:A1:B2:C3");
  ClickReworked();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "Error");
  EXPECT_EQ(boxes[0].second, "Error loading Production Test Record for Device Under Test\n File - "
                             "02.5a.00.a1.b2.c3_Production_Test_Record_XXX.csv\n Directory - " + dir.string());
  EXPECT_EQ(icons.back(), EBoxIcon::kError);
}

// The run goes to the next multiple of 100 above the latest: 3 gives 100, 105 gives 200, and 1000
// gives 1100, where the number in the name has four digits. A Pass or a Fail in the latest name
// makes no difference.
TEST_F(ProdDeviceDlgTest, AReworkedUnitTakesTheNextHundredAndNeedsItsReworkDescribed) {
  const struct {
    const char* latest;
    const char* written;
  } cases[] = {{"_Pass_Production_Test_Record_003.csv", "_Production_Test_Record_100.csv"},
               {"_Fail_Production_Test_Record_105.csv", "_Production_Test_Record_200.csv"},
               {"_Pass_Production_Test_Record_1000.csv", "_Production_Test_Record_1100.csv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.latest);
    // The folder is emptied between cases; a higher run left from an earlier case would be taken
    // as the latest.
    fs::remove_all(dir);
    fs::create_directory(dir);
    const std::string latest = std::string(kFixtureDotted) + c.latest;
    fs::copy_file(fs::path(WMXQV_SOURCE_DIR) / "tests/prodtest/fixtures/pass_record.csv", dir / latest);
    boxes.clear();
    finished.clear();
    Open();
    // Empty serials let the stored CPU-0042 and RAD-7781 come in, which the written record is
    // checked for below.
    Fill(kFixtureColon, "", "");
    ClickReworked();
    ASSERT_TRUE(boxes.empty()) << LastBox();
    dialog->OnOK();
    // The refusal leaves the dialog open with its fields, so the same dialog can be completed and
    // accepted by a second OK.
    EXPECT_EQ(LastBox(), "If this is a reworked unit you must select/describe the rework!");
    EXPECT_TRUE(finished.empty());
    dialog->FlagBox(3)->setChecked(true);  // relooped, no notes: enough
    dialog->OnOK();
    ASSERT_TRUE(Accepted()) << LastBox();
    // 0x8000 marks a reworked unit and flag box 3 adds 0x0100. The record writes the sum in
    // decimal: 32768 + 256 = 33024.
    EXPECT_EQ(dialog->GetReworkFlags(), 0x8100);
    const std::string written = std::string(kFixtureDotted) + c.written;
    // The earlier record stays beside the new one. It sorts first because "_Fail" and "_Pass" come
    // before "_Prod".
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{latest, written}));
    EXPECT_EQ(ReadAll(dir / written),
              std::string(kHeader) + kFixtureColon + ", CPU-0042, RAD-7781, C, WMX2-QVKB-W-A, 33024, \n");
  }
}

// Notes count as a description without a flag box, so the flags hold just the reworked mark,
// 0x8000 or 32768. The typed CPU-1 and RAD-1 are kept, and revision C comes from the stored
// record.
TEST_F(ProdDeviceDlgTest, ReworkNotesAloneDescribeTheReworkButMayNotHoldAComma) {
  fs::copy_file(fs::path(WMXQV_SOURCE_DIR) / "tests/prodtest/fixtures/pass_record.csv",
                dir / (std::string(kFixtureDotted) + "_Pass_Production_Test_Record_003.csv"));
  Open();
  Fill(kFixtureColon);
  ClickReworked();
  dialog->ReworkNotesEdit()->setText("antenna, cable");
  dialog->OnOK();
  // The notes go through the same field check as the serials, and the message repeats the text
  // refused. A corrected text is then accepted in the same dialog.
  EXPECT_EQ(LastBox(), "A record field cannot hold a comma or a line break:\nantenna, cable");
  EXPECT_TRUE(finished.empty());
  dialog->ReworkNotesEdit()->setText("antenna and cable");
  dialog->OnOK();
  ASSERT_TRUE(Accepted()) << LastBox();
  EXPECT_EQ(ReadAll(dir / (std::string(kFixtureDotted) + "_Production_Test_Record_100.csv")),
            std::string(kHeader) + kFixtureColon + ", CPU-1, RAD-1, C, WMX2-QVKB-W-A, 32768, antenna and cable\n");
}

// The record's fields are written unquoted and read back by splitting at commas: a double quote
// stays where it was typed.
TEST_F(ProdDeviceDlgTest, ADoubleQuoteIsTakenAndReadsBackAsTyped) {
  fs::copy_file(fs::path(WMXQV_SOURCE_DIR) / "tests/prodtest/fixtures/pass_record.csv",
                dir / (std::string(kFixtureDotted) + "_Pass_Production_Test_Record_003.csv"));
  Open();
  Fill(kFixtureColon);
  ClickReworked();
  ASSERT_TRUE(boxes.empty()) << LastBox();
  // The fields are set after the click, because ticking the box would replace the assembly
  // revision with the stored one.
  dialog->CpuSerialEdit()->setText("\"CPU\" 7");
  dialog->RadioSerialEdit()->setText("RAD\"1");
  dialog->AssemblyRevEdit()->setText("C\"");
  dialog->ReworkNotesEdit()->setText("6\" antenna lead \"\"");
  dialog->OnOK();
  ASSERT_TRUE(Accepted()) << LastBox();
  EXPECT_TRUE(boxes.empty()) << LastBox();
  const std::string name = std::string(kFixtureDotted) + "_Production_Test_Record_100.csv";
  EXPECT_EQ(ReadAll(dir / name), std::string(kHeader) + kFixtureColon +
                                     ", \"CPU\" 7, RAD\"1, C\", WMX2-QVKB-W-A, 32768, 6\" antenna lead \"\"\n");
  CProdRecord latest;
  // The seeded run 003 is still in the folder, so this also shows that the new run 100 is taken as
  // the latest. The path is asserted before reading, otherwise the seed could be read by mistake.
  latest.FindLatestRecord({0x02, 0x5A, 0x00, 0x01, 0x02, 0x03}, dir.string());
  ASSERT_EQ(latest.GetRecordPath(), (dir / name).string());
  std::string message;
  ASSERT_EQ(latest.ReadRecord(message), 0) << message;
  const ProdDeviceRecord& read = latest.GetDeviceRecord();
  EXPECT_EQ(read.cpuSerial, "\"CPU\" 7");
  EXPECT_EQ(read.radioSerial, "RAD\"1");
  EXPECT_EQ(read.assemblyRev, "C\"");
  EXPECT_EQ(read.productNum, "WMX2-QVKB-W-A");
  EXPECT_EQ(read.reworkFlags, 0x8000);
  EXPECT_EQ(read.reworkNotes, "6\" antenna lead \"\"");
}

// Covers what the dialog takes from the selected unit and how the folder is remembered. The folder
// is stored in the options as soon as it is picked, not on OK, so Cancel does not bring the old
// one back.
TEST_F(ProdDeviceDlgTest, ARadioComesWithItsMacAndTheFolderChosenStaysEvenOnCancel) {
  CFakeUnitModelHost host;
  CAccessPoint unit;
  unit.SetUnitOwner(&host);
  unit.AddInterface(host.Intf({0x02, 0x5a, 0x00, 0x0a, 0xbc, 0xde}));
  unit.SetKind(kUnitVardent);
  Open(&unit);
  EXPECT_EQ(dialog->MacEdit()->text(), "02:5A:00:0A:BC:DE");
  EXPECT_EQ(dialog->FolderEdit()->text().toStdString(), dir.string());
  EXPECT_EQ(dialog->ProductCombo()->count(), 3);
  EXPECT_EQ(dialog->ProductCombo()->itemText(2), "DOBK-KV4-A");
  EXPECT_EQ(dialog->ProductCombo()->currentIndex(), 0);

  const fs::path other = dir / "other";
  fs::create_directory(other);
  std::string asked;
  // Stands in for the folder chooser, and notes the folder it was asked to start from.
  dialog->m_PickFolder = [&](const std::string& initial) {
    asked = initial;
    return other.string();
  };
  dialog->OnBrowseFolder();
  EXPECT_EQ(asked, dir.string());
  EXPECT_EQ(dialog->FolderEdit()->text().toStdString(), other.string());
  EXPECT_EQ(options.m_RecordDir, other.string());
  dialog->m_PickFolder = [](const std::string&) { return std::string(); };  // the picker cancelled
  dialog->OnBrowseFolder();
  // An empty string from the chooser means cancelled, and leaves the folder picked before in
  // place.
  EXPECT_EQ(options.m_RecordDir, other.string());
  dialog->OnCancel();
  EXPECT_EQ(finished, std::vector<int>{QDialog::Rejected});
  EXPECT_EQ(options.m_RecordDir, other.string());
  EXPECT_TRUE(Listing(other).empty());

  // A unit that is no radio brings no MAC.
  CAccessPoint pc;
  pc.SetUnitOwner(&host);
  pc.AddInterface(host.Intf({0x02, 0x5a, 0x00, 0x0a, 0xbc, 0xdf}));
  // This address has the same prefix as the radio's, so it is the kind of the unit, not set here,
  // that keeps the field empty.
  Open(&pc);
  EXPECT_EQ(dialog->MacEdit()->text(), "");
}

// The entry itself is complete and valid, so OK gets as far as writing. The folder "gone" was not
// created; the one box names it, and the dialog stays open so that another folder can be chosen.
TEST_F(ProdDeviceDlgTest, AFolderThatCannotBeEnteredKeepsTheDialogOpen) {
  options.m_RecordDir = (dir / "gone").string();
  Open();
  Fill("025A00A1B2C3");
  dialog->OnOK();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "Write Error");
  EXPECT_EQ(boxes[0].second, "Not able to switch to output directory " + (dir / "gone").string() +
                                 ". Check Directory. File not Written!");
  EXPECT_TRUE(finished.empty());
}

// Nothing is opened, as m_OpenHistory is replaced. The MAC typed as plain digits arrives as six
// bytes, and the folder is the text now in the field and not the one in the options.
TEST_F(ProdDeviceDlgTest, HistoryOpensForTheTypedMacAndTheDialogsFolder) {
  Open();
  std::vector<std::pair<std::array<uint8_t, 6>, std::string>> opened;
  dialog->m_OpenHistory = [&](const std::array<uint8_t, 6>& mac, const std::string& folder) {
    opened.emplace_back(mac, folder);
  };
  Fill("025a00a1b2c3");
  dialog->FolderEdit()->setText("/somewhere");
  dialog->HistoryButton()->click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, (std::array<uint8_t, 6>{0x02, 0x5a, 0x00, 0xa1, 0xb2, 0xc3}));
  EXPECT_EQ(opened[0].second, "/somewhere");
}

// Uses the command as registered instead of the fixture's Open, once with a radio and once without
// a unit.
TEST_F(ProdDeviceDlgTest, TheRegisteredCommandRunsTheDialogModallyForTheUnitOrNone) {
  CToolRegistry registry;
  RegisterProdTestTool(registry);
  const auto& open = registry.FrameCommands().m_ProductionDevice;
  ASSERT_TRUE(open);
  CFakeUnitModelHost host;
  CAccessPoint unit;
  unit.SetUnitOwner(&host);
  unit.AddInterface(host.Intf({0x02, 0x5a, 0x00, 0x0a, 0xbc, 0xde}));
  unit.SetKind(kUnitVardent);
  // The cast gives both list elements the same type; a bare nullptr beside a pointer would not
  // compile in this loop.
  for (CAccessPoint* given : {&unit, static_cast<CAccessPoint*>(nullptr)}) {
    std::string shownMac = "not shown";
    // open returns when the dialog closes, so the check has to be queued before it. The timer
    // fires inside the dialog's own event loop, reads the MAC and cancels, which lets open return.
    // The text "not shown" tells a dialog that was not found from one with an empty MAC.
    QTimer::singleShot(0, [&shownMac] {
      if (auto* shown = qobject_cast<CProdDeviceDlg*>(QApplication::activeModalWidget())) {
        shownMac = shown->MacEdit()->text().toStdString();
        shown->OnCancel();
      }
    });
    open(nullptr, given);
    EXPECT_EQ(shownMac, given != nullptr ? "02:5A:00:0A:BC:DE" : "");
  }
}

// Takes over the temporary folder and the box handler; the device dialog of the base stays null
// here.
class ProdHistoryTest : public ProdDeviceDlgTest {};

// Seeds three records of one unit and one of another. The order goes by run number, newest first:
// by name, the Fail record of run 001 would come before the Pass record of run 002.
TEST_F(ProdHistoryTest, TheUnitsRecordsAreListedNewestFirstAndASelectionIsLogged) {
  const std::string dotted = kFixtureDotted;
  std::ofstream(dir / (dotted + "_Production_Test_Record_000.csv"))
      << kHeader << kFixtureColon << ", CPU-1, RAD-1, C, WMX2-QVKB-A, 0, \n";
  // The stream is a temporary, so the file is closed and complete at the end of the statement,
  // before the history reads the folder.
  std::ofstream(dir / (dotted + "_Pass_Production_Test_Record_002.csv")) << Fixture("pass_record.csv");
  std::ofstream(dir / (dotted + "_Fail_Production_Test_Record_001.csv")) << Fixture("fail_record.csv");
  // The last byte of this MAC is 04 and not 03, so the file must be left out of the count of 3.
  std::ofstream(dir / "02.5a.00.01.02.04_Pass_Production_Test_Record_001.csv") << Fixture("pass_record.csv");
  ProdCalibrationBlock block;
  CProdHistory history({0x02, 0x5a, 0x00, 0x01, 0x02, 0x03}, dir.string(), block, nullptr);
  history.OnInitDialog();
  EXPECT_EQ(history.LogText(), "Found 3 record files\n");
  ASSERT_EQ(history.FileList()->count(), 3);
  // The newest run first: 002, 001, then the device record of 000 they followed.
  EXPECT_EQ(history.FileList()->item(0)->text().toStdString(), dotted + "_Pass_Production_Test_Record_002.csv");
  EXPECT_EQ(history.FileList()->item(1)->text().toStdString(), dotted + "_Fail_Production_Test_Record_001.csv");
  EXPECT_EQ(history.FileList()->item(2)->text().toStdString(), dotted + "_Production_Test_Record_000.csv");

  // Row 2 is the device record alone, without test results, so it is listed but cannot be loaded
  // as a test record.
  history.FileList()->setCurrentRow(2);
  EXPECT_NE(history.LogText().find("Unable to load file - It was not a complete CSV test record"), std::string::npos);
  history.FileList()->setCurrentRow(0);
  // The test record loads, but the folder has no calibration file and the block is empty, so the
  // log gives the reason after the loaded line.
  EXPECT_NE(history.LogText().find("File Version 4 loaded - " + dotted + "_Pass_Production_Test_Record_002.csv\n"
                                   "Unable to load matching Calibration Data"),
            std::string::npos)
      << history.LogText();
  // The list stays usable.
  EXPECT_EQ(history.FileList()->count(), 3);
}

// An empty folder is no error: the log still says how many were found, and the list stays empty.
TEST_F(ProdHistoryTest, AUnitWithoutRecordsShowsTheCountAlone) {
  ProdCalibrationBlock block;
  CProdHistory history({0x02, 0x5a, 0x00, 0x01, 0x02, 0x03}, dir.string(), block, nullptr);
  history.OnInitDialog();
  EXPECT_EQ(history.LogText(), "Found 0 record files\n");
  EXPECT_EQ(history.FileList()->count(), 0);
}

}  // namespace

#endif  // WMXQV_PRODTEST_WINDOWS
