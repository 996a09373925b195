// The RTF writer and reader.
#include "Common/Base/RtfText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "Common/Base/Utf8Text.h"

namespace {

constexpr size_t kMaxGroupDepth = 256;  // deeper nesting is no report of ours

// Decodes one UTF-8 sequence at `pos`; a malformed byte stands for itself (Latin-1).
uint32_t NextCodePoint(const std::string& text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t first = byte(pos);
  size_t length = first < 0x80 ? 1 : (first >> 5) == 0x6 ? 2 : (first >> 4) == 0xE ? 3 : (first >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || pos + length > text.size()) {
    ++pos;
    return first;
  }
  uint32_t code = length == 1 ? first : first & (0x3F >> (length - 1));
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return first;
    }
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  pos += length;
  return code;
}

void AppendEscaped(std::string& out, const std::string& text) {
  char buffer[16];
  for (size_t pos = 0; pos < text.size();) {
    const uint32_t code = NextCodePoint(text, pos);
    if (code == '\\' || code == '{' || code == '}') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code == '\n') {
      out += "\\par\n";
    } else if (code == '\r') {
      // A line end is "\n"; a carriage return before it adds nothing.
    } else if (code == '\t') {
      out += "\\tab ";
    } else if (code == '\f') {
      out += "\\page\n";
    } else if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x100) {
      std::snprintf(buffer, sizeof buffer, "\\'%02x", static_cast<unsigned>(code));
      out += buffer;
    } else {
      // Beyond Latin-1: the Unicode value (a signed 16-bit number) and "?" for readers without it.
      const uint32_t unit = code > 0xFFFF ? 0xFFFD : code;
      std::snprintf(buffer, sizeof buffer, "\\u%d?", static_cast<int>(static_cast<int16_t>(unit)));
      out += buffer;
    }
  }
}

// "\\pard" and the paragraph's tab stops.
std::string ParagraphFormat(const std::vector<int>& tabStops) {
  std::string out = "\\pard";
  for (int stop : tabStops) out += "\\tx" + std::to_string(stop);
  return out + "\n";
}

struct SState {
  int m_Colour = 0;  // index in the colour table, 0 the default
  int m_Font = -1;   // number in the font table, -1 none given
  int m_HalfPoints = 0;
  bool m_Bold = false;
  bool m_Underline = false;
  bool m_Skip = false;  // a destination whose text is not document text
};

}  // namespace

std::string WriteRtf(const std::vector<SRtfRun>& runs) {
  std::vector<std::string> fonts = {kRtfDefaultFont};
  auto fontIndex = [&fonts](const std::string& face) {
    for (size_t i = 0; i < fonts.size(); ++i) {
      if (fonts[i] == face) return i;
    }
    fonts.push_back(face);
    return fonts.size() - 1;
  };
  std::vector<int> tabStops;
  bool paragraphStart = true;
  std::vector<uint32_t> colours;
  auto colourIndex = [&colours](uint32_t colour) {
    for (size_t i = 0; i < colours.size(); ++i) {
      if (colours[i] == colour) return i + 1;
    }
    colours.push_back(colour);
    return colours.size();
  };
  std::string body;
  char buffer[64];
  for (const SRtfRun& run : runs) {
    // Tab stops are a paragraph's: they change only where a paragraph starts.
    if (paragraphStart && !run.m_TabStops.empty() && run.m_TabStops != tabStops) {
      tabStops = run.m_TabStops;
      body += ParagraphFormat(tabStops);
    }
    // A page break ends where the next paragraph starts, so it takes the next tab stops too.
    if (!run.m_Text.empty()) paragraphStart = run.m_Text.back() == '\n' || run.m_Text.back() == '\f';
    std::snprintf(buffer, sizeof buffer, "{\\cf%u", static_cast<unsigned>(colourIndex(run.m_Colour)));
    body += buffer;
    if (!run.m_Font.empty()) body += "\\f" + std::to_string(fontIndex(run.m_Font));
    if (run.m_HalfPoints > 0) {
      std::snprintf(buffer, sizeof buffer, "\\fs%d", run.m_HalfPoints);
      body += buffer;
    }
    if (run.m_Bold) body += "\\b";
    if (run.m_Underline) body += "\\ul";
    body += ' ';
    AppendEscaped(body, run.m_Text);
    body += "}";
  }

  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 " + fonts[0] + ";}";
  for (size_t i = 1; i < fonts.size(); ++i) {
    rtf += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
    AppendEscaped(rtf, fonts[i]);
    rtf += ";}";
  }
  rtf += "}\n{\\colortbl ;";
  for (uint32_t colour : colours) {
    std::snprintf(buffer, sizeof buffer, "\\red%u\\green%u\\blue%u;", colour & 0xFF, (colour >> 8) & 0xFF,
                  (colour >> 16) & 0xFF);
    rtf += buffer;
  }
  std::snprintf(buffer, sizeof buffer, "}\n\\pard\\f0\\fs%d\n", kRtfDefaultHalfPoints);
  rtf += buffer;
  rtf += body;
  rtf += "}\n";
  return rtf;
}

