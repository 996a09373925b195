// The detection dialog offscreen: opening, a detection cycle into the tree and the log, the tree's
// rows, colours, sort and commands, closing, the settings and colour dialogs and the registration.
#ifdef WMXQV_FOREIGNAP_WINDOWS
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidgetItem>

#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EngineFixture.h"
#include "app/FrameTools.h"
#include "app/ToolRegistry.h"
#include "foreignap/APTreeCtrl.h"
#include "foreignap/FapColorDlg.h"
#include "foreignap/ForAPSettingsDlg.h"
#include "foreignap/ForeignAPDlg.h"
#include "foreignap/ForeignApTool.h"
#include "foreignap/TreeRows.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/ErrorReporter.h"
#include "views/OpenDialogRegistry.h"

using namespace fap_test;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

QString Cell(QTreeWidgetItem* item, int column) { return CColumnTreeCtrl::SplitColumns(item->text(0), kTreeColumnCount)[column]; }

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() {
    m_Root = testing::TempDir() + "fap_dlg_" + std::to_string(::getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(m_Root);
    ::setenv("XDG_DATA_HOME", (m_Root + "/data").c_str(), 1);
    m_Options.m_ForeignApLogDir = m_Root + "/logs/new";  // missing: made when the dialog opens
    m_Options.m_ForeignApDlgOptions = kForApMastersScan | kForApPopupForeign | kForApPopupsEnabled;
    SetAppMessageBox([this](const std::string& text, const std::string& caption, EBoxIcon icon) {
      m_Boxes.emplace_back(caption, text);
      m_Icons.push_back(icon);
    });
    SetAppAskYesNo([this](const std::string& text, const std::string&) {
      m_Asked.push_back(text);
      return m_bYes;
    });
    m_North = m_Lab.AddUnit("north", Mac(0, 1));
    m_South = m_Lab.AddUnit("south", Mac(0, 2), kModeMaster, 0x0A000002);
    CErrorReporter::SHooks hooks;
    hooks.m_LoadText = [](int number) { return "error " + std::to_string(number); };
    hooks.m_ShowOwned = [this](QWidget*, const std::string& text) { m_Errors.push_back(text); };
    hooks.m_QueueToFrame = [this](const std::string& text) { m_Errors.push_back(text); };
    AppErrorReporter().SetHooks(hooks);
  }
  ~DialogTest() override {
    m_Dialog.reset();
    AppErrorReporter().SetHooks({});
    SetAppMessageBox(nullptr);
    SetAppAskYesNo(nullptr);
    std::filesystem::remove_all(m_Root);
  }

  CForeignAPDlg& Open() {
    m_Dialog = std::make_unique<CForeignAPDlg>(m_Lab.m_Host.m_Units, &m_Options);
    CForeignAPDlg::SServices& s = m_Dialog->Services();
    s.m_Now = [this] { return m_Lab.m_Host.m_Now; };
    s.m_Units = [this] { return m_Lab.m_Host.m_Units; };
    s.m_RequestScanList = [this](CAccessPoint& unit) {
      m_Requested.push_back(&unit);
      return true;
    };
    s.m_SetIndicator = [this](int state) { m_Indicator.push_back(state); };
    s.m_ChooseFolder = [this](const std::string&) {
      if (m_Chosen.empty()) return std::string();
      const std::string next = m_Chosen.front();
      m_Chosen.erase(m_Chosen.begin());
      return next;
    };
    EXPECT_TRUE(m_Dialog->OnInitDialog());
    return *m_Dialog;
  }

  // A detection cycle whose replies have come.
  void Cycle(CForeignAPDlg& dlg) {
    dlg.StartScan();
    dlg.OnTimerEvent(kTimerPass);
  }

  QPushButton* Button(int id) const { return m_Dialog->findChild<QPushButton*>(QString::number(id)); }
  QLabel* Label(int id) const { return m_Dialog->findChild<QLabel*>(QString::number(id)); }

  std::string m_Root;
  CAppOptions m_Options;
  CLab m_Lab;
  CAccessPoint* m_North = nullptr;
  CAccessPoint* m_South = nullptr;
  std::unique_ptr<CForeignAPDlg> m_Dialog;
  std::vector<std::pair<std::string, std::string>> m_Boxes;
  std::vector<EBoxIcon> m_Icons;  // of every box shown, never cleared
  std::vector<std::string> m_Errors;  // reported application errors, as shown
  std::vector<std::string> m_Asked;
  bool m_bYes = true;
  std::vector<CAccessPoint*> m_Requested;
  std::vector<int> m_Indicator;
  std::vector<std::string> m_Chosen;  // the picker's answers in turn; cancelled once they run out
};

