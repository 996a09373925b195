// The RTF writer's bytes and reading them back: escapes, fonts, tab stops and page breaks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Common/Base/RtfText.h"

namespace {

constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;

// A run in the document's default font, without tab stops of its own.
SRtfRun TextRun(std::string text, uint32_t colour, int halfPoints, bool bold, bool underline) {
  SRtfRun run;
  run.m_Text = std::move(text);
  run.m_Colour = colour;
  run.m_HalfPoints = halfPoints;
  run.m_Bold = bold;
  run.m_Underline = underline;
  return run;
}

}  // namespace

TEST(RtfText, WriterBytesForASmallText) {
  const std::vector<SRtfRun> runs = {TextRun("Hi\r\n", kRed, 0, false, false), TextRun("Bold", 0, 28, true, true)};
  EXPECT_EQ(WriteRtf(runs),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\n"
            "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue0;}\n"
            "\\pard\\f0\\fs20\n"
            "{\\cf1 Hi\\par\n}{\\cf2\\fs28\\b\\ul Bold}}\n");
}

TEST(RtfText, SpecialCharactersAreEscaped) {
  const std::string rtf = WriteRtf({TextRun("a\\b{c}\t\xC3\xA9\xE2\x82\xAC", 0, 0, false, false)});
  EXPECT_NE(rtf.find("{\\cf1 a\\\\b\\{c\\}\\tab \\'e9\\u8364?}"), std::string::npos) << rtf;
}

TEST(RtfText, ReaderTakesBackWhatTheWriterWrote) {
  const std::vector<SRtfRun> runs = {TextRun("line one\n", kRed, 0, false, false),
                                     TextRun("\xC3\xA9t\xC3\xA9 {x} \\ \xE2\x82\xAC\t", kBlue, 36, true, false),
                                     TextRun("under", kBlue, 36, false, true), TextRun("\n", 0, 0, false, false)};
  std::vector<SRtfRun> back;
  ASSERT_TRUE(ReadRtf(WriteRtf(runs), back));
  EXPECT_EQ(back, runs);
  EXPECT_FALSE(ReadRtf("plain text", back));
  EXPECT_FALSE(ReadRtf("{\\rtf1 {never closed", back));
}

TEST(RtfText, FontsTabStopsAndPageBreaks) {
  const std::vector<int> deep = {400, 3550};
  const std::vector<SRtfRun> runs = {{"\tTitle\n", 0, 28, true, false, "Arial", {200, 3550}},
                                     {"\tname\t: value\n\f", kRed, 0, false, false, "Courier New", deep},
                                     {"next page\n", 0, 0, false, false, "", {}}};
  const std::string rtf = WriteRtf(runs);
  EXPECT_EQ(rtf,
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
            "{\\f1\\fnil\\fcharset0 Courier New;}}\n"
            "{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\n"
            "\\pard\\f0\\fs20\n"
            "\\pard\\tx200\\tx3550\n{\\cf1\\f0\\fs28\\b \\tab Title\\par\n}"
            "\\pard\\tx400\\tx3550\n{\\cf2\\f1 \\tab name\\tab : value\\par\n\\page\n}"
            "{\\cf1 next page\\par\n}}\n");
  std::vector<SRtfRun> back;
  ASSERT_TRUE(ReadRtf(rtf, back));
  // The default font reads as none given; a run without tab stops keeps the paragraph's.
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0], (SRtfRun{"\tTitle\n", 0, 28, true, false, "", {200, 3550}}));
  EXPECT_EQ(back[1], runs[1]);
  EXPECT_EQ(back[2], (SRtfRun{"next page\n", 0, 0, false, false, "", deep}));
}
