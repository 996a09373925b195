// The export dialog offscreen over a document of simulated units: the archive it writes (read back
// through the archive reader), the earlier archive kept until the new one is complete, the
// overwrite question, a file that cannot be written and the browse dialog's extension rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "inspect/CustomREditCtrl.h"
#include "inspect/ExportDlg.h"
#include "model/DocFixture.h"
#include "model/XmlParser.h"
#include "ui/AppMessageBox.h"
#include "ui/ErrorReporter.h"

namespace {

using doc_test::Info;
using doc_test::InfoMsg;

// The log's last line, without the line end the control keeps after it.
std::string LastLine(const std::string& log) {
  const size_t end = log.find_last_not_of("\r\n");
  if (end == std::string::npos) return "";
  const size_t start = log.find_last_of('\n', end);
  return log.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ExportDlgTest : public doc_test::CDocTest {
 protected:
  void SetUp() override {
    CDocTest::SetUp();
    folder = testing::TempDir() + "export-dlg-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    SetAppAskOkCancel([this](const std::string& text, const std::string&, EBoxIcon icon, EBoxDefault defaultButton) {
      questions.push_back(text);
      looks.emplace_back(icon, defaultButton);
      return answer;
    });
    CErrorReporter::SHooks hooks;
    hooks.m_LoadText = [](int number) { return "error " + std::to_string(number); };
    hooks.m_ShowOwned = [this](QWidget*, const std::string& text) { errors.push_back(text); };
    hooks.m_QueueToFrame = [this](const std::string& text) { errors.push_back(text); };
    AppErrorReporter().SetHooks(hooks);
  }
  void TearDown() override {
    SetAppAskOkCancel(nullptr);
    AppErrorReporter().SetHooks({});
    std::filesystem::remove_all(folder);
    CDocTest::TearDown();
  }

  void AddUnits() {
    for (uint8_t last : {5, 6}) {
      info_fixture::CInfoBytes b = Info(7, last);
      b.Mode(6).Name("unit" + std::to_string(last)).RadioSoftware({0x09, 0x01, 0x02, 0x03, 0x00, 0x00});
      ASSERT_NE(doc->OnResponse(InfoMsg(b)), nullptr);
    }
  }

  std::unique_ptr<CExportDlg> Open(const std::string& file) {
    auto dialog = std::make_unique<CExportDlg>(nullptr, doc.get(), [](ITreeOut& out) { out.Value("AppVersion", "3.4.0.0"); });
    dialog->SetFileName(file);
    EXPECT_TRUE(dialog->OnInitDialog());
    return dialog;
  }

  // Fires the running timer of each step until the procedure is done.
  static void Drive(CExportDlg& dialog) {
    for (int tick = 0; tick < 20 && dialog.Procedure().GetState() != CExportProcedure::kIdle; ++tick) {
      dialog.OnTimerEvent(CExportProcedure::kTimerBatch);
    }
  }

  static QPushButton* Button(QWidget& dialog, const char* name) { return dialog.findChild<QPushButton*>(name); }

  std::string folder;
  std::vector<std::string> questions;
  std::vector<std::pair<EBoxIcon, EBoxDefault>> looks;  // of each question
  std::vector<std::string> errors;
  bool answer = true;
};