TEST_F(DialogTest, OpeningStartsNoDetectionAndStartsTheLog) {
  CForeignAPDlg& dlg = Open();
  EXPECT_TRUE(Button(kIdcStart)->isEnabled());
  EXPECT_FALSE(Button(kIdcStop)->isEnabled());
  EXPECT_FALSE(Button(kIdcScanNow)->isEnabled());
  EXPECT_EQ(Button(1)->text(), "Close");
  EXPECT_EQ(Label(kIdcCountdown)->text(), "Disabled");
  EXPECT_EQ(dlg.width(), 1075 + 70);
  EXPECT_TRUE(m_Requested.empty());
  EXPECT_EQ(dlg.GetLogPath(), m_Root + "/logs/new/ForeignAP_log_12.14.2026-12.00.00.csv");
  EXPECT_EQ(Label(kIdcLogFile)->text().toStdString(), "LogFile : " + dlg.GetLogPath());
  const std::vector<std::string> lines = Lines(ReadAll(dlg.GetLogPath()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], kDetectionLogHeader);
  EXPECT_EQ(lines[1], "ZI_Zuderiz_Version()");
  // The whitelist file is made in the application-data folder.
  EXPECT_EQ(dlg.GetWhitelistPath(), m_Root + "/data/Vardent/WhiteList.xml");
  EXPECT_TRUE(std::filesystem::exists(dlg.GetWhitelistPath()));
  // The tree's roots.
  EXPECT_EQ(dlg.Root(0)->text(0), "Foreign APs");
  EXPECT_TRUE(dlg.Root(0)->font(0).bold());
  EXPECT_EQ(dlg.Root(1)->text(0), "Connected WMX2s");
  EXPECT_EQ(dlg.Root(2)->text(0), "White List APs");
  EXPECT_EQ(dlg.Root(3)->parent(), dlg.Root(2));
  EXPECT_EQ(dlg.Root(4)->text(0), "Not Scanned");
  EXPECT_EQ(dlg.Tree()->GetColumnCount(), kTreeColumnCount);
}

TEST_F(DialogTest, ACycleFillsTheTreeLogsAndWarnsOnce) {
  CForeignAPDlg& dlg = Open();
  m_Lab.SetRows(m_North, {{Mac(9, 1), -60, 36, "foreign"}, {Mac(0, 2), -50, 11, "south", 0, 1}});
  dlg.OnStart();
  EXPECT_TRUE(dlg.IsActive());
  EXPECT_EQ(Button(1)->text(), "Hide");
  EXPECT_EQ(Label(kIdcCountdown)->text(), "120 secs");
  EXPECT_EQ(m_Indicator.back(), 1);
  dlg.OnTimerEvent(kTimerPass);
  ASSERT_EQ(dlg.Root(0)->childCount(), 1);
  ASSERT_EQ(dlg.Root(1)->childCount(), 1);
  QTreeWidgetItem* foreign = dlg.Root(0)->child(0);
  EXPECT_EQ(Cell(foreign, 0), "00:1B:2C:3D:09:01");
  EXPECT_EQ(Cell(foreign, 2), "36");
  EXPECT_EQ(Cell(foreign, 4), "north (10.0.0.1)");
  EXPECT_EQ(Cell(dlg.Root(1)->child(0), 8), "south");
  EXPECT_EQ(foreign->background(0).color(), QColor(255, 255, 255));
  // The box came once, then the indicator returned to "running".
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes[0].first, kPopupCaption);
  EXPECT_EQ(m_Icons.back(), EBoxIcon::kWarning);
  EXPECT_EQ(m_Indicator, (std::vector<int>{1, 2, 1}));
  const std::vector<std::string> lines = Lines(ReadAll(dlg.GetLogPath()));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "2026/12/14-12:00:00, 2,00:1B:2C:3D:09:01, 36, foreign, Detected New Foreign AP,-60,north "
                      "(10.0.0.1),12:00:00");
  EXPECT_EQ(lines[3].substr(0, 46), "2026/12/14-12:00:00, 5,00:1B:2C:3D:00:02, 11, ");

  // The countdown: every tick takes two seconds; at zero a new cycle is asked for.
  m_Requested.clear();
  for (int i = 0; i < 59; ++i) dlg.OnTimerEvent(kTimerCountdown);
  EXPECT_EQ(Label(kIdcCountdown)->text(), "2 secs");
  EXPECT_TRUE(m_Requested.empty());
  dlg.OnTimerEvent(kTimerCountdown);
  EXPECT_EQ(dlg.GetCountdown(), 120);
  EXPECT_TRUE(dlg.IsDlgTimerRunning(kTimerPass));

  // Closing while it detects only hides it, with the warning; the log goes on.
  dlg.show();
  dlg.reject();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_FALSE(dlg.IsWindowGone());
  EXPECT_EQ(m_Boxes.back().first, "Warning");
  EXPECT_EQ(m_Icons.back(), EBoxIcon::kWarning);
  dlg.OnStop();
  EXPECT_EQ(m_Indicator.back(), 0);
  EXPECT_FALSE(Button(kIdcScanNow)->isEnabled());
  dlg.accept();
  EXPECT_TRUE(dlg.IsWindowGone());
  EXPECT_EQ(m_Options.m_ForeignApScanPeriod, 120);
}

