// The settings viewer's window, offscreen: its selectors, the tree it shows, the selection kept
// when settings arrive, the rows dropped at once when they do, the mode commands and the report.
#include <gtest/gtest.h>

#include <QBrush>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/Base/TreeOut.h"
#include "ViewFixture.h"
#include "model/SettingsArchive.h"
#include "model/XmlParser.h"
#include "settingsview/ViewConfigDlg.h"
#include "ui/AppMessageBox.h"

namespace {

using namespace view_test;

// Reads column 0 of one level only, the direct children of parent. The default, an invalid index,
// stands for the top level, so tests walk down by passing the index of the row above.
std::vector<std::string> Texts(const QStandardItemModel& model, const QModelIndex& parent = QModelIndex()) {
  std::vector<std::string> texts;
  for (int i = 0; i < model.rowCount(parent); ++i) texts.push_back(model.index(i, 0, parent).data().toString().toStdString());
  return texts;
}

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string, so a
// check that some text is absent needs a check beside it that other text is present.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The entries in box order, which matters because Choose picks by index.
std::vector<std::string> ComboTexts(const QComboBox& box) {
  std::vector<std::string> texts;
  for (int i = 0; i < box.count(); ++i) texts.push_back(box.itemText(i).toStdString());
  return texts;
}

// Drives the dialog without an event loop. SetUp replaces the program's message box and file
// chooser with lambdas that record each call in boxes, icons and asks, and the chooser returns
// whatever answer holds. Tests add units, call Open, press buttons or call handlers, and fire the
// refresh timer by hand before reading the model.
class ViewConfigDlgTest : public CViewTest {
 protected:
  void SetUp() override {
    CViewTest::SetUp();
    // The lambda holds this fixture's pointer, so TearDown has to unhook it before the fixture is
    // destroyed.
    SetAppMessageBox([this](const std::string& text, const std::string& caption, EBoxIcon icon) {
      boxes.push_back(caption + ": " + text);
      icons.push_back(icon);
    });
    // Reads answer at the moment of the call, so a test sets it before pressing the button that
    // asks. An empty answer acts as a cancelled file dialog.
    SetSettingsFileChooser([this](QWidget*, const SSettingsFileAsk& ask) {
      asks.push_back(ask);
      return answer;
    });
    // The remembered folder is static and outlives each dialog. Setting it here keeps a folder
    // saved by one test from showing up in the next one's question.
    CViewConfigDlg::RememberedFolder() = scratch;
  }
  void TearDown() override {
    // The dialog was given raw pointers to the document and its units, so it goes before the base
    // class tears down.
    dlg.reset();
    SetAppMessageBox(nullptr);
    SetSettingsFileChooser(nullptr);
    CViewTest::TearDown();
  }
  // A snapshot of the document's units at the time of the call. Units added after Open are not in
  // it, yet they are expected in the rows after RestartRetrieval.
  std::vector<CAccessPoint*> Units() {
    std::vector<CAccessPoint*> units;
    for (size_t i = 0; i < doc->GetAccessPointCount(); ++i) units.push_back(doc->GetAccessPoint(i));
    return units;
  }
  // OnInitDialog only starts the refresh timer; the rows come with its first tick. Firing the tick
  // by hand avoids waiting, and the second check shows that the timer stops itself after one tick.
  // False means the dialog refused to open, and no tick is sent then.
  bool Open() {
    dlg = std::make_unique<CViewConfigDlg>(Units(), doc.get());
    if (!dlg->OnInitDialog()) return false;
    EXPECT_TRUE(dlg->IsDlgTimerRunning(CViewConfigDlg::kRefreshTimer));
    dlg->OnTimerEvent(CViewConfigDlg::kRefreshTimer);
    EXPECT_FALSE(dlg->IsDlgTimerRunning(CViewConfigDlg::kRefreshTimer));
    return true;
  }
  // Chooses the SSID and family entries as the user does.
  void Choose(int ssid, int family) {
    // Qt emits a combo box's activated signal only for a user's choice, so the handler is called
    // directly after both indexes are set. Refresh then fills the model at once, without waiting
    // for the timer.
    dlg->SsidBox()->setCurrentIndex(ssid);
    dlg->FamilyBox()->setCurrentIndex(family);
    dlg->OnSelectionChanged();
    dlg->Refresh();
  }

