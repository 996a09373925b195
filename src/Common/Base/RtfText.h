// Our own small RTF writer and reader for the coloured report texts the program saves: runs of
// text with a colour, a size, bold, underline and a font by name, paragraphs with tab stops, and
// page breaks. The reader takes back what the writer wrote (and the same subset from elsewhere);
// other control words are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SRtfRun {
  std::string m_Text;      // UTF-8; "\n" ends a paragraph, "\t" is a tab, "\f" a page break
  uint32_t m_Colour = 0;   // 0x00BBGGRR
  int m_HalfPoints = 0;    // font size in half points; 0: the document's default
  bool m_Bold = false;
  bool m_Underline = false;
  std::string m_Font;      // face name; empty: the document's default font (kRtfDefaultFont)
  // Tab stops (twips from the margin) of the paragraph the run's text starts in and of those after
  // it; empty: as the paragraph before.
  std::vector<int> m_TabStops;

  bool operator==(const SRtfRun& other) const = default;
};

// The default font size of a written document, in half points (10 pt).
constexpr int kRtfDefaultHalfPoints = 20;
// The document's default font, first in the font table.
constexpr const char* kRtfDefaultFont = "Arial";

// The RTF document of the runs.
std::string WriteRtf(const std::vector<SRtfRun>& runs);
// Appends the runs of an RTF document; false when the text is not RTF or its groups do not close.
bool ReadRtf(const std::string& rtf, std::vector<SRtfRun>& runs);