TEST_F(DialogTest, AModifiedWhitelistRowIsRedUntilUpdated) {
  CForeignAPDlg& dlg = Open();
  m_Lab.SetRows(m_North, {{Mac(9, 1), -60, 40, "line"}});
  Cycle(dlg);
  QTreeWidgetItem* row = dlg.Root(0)->child(0);
  EXPECT_EQ(dlg.PrepareContextMenu(row), kMenuAddToWhitelist);
  dlg.OnCommand(kCmdFapAddToWhitelist);
  EXPECT_EQ(dlg.Root(0)->childCount(), 0);
  ASSERT_EQ(dlg.Root(3)->childCount(), 1);
  EXPECT_TRUE(dlg.Root(3)->isExpanded());
  EXPECT_NE(ReadAll(dlg.GetWhitelistPath()).find("<Channel>40</Channel>"), std::string::npos);

  m_Lab.SetRows(m_North, {{Mac(9, 1), -60, 36, "line"}});
  Cycle(dlg);
  ASSERT_EQ(dlg.Root(3)->childCount(), 1);
  row = dlg.Root(3)->child(0);
  EXPECT_EQ(Cell(row, 2), "36 (40)");
  EXPECT_EQ(row->background(0).color(), QColor(200, 100, 100));
  EXPECT_EQ(dlg.PrepareContextMenu(row), kMenuRemoveFromWhitelist | kMenuUpdateModified);
  dlg.OnCommand(kCmdFapUpdateModified);
  EXPECT_EQ(Cell(row, 2), "36");
  EXPECT_EQ(row->background(0).color(), QColor(255, 255, 255));
  EXPECT_EQ(dlg.PrepareContextMenu(row), kMenuRemoveFromWhitelist);
  EXPECT_NE(ReadAll(dlg.GetWhitelistPath()).find("<Channel>36</Channel>"), std::string::npos);

  // Removal gives the detected entry its row back; the log has events 6, 8 and 7.
  dlg.OnCommand(kCmdFapRemoveFromWhitelist);
  EXPECT_EQ(dlg.Root(3)->childCount(), 0);
  EXPECT_EQ(dlg.Root(0)->childCount(), 1);
  const std::string log = ReadAll(dlg.GetLogPath());
  EXPECT_NE(log.find(", 6,00:1B:2C:3D:09:01, 40, line, Add Whitelist Entry by User\n"), std::string::npos);
  EXPECT_NE(log.find(", 8,00:1B:2C:3D:09:01, 36, line, Update Modified Whitelist Entry by User\n"), std::string::npos);
  EXPECT_NE(log.find(", 7,00:1B:2C:3D:09:01, 36, line, Remove Whitelist Entry by User\n"), std::string::npos);

  // An inactive entry goes grey and can be removed.
  m_Lab.m_Host.m_Now += 121;
  m_Lab.SetRows(m_North, {});
  Cycle(dlg);
  ASSERT_EQ(dlg.Root(0)->childCount(), 1);
  row = dlg.Root(0)->child(0);
  EXPECT_EQ(row->background(0).color(), QColor(180, 180, 180));
  EXPECT_EQ(dlg.PrepareContextMenu(row), kMenuAddToWhitelist | kMenuRemoveInactive);
  dlg.OnCommand(kCmdFapRemoveInactive);
  EXPECT_EQ(dlg.Root(0)->childCount(), 0);
  EXPECT_TRUE(dlg.Engine().Detected().empty());
}

// Inactive means one thing in the tree and in the engine: an entry no longer heard for more than
// 120 seconds is offered for removal also while no pass ran since, and then its row and the entry
// go together, with event 10; the next rebuild does not bring the row back.
TEST_F(DialogTest, RemovingAnInactiveApTakesTheRowAndTheEntryTogether) {
  CForeignAPDlg& dlg = Open();
  m_Lab.SetRows(m_North, {{Mac(9, 1), -60, 36, "old"}, {Mac(9, 2), -61, 40, "kept"}});
  Cycle(dlg);
  ASSERT_EQ(dlg.Root(0)->childCount(), 2);
  // Detection stopped; two minutes and a second later no pass has run.
  m_Lab.m_Host.m_Now += 121;
  QTreeWidgetItem* row = dlg.Root(0)->child(0);
  ASSERT_EQ(Cell(row, 0), "00:1B:2C:3D:09:01");
  ASSERT_EQ(dlg.PrepareContextMenu(row), kMenuAddToWhitelist | kMenuRemoveInactive);
  dlg.OnCommand(kCmdFapRemoveInactive);
  ASSERT_EQ(dlg.Engine().Detected().size(), 1u);
  EXPECT_EQ(dlg.Engine().Detected()[0]->m_Bssid, Mac(9, 2));
  ASSERT_EQ(dlg.Root(0)->childCount(), 1);
  EXPECT_EQ(Cell(dlg.Root(0)->child(0), 0), "00:1B:2C:3D:09:02");
  EXPECT_NE(ReadAll(dlg.GetLogPath()).find(", 10,00:1B:2C:3D:09:01, 36, old, User - Removed Inactive Foreign AP\n"),
            std::string::npos);
  dlg.RebuildTree(0);
  ASSERT_EQ(dlg.Root(0)->childCount(), 1);
  EXPECT_EQ(Cell(dlg.Root(0)->child(0), 0), "00:1B:2C:3D:09:02");
}

// An SSID is whatever the air carried: a tab in it stays in its own cell.
TEST_F(DialogTest, ATabInAnSsidDoesNotShiftTheRowsColumns) {
  CForeignAPDlg& dlg = Open();
  m_Lab.SetRows(m_North, {{Mac(9, 1), -60, 36, "plant\tfloor"}});
  Cycle(dlg);
  ASSERT_EQ(dlg.Root(0)->childCount(), 1);
  QTreeWidgetItem* row = dlg.Root(0)->child(0);
  EXPECT_EQ(Cell(row, 1), "plant floor");
  EXPECT_EQ(Cell(row, 2), "36");
  EXPECT_EQ(Cell(row, 3), "-60");
  EXPECT_EQ(Cell(row, 4), "north (10.0.0.1)");
  // Whitelisted and heard with another SSID, the row shows both, each without its tab.
  dlg.PrepareContextMenu(row);
  dlg.OnCommand(kCmdFapAddToWhitelist);
  m_Lab.SetRows(m_North, {{Mac(9, 1), -60, 36, "line\t2"}});
  Cycle(dlg);
  ASSERT_EQ(dlg.Root(3)->childCount(), 1);
  row = dlg.Root(3)->child(0);
  EXPECT_EQ(Cell(row, 1), "line 2 (plant floor)");
  EXPECT_EQ(Cell(row, 2), "36");
  // Updating the entry rewrites the SSID cell alone.
  dlg.PrepareContextMenu(row);
  dlg.OnCommand(kCmdFapUpdateModified);
  EXPECT_EQ(Cell(row, 1), "line 2");
  EXPECT_EQ(Cell(row, 2), "36");
  EXPECT_EQ(Cell(row, 4), "north (10.0.0.1)");
}