  // Declared before the vectors the hooks write to, it would be destroyed after them; the reset in
  // TearDown makes it go while they still exist.
  std::unique_ptr<CViewConfigDlg> dlg;
  // Each entry is the caption, a colon and the text, so one comparison covers both.
  std::vector<std::string> boxes;
  std::vector<EBoxIcon> icons;  // of every box
  std::vector<SSettingsFileAsk> asks;
  std::string answer;
};

TEST_F(ViewConfigDlgTest, NoUnitWithSettingsSupportClosesWithAMessage) {
  // No unit was added, so the list is empty. Comparing whole vectors below also fails if a second
  // box appears.
  dlg = std::make_unique<CViewConfigDlg>(Units(), doc.get());
  EXPECT_FALSE(dlg->OnInitDialog());
  EXPECT_EQ(boxes, std::vector<std::string>({"Error: No Valid WMX units were found on Network, Dialog will close"}));
  EXPECT_EQ(icons, std::vector<EBoxIcon>{EBoxIcon::kError});
}

TEST_F(ViewConfigDlgTest, OneSsidHasNoAllEntryAndUnitsShowNested) {
  Add({"r1", 1, "plant"});
  // The last value leaves this unit without settings: it keeps its row, with a note in the title,
  // but has no rows below it.
  Add({"r2", 2, "plant", kModeRepeater, 6, false});
  ASSERT_TRUE(Open());
  EXPECT_EQ(ComboTexts(*dlg->SsidBox()), std::vector<std::string>({"plant"}));
  EXPECT_EQ(ComboTexts(*dlg->FamilyBox()), std::vector<std::string>({"WMX2"}));
  EXPECT_EQ(dlg->windowTitle().toStdString(), "Settings Viewer Dialog");
  const QStandardItemModel& model = *dlg->Model();
  EXPECT_EQ(Texts(model), std::vector<std::string>({"r1 - 10.0.1.1", "r2 - 10.0.1.2  ( No Settings )"}));
  const QModelIndex r1 = model.index(0, 0);
  EXPECT_EQ(Texts(model, r1), std::vector<std::string>({"Radio", "Lists"}));
  const QModelIndex radio = model.index(0, 0, r1);
  EXPECT_EQ(Texts(model, radio), std::vector<std::string>({"Network SSID", "Channel", "Radio Name"}));
  // Column 1 holds the value; row 1 below Radio is Channel.
  EXPECT_EQ(model.index(1, 1, radio).data().toString().toStdString(), "6");
  EXPECT_EQ(model.rowCount(model.index(1, 0)), 0);
  // Only the top-level rows show.
  EXPECT_FALSE(dlg->Tree()->isExpanded(r1));
}

TEST_F(ViewConfigDlgTest, FamilySelectorShowsOnlyThatFamily) {
  Add({"radio", 1, "plant"});
  Add({"bridge", 2, "plant", kModeRepeater, 6, true, true});
  ASSERT_TRUE(Open());
  ASSERT_EQ(ComboTexts(*dlg->FamilyBox()), std::vector<std::string>({"DOBK", "WMX2"}));
  // Both selectors open on entry 0, and DOBK comes before WMX2, so the bridge shows first although
  // the radio was added first.
  EXPECT_EQ(Texts(*dlg->Model()), std::vector<std::string>({"bridge - 10.0.1.2"}));
  Choose(0, 1);
  EXPECT_EQ(Texts(*dlg->Model()), std::vector<std::string>({"radio - 10.0.1.1"}));
}

TEST_F(ViewConfigDlgTest, SelectionIsKeptWhenSettingsArriveAndOldRowsGoAtOnce) {
  Add({"p1", 1, "plant"});
  Add({"y1", 2, "yard"});
  ASSERT_TRUE(Open());
  ASSERT_EQ(ComboTexts(*dlg->SsidBox()), std::vector<std::string>({"plant", "yard", "ALL"}));
  Choose(1, 0);
  ASSERT_EQ(Texts(*dlg->Model()), std::vector<std::string>({"y1 - 10.0.1.2"}));

  // Added after the dialog opened, with a name that sorts before y1. Finding it in the first row
  // later shows that the rows were built anew from the document.
  Add({"y0", 3, "yard"});
  dlg->RestartRetrieval();
  // Nothing made from the earlier settings is left for the window to show.
  EXPECT_EQ(dlg->Model()->rowCount(), 0);
  // The grid must be emptied along with the model, since the rows in the window are made from it.
  EXPECT_TRUE(dlg->Grid().Empty());
  EXPECT_TRUE(dlg->IsDlgTimerRunning(CViewConfigDlg::kRefreshTimer));
  dlg->OnTimerEvent(CViewConfigDlg::kRefreshTimer);
  EXPECT_EQ(dlg->SsidBox()->currentText().toStdString(), "yard");
  EXPECT_EQ(Texts(*dlg->Model()), std::vector<std::string>({"y0 - 10.0.1.3", "y1 - 10.0.1.2"}));
}

TEST_F(ViewConfigDlgTest, AutoCompareColoursTheDifferencesRed) {
  Add({"r1", 1});
  Add({"r2", 2});
  Add({"r3", 3, "plant", kModeRepeater, 11});
  ASSERT_TRUE(Open());
  // The click changes the mode; the explicit Refresh stands in for the timer's tick.
  dlg->ModeButton(kViewAutoCompare)->click();
  dlg->Refresh();
  const QStandardItemModel& model = *dlg->Model();
  // All three units are repeaters, so there is one section. Two have channel 6 and one has channel
  // 11, which makes r1 and r2 the reference and r3 Group A.
  ASSERT_EQ(Texts(model), std::vector<std::string>({"Repeaters/Clients"}));
  const QModelIndex section = model.index(0, 0);
  // Row 0 of the section is the reference group, so the first difference group is row 1.
  const QModelIndex group = model.index(1, 0, section);
  ASSERT_EQ(group.data().toString().toStdString(), "Group A Repeater/Client different from reference units");
  // From the group, row 0 is its settings differences heading, and row 0 below that is Radio.
  const QModelIndex radio = model.index(0, 0, model.index(0, 0, group));
  // Channel is row 0 here but row 1 in display mode, because a difference group lists only the
  // settings that differ. Its value reads own value first, then the reference's in brackets: 11 -
  // (6).
  const QModelIndex channel = model.index(0, 1, radio);
  EXPECT_EQ(channel.data().toString().toStdString(), "11 - (6)");
  EXPECT_EQ(channel.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(200, 10, 10));
  // The reference group's title has a colour of its own, so red stays with the differences.
  EXPECT_EQ(model.index(0, 0, section).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(46, 70, 165));
}

TEST_F(ViewConfigDlgTest, ReportThatCannotBeWrittenSaysSoAndKeepsTheFolder) {
  Add({"r1", 1});
  ASSERT_TRUE(Open());
  // The folder missing is never created, so opening the file for writing fails.
  answer = scratch + "/missing/report.rtf";
  dlg->OnSaveReport();
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_TRUE(asks[0].m_Save);
  EXPECT_EQ(asks[0].m_Title, "Config Settings Report File");
  // Only the start of the name is compared, because the rest is the time of saving.
  EXPECT_EQ(asks[0].m_FileName.rfind("DUZ_Report_Settings_", 0), 0u);
  EXPECT_EQ(asks[0].m_Folder, scratch);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Report Error: The report could not be written to " + answer + ".");
  // A failed save must not change the remembered folder; only the successful one further down
  // moves it.
  EXPECT_EQ(CViewConfigDlg::RememberedFolder(), scratch);

  std::filesystem::create_directories(scratch + "/reports");
  answer = scratch + "/reports/r.rtf";
  dlg->OnSaveReport();
  // Still the one box from the failure: a successful save shows none.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(answer));
  EXPECT_EQ(CViewConfigDlg::RememberedFolder(), scratch + "/reports");
}

// The report is of the grid as it stood when Save Report was pressed: a retrieval that empties the
// grid to its waiting row while the file dialog is open does not end up in the file.
TEST_F(ViewConfigDlgTest, AReportIsOfTheGridShownWhenSaveWasPressed) {
  Add({"r1", 1});
  ASSERT_TRUE(Open());
  answer = scratch + "/report.rtf";
  // Takes the place of the fixture's chooser and, before it returns a path, does what can happen
  // while a file dialog is open: a retrieval starts, the rows are dropped and the timer fires.
  SetSettingsFileChooser([this](QWidget*, const SSettingsFileAsk& ask) {
    asks.push_back(ask);
    doc->SetSettingsRetrieving(true);
    dlg->RestartRetrieval();
    dlg->OnTimerEvent(CViewConfigDlg::kRefreshTimer);
    EXPECT_TRUE(dlg->IsWaiting());
    return answer;
  });
  dlg->OnSaveReport();
  ASSERT_EQ(asks.size(), 1u);
  const std::string report = ReadAll(answer);
  // Finding the unit comes first, because the absence check after it would also pass on an empty
  // or unwritten file.
  EXPECT_NE(report.find("r1 - 10.0.1.1"), std::string::npos);
  EXPECT_EQ(report.find("please wait"), std::string::npos);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewConfigDlgTest, ImportCompareCancelledGoesBackToThePreviousMode) {
  Add({"r1", 1});
  ASSERT_TRUE(Open());
  // Leaves display mode first, so that going back to the previous mode differs from falling back
  // to the mode the dialog opens in.
  dlg->ModeButton(kViewAutoCompare)->click();
  answer.clear();
  dlg->ModeButton(kViewImportCompare)->click();
  EXPECT_EQ(dlg->View().GetMode(), kViewAutoCompare);
  EXPECT_TRUE(dlg->ModeButton(kViewAutoCompare)->isChecked());
  // The window is not shown in this test, so isVisible would be false for every child. isHidden
  // tells whether the button itself was hidden.
  EXPECT_TRUE(dlg->ImportButton()->isHidden());

  // An archive of these units, read back: nothing differs.
  answer = scratch + "/lab.settings";
  // The callback adds AppVersion to the archive. The reader refuses a file without it or with too
  // old a version.
  ASSERT_TRUE(SaveSettingsArchiveFile(answer, *doc, [](ITreeOut& out) { out.Value("AppVersion", "3.4.0.0"); }));
  dlg->ModeButton(kViewImportCompare)->click();
  // The streamed part is evaluated only when the check fails, so front is not called on an empty
  // vector.
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(dlg->View().GetMode(), kViewImportCompare);
  EXPECT_FALSE(dlg->ImportButton()->isHidden());
  EXPECT_EQ(dlg->ImportLabel()->text().toStdString(), "Import File: lab.settings");
  dlg->Refresh();
  EXPECT_EQ(Texts(*dlg->Model()), std::vector<std::string>({"Units with Differences (0)", "Missing Units (0)",
                                                            "No Change in Settings (1)",
                                                            "New Units - Not in import (0)"}));
}


TEST_F(ViewConfigDlgTest, AnArchiveThatCannotBeReadLeavesThePreviousModeAndItsRows) {
  Add({"r1", 1});
  Add({"r2", 2, "plant", kModeRepeater, 11});
  ASSERT_TRUE(Open());
  dlg->ModeButton(kViewAutoCompare)->click();
  dlg->Refresh();
  // Kept for comparison: after each refused file the same rows have to come back.
  const std::vector<std::string> autoRows = Texts(*dlg->Model());
  ASSERT_EQ(autoRows, std::vector<std::string>({"Repeaters/Clients"}));
  struct Case {
    const char* what;
    const char* content;  // none: no file at all
    std::string message;
  } cases[] = {
      {"not there", nullptr, "Import Error: Not Able to open this file"},
      {"not an archive", "no xml here", "Import Error: The import file is not valid."},
      {"no AppVersion", "<Archive><System><AppStartup>x</AppStartup></System><AccessPoints><AP><name>r9</name></AP>"
       "</AccessPoints></Archive>",
       "Import Error: The import file is not valid."},
      {"an empty AppVersion", "<Archive><System><AppVersion/></System><AccessPoints/></Archive>",
       "Import Error: The import file is not valid."},
      {"an older program's", "<Archive><System><AppVersion>3.1.4.14</AppVersion></System></Archive>",
       "Import Error: This import file was generated by an older version of the utility.\nThis file does not "
       "contain any config settings information."},
      {"an older program's whitelist", "<WhiteList><System><AppVersion>3.1.4.14</AppVersion></System></WhiteList>",
       "Import Error: This import file was generated by an older version of the utility.\nThis file does not "
       "contain any config settings information."},
  };
  // The cases share one dialog, so each starts from the state the refusal before it left behind. A
  // refusal that did not fully restore auto compare would also upset the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    answer = scratch + "/bad.settings";
    // Clears the file of the case before, so that a case with null content really finds no file.
    std::filesystem::remove(answer);
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the click reads it.
    if (c.content != nullptr) std::ofstream(answer) << c.content;
    dlg->ModeButton(kViewImportCompare)->click();
    EXPECT_EQ(boxes, std::vector<std::string>{c.message});
    // Auto compare again, with its rows; no import label names the file that was refused.
    EXPECT_EQ(dlg->View().GetMode(), kViewAutoCompare);
    EXPECT_TRUE(dlg->ModeButton(kViewAutoCompare)->isChecked());
    EXPECT_TRUE(dlg->ImportButton()->isHidden());
    EXPECT_TRUE(dlg->ImportLabel()->isHidden());
    // A refusal restarts the timer, and the tick rebuilds the auto compare rows.
    EXPECT_TRUE(dlg->IsDlgTimerRunning(CViewConfigDlg::kRefreshTimer));
    dlg->OnTimerEvent(CViewConfigDlg::kRefreshTimer);
    EXPECT_EQ(Texts(*dlg->Model()), autoRows);
  }
  // A report saved now is the auto compare's.
  std::filesystem::create_directories(scratch + "/reports");
  answer = scratch + "/reports/after.rtf";
  dlg->OnSaveReport();
  // The imports above asked for files too, so the report's question is the last one recorded.
  EXPECT_EQ(asks.back().m_FileName.rfind("DUZ_Report_Compare_", 0), 0u);
  EXPECT_NE(ReadAll(answer).find("Auto Compare Settings Report"), std::string::npos);
}