TEST_F(ExportDlgTest, ArchiveReplacesTheEarlierOneOnlyWhenWritten) {
  AddUnits();
  const std::string file = folder + "/net.xml";
  { std::ofstream(file) << "earlier archive"; }
  auto dialog = Open(file);
  EXPECT_TRUE(dialog->findChild<QCheckBox*>("1013")->isChecked());
  EXPECT_FALSE(dialog->findChild<QCheckBox*>("1015")->isChecked());
  Button(*dialog, "1201")->click();
  EXPECT_EQ(questions, std::vector<std::string>{"The file selected already exists, overwrite?"});
  EXPECT_EQ(Button(*dialog, "1201")->text().toStdString(), "Running");
  EXPECT_EQ(dialog->Procedure().GetProgressMax(), 1350);
  // While the units are asked, the earlier archive is still there as it was.
  EXPECT_EQ(ReadText(file), "earlier archive");
  Drive(*dialog);
  EXPECT_TRUE(dialog->IsWritten());
  EXPECT_TRUE(errors.empty());
  std::string xml = ReadText(file);
  ASSERT_NE(xml, "earlier archive");
  EXPECT_NE(xml.find("<name>unit5</name>"), std::string::npos);
  EXPECT_NE(xml.find("<name>unit6</name>"), std::string::npos);
  xml.push_back('\0');
  CXmlParser parser(xml.data(), xml.size() - 1);
  EXPECT_TRUE(parser.IsValid());
  EXPECT_EQ(parser.GetAppVersion(), 0x03040000u);
  // The units never answered here: they are retried once and named.
  const std::string log = dialog->LogControl()->toPlainText().toStdString();
  EXPECT_NE(log.find("  retry AP - unit5 (10.0.0.5)"), std::string::npos);
  EXPECT_NE(log.find("AP - unit6 (10.0.0.6) TABLES not available - No Response"), std::string::npos);
  EXPECT_EQ(LastLine(log), "Done!!");
  EXPECT_EQ(Button(*dialog, "1201")->text().toStdString(), "Export");
  EXPECT_FALSE(Button(*dialog, "1201")->isEnabled());
  EXPECT_EQ(Button(*dialog, "IDCANCEL")->text().toStdString(), "Close");
  // No temporary file is left beside the archive.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(ExportDlgTest, CancelOnTheOverwriteQuestionChangesNothing) {
  const std::string file = folder + "/net.xml";
  { std::ofstream(file) << "earlier archive"; }
  auto dialog = Open(file);
  answer = false;
  Button(*dialog, "1201")->click();
  EXPECT_EQ(dialog->Procedure().GetState(), CExportProcedure::kIdle);
  EXPECT_TRUE(dialog->LogControl()->toPlainText().isEmpty());
  EXPECT_TRUE(Button(*dialog, "1201")->isEnabled());
  EXPECT_EQ(ReadText(file), "earlier archive");
}

// The overwrite question is a warning that Enter answers with Cancel; the question about an
// unwritable place keeps OK as its default.
TEST_F(ExportDlgTest, EachQuestionHasItsIconAndDefaultButton) {
  { std::ofstream(folder + "/net.xml") << "earlier archive"; }
  const struct {
    std::string file;
    std::string question;
    EBoxIcon icon;
    EBoxDefault defaultButton;
  } cases[] = {
      {folder + "/net.xml", "The file selected already exists, overwrite?", EBoxIcon::kWarning, EBoxDefault::kSecond},
      {folder + "/missing/net.xml",
       "Unable to open file for writing at this location! \nWould you like to browse for another location?",
       EBoxIcon::kQuestion, EBoxDefault::kFirst},
  };
  answer = false;
  for (const auto& c : cases) {
    questions.clear();
    looks.clear();
    auto dialog = Open(c.file);
    Button(*dialog, "1201")->click();
    ASSERT_EQ(questions, std::vector<std::string>{c.question}) << c.file;
    EXPECT_EQ(looks[0].first, c.icon) << c.question;
    EXPECT_EQ(looks[0].second, c.defaultButton) << c.question;
  }
}

// Enter on the real overwrite question keeps the earlier file.
TEST_F(ExportDlgTest, EnterOnTheOverwriteQuestionKeepsTheFile) {
  const std::string file = folder + "/net.xml";
  { std::ofstream(file) << "earlier archive"; }
  auto dialog = Open(file);
  SetAppAskOkCancel(nullptr);
  bool asked = false;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int ticksSinceEnter = -1;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    if (ticksSinceEnter < 0) {
      asked = true;
      icon = box->icon();
      ticksSinceEnter = 0;
      QTest::keyClick(box, Qt::Key_Return);
    } else if (++ticksSinceEnter > 50) {
      box->done(QMessageBox::Ok);  // Enter did not answer: go on as a user who pressed OK would
    }
  });
  poll.start();
  Button(*dialog, "1201")->click();
  poll.stop();
  EXPECT_TRUE(asked);
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_EQ(dialog->Procedure().GetState(), CExportProcedure::kIdle);
  EXPECT_TRUE(Button(*dialog, "1201")->isEnabled());
  EXPECT_EQ(ReadText(file), "earlier archive");
}