TEST_F(DialogTest, TheFirstVisibleRowSurvivesARebuildAndSortFollowsTheHeader) {
  CForeignAPDlg& dlg = Open();
  dlg.resize(1145, 500);
  dlg.show();
  std::vector<SRow> rows;
  for (int i = 0; i < 80; ++i) rows.push_back({Mac(9, static_cast<uint8_t>(i)), static_cast<int8_t>(-40 - i), 1, "s"});
  m_Lab.SetRows(m_North, rows);
  Cycle(dlg);
  CCustomTreeChildCtrl* tree = dlg.Tree()->GetTreeCtrl();
  QTreeWidgetItem* target = dlg.Root(0)->child(40);
  tree->scrollToItem(target, QAbstractItemView::PositionAtTop);
  const QString top = dlg.FirstVisibleRow()->text(0).left(17);
  EXPECT_EQ(top, "00:1B:2C:3D:09:28");
  Cycle(dlg);
  EXPECT_EQ(dlg.FirstVisibleRow()->text(0).left(17), top);

  // MAC twice: ascending, then descending; "Is VarDent" sorts nothing.
  dlg.Tree()->OnHeaderClick(0);
  EXPECT_EQ(Cell(dlg.Root(0)->child(0), 0), "00:1B:2C:3D:09:00");
  EXPECT_EQ(dlg.Tree()->GetHeaderCtrl()->sortIndicatorSection(), 0);
  dlg.Tree()->OnHeaderClick(0);
  EXPECT_EQ(Cell(dlg.Root(0)->child(0), 0), "00:1B:2C:3D:09:4F");
  dlg.Tree()->OnHeaderClick(7);
  EXPECT_EQ(Cell(dlg.Root(0)->child(0), 0), "00:1B:2C:3D:09:4F");
  EXPECT_EQ(dlg.Tree()->GetHeaderCtrl()->sortIndicatorSection(), 0);
  // RSSI ascending: the weakest first.
  dlg.Tree()->OnHeaderClick(3);
  EXPECT_EQ(Cell(dlg.Root(0)->child(0), 3), "-119");
  dlg.hide();
}

TEST_F(DialogTest, TheLogFolderCanChangeAndAnUnwritableOneCanBeGivenUp) {
  CForeignAPDlg& dlg = Open();
  const std::string first = dlg.GetLogPath();
  m_Lab.m_Host.m_Now += 1;
  // The picker cancelled: a new file in the same folder.
  dlg.OnChooseLogFolder();
  EXPECT_NE(dlg.GetLogPath(), first);
  EXPECT_EQ(std::filesystem::path(dlg.GetLogPath()).parent_path(), std::filesystem::path(first).parent_path());
  EXPECT_EQ(ReadAll(dlg.GetLogPath()), std::string(kDetectionLogHeader) + "\n");

  m_Lab.m_Host.m_Now += 1;
  m_Chosen = {m_Root + "/other"};
  dlg.OnChooseLogFolder();
  EXPECT_EQ(dlg.GetLogFolder(), m_Root + "/other");
  EXPECT_EQ(m_Options.m_ForeignApLogDir, m_Root + "/other");
  EXPECT_TRUE(std::filesystem::exists(dlg.GetLogPath()));

  // A folder that cannot take the file: told, asked for another; cancelling ends the asking.
  m_Boxes.clear();
  m_Chosen = {"/proc/none"};
  dlg.OnChooseLogFolder();
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_EQ(m_Boxes[0].second,
            "Unable to write to the current output directory (/proc/none), please choose another directory before "
            "continuing");
  EXPECT_EQ(m_Icons.back(), EBoxIcon::kError);
  EXPECT_TRUE(m_Chosen.empty());
  // The next choice that works starts a log again.
  m_Chosen = {m_Root + "/third"};
  dlg.OnChooseLogFolder();
  EXPECT_EQ(ReadAll(dlg.GetLogPath()), std::string(kDetectionLogHeader) + "\n");
}

// PATH set to a folder of the test's own for as long as it lives.
class CScopedPath {
 public:
  explicit CScopedPath(const std::string& folder) {
    const char* old = std::getenv("PATH");
    m_Old = old != nullptr ? old : "";
    std::filesystem::create_directories(folder);
    ::setenv("PATH", folder.c_str(), 1);
  }
  ~CScopedPath() { ::setenv("PATH", m_Old.c_str(), 1); }
  CScopedPath(const CScopedPath&) = delete;
  CScopedPath& operator=(const CScopedPath&) = delete;

 private:
  std::string m_Old;
};

