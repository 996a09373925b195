// The calibration dialog offscreen, with a stand-in for the test dialog that runs the measurements.
#ifdef WMXQV_PRODTEST_WINDOWS

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "prodtest/ProdCalibrationDlg.h"

namespace {

namespace fs = std::filesystem;

// Drives the calibration dialog through its buttons and handlers while the test plays the host: a
// click on the start button makes the dialog ask FakeHost for a run, and the test answers with
// OnRunProgress, OnRunFinished or OnRunFailed. A full procedure is click, unswapped readings,
// click, swapped readings, in that order; readings that arrive while no run is under way reset it.
// The fixture holds the folder, host, setup and dialog that the helpers share, and tests with
// several cases call Make again for a new dialog. The checks read state, status, controls, log and
// the resulting block.
struct TempFolder {
  fs::path path;
  TempFolder() {
    char pattern[] = "/tmp/prodtest caldlg XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
};

// Only counts the request and delivers no readings, so the dialog stays in its running state until
// the test itself calls one of the OnRun handlers. That is what lets a test look at the dialog in
// the middle of a run.
struct FakeHost : IProdCalibrationHost {
  int runs = 0;
  std::function<void()> onRun;
  void StartCalibrationRun() override {
    ++runs;
    // Calling an empty std::function throws, so the hook runs only when a test has set one.
    if (onRun) onRun();
  }
};

// Run 1 and run 2 of a bench whose master hears the unit-under-test antenna position 4 higher on
// chain a than the reference position (master offset a 4), and whose unit under test hears the
// master 3 higher on chain b in run 2 (reference offset b -3 / 2 = -1), on every channel.
std::vector<ProdRssiRecord> Readings(size_t channels, bool swapped) {
  // Records lie channel by channel, one of each kind in the order of the kind's value, so channel
  // i's reading of a kind is at kRecordsPerChannel * i + kind.
  std::vector<ProdRssiRecord> out;
  for (size_t i = 0; i < channels; ++i) {
    for (int kind = 0; kind < kRecordsPerChannel; ++kind) {
      ProdRssiRecord r;
      r.noiseFloor = -95;
      r.a = r.b = r.c = 50;
      // Unswapped, kMasUut gets the 54 and kMasRef keeps 50; swapped, it is the other way round.
      // The master offset of chain a is then (54 - 50 + 54 - 50) / 2 = 4. For the two kinds the
      // master does not receive, the value is computed but the next condition ignores it.
      const bool portOne = (kind == kMasUut) != swapped;  // which antenna the master hears
      if ((kind == kMasUut || kind == kMasRef) && portOne) r.a = 54;
      // Set in the swapped run only, so it does not cancel between the runs: (50 - 53 + 50 - 50) /
      // 2 = -3 / 2, which truncates to -1.
      if (kind == kUutMas && swapped) r.b = 53;
      out.push_back(r);
    }
  }
  return out;
}

class CalibrationDlgTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    // A process can hold only one QApplication, so an existing one is reused. The argument count
    // and vector are static because QApplication keeps referring to them for as long as it lives.
    if (QApplication::instance() == nullptr) {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
      static int argc = 1;
      static char name[] = "test_prodtest";
      static char* argv[] = {name, nullptr};
      static QApplication app(argc, argv);
    }
  }

  // Builds a new dialog in place of any earlier one, while the host and its run count carry on. At
  // most eight channels can be asked for, the length of the list below. An empty recordDir means
  // the fixture's own temporary folder.
  void Make(size_t channels = 2, std::string recordDir = {}) {
    setup.masterMac = {0x02, 0x5a, 0x00, 0x00, 0x00, 0x01};
    setup.referenceMac = {0x02, 0x5a, 0x00, 0x00, 0x00, 0x03};
    setup.uutMac = {0x02, 0x5a, 0x00, 0xab, 0x00, 0x02};
    const unsigned list[] = {6, 64, 100, 132, 149, 165, 40, 48};
    setup.channels.assign(list, list + channels);
    setup.recordDir = recordDir.empty() ? folder.path.string() : recordDir;
    dlg = std::make_unique<CProdCalibrationDlg>(host, setup, nullptr);
  }

  // Finds a control by its object name, which is its id in decimal. The result is null when no
  // child has that name and type, and the helpers below use it without a check, so a renamed
  // control crashes the test instead of failing an expectation.
  template <typename T>
  T* Control(int id) const {
    return dlg->findChild<T*>(QString::number(id));
  }
  QPushButton* Button() const { return Control<QPushButton>(CProdCalibrationDlg::kIdStart); }
  // Tests ask the bar for isHidden and not isVisible: a child of a dialog that was never shown is
  // not visible in any case, while isHidden tells whether the bar itself was hidden.
  QProgressBar* Bar() const { return Control<QProgressBar>(CProdCalibrationDlg::kIdProgress); }
  QString LogText() const { return Control<QTextEdit>(CProdCalibrationDlg::kIdLog)->toPlainText(); }
  bool Logged(const std::string& text) const { return LogText().contains(QString::fromStdString(text)); }

