// The production test session log: coloured text runs that the dialog shows, and the unit's RTF
// history file that every session adds one section to.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "Common/Base/RtfText.h"
#include "prodtest/ProdTestAnalysis.h"

class CProdSessionLog {
 public:
  // Colours as 0x00BBGGRR.
  static constexpr uint32_t kBlack = 0x000000;
  static constexpr uint32_t kRed = 0x0000FF;
  static constexpr uint32_t kGreen = 0x008000;
  static constexpr uint32_t kBlue = 0xFF0000;
  static uint32_t Colour(EProdLogColour colour);
  // A size argument N is a character height of N x 14 twips, in whole half points.
  static int HalfPoints(int size) { return (size * 14 + 5) / 10; }

  // Each adds one run; what a call does not set carries over from the run before.
  void AppendLog(const std::string& text, uint32_t colour);
  void AppendLogSized(const std::string& text, uint32_t colour, int size);
  void AppendLogFormatted(const std::string& text, uint32_t colour, int size, bool bold, bool underline);
  void Append(const ProdLogPiece& piece);
  void Append(const ProdLog& log);

  // The banner that opens a session, with the local time text.
  void Banner(const std::string& time);

  // Reads the unit's earlier sessions from `path`. A missing file is a first session; false when the
  // file exists but cannot be read as RTF, and then no save overwrites it (PreviousError says why).
  bool LoadPrevious(const std::string& path);
  // Why the last LoadPrevious failed ("Permission denied", ...); empty after one that succeeded.
  const std::string& PreviousError() const { return m_PreviousError; }
  // Writes the earlier sessions and this one to `path` through a temporary file and a rename, so a
  // failed save never costs an earlier session. A path other than the one read at start has its own
  // earlier sessions read first.
  bool WriteFile(const std::string& path);

  const std::vector<SRtfRun>& Runs() const { return m_Runs; }
  // The runs added since the given count (for a view that shows them as they come).
  size_t RunCount() const { return m_Runs.size(); }

 private:
  std::vector<SRtfRun> m_Runs;
  SRtfRun m_Format;  // the format the next run carries over
  std::string m_PreviousPath;
  std::vector<SRtfRun> m_Previous;
  bool m_PreviousUnreadable = false;
  std::string m_PreviousError;
};

// Local time as the log prints it.
std::string ProdLogTime(std::time_t when);