// The program's other files hold "System"/"AppVersion" too: one of a version that carries settings
// is read like a settings file, at the first import compare and by the Import button alike, and its
// units (none, or those it lists) replace the records read before.
TEST_F(ViewConfigDlgTest, AnotherKindOfFileOfAGoodVersionIsRead) {
  Add({"r1", 1});
  Add({"r2", 2, "plant", kModeRepeater, 11});
  ASSERT_TRUE(Open());
  const std::string whole = scratch + "/lab.settings";
  ASSERT_TRUE(SaveSettingsArchiveFile(whole, *doc, [](ITreeOut& out) { out.Value("AppVersion", "3.4.0.0"); }));
  const std::string system = "<System>\n\t<AppVersion>3.1.4.15</AppVersion>\n</System>\n";
  const struct {
    const char* what;
    const char* name;
    std::string content;
    std::vector<std::string> records;  // the names read
  } cases[] = {
      {"a whitelist", "WhiteList.xml",
       "<WhiteList>\n" + system + "<WLEntry>\n\t<Ssid>plant</Ssid>\n</WLEntry>\n</WhiteList>\n", {}},
      {"a table export", "AddressTable.xml",
       "<Archive>\n" + system + "<addrTable>\n\t<entry>\n\t\t<MAC>00:11:22:33:44:01</MAC>\n\t</entry>\n"
       "</addrTable>\n</Archive>\n",
       {}},
      {"an event-log export", "eventlog.xml",
       "<Archive>\n" + system + "<AccessPoints>\n\t<AP>\n\t\t<type>Vardent</type>\n\t\t<name>r1</name>\n"
       "\t\t<MAC>00:30:1A:00:00:01</MAC>\n\t</AP>\n</AccessPoints>\n<EventLog>\n"
       "\t<event>\n\t\t<id>1</id>\n\t</event>\n</EventLog>\n</Archive>\n",
       {"r1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = scratch + "/" + c.name;
    std::ofstream(path) << c.content;
    // The first import compare.
    dlg = nullptr;
    // Clearing the pointer first destroys the old dialog before the new one is built; Open alone
    // would build the new one first. Each case thus begins with no records imported.
    ASSERT_TRUE(Open());
    boxes.clear();
    answer = path;
    dlg->ModeButton(kViewImportCompare)->click();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(dlg->View().GetMode(), kViewImportCompare);
    EXPECT_TRUE(dlg->View().IsImported());
    EXPECT_EQ(dlg->ImportLabel()->text().toStdString(), std::string("Import File: ") + c.name);
    std::vector<std::string> names;
    for (const auto& record : dlg->View().Records()) names.push_back(record->m_name);
    EXPECT_EQ(names, c.records);
    // The Import button, after a settings file was read: the file's units replace its records.
    answer = whole;
    dlg->ImportButton()->click();
    // Two records from the settings file are in place, so the names compared below show that they
    // were replaced and not added to.
    ASSERT_EQ(dlg->View().Records().size(), 2u);
    answer = path;
    dlg->ImportButton()->click();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    names.clear();
    for (const auto& record : dlg->View().Records()) names.push_back(record->m_name);
    EXPECT_EQ(names, c.records);
    EXPECT_EQ(dlg->ImportLabel()->text().toStdString(), std::string("Import File: ") + c.name);
    dlg->Refresh();
    // Row 1 is the missing units heading. It counts zero because the files name either no unit or
    // r1, which is on the network.
    EXPECT_EQ(Texts(*dlg->Model())[1], "Missing Units (0)");
  }
}

// A settings file cut short in a copy is refused before the records read from it are replaced, at
// the first import compare and by the Import button alike; a whole file reads as before.
TEST_F(ViewConfigDlgTest, AnArchiveCutShortIsRefusedBeforeItsRecordsAreReplaced) {
  Add({"r1", 1});
  Add({"r2", 2, "plant", kModeRepeater, 11});
  ASSERT_TRUE(Open());
  const std::string whole = scratch + "/lab.settings";
  ASSERT_TRUE(SaveSettingsArchiveFile(whole, *doc, [](ITreeOut& out) { out.Value("AppVersion", "3.4.0.0"); }));
  const std::string text = ReadAll(whole);
  // Starts one character past the first unit's tag, which finds the second. The first unit
  // therefore stays complete in the cut file, and a reader that kept what it could would hand over
  // one record.
  const size_t second = text.find("<AP>", text.find("<AP>") + 1);
  ASSERT_NE(second, std::string::npos);
  const std::string cut = scratch + "/cut.settings";
  // The tag has 6 characters, so adding 9 keeps it and 3 characters of the blob.
  std::ofstream(cut) << text.substr(0, text.find("<blob>", second) + 9);  // in the middle of a unit's blob
  const std::string refused = std::string("Import Error: ") + kCutShortImportText;

  // The first import compare: refused, back in display mode with nothing imported.
  answer = cut;
  dlg->ModeButton(kViewImportCompare)->click();
  EXPECT_EQ(boxes, std::vector<std::string>{refused});
  EXPECT_EQ(dlg->View().GetMode(), kViewDisplay);
  EXPECT_FALSE(dlg->View().IsImported());
  EXPECT_TRUE(dlg->View().Records().empty());

  // The whole file reads; the Import button then refuses the cut one and keeps the records.
  boxes.clear();
  answer = whole;
  dlg->ModeButton(kViewImportCompare)->click();
  ASSERT_TRUE(boxes.empty()) << boxes.front();
  ASSERT_EQ(dlg->View().Records().size(), 2u);
  answer = cut;
  dlg->ImportButton()->click();
  EXPECT_EQ(boxes, std::vector<std::string>{refused});
  EXPECT_EQ(dlg->View().GetMode(), kViewImportCompare);
  // An assertion that stops the test, because the next line reads element 1.
  ASSERT_EQ(dlg->View().Records().size(), 2u);
  EXPECT_EQ(dlg->View().Records()[1]->m_name, "r2");
  EXPECT_EQ(dlg->ImportLabel()->text().toStdString(), "Import File: lab.settings");
  dlg->Refresh();
  // Both units are compared with an archive of themselves, so the two of them count as unchanged.
  EXPECT_EQ(Texts(*dlg->Model()), std::vector<std::string>({"Units with Differences (0)", "Missing Units (0)",
                                                            "No Change in Settings (2)",
                                                            "New Units - Not in import (0)"}));
}

TEST_F(ViewConfigDlgTest, WhileTheDocumentRetrievesSettingsTheViewerWaits) {
  Add({"r1", 1});
  // Set before opening, so the first tick finds the retrieval running and shows the single waiting
  // row instead of units.
  doc->SetSettingsRetrieving(true);
  ASSERT_TRUE(Open());
  EXPECT_TRUE(dlg->IsWaiting());
  EXPECT_EQ(Texts(*dlg->Model()), std::vector<std::string>({kWaitingText}));
  EXPECT_EQ(dlg->Model()->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(200, 10, 10));
  EXPECT_EQ(dlg->cursor().shape(), Qt::WaitCursor);
  // The round ends: the document restarts the viewer, which shows the settings.
  doc->SetSettingsRetrieving(false);
  // The test makes the document's call itself; the rows then follow from the timer's tick.
  dlg->RestartRetrieval();
  dlg->OnTimerEvent(CViewConfigDlg::kRefreshTimer);
  EXPECT_FALSE(dlg->IsWaiting());
  EXPECT_EQ(Texts(*dlg->Model()), std::vector<std::string>({"r1 - 10.0.1.1"}));
  EXPECT_NE(dlg->cursor().shape(), Qt::WaitCursor);
}

TEST_F(ViewConfigDlgTest, OpensOnItsFirstSsidAndNamesFitTheirColumnWhenOpened) {
  Add({"r1", 1, "plant"});
  Add({"y1", 2, "yard"});
  ASSERT_TRUE(Open());
  // A fixed size and a shown window give the tree a real layout, so its column widths can be
  // measured.
  dlg->resize(700, 500);
  dlg->show();
  EXPECT_EQ(dlg->SsidBox()->currentText().toStdString(), "plant");
  // A unit that reports no SSID (no radio information) has an entry that says so: chosen, it is
  // not an empty box.
  Add({"basic", 3, ""});
  dlg->RestartRetrieval();
  dlg->OnTimerEvent(CViewConfigDlg::kRefreshTimer);
  EXPECT_EQ(ComboTexts(*dlg->SsidBox()), std::vector<std::string>({"(no SSID)", "plant", "yard", "ALL"}));
  // The new entry goes in ahead of plant and moves it from index 0 to 1. The box still reads
  // plant, so the selection follows the text and not the index.
  EXPECT_EQ(dlg->SsidBox()->currentText().toStdString(), "plant");
  Choose(0, 0);
  EXPECT_EQ(Texts(*dlg->Model()), std::vector<std::string>({"basic - 10.0.1.3"}));
  dlg->RestartRetrieval();
  // Checked without a timer tick: restarting drops the rows but leaves the chosen entry in the
  // box.
  EXPECT_EQ(dlg->SsidBox()->currentText().toStdString(), "(no SSID)");
  Choose(1, 0);
  // A name below the top level fits once its branch is opened.
  const QStandardItemModel& model = *dlg->Model();
  const QModelIndex unit = model.index(0, 0);
  // Taken while all branches are closed, when only the unit titles count.
  const int before = dlg->Tree()->columnWidth(0);
  dlg->Tree()->expand(unit);
  const QModelIndex radio = model.index(0, 0, unit);
  dlg->Tree()->expand(radio);
  const QString deepest = model.index(0, 0, radio).data().toString();  // "Network SSID", two levels down
  // A lower bound: the text's width plus one indentation for each of the two levels above it.
  const int needed = dlg->Tree()->fontMetrics().horizontalAdvance(deepest) + 2 * dlg->Tree()->indentation();
  // Guards the check that follows. If the closed tree's column were already wide enough, the next
  // line would pass without any widening.
  EXPECT_GT(needed, before);
  EXPECT_GE(dlg->Tree()->columnWidth(0), needed);
  dlg->hide();
}

TEST_F(ViewConfigDlgTest, TheUnitsRemovalEmptiesTheGridAndTheViewsUnits) {
  Add({"r1", 1});
  Add({"r2", 2});
  ASSERT_TRUE(Open());
  ASSERT_EQ(dlg->View().UnitsInView().size(), 2u);
  // Called while the units still exist, since the view holds pointers to them. Everything that
  // refers to a unit must be gone before the document deletes them.
  dlg->OnUnitsRemoved();
  EXPECT_EQ(dlg->Model()->rowCount(), 0);
  EXPECT_TRUE(dlg->Grid().Empty());
  EXPECT_TRUE(dlg->View().UnitsInView().empty());
  // A timer left running would build rows again in the middle of the removal.
  EXPECT_FALSE(dlg->IsDlgTimerRunning(CViewConfigDlg::kRefreshTimer));
  // Whatever records go now, nothing the window shows points at them.
  doc->ClearAll();
  // A refresh after the units are gone must find nothing to show and bring no old pointer back.
  dlg->Refresh();
  EXPECT_TRUE(dlg->View().UnitsInView().empty());
}

}  // namespace