  // The colour (0x00BBGGRR) and point size of the log text that holds `text` (-1, -1 when none).
  std::pair<int, double> LogFormat(const std::string& text) const {
    // Walks the document's blocks and, in each, the fragments, which are stretches of text with
    // one format. The text looked for must therefore lie within one line and one format; the first
    // fragment that holds it decides.
    QTextDocument* doc = Control<QTextEdit>(CProdCalibrationDlg::kIdLog)->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.text().contains(QString::fromStdString(text))) continue;
        const QColor c = f.charFormat().foreground().color();
        // Red goes in the low byte, so 0x0000FF is red and 0xFF0000 is blue.
        return {c.red() | (c.green() << 8) | (c.blue() << 16), f.charFormat().fontPointSize()};
      }
    }
    return {-1, -1};
  }

  // Takes a dialog that is not running through a whole procedure. The second click is needed
  // because the dialog waits for the antenna swap after the first readings.
  void RunBothRuns() {
    Button()->click();
    dlg->OnRunProgress(1);
    dlg->OnRunFinished(Readings(setup.channels.size(), false));
    Button()->click();
    dlg->OnRunFinished(Readings(setup.channels.size(), true));
  }

  TempFolder folder;
  FakeHost host;
  ProdCalibrationSetup setup;
  // Declared last so that it is destroyed first, while the host it was given and the folder still
  // exist.
  std::unique_ptr<CProdCalibrationDlg> dlg;
};

// Follows one procedure from the opening text to the accepted dialog, checking the controls at
// each stage: state 3 while a run is under way, 4 while waiting for the swap and 0 once finished.
TEST_F(CalibrationDlgTest, TwoRunsWithTheAntennasSwappedGiveTheBlockAndItsTextCopy) {
  Make(2);
  EXPECT_TRUE(Logged("Reference master - 02:5A:00:00:00:01"));
  EXPECT_TRUE(Logged("Unit under test - 02:5A:00:AB:00:02"));
  EXPECT_TRUE(Logged("Number of Channels Tested - 2\nChannel List -  6, 64,\n\nPress Start Button"));
  EXPECT_EQ(LogFormat("Production Test Calibration Procedure").second, 20);
  EXPECT_EQ(LogFormat("Press Start Button").first, 0xFF0000);
  EXPECT_EQ(Button()->text(), "Start Calibration");
  EXPECT_TRUE(Bar()->isHidden());
  EXPECT_EQ(dlg->GetStatus(), CProdCalibrationDlg::kStatusNotCompleted);

  Button()->click();
  EXPECT_EQ(host.runs, 1);
  EXPECT_EQ(dlg->GetState(), 3);
  EXPECT_EQ(Button()->text(), "Running");
  EXPECT_FALSE(Button()->isEnabled());
  EXPECT_FALSE(Bar()->isHidden());
  // Ten steps for each channel: two channels give 20, and the report of one finished channel below
  // moves the bar to 10.
  EXPECT_EQ(Bar()->maximum(), 20);
  EXPECT_EQ(Control<QLabel>(CProdCalibrationDlg::kIdCaption)->text(), "Progress First Run");
  EXPECT_TRUE(dlg->IsProgressTimerRunning());
  EXPECT_TRUE(Logged("Starting Calibration Procedure\nStaring First Run of Calibration"));
  dlg->OnRunProgress(1);
  EXPECT_EQ(Bar()->value(), 10);

  dlg->OnRunFinished(Readings(2, false));
  EXPECT_EQ(dlg->GetState(), 4);
  EXPECT_EQ(Button()->text(), "Continue");
  EXPECT_TRUE(Button()->isEnabled());
  EXPECT_FALSE(dlg->IsProgressTimerRunning());
  EXPECT_TRUE(Logged("Please Swap the antenna connections for the Unit under Test with the Reference Repeater."));
  EXPECT_EQ(host.runs, 1);  // the second run waits for the swap

  Button()->click();
  EXPECT_EQ(host.runs, 2);
  EXPECT_EQ(Control<QLabel>(CProdCalibrationDlg::kIdCaption)->text(), "Progress Second Run");
  // Taken before the readings that complete the procedure, as a lower bound for the time stamped
  // into the block.
  const std::time_t before = std::time(nullptr);
  dlg->OnRunFinished(Readings(2, true));
  EXPECT_EQ(dlg->GetStatus(), CProdCalibrationDlg::kStatusCompleted);
  EXPECT_EQ(dlg->GetState(), 0);
  EXPECT_EQ(Button()->text(), "Start");
  EXPECT_TRUE(Bar()->isHidden());

  ProdCalibrationBlock expected;
  expected.masterMac = setup.masterMac;
  expected.referenceMac = setup.referenceMac;
  expected.uutMac = setup.uutMac;
  // The time cannot be known beforehand, so it is copied from the result to let the whole encoded
  // blocks be compared, and is checked on its own afterwards.
  expected.time = dlg->GetBlock().time;
  expected.numChannels = 2;
  // Channel number, then the master offsets of chains a, b and c, then the reference offsets: the
  // 4 and the -1 that Readings is built to produce.
  expected.channels[0] = {6, {4, 0, 0}, {0, -1, 0}};
  expected.channels[1] = {64, {4, 0, 0}, {0, -1, 0}};
  EXPECT_EQ(dlg->GetBlock().Encode(), expected.Encode());
  EXPECT_GE(dlg->GetBlock().time, before - 1);

  const std::string path = dlg->GetFilePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(fs::path(path).parent_path(), folder.path);
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), CalibrationFileText(dlg->GetBlock()));
  EXPECT_TRUE(Logged("Calibration procedure completed Successfully.\nCalibration data written to file (" + path + ")"));

  // Closing after completion must keep the status and the block, since the caller reads both after
  // the dialog has ended.
  dlg->OnClose();
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(dlg->GetStatus(), CProdCalibrationDlg::kStatusCompleted);
  EXPECT_EQ(dlg->GetBlock().numChannels, 2);
}

