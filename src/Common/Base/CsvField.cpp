// Quoting of one field of a separated line.
#include "Common/Base/CsvField.h"

namespace {
constexpr char kQuote = '"';
constexpr char kEscape = '\'';
}  // namespace

bool CsvFieldNeedsQuotes(std::string_view text, char separator) {
  for (const char c : text) {
    if (c == separator || c == kQuote || c == kEscape || c == '\r' || c == '\n') return true;
  }
  return false;
}

std::string QuoteCsvField(std::string_view text, char separator) {
  if (!CsvFieldNeedsQuotes(text, separator)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  out.push_back(kQuote);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == kQuote || c == kEscape) {
      out.push_back(kEscape);
      out.push_back(c);
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back(kEscape);
      out.push_back('n');
    } else {
      out.push_back(c);
    }
  }
  out.push_back(kQuote);
  return out;
}