TEST_F(DialogTest, OpenLogNamesAViewerThatCannotBeStarted) {
  CForeignAPDlg& dlg = Open();
  const std::string bin = m_Root + "/bin";
  struct Case {
    const char* what;
    const char* script;  // the opener's body, or none at all
    std::string shown;   // the box's text; empty for none
  } cases[] = {
      {"no opener installed", nullptr,
       "The log " + dlg.GetLogPath() +
           " cannot be shown: the program \"xdg-open\" is not installed. Install the Debian package \"xdg-utils\" "
           "(as root: apt-get install xdg-utils)."},
      {"no viewer for CSV files", "exit 3",
       "The log " + dlg.GetLogPath() +
           " cannot be shown: \"xdg-open\" found no program for CSV files. Install one, for example \"gnumeric\" "
           "(Debian package \"gnumeric\") or \"mousepad\" (Debian package \"mousepad\")."},
      {"the viewer takes it", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(bin);
    std::filesystem::create_directories(bin);
    if (c.script != nullptr) {
      const std::string body = *c.script != '\0' ? std::string(c.script) : "echo \"$1\" > " + bin + "/opened";
      std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n" << body << "\n";
      std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    }
    CScopedPath path(bin);
    m_Boxes.clear();
    dlg.OnOpenLog();
    // The script's file is there before its line is: wait for the line.
    const auto told = [&] { return !m_Boxes.empty() || !ReadAll(bin + "/opened").empty(); };
    for (int i = 0; i < 200 && !told(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (!told()) ::usleep(10000);
    }
    if (c.shown.empty()) {
      EXPECT_TRUE(m_Boxes.empty());
      EXPECT_EQ(ReadAll(bin + "/opened"), dlg.GetLogPath() + "\n");
    } else {
      ASSERT_EQ(m_Boxes.size(), 1u);
      EXPECT_EQ(m_Boxes[0].second, c.shown);
    }
  }
}

TEST_F(DialogTest, TheUnitsRemovalLetsTheEngineGoOfItsUnitsAndDetectionGoesOn) {
  CForeignAPDlg& dlg = Open();
  dlg.OnStart();
  const std::vector<CAccessPoint*> requested = m_Requested;
  ASSERT_EQ(dlg.Engine().ScanningUnits().size(), 2u);
  dlg.OnUnitsRemoved();
  EXPECT_TRUE(dlg.Engine().ScanningUnits().empty());
  EXPECT_TRUE(dlg.Engine().AllUnits().empty());
  // Detection is still on: the next cycle takes the document's units afresh.
  EXPECT_TRUE(dlg.IsActive());
  EXPECT_TRUE(dlg.IsDlgTimerRunning(kTimerCountdown));
  m_Requested.clear();
  dlg.StartScan();
  EXPECT_EQ(m_Requested, requested);
  EXPECT_EQ(dlg.Engine().ScanningUnits().size(), 2u);
  dlg.OnStop();
}

TEST_F(DialogTest, SettingsAcceptTheirRangeAndImportAsks) {
  CForeignAPDlg& dlg = Open();
  CForAPSettingsDlg settings(&dlg.Engine().Options(), &dlg);
  QSpinBox* period = settings.findChild<QSpinBox*>("1222");
  ASSERT_NE(period, nullptr);
  for (int value : {29, 3601}) {
    period->setValue(value);
    EXPECT_FALSE(settings.DoDataExchange(true)) << value;
  }
  for (int value : {30, 3600}) {
    period->setValue(value);
    EXPECT_TRUE(settings.DoDataExchange(true)) << value;
  }
  settings.Apply();
  EXPECT_EQ(dlg.Engine().Options().m_ScanPeriod, 3600);

  // Import answered No: nothing changes.
  const std::string file = m_Root + "/import.xml";
  std::ofstream(file) << "<WhiteList><WLEntry><Ssid>imported</Ssid></WLEntry></WhiteList>";
  settings.m_ChooseFile = [&file](const std::string&, const std::string&) { return file; };
  m_bYes = false;
  settings.OnImport();
  EXPECT_TRUE(dlg.Engine().Whitelist().empty());
  EXPECT_TRUE(dlg.ExportImportPath().empty());
  m_bYes = true;
  settings.OnImport();
  ASSERT_EQ(dlg.Engine().Whitelist().size(), 1u);
  EXPECT_EQ(settings.GetStatus(), "New Whitelist Imported from " + file);
  EXPECT_EQ(dlg.Root(4)->childCount(), 1);

  // An import that cannot be read keeps the list and says why.
  std::ofstream(file) << "broken <";
  settings.OnImport();
  EXPECT_EQ(dlg.Engine().Whitelist().size(), 1u);
  EXPECT_EQ(settings.GetStatus(),
            "Failed Whitelist importing from " + file + ": the file cannot be read or is not a whole XML document");

  // Delete all, then export: the copy holds no entries.
  settings.OnDeleteAll();
  EXPECT_EQ(settings.GetStatus(), "Whitelist Deleted!");
  EXPECT_TRUE(dlg.Engine().Whitelist().empty());
  const std::string exported = m_Root + "/export.xml";
  settings.m_ChooseFile = [&exported](const std::string&, const std::string&) { return exported; };
  settings.OnExport();
  EXPECT_EQ(settings.GetStatus(), "Current Whitelist exported to " + exported);
  EXPECT_EQ(ReadAll(exported).find("WLEntry"), std::string::npos);
  settings.m_ChooseFile = [](const std::string&, const std::string&) { return std::string("/proc/none/x.xml"); };
  settings.OnExport();
  EXPECT_EQ(settings.GetStatus(), "Failed Whitelist exporting");
}

// Stop ends the countdown only: a cycle whose requests went out, or a scan asked for just before,
// still ends with its pass, which logs, classes and shows what its units heard and warns of it; the
// box's OK then leaves the lamp off, and Scan now stays disabled.
TEST_F(DialogTest, StopEndsTheCountdownAndACycleAlreadyAskedForEndsWithItsPass) {
  CForeignAPDlg& dlg = Open();
  struct SCase {
    const char* name;
    bool scanNow;  // Scan now pressed just before Stop; otherwise a cycle's pass is pending
    uint8_t ap;    // the new access point the cycle hears
  };
  for (const SCase& c : {SCase{"a cycle's pass pending", false, 1}, SCase{"scan now pending", true, 2}}) {
    SCOPED_TRACE(c.name);
    m_Lab.SetRows(m_North, {});
    dlg.OnStart();
    if (c.scanNow) {
      dlg.OnTimerEvent(kTimerPass);  // the first cycle ends
      dlg.OnScanNow();
      ASSERT_TRUE(dlg.IsDlgTimerRunning(kTimerScanNow));
    } else {
      ASSERT_TRUE(dlg.IsDlgTimerRunning(kTimerPass));
    }
    const std::string name = "heard before stop " + std::to_string(c.ap);
    m_Lab.SetRows(m_North, {{Mac(9, c.ap), -60, 36, name}});
    m_Boxes.clear();
    m_Indicator.clear();
    const int rootRows = dlg.Root(0)->childCount();
    dlg.OnStop();
    EXPECT_FALSE(dlg.IsDlgTimerRunning(kTimerCountdown));
    EXPECT_EQ(dlg.IsDlgTimerRunning(kTimerScanNow), c.scanNow);
    EXPECT_EQ(dlg.IsDlgTimerRunning(kTimerPass), !c.scanNow);
    EXPECT_FALSE(Button(kIdcScanNow)->isEnabled());
    EXPECT_EQ(m_Indicator, std::vector<int>{0});

    // The timers run on: Scan now's asks for a cycle, whose pass follows.
    const QDeadlineTimer deadline(10000);
    while ((dlg.IsDlgTimerRunning(kTimerScanNow) || dlg.IsDlgTimerRunning(kTimerPass)) && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_FALSE(dlg.IsDlgTimerRunning(kTimerScanNow));
    EXPECT_FALSE(dlg.IsDlgTimerRunning(kTimerPass));
    EXPECT_FALSE(dlg.IsDlgTimerRunning(kTimerCountdown));
    EXPECT_FALSE(dlg.IsActive());
    // Logged, classed and shown.
    const std::vector<std::string> lines = Lines(ReadAll(dlg.GetLogPath()));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(", 2,00:1B:2C:3D:09:0" + std::to_string(c.ap) + ", 36, " + name +
                                ", Detected New Foreign AP,-60,north"),
              std::string::npos)
        << lines.back();
    ASSERT_EQ(dlg.Root(0)->childCount(), rootRows + 1);
    bool shown = false;
    for (int i = 0; i < dlg.Root(0)->childCount(); ++i) shown = shown || Cell(dlg.Root(0)->child(i), 1) == QString::fromStdString(name);
    EXPECT_TRUE(shown);
    // Warned; the box's OK leaves the lamp off.
    ASSERT_EQ(m_Boxes.size(), 1u);
    EXPECT_EQ(m_Boxes[0].first, kPopupCaption);
    // Stop's 0, the pass's 2, then 0 from the box's OK (and from the window it activates).
    ASSERT_GE(m_Indicator.size(), 3u);
    EXPECT_EQ(m_Indicator[0], 0);
    EXPECT_EQ(m_Indicator[1], 2);
    for (size_t i = 2; i < m_Indicator.size(); ++i) EXPECT_EQ(m_Indicator[i], 0) << i;
    EXPECT_FALSE(Button(kIdcScanNow)->isEnabled());
    EXPECT_EQ(Label(kIdcCountdown)->text(), "Disabled");

    // Scan now reaches a stopped dialog (a click queued before Stop): it starts nothing.
    dlg.OnScanNow();
    EXPECT_FALSE(dlg.IsDlgTimerRunning(kTimerScanNow));
  }
  // Stopped while the new-AP box is open: the lamp stays off when the box is closed.
  m_Lab.SetRows(m_North, {{Mac(9, 3), -60, 36, "newer"}});
  dlg.OnStart();
  SetAppMessageBox([this](const std::string& text, const std::string& caption) {
    m_Boxes.emplace_back(caption, text);
    if (caption == kPopupCaption) m_Dialog->OnStop();
  });
  m_Boxes.clear();
  m_Indicator.clear();
  dlg.OnTimerEvent(kTimerPass);
  ASSERT_EQ(m_Boxes.size(), 1u);
  EXPECT_EQ(m_Indicator, (std::vector<int>{2, 0, 0}));
  EXPECT_FALSE(dlg.IsActive());
}

// Closing the window ends every timer of detection, a cycle asked for before Stop included: Close
// dialogs while it detects, and Close or the close box once it is stopped.
TEST_F(DialogTest, ClosingTheWindowEndsEveryTimerOfDetection) {
  CToolRegistry registry;
  RegisterForeignApTool(registry);
  const CFrameToolOps& ops = registry.FrameTool(EFrameTool::kForeignAp);
  ASSERT_TRUE(ops.m_EndWork);
  enum class EClose { kCloseDialogs, kCloseAfterStop, kCloseBoxAfterStop };
  for (const EClose how : {EClose::kCloseDialogs, EClose::kCloseAfterStop, EClose::kCloseBoxAfterStop}) {
    for (const bool scanNow : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(how)) + (scanNow ? ", scan now pending" : ", pass pending"));
      CForeignAPDlg& dlg = Open();
      m_Lab.SetRows(m_North, {{Mac(9, 4), -60, 36, "closing"}});
      dlg.OnStart();
      if (scanNow) {
        dlg.OnTimerEvent(kTimerPass);
        dlg.OnScanNow();
      }
      m_Boxes.clear();
      switch (how) {
        case EClose::kCloseDialogs:  // as the main window closes a tool's window
          ops.m_EndWork(&dlg);
          dlg.OnOK();
          break;
        case EClose::kCloseAfterStop:
          dlg.OnStop();
          dlg.accept();
          break;
        case EClose::kCloseBoxAfterStop:
          dlg.OnStop();
          dlg.reject();
          break;
      }
      EXPECT_TRUE(dlg.IsWindowGone());
      for (const int timer : {kTimerCountdown, kTimerPass, kTimerScanNow}) {
        EXPECT_FALSE(dlg.IsDlgTimerRunning(timer)) << timer;
      }
      EXPECT_TRUE(m_Boxes.empty());
      m_Dialog.reset();
    }
  }
}