TEST_F(ExportDlgTest, UnwritableNamesAndAFolderThatGoesAway) {
  // A name in no folder, and no other chosen: the procedure ends at once.
  auto bad = Open(folder + "/missing/net.xml");
  answer = false;
  Button(*bad, "1201")->click();
  EXPECT_EQ(questions.back(), "Unable to open file for writing at this location! \nWould you like to browse for another location?");
  const std::string badLog = bad->LogControl()->toPlainText().toStdString();
  EXPECT_NE(badLog.find("Error: Bad Output Filename! (" + folder + "/missing/net.xml)"), std::string::npos);
  EXPECT_EQ(LastLine(badLog), "Done!!");
  EXPECT_FALSE(bad->IsWritten());
  // The dialog stays usable: a good name typed in is exported with the same button.
  ASSERT_TRUE(Button(*bad, "1201")->isEnabled());
  bad->findChild<QLineEdit*>("1017")->setText(QString::fromStdString(folder + "/net.xml"));
  Button(*bad, "1201")->click();
  Drive(*bad);
  EXPECT_TRUE(bad->IsWritten());
  EXPECT_EQ(bad->GetFileName(), folder + "/net.xml");
  EXPECT_NE(ReadText(folder + "/net.xml").find("<Archive"), std::string::npos);
  EXPECT_EQ(LastLine(bad->LogControl()->toPlainText().toStdString()), "Done!!");
  EXPECT_FALSE(Button(*bad, "1201")->isEnabled());

  // The folder is removed while the units are asked: error 147, nothing written, the failure in
  // red and the log's last line "Done!!" all the same.
  const std::string sub = folder + "/sub";
  std::filesystem::create_directories(sub);
  auto dialog = Open(sub + "/net.xml");
  answer = true;
  Button(*dialog, "1201")->click();
  std::filesystem::remove_all(sub);
  Drive(*dialog);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("error 147", 0), 0u) << errors[0];
  EXPECT_FALSE(dialog->IsWritten());
  const std::string log = dialog->LogControl()->toPlainText().toStdString();
  const std::string failure = "Error: The Export File could not be written! (" + sub + "/net.xml)";
  EXPECT_NE(log.find(failure + "\nDone!!"), std::string::npos) << log;
  EXPECT_EQ(LastLine(log), "Done!!");
  EXPECT_EQ(Button(*dialog, "IDCANCEL")->text().toStdString(), "Close");
}

// While a run asks the units, the file it writes stays the one it started with: Browse and the
// name field are locked, and a Start that reaches the dialog adds no second chain of steps.
TEST_F(ExportDlgTest, ARunCannotBeRedirectedOrStartedTwice) {
  AddUnits();
  const std::string file = folder + "/net.xml";
  auto dialog = Open(file);
  int chosen = 0;
  dialog->SetFileChooser([&](QWidget*, std::string& name) {
    ++chosen;
    name = folder + "/other.xml";
    return true;
  });
  Button(*dialog, "1201")->click();
  ASSERT_TRUE(dialog->Procedure().IsRunning());
  auto* field = dialog->findChild<QLineEdit*>("1017");
  EXPECT_FALSE(Button(*dialog, "1135")->isEnabled());
  EXPECT_TRUE(field->isReadOnly());
  // Pressed all the same (a click queued before the lock): nothing changes.
  dialog->OnBrowse();
  EXPECT_EQ(chosen, 0);
  EXPECT_FALSE(Button(*dialog, "1201")->isEnabled());
  dialog->OnStart();
  Drive(*dialog);
  EXPECT_TRUE(dialog->IsWritten());
  EXPECT_EQ(dialog->GetFileName(), file);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(folder + "/other.xml"));
  const std::string log = dialog->LogControl()->toPlainText().toStdString();
  size_t starts = 0;
  for (size_t at = log.find("Starting Export Procedure"); at != std::string::npos;
       at = log.find("Starting Export Procedure", at + 1)) {
    ++starts;
  }
  EXPECT_EQ(starts, 1u);
  // Done: another file can be chosen again.
  EXPECT_TRUE(Button(*dialog, "1135")->isEnabled());
  EXPECT_FALSE(field->isReadOnly());
}