// All three ways of closing end with QDialog::Accepted, even reject, so a caller has to tell an
// abandoned procedure by its status and not by the dialog's result.
TEST_F(CalibrationDlgTest, ClosingDuringARunLeavesStatusClosedAndNoChannels) {
  // Closed by the button during run 2, by the window (Escape) during run 1, and after a completed
  // procedure was started again.
  const struct {
    const char* name;
    std::function<void(CalibrationDlgTest&)> before;
    bool escape;
  } cases[] = {
      {"second run",
       [](CalibrationDlgTest& t) {
         t.Button()->click();
         t.dlg->OnRunFinished(Readings(2, false));
         t.Button()->click();
       },
       false},
      {"first run, escape", [](CalibrationDlgTest& t) { t.Button()->click(); }, true},
      {"again after a completed one",
       [](CalibrationDlgTest& t) {
         // Leaves a completed block in the dialog before the next run starts, so the check for
         // zero channels also proves that old results do not survive an interrupted new procedure.
         t.RunBothRuns();
         t.Button()->click();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(2);
    c.before(*this);
    // Guards the case itself: each preparation must really have left a run under way, or the
    // checks after closing would prove nothing.
    ASSERT_TRUE(dlg->IsProgressTimerRunning());
    if (c.escape) {
      dlg->reject();
    } else {
      Control<QPushButton>(CProdCalibrationDlg::kIdClose)->click();
    }
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->GetStatus(), CProdCalibrationDlg::kStatusClosed);
    EXPECT_EQ(dlg->GetBlock().numChannels, 0);
    EXPECT_FALSE(dlg->IsProgressTimerRunning());
  }
}

TEST_F(CalibrationDlgTest, AFailedRunShowsTheRedLinesAndStopsTheProcedure) {
  Make(2);
  Button()->click();
  dlg->OnRunProgress(1);
  dlg->OnRunFailed();
  EXPECT_FALSE(dlg->IsProgressTimerRunning());
  // After a failure the start button stays disabled and the state stays 3, so the procedure cannot
  // be taken up again in this dialog; closing it is the way out.
  EXPECT_FALSE(Button()->isEnabled());
  EXPECT_EQ(dlg->GetState(), 3);
  EXPECT_NE(Bar()->styleSheet().indexOf("red"), -1);
  for (const char* line : {"There was an Error during the Calibration Run!!", "Please Close the Dialog and retry calibration"}) {
    EXPECT_EQ(LogFormat(line), (std::pair<int, double>{0x0000FF, 14})) << line;
  }
  dlg->OnClose();
  EXPECT_EQ(dlg->GetStatus(), CProdCalibrationDlg::kStatusClosed);
}

TEST_F(CalibrationDlgTest, ReadingsInAStateThatExpectsNoneResetTheProcedure) {
  const struct {
    const char* name;
    std::function<void(CalibrationDlgTest&)> before;
  } cases[] = {
      {"before start", [](CalibrationDlgTest&) {}},
      {"waiting for the swap",
       [](CalibrationDlgTest& t) {
         t.Button()->click();
         t.dlg->OnRunFinished(Readings(2, false));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(2);
    c.before(*this);
    // No run is under way in either case, so there is nothing these readings could belong to. The
    // dialog drops the procedure instead of taking them as the first or second run.
    dlg->OnRunFinished(Readings(2, true));
    EXPECT_TRUE(Logged("Error\nProduction Test : error unknown state 7"));
    EXPECT_EQ(dlg->GetStatus(), CProdCalibrationDlg::kStatusReset);
    EXPECT_EQ(dlg->GetState(), 0);
    EXPECT_EQ(Button()->text(), "Start");
    EXPECT_TRUE(Button()->isEnabled());
    EXPECT_TRUE(Bar()->isHidden());
    // A reset procedure is not taken, and closing does not turn it into another status.
    dlg->OnClose();
    EXPECT_EQ(dlg->GetStatus(), CProdCalibrationDlg::kStatusReset);
    // Start begins a new procedure.
    const int runs = host.runs;
    Button()->click();
    // The host is shared by both cases, so its count is compared with the one just before the
    // click: 0 to 1 in the first case, 2 to 3 in the second.
    EXPECT_EQ(host.runs, runs + 1);
    EXPECT_EQ(dlg->GetStatus(), CProdCalibrationDlg::kStatusNotCompleted);
  }
}

TEST_F(CalibrationDlgTest, AnUnwritableTextCopyStillCompletesTheCalibration) {
  // A plain file stands where the folder should be. Creating a file beneath it fails for every
  // user, whereas a folder without write permission would not stop root.
  std::ofstream(folder.path / "plain") << "x";
  Make(2, (folder.path / "plain").string());
  RunBothRuns();
  EXPECT_EQ(dlg->GetStatus(), CProdCalibrationDlg::kStatusCompleted);
  EXPECT_EQ(dlg->GetBlock().numChannels, 2);
  EXPECT_EQ(dlg->GetBlock().channels[1].master[0], 4);
  // An empty path is how the dialog tells that there is no text copy; the block and the completed
  // status do not depend on it.
  EXPECT_TRUE(dlg->GetFilePath().empty());
  EXPECT_EQ(LogFormat("Calibration data could not be written to file").first, 0x0000FF);
  EXPECT_FALSE(Logged("Calibration data written to file"));
  EXPECT_TRUE(Logged("Calibration procedure completed Successfully."));
}

TEST_F(CalibrationDlgTest, AnOffsetThatDoesNotFitIsRefusedAndTheProcedureDoesNotComplete) {
  Make(1);
  Button()->click();
  // With one channel the kind alone is the index. Only chain c is changed, so chains a and b keep
  // the small offsets from Readings and cannot cause the refusal.
  std::vector<ProdRssiRecord> run1 = Readings(1, false);
  run1[kMasUut].c = 255;
  run1[kMasRef].c = 1;
  dlg->OnRunFinished(run1);
  Button()->click();
  std::vector<ProdRssiRecord> run2 = Readings(1, true);
  run2[kMasUut].c = 1;
  run2[kMasRef].c = 2;
  dlg->OnRunFinished(run2);  // (255 - 1 + 2 - 1) / 2 = 127 fits
  EXPECT_EQ(dlg->GetStatus(), CProdCalibrationDlg::kStatusCompleted);

  // Goes on with the dialog that has just completed, so the refusal has an earlier good block that
  // it must not leave behind.
  Button()->click();
  dlg->OnRunFinished(run1);
  Button()->click();
  run2[kMasRef].c = 5;  // (255 - 1 + 5 - 1) / 2 = 129 does not
  dlg->OnRunFinished(run2);
  // The refusal ends the run and enables the start button again, but the status does not stay
  // completed from the procedure before; closing then turns it into closed.
  EXPECT_EQ(dlg->GetStatus(), CProdCalibrationDlg::kStatusNotCompleted);
  EXPECT_EQ(LogFormat("the master offset of chain c (129)").first, 0x0000FF);
  EXPECT_EQ(Button()->text(), "Start");
  EXPECT_TRUE(Button()->isEnabled());
  dlg->OnClose();
  EXPECT_EQ(dlg->GetStatus(), CProdCalibrationDlg::kStatusClosed);
  EXPECT_EQ(dlg->GetBlock().numChannels, 0);
}

}  // namespace

#endif  // WMXQV_PRODTEST_WINDOWS