// Export writes the list in use, whatever the whitelist file holds (here a damaged file that is
// kept as it was, so this session's entries never reached it); an existing file is replaced without
// a question; "Whitelist Deleted!" is said only when the emptied list was saved.
TEST_F(DialogTest, WhitelistExportWritesTheListInUseAndDeleteSaysWhatWasSaved) {
  const std::string whitelist = m_Root + "/data/Vardent/WhiteList.xml";
  const std::string damaged = "<WhiteList><WLEntry><BSSID>00.1b.2c.3d.07.07";
  std::filesystem::create_directories(m_Root + "/data/Vardent");
  std::ofstream(whitelist) << damaged;
  CForeignAPDlg& dlg = Open();
  ASSERT_EQ(m_Boxes.size(), 1u);  // the unreadable file is told at opening
  m_Lab.SetRows(m_North, {{Mac(9, 1), -60, 36, "in use"}});
  Cycle(dlg);
  dlg.PrepareContextMenu(dlg.Root(0)->child(0));
  dlg.OnCommand(kCmdFapAddToWhitelist);
  EXPECT_EQ(ReadAll(whitelist), damaged);

  CForAPSettingsDlg settings(&dlg.Engine().Options(), &dlg);
  const std::string exported = m_Root + "/export.xml";
  settings.m_ChooseFile = [&exported](const std::string&, const std::string&) { return exported; };
  settings.OnExport();
  EXPECT_EQ(settings.GetStatus(), "Current Whitelist exported to " + exported);
  EXPECT_NE(ReadAll(exported).find("<Ssid>in use</Ssid>"), std::string::npos);
  EXPECT_EQ(dlg.ExportImportPath(), exported);

  // Over an existing file: replaced with the list in use, and nothing is asked.
  SetAppAskOkCancel([this](const std::string& text, const std::string& caption) {
    m_Asked.push_back(caption + ": " + text);
    return false;
  });
  const std::string other = m_Root + "/other.xml";
  std::ofstream(other) << "someone's file";
  settings.m_ChooseFile = [&other](const std::string&, const std::string&) { return other; };
  m_Asked.clear();
  settings.OnExport();
  EXPECT_TRUE(m_Asked.empty());
  EXPECT_EQ(settings.GetStatus(), "Current Whitelist exported to " + other);
  EXPECT_EQ(dlg.ExportImportPath(), other);
  EXPECT_NE(ReadAll(other).find("<Ssid>in use</Ssid>"), std::string::npos);
  SetAppAskOkCancel(nullptr);

  // Delete all cannot reach the file that is kept as it was: it says so.
  settings.OnDeleteAll();
  EXPECT_TRUE(dlg.Engine().Whitelist().empty());
  EXPECT_EQ(settings.GetStatus(),
            "Whitelist deleted, but the whitelist file could not be written: it still holds the old entries");
  EXPECT_EQ(ReadAll(whitelist), damaged);
}