// A name typed into the field is the file written, exactly as typed: no extension is added there,
// whatever the name ends with, and a path longer than 254 characters is kept whole.
TEST_F(ExportDlgTest, TypedNamesAreUsedAsTypedAndNeverCut) {
  for (const std::string typed : {"typed", "net.txt", "net.XML"}) {
    SCOPED_TRACE(typed);
    const std::string file = folder + "/" + typed;
    { std::ofstream(file + ".xml") << "earlier archive"; }
    auto dialog = Open(file);
    Button(*dialog, "1201")->click();
    // Nothing of the typed name exists yet, so nothing is asked about the file beside it.
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("1017")->text().toStdString(), file);
    Drive(*dialog);
    EXPECT_TRUE(dialog->IsWritten());
    EXPECT_EQ(dialog->GetFileName(), file);
    EXPECT_NE(ReadText(file).find("<Archive"), std::string::npos);
    EXPECT_EQ(ReadText(file + ".xml"), "earlier archive");
  }

  std::string deep = folder;
  while (deep.size() < 300) deep += "/" + std::string(60, 'd');
  std::filesystem::create_directories(deep);
  const std::string longName = deep + "/net.xml";
  ASSERT_GT(longName.size(), 254u);
  auto longDialog = Open(longName);
  EXPECT_EQ(longDialog->findChild<QLineEdit*>("1017")->text().toStdString(), longName);
  Button(*longDialog, "1201")->click();
  Drive(*longDialog);
  EXPECT_TRUE(longDialog->IsWritten());
  EXPECT_NE(ReadText(longName).find("<Archive"), std::string::npos);
}

// Both ways of browsing add ".xml" to a chosen name: the button, and the browse offered when the
// typed name cannot be written.
TEST_F(ExportDlgTest, BrowseAddsTheExtensionOnlyThere) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"net", "net.xml"}, {"net.xml", "net.xml"}, {"net.XML", "net.XML.xml"}, {"a.xml.d/net", "a.xml.d/net.xml"},
      {"a.xmlish", "a.xmlish"}, {"dir.x/net.txt", "dir.x/net.txt.xml"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithXmlExtension(c.name), c.expected) << c.name;
  auto dialog = Open(folder + "/typed");
  dialog->SetFileChooser([](QWidget*, std::string& name) {
    name += "-chosen";
    return true;
  });
  Button(*dialog, "1201")->setEnabled(false);
  Button(*dialog, "1135")->click();
  EXPECT_EQ(dialog->findChild<QLineEdit*>("1017")->text().toStdString(), folder + "/typed-chosen.xml");
  EXPECT_TRUE(Button(*dialog, "1201")->isEnabled());
  EXPECT_EQ(Button(*dialog, "IDCANCEL")->text().toStdString(), "Cancel");

  auto unwritable = Open(folder + "/missing/net");
  unwritable->SetFileChooser([this](QWidget*, std::string& name) {
    name = folder + "/chosen";
    return true;
  });
  Button(*unwritable, "1201")->click();
  EXPECT_EQ(questions.back(), "Unable to open file for writing at this location! \nWould you like to browse for another location?");
  EXPECT_EQ(unwritable->findChild<QLineEdit*>("1017")->text().toStdString(), folder + "/chosen.xml");
  Drive(*unwritable);
  EXPECT_TRUE(unwritable->IsWritten());
  EXPECT_EQ(unwritable->GetFileName(), folder + "/chosen.xml");
  EXPECT_NE(ReadText(folder + "/chosen.xml").find("<Archive"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder + "/chosen"));
}

}  // namespace