bool ReadRtf(const std::string& rtf, std::vector<SRtfRun>& runs) {
  if (rtf.compare(0, 6, "{\\rtf1") != 0 && rtf.compare(0, 5, "{\\rtf") != 0) return false;
  std::vector<uint32_t> colours;
  std::map<long, std::string> fonts;  // face names by number
  std::vector<int> tabStops;                         // of the paragraph being read
  std::vector<SState> stack;
  SState state;
  bool inColourTable = false;
  bool inFontTable = false;
  long fontBeingRead = -1;
  std::string faceBeingRead;
  uint32_t colourBeingRead = 0;
  int skipAfterUnicode = 0;
  int unicodeSkipCount = 1;

  auto addText = [&](const std::string& text) {
    if (state.m_Skip || text.empty()) return;
    // Entry 0 of the table is the default colour (the empty entry before its first ';').
    const uint32_t colour = state.m_Colour > 0 && static_cast<size_t>(state.m_Colour) < colours.size()
                                ? colours[static_cast<size_t>(state.m_Colour)]
                                : 0;
    const int halfPoints = state.m_HalfPoints == kRtfDefaultHalfPoints ? 0 : state.m_HalfPoints;
    // The default font (number 0) reads as none given.
    std::string face;
    if (const auto font = fonts.find(state.m_Font); state.m_Font > 0 && font != fonts.end()) face = font->second;
    if (!runs.empty()) {
      SRtfRun& last = runs.back();
      if (last.m_Colour == colour && last.m_HalfPoints == halfPoints && last.m_Bold == state.m_Bold &&
          last.m_Underline == state.m_Underline && last.m_Font == face && last.m_TabStops == tabStops) {
        last.m_Text += text;
        return;
      }
    }
    runs.push_back({text, colour, halfPoints, state.m_Bold, state.m_Underline, face, tabStops});
  };

  size_t pos = 0;
  while (pos < rtf.size()) {
    const char c = rtf[pos];
    if (c == '{') {
      if (stack.size() >= kMaxGroupDepth) return false;
      stack.push_back(state);
      ++pos;
      continue;
    }
    if (c == '}') {
      if (stack.empty()) return false;
      if (stack.size() == 2) inColourTable = inFontTable = false;
      state = stack.back();
      stack.pop_back();
      ++pos;
      if (stack.empty()) return true;
      continue;
    }
    if (c == '\r' || c == '\n') {
      ++pos;
      continue;
    }
    if (c != '\\') {
      if (skipAfterUnicode > 0) {
        --skipAfterUnicode;
        ++pos;
        continue;
      }
      if (inFontTable) {
        if (c == ';') {
          if (fontBeingRead >= 0) fonts.emplace(fontBeingRead, faceBeingRead);
          faceBeingRead.clear();
        } else {
          faceBeingRead += c;
        }
        ++pos;
        continue;
      }
      if (inColourTable) {
        if (c == ';') {
          colours.push_back(colourBeingRead);
          colourBeingRead = 0;
        }
        ++pos;
        continue;
      }
      const size_t end = rtf.find_first_of("{}\\\r\n", pos);
      addText(rtf.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
      pos = end == std::string::npos ? rtf.size() : end;
      continue;
    }
    // A control symbol or word.
    if (pos + 1 >= rtf.size()) return false;
    const char next = rtf[pos + 1];
    if (next == '\\' || next == '{' || next == '}') {
      addText(std::string(1, next));
      pos += 2;
      continue;
    }
    if (next == '\'') {
      if (pos + 3 >= rtf.size()) return false;
      const std::string hex = rtf.substr(pos + 2, 2);
      std::string text;
      AppendUtf8(text, static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16)));
      if (skipAfterUnicode > 0) {
        --skipAfterUnicode;
      } else {
        addText(text);
      }
      pos += 4;
      continue;
    }
    if (next == '*') {
      state.m_Skip = true;
      pos += 2;
      continue;
    }
    size_t end = pos + 1;
    while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))) ++end;
    const std::string word = rtf.substr(pos + 1, end - pos - 1);
    if (word.empty()) {
      pos += 2;  // another control symbol: nothing of ours
      continue;
    }
    bool hasNumber = false;
    long number = 0;
    size_t numberEnd = end;
    if (numberEnd < rtf.size() && (rtf[numberEnd] == '-' || std::isdigit(static_cast<unsigned char>(rtf[numberEnd])))) {
      number = std::strtol(rtf.c_str() + numberEnd, nullptr, 10);
      ++numberEnd;
      while (numberEnd < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[numberEnd]))) ++numberEnd;
      hasNumber = true;
    }
    pos = numberEnd;
    if (pos < rtf.size() && rtf[pos] == ' ') ++pos;  // the delimiting blank belongs to the word

    if (word == "colortbl") {
      inColourTable = true;
    } else if (word == "fonttbl") {
      inFontTable = true;
      state.m_Skip = true;
    } else if (word == "stylesheet" || word == "info" || word == "pict") {
      state.m_Skip = true;
    } else if (inFontTable) {
      if (word == "f") {
        fontBeingRead = number;
        faceBeingRead.clear();
      }
    } else if (inColourTable) {
      const uint32_t value = static_cast<uint32_t>(number) & 0xFF;
      if (word == "red") colourBeingRead = (colourBeingRead & ~0xFFu) | value;
      if (word == "green") colourBeingRead = (colourBeingRead & ~0xFF00u) | (value << 8);
      if (word == "blue") colourBeingRead = (colourBeingRead & ~0xFF0000u) | (value << 16);
    } else if (word == "cf") {
      state.m_Colour = static_cast<int>(number);
    } else if (word == "fs") {
      state.m_HalfPoints = static_cast<int>(number);
    } else if (word == "b") {
      state.m_Bold = !hasNumber || number != 0;
    } else if (word == "ul") {
      state.m_Underline = !hasNumber || number != 0;
    } else if (word == "ulnone") {
      state.m_Underline = false;
    } else if (word == "plain") {
      state.m_Bold = state.m_Underline = false;
      state.m_HalfPoints = kRtfDefaultHalfPoints;
      state.m_Colour = 0;
      state.m_Font = -1;
    } else if (word == "par" || word == "line") {
      addText("\n");
    } else if (word == "tab") {
      addText("\t");
    } else if (word == "page") {
      addText("\f");
    } else if (word == "f") {
      state.m_Font = static_cast<int>(number);
    } else if (word == "pard") {
      tabStops.clear();
    } else if (word == "tx") {
      tabStops.push_back(static_cast<int>(number));
    } else if (word == "uc") {
      unicodeSkipCount = static_cast<int>(number);
    } else if (word == "u") {
      std::string text;
      AppendUtf8(text, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(number))));
      addText(text);
      skipAfterUnicode = unicodeSkipCount;
    }
  }
  return false;
}