// A detection log that stops taking lines (a disk that fills) is told once, in the main window's
// queue so that no box holds the pass; lines go on once there is room again, and a later failure
// is told again.
TEST_F(DialogTest, ADetectionLogThatStopsTakingLinesIsToldOnce) {
  CForeignAPDlg& dlg = Open();
  const std::string path = dlg.GetLogPath();
  const auto size = [&path] { return static_cast<rlim_t>(std::filesystem::file_size(path)); };
  std::vector<SRow> rows;
  for (uint8_t i = 0; i < 3; ++i) rows.push_back({Mac(9, i), -60, 36, "ap" + std::to_string(i)});
  {
    CFileSizeLimit limit;
    ASSERT_TRUE(limit.Set(size()));
    m_Lab.SetRows(m_North, rows);
    Cycle(dlg);  // three new access points, three lines that do not go
    ASSERT_EQ(m_Errors.size(), 1u);
    EXPECT_EQ(m_Errors[0].rfind("The detection log " + path + " cannot be written (File too large)", 0), 0u)
        << m_Errors[0];
    ASSERT_TRUE(limit.Lift());
    rows.push_back({Mac(9, 7), -60, 36, "later"});
    m_Lab.SetRows(m_North, rows);
    Cycle(dlg);
    ASSERT_TRUE(limit.Set(size()));
    rows.push_back({Mac(9, 8), -60, 36, "full again"});
    m_Lab.SetRows(m_North, rows);
    Cycle(dlg);
  }
  EXPECT_EQ(m_Errors.size(), 2u);
  const std::vector<std::string> lines = Lines(ReadAll(path));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[2].find("00:1B:2C:3D:09:07, 36, later, Detected New Foreign AP"), std::string::npos) << lines[2];
}

