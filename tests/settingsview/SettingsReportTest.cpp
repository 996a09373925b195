// The settings report: title and version, rows on tab stops by depth, marked settings in red, a
// page between the sections of auto compare and none after the last, and a path that cannot be
// written reported as such.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "settingsview/SettingsReport.h"
#include "settingsview/SettingsView.h"

namespace {

using namespace view_test;

std::string Text(const std::vector<SRtfRun>& runs) {
  std::string text;
  for (const SRtfRun& run : runs) text += run.m_Text;
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
  return n;
}

class SettingsReportTest : public CViewTest {
 protected:
  std::vector<SRtfRun> Report(int mode, bool all) {
    CSettingsView view(*doc);
    EXPECT_TRUE(view.FillSelectors());
    view.SetMode(mode);
    EXPECT_TRUE(view.SelectSsid(all ? static_cast<int>(view.SsidCount()) : 0, 0));
    CSettingsGrid grid;
    view.Refresh(grid, false);
    return BuildReportRuns(grid, {mode, view.AllSsids(), view.CompareMark(), "3.4.0.0"});
  }
};

TEST_F(SettingsReportTest, AutoCompareReportHasAPageBetweenSections) {
  Add({"m1", 1, "plant", kModeMaster});
  Add({"r1", 2});
  Add({"r2", 3});
  Add({"r3", 4, "plant", kModeRepeater, 11});
  const std::vector<SRtfRun> runs = Report(kViewAutoCompare, false);
  const std::string text = Text(runs);
  EXPECT_EQ(text.rfind("Auto Compare Settings Report\n\nQV Zurazuz Version ( 3.4.0.0 )\n\n\tMasters\n", 0), 0u)
      << text;
  EXPECT_EQ(Count(text, "\f"), 1u);
  const size_t page = text.find('\f');
  EXPECT_LT(text.find("\tMasters\n"), page);
  EXPECT_EQ(text.find("\f\tRepeaters/Clients\n"), page);
  EXPECT_NE(text.find("\tr1 - 10.0.1.2\t: \n"), std::string::npos);
  EXPECT_NE(text.find("\tChannel\t: 11 - (6)\n"), std::string::npos);

  // The title is large; a section heading bold on the first tab stop; the group's channel red on
  // a deeper one.
  EXPECT_EQ(runs[0].m_HalfPoints, 28);
  EXPECT_EQ(runs[0].m_Colour, kReportTextColour);
  bool sawHeading = false;
  bool sawRed = false;
  for (const SRtfRun& run : runs) {
    if (run.m_Text == "\tMasters\n") {
      sawHeading = true;
      EXPECT_TRUE(run.m_Bold);
      EXPECT_EQ(run.m_TabStops, (std::vector<int>{200, 3550}));
      EXPECT_EQ(run.m_Font, "Arial");
    }
    if (run.m_Text.find("Channel\t: 11 - (6)") != std::string::npos) {
      sawRed = true;
      EXPECT_EQ(run.m_Colour, kGridMarkedColour);
      EXPECT_EQ(run.m_TabStops, (std::vector<int>{1000, 3550}));  // section, group, differences, Radio, Channel
    }
  }
  EXPECT_TRUE(sawHeading);
  EXPECT_TRUE(sawRed);
}

TEST_F(SettingsReportTest, OneSectionHasNoPageBreakAndReadsBack) {
  Add({"r1", 1});
  Add({"r2", 2, "plant", kModeRepeater, 6, false});
  const std::vector<SRtfRun> runs = Report(kViewDisplay, false);
  EXPECT_EQ(Count(Text(runs), "\f"), 0u);
  // Unit titles after the first are set apart by blank lines.
  EXPECT_NE(Text(runs).find("\n\n\n\n\tr2 - 10.0.1.2  ( No Settings )\n"), std::string::npos) << Text(runs);

  const std::string path = scratch + "/report.rtf";
  ASSERT_TRUE(WriteReportFile(path, runs));
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::vector<SRtfRun> back;
  ASSERT_TRUE(ReadRtf(bytes.str(), back));
  EXPECT_EQ(Text(back), Text(runs));

  EXPECT_FALSE(WriteReportFile(scratch + "/no/such/folder/report.rtf", runs));
}

TEST(SettingsReportName, ModeNameAndLocalTime) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(DefaultReportName(kViewAutoCompare, 1700000000), "DUZ_Report_Compare_11.14.2023_22.13.20");
  EXPECT_EQ(DefaultReportName(kViewImportCompare, 1700000000), "DUZ_Report_Import_11.14.2023_22.13.20");
  EXPECT_EQ(DefaultReportName(kViewDisplay, 1700000000), "DUZ_Report_Settings_11.14.2023_22.13.20");
}

}  // namespace
