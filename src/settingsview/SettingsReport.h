// The settings report: what the viewer's grid shows, written as RTF with a title, the program's
// version, the rows indented by tab stops and the sections of a multi-section view on pages of
// their own.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "Common/Base/RtfText.h"
#include "settingsview/SettingsGrid.h"

// The report's text colour (0x00BBGGRR), RGB(10,10,10).
constexpr uint32_t kReportTextColour = 0x0A0A0A;

struct SReportView {
  int m_Mode = 0;          // ESettingsViewMode
  bool m_AllSsids = false;
  uint8_t m_CompareMark = 0;
  std::string m_Version;   // the program's version text
};

std::vector<SRtfRun> BuildReportRuns(const CSettingsGrid& grid, const SReportView& view);
// The report in a file that replaces `path` only once it is whole; false when it cannot be written.
bool WriteReportFile(const std::string& path, const std::vector<SRtfRun>& runs);
// "DUZ_Report_<mode name>_<local time>", the save dialog's proposal.
std::string DefaultReportName(int mode, std::time_t now);