// The logs' failures have an error number of their own: while another window's box of error 147
// waits for the technician (a serial log file, an export), the detection log's only notice of its
// failure is still told, not folded into that box.
TEST_F(DialogTest, ADetectionLogFailureIsToldWhileABoxOfAFileErrorWaits) {
  CForeignAPDlg& dlg = Open();
  const std::string path = dlg.GetLogPath();
  CErrorReporter::SHooks hooks;
  hooks.m_LoadText = [](int number) { return "error " + std::to_string(number); };
  hooks.m_QueueToFrame = [this](const std::string& text) { m_Errors.push_back(text); };
  hooks.m_ShowOwned = [&](QWidget*, const std::string& text) {
    m_Errors.push_back(text);
    // While the box waits, a pass finds an access point and the disk is full.
    CFileSizeLimit limit;
    ASSERT_TRUE(limit.Set(std::filesystem::file_size(path)));
    m_Lab.SetRows(m_North, {{Mac(9, 1), -60, 36, "new"}});
    Cycle(dlg);
  };
  AppErrorReporter().SetHooks(hooks);
  QWidget serialWindow;
  ReportAppError({147, "A console line found no log file.", 0, &serialWindow});
  ASSERT_EQ(m_Errors.size(), 2u) << testing::PrintToString(m_Errors);
  EXPECT_EQ(m_Errors[0].rfind("A console line found no log file.", 0), 0u) << m_Errors[0];
  EXPECT_EQ(m_Errors[1].rfind("The detection log " + path + " cannot be written", 0), 0u) << m_Errors[1];
}

// A file of another kind is refused before anything is cleared: the list and its file stay, and
// the status names the reason.
TEST_F(DialogTest, ImportRefusesAFileThatIsNoWhitelist) {
  CForeignAPDlg& dlg = Open();
  m_Lab.SetRows(m_North, {{Mac(9, 1), -60, 36, "kept"}});
  Cycle(dlg);
  dlg.PrepareContextMenu(dlg.Root(0)->child(0));
  dlg.OnCommand(kCmdFapAddToWhitelist);
  const std::string saved = ReadAll(dlg.GetWhitelistPath());
  CForAPSettingsDlg settings(&dlg.Engine().Options(), &dlg);
  const std::string file = m_Root + "/archive.xml";
  std::ofstream(file) << "<Archive><System><AppVersion>7.1.0.0</AppVersion></System><Interfaces/>"
                         "<AccessPoints/></Archive>";
  settings.m_ChooseFile = [&file](const std::string&, const std::string&) { return file; };
  settings.OnImport();
  EXPECT_EQ(settings.GetStatus(), "Failed Whitelist importing from " + file +
                                      ": the file is not a whitelist (its root element is not \"WhiteList\")");
  ASSERT_EQ(dlg.Engine().Whitelist().size(), 1u);
  EXPECT_EQ(dlg.Engine().Whitelist()[0]->m_Ssid, "kept");
  EXPECT_EQ(ReadAll(dlg.GetWhitelistPath()), saved);
  EXPECT_EQ(dlg.Root(3)->childCount(), 1);
}

TEST(ColourLegendTest, SwatchesShowTheTwoRowColours) {
  CFapColorDlg dialog;
  EXPECT_EQ(dialog.Swatch(0)->GetBkColour(), kEntryInactive);
  EXPECT_EQ(dialog.Swatch(1)->GetBkColour(), kEntryModified);
  EXPECT_EQ(dialog.Swatch(1)->palette().color(QPalette::Window), QColor(200, 100, 100));
  EXPECT_EQ(dialog.Swatch(0)->GetTextColour(), 0xFFFFFFu);
  EXPECT_EQ(dialog.Swatch(0)->text(), QString(10, ' '));
}

TEST_F(DialogTest, TheRegistrationOpensKind19AndTellsTheFrameWhetherItDetects) {
  CToolRegistry registry;
  RegisterForeignApTool(registry);
  ASSERT_NE(registry.Dialog(kOpForeignAp), nullptr);
  const CFrameToolOps& ops = registry.FrameTool(EFrameTool::kForeignAp);
  ASSERT_TRUE(ops.m_Find);
  ASSERT_TRUE(ops.m_IsBusy);
  CForeignAPDlg& dlg = Open();
  RegisterOpenDialog({m_North}, &dlg);
  EXPECT_EQ(ops.m_Find(m_North), &dlg);
  EXPECT_FALSE(ops.m_IsBusy(&dlg));
  dlg.OnStart();
  EXPECT_TRUE(ops.m_IsBusy(&dlg));
  dlg.OnStop();
  UnregisterOpenDialog(&dlg);
}

}  // namespace
#endif
