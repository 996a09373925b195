// The settings report: rows to formatted runs, runs to an RTF file.
#include "settingsview/SettingsReport.h"

#include <cmath>
#include <cstdio>

#include "Common/Base/CrtFile.h"
#include "platform/LocalTime.h"
#include "settingsview/SettingsView.h"

namespace {

constexpr int kTwipsPerSize = 14;     // a size s is s x 14 twips
constexpr int kBaseSize = 11;         // the report's base font height
constexpr int kTitleSize = 20;
constexpr int kTabStepTwips = 200;    // the first tab stop moves this far per level
constexpr int kValueTabTwips = 3550;  // the second tab stop: where values start
constexpr const char* kReportFont = "Arial";

int HalfPoints(int size) { return static_cast<int>(std::lround(size * kTwipsPerSize / 10.0)); }

// The report's text with the format in force, as the rich-edit control it stands for keeps it:
// each format change applies to the text after it.
class CReportText {
 public:
  std::vector<SRtfRun> m_Runs;
  SRtfRun m_Format;

  void Text(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      plain += text[i];
    }
    if (!m_Runs.empty()) {
      SRtfRun& last = m_Runs.back();
      SRtfRun probe = m_Format;
      probe.m_Text = last.m_Text;
      if (probe == last) {
        last.m_Text += plain;
        return;
      }
    }
    SRtfRun run = m_Format;
    run.m_Text = plain;
    m_Runs.push_back(std::move(run));
  }
};

void WriteRow(CReportText& out, const CGridRow& row, int depth, uint8_t compareMark) {
  out.m_Format.m_TabStops = {depth * kTabStepTwips, kValueTabTwips};
  if (row.IsSetting()) out.m_Format.m_Colour = (row.m_Mark & compareMark) != 0 ? kGridMarkedColour : kReportTextColour;
  if (row.m_IsGroup) {
    out.m_Format.m_Bold = true;
    out.m_Format.m_HalfPoints = HalfPoints(kBaseSize + (depth == 1 ? 3 : 1));
    out.m_Format.m_Colour = kReportTextColour;
    out.m_Format.m_Font = kReportFont;
    out.Text("\t" + row.m_Name + "\r\n");
    for (size_t j = 0; j < row.m_Children.size(); ++j) {
      const uint32_t data = row.m_Children[j]->m_Data;
      if ((data & 3) == 3) {
        out.Text("\r\n\r\n");
      } else if (j > 0 && (data & 5) == 5) {
        out.Text("\r\n\r\n\r\n\r\n");
      }
      WriteRow(out, *row.m_Children[j], depth + 1, compareMark);
    }
    return;
  }
  if ((row.m_Data & 9) == 9) {
    out.m_Format.m_HalfPoints = HalfPoints(kBaseSize + 1);
    out.m_Format.m_Colour = kReportTextColour;
    out.m_Format.m_Font = kReportFont;
  }
  out.Text("\t" + row.m_Name + "\t: ");
  out.Text(row.m_Value + "\r\n");
}

}  // namespace

std::vector<SRtfRun> BuildReportRuns(const CSettingsGrid& grid, const SReportView& view) {
  CReportText out;
  out.m_Format.m_Colour = kReportTextColour;
  out.m_Format.m_HalfPoints = HalfPoints(kTitleSize);
  const char* title = view.m_Mode == kViewDisplay        ? "Display Settings Report\r\n"
                      : view.m_Mode == kViewAutoCompare  ? "Auto Compare Settings Report\r\n"
                      : view.m_Mode == kViewImportCompare ? "Import Compare Settings Report\r\n"
                                                          : "***Unknown Settings Report\r\n";
  out.Text(std::string(title) + "\r\n");
  out.m_Format.m_HalfPoints = 0;
  out.Text("QV Zurazuz Version ( " + view.m_Version + " )\r\n\r\n");

  const auto& rows = grid.Rows();
  // Views of several sections put each section on a page of its own.
  const bool pages = (view.m_Mode == kViewDisplay && view.m_AllSsids) || view.m_Mode == kViewAutoCompare;
  for (size_t i = 0; i < rows.size(); ++i) {
    const uint32_t data = rows[i]->m_Data;
    if (!pages) {
      if ((data & 3) == 3) {
        out.Text("\r\n\r\n");
      } else if (i > 0 && (data & 5) == 5) {
        out.Text("\r\n\r\n\r\n\r\n");
      }
    }
    WriteRow(out, *rows[i], 1, view.m_CompareMark);
    if (pages && i + 1 < rows.size()) out.Text("\f");
  }
  return out.m_Runs;
}

bool WriteReportFile(const std::string& path, const std::vector<SRtfRun>& runs) {
  const std::string rtf = WriteRtf(runs);
  CCrtFile file;
  if (!file.OpenReplace(path)) return false;
  file.Write(rtf.data(), rtf.size());
  return file.Close() == 0;
}

std::string DefaultReportName(int mode, std::time_t now) {
  const char* name = mode == kViewAutoCompare ? "Compare" : mode == kViewImportCompare ? "Import" : "Settings";
  char stamp[64] = "";
  std::tm local{};
  platform::LocalTimeOf(now, local);
  std::strftime(stamp, sizeof stamp, "%m.%d.%Y_%H.%M.%S", &local);
  return std::string("DUZ_Report_") + name + "_" + stamp;
}
