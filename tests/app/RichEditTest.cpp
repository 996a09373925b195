// A rich-edit control's text and format, and saving it as RTF: failure on a path that cannot be
// written, earlier text kept in front once, and nothing repeated by a second save.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTextEdit>

#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "Common/Base/RtfText.h"
#include "app/RichEdit.h"

namespace {

// Colours hold red in the lowest byte and blue in the third, the reverse of Qt's QRgb: 0x0000FF is
// red.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;

// A file that cannot be parsed is recorded as a failure but does not stop the caller, which may
// then get an empty list.
std::vector<SRtfRun> ReadFile(const std::string& path) {
  std::vector<SRtfRun> runs;
  EXPECT_TRUE(ReadRtf(CScratch::Read(path), runs));
  return runs;
}

// Joins the runs without their formats, for tests that care only about the wording.
std::string Text(const std::vector<SRtfRun>& runs) {
  std::string text;
  for (const SRtfRun& run : runs) text += run.m_Text;
  return text;
}

}  // namespace

TEST(RichEdit, AppendedTextKeepsItsFormat) {
  QTextEdit edit;
  RichEditAppend(&edit, "Title", kBlue, 20, true, true);
  // An empty line adds just its line end, which joins the "Title" run: four calls therefore give
  // three runs.
  RichEditAppendLine(&edit, "", 0);
  RichEditAppendLine(&edit, "red line", kRed);
  RichEditAppendLineSized(&edit, "big", 0, 30);
  const std::vector<SRtfRun> runs = RichEditRuns(&edit);
  // A line end takes the format of the text before it.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], (SRtfRun{"Title\n", kBlue, 28, true, true}));  // 20 x 14 twips = 14 pt
  // Text appended without a size has 0 in its run, meaning that no size is set.
  EXPECT_EQ(runs[1], (SRtfRun{"red line\n", kRed, 0, false, false}));
  // Run sizes are in half points: 30 x 14 = 420 twips = 21 pt, stored as 42.
  EXPECT_EQ(runs[2], (SRtfRun{"big\n", 0, 42, false, false}));
  EXPECT_EQ(edit.toPlainText(), "Title\nred line\nbig\n");
}

TEST(RichEdit, AppendingToADestroyedControlDoesNothing) {
  // QPointer turns null when its object is deleted, so the calls below receive a null control.
  QPointer<QTextEdit> edit = new QTextEdit;
  delete edit;
  RichEditAppend(edit, "x", 0, 10, false, false);
  RichEditAppendLine(edit, "x", 0);
  RichEditAppendLineSized(edit, "x", 0, 10);
  EXPECT_FALSE(RichEditSaveRtf(edit, "unused.rtf", true));
}

TEST(RichEdit, SaveFailsWhenTheFileCannotBeWritten) {
  CScratch scratch;
  QTextEdit edit;
  RichEditAppendLine(&edit, "report", kRed);
  // Missing parent folders are not created; the save just fails.
  EXPECT_FALSE(RichEditSaveRtf(&edit, scratch.Start() + "/missing/folder/report.rtf", false));
  // A folder that already has the file's name cannot be opened for writing either.
  std::filesystem::create_directory(scratch.Start() + "/folder.rtf");
  EXPECT_FALSE(RichEditSaveRtf(&edit, scratch.Start() + "/folder.rtf", false));
  // The same control saves normally after two failures, with its text unchanged.
  EXPECT_TRUE(RichEditSaveRtf(&edit, scratch.Start() + "/report.rtf", false));
  EXPECT_EQ(Text(ReadFile(scratch.Start() + "/report.rtf")), "report\n");
}

TEST(RichEdit, EarlierTextIsKeptInFrontOnceAndNeverRepeated) {
  CScratch scratch;
  const std::string path = scratch.Start() + "/log.rtf";
  QTextEdit first;
  RichEditAppendLine(&first, "run one", kRed);
  // Asking to keep earlier text is no error when the file does not exist yet.
  ASSERT_TRUE(RichEditSaveRtf(&first, path, true));
  const std::string once = CScratch::Read(path);
  ASSERT_TRUE(RichEditSaveRtf(&first, path, true));
  EXPECT_EQ(CScratch::Read(path), once);  // the same text saved twice is in the file once

  QTextEdit second;
  RichEditAppendLine(&second, "run two", kBlue);
  ASSERT_TRUE(RichEditSaveRtf(&second, path, true));
  // Keeping also puts the file's earlier text into the control itself, in front of its own. The
  // next save must recognise that text as already there, or "run one" would be written twice.
  EXPECT_EQ(second.toPlainText(), "run one\nrun two\n");
  RichEditAppendLine(&second, "more", kBlue);
  ASSERT_TRUE(RichEditSaveRtf(&second, path, true));
  const std::vector<SRtfRun> runs = ReadFile(path);
  EXPECT_EQ(Text(runs), "run one\nrun two\nmore\n");
  // Calling front() on an empty list is undefined, so the test stops here if nothing was read.
  ASSERT_FALSE(runs.empty());
  // The kept text has its own colour still, not that of the control it was added to.
  EXPECT_EQ(runs.front().m_Colour, kRed);

  // Without keeping, the file holds the control's text alone.
  QTextEdit third;
  RichEditAppendLine(&third, "alone", 0);
  ASSERT_TRUE(RichEditSaveRtf(&third, path, false));
  EXPECT_EQ(Text(ReadFile(path)), "alone\n");
}

TEST(RichEdit, EarlierFileThatIsNotRtfIsLeftAlone) {
  CScratch scratch;
  const std::string path = scratch.Start() + "/notes.rtf";
  CScratch::Write(path, "plain notes, not RTF");
  QTextEdit edit;
  RichEditAppendLine(&edit, "report", 0);
  // With keeping asked for, a file that cannot be read as RTF makes the save fail instead of being
  // overwritten, and nothing of it reaches the control.
  EXPECT_FALSE(RichEditSaveRtf(&edit, path, true));
  EXPECT_EQ(CScratch::Read(path), "plain notes, not RTF");
  EXPECT_EQ(edit.toPlainText(), "report\n");
}
