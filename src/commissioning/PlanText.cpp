// The reading rules the two plan files share.
#include "commissioning/PlanText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "Common/System/CsvFile.h"
#include "model/TableText.h"
#include "model/UnitText.h"

namespace plan_text {

namespace {
constexpr size_t kBareMacChars = 12;       // 000D8D123456
constexpr size_t kSeparatedMacChars = 17;  // 00:0D:8D:12:34:56
constexpr int kHexBase = 16;
}  // namespace

CMacAddr ParseMac(const std::string& text) {
  uint8_t bytes[CMacAddr::kSize] = {};
  if (text.size() == kBareMacChars) {
    for (size_t k = 0; k < CMacAddr::kSize; ++k) {
      const std::string pair = text.substr(2 * k, 2);
      bytes[k] = static_cast<uint8_t>(std::strtoul(pair.c_str(), nullptr, kHexBase));
    }
  } else if (text.size() >= kSeparatedMacChars) {
    ParseHex6(text, bytes);
  }
  return CMacAddr(bytes);
}

bool IsChannelValid(const std::string& text) { return ParseDecimalSigned(text) != 0; }

int ReadInt(const std::string& text) {
  const int64_t value = ParseDecimalSigned(text);
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Keyword(const std::string& text) {
  std::string out = Lower(text);
  out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return c == ' ' || c == '\t'; }), out.end());
  return out;
}

bool IsYes(const std::string& text) {
  const std::string value = Lower(text);
  return value == "true" || value == "yes";
}

PlanLoadStop StopAtLastLine(CCsvFile& file) {
  PlanLoadStop stop;
  stop.line = file.GetLineNumber();
  stop.unread = 1;
  std::string line;
  while (file.ReadLine(line) == kCsvOk) {
    if (line.find_first_not_of(" \t") != std::string::npos) ++stop.unread;
  }
  return stop;
}

namespace {
bool StartsLikeFormula(const std::string& text, size_t at) {
  return text.size() > at && (text[at] == '=' || text[at] == '+' || text[at] == '-' || text[at] == '@');
}
}  // namespace

std::string GuardFormula(const std::string& text) { return StartsLikeFormula(text, 0) ? "'" + text : text; }

std::string UnguardFormula(const std::string& text) {
  return !text.empty() && text[0] == '\'' && StartsLikeFormula(text, 1) ? text.substr(1) : text;
}

}  // namespace plan_text
