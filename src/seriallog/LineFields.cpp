// Field reading of console lines.
#include "seriallog/LineFields.h"

#include <cstdlib>
#include <cstring>

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
// A NUL byte is console text, never a delimiter (strchr would find the delimiters' own end).
bool IsDelimiter(const char* delimiters, char c) { return c != '\0' && std::strchr(delimiters, c) != nullptr; }
}  // namespace

std::string TrimSpace(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

CLineFields::CLineFields(std::string_view line) : m_Text(line) {
  while (m_Pos < m_Text.size() && IsSpace(m_Text[m_Pos])) ++m_Pos;  // the line is left-trimmed
}

std::string CLineFields::Next(const char* delimiters) {
  while (m_Pos < m_Text.size() && IsDelimiter(delimiters, m_Text[m_Pos])) ++m_Pos;
  const size_t begin = m_Pos;
  while (m_Pos < m_Text.size() && !IsDelimiter(delimiters, m_Text[m_Pos])) ++m_Pos;
  std::string field = m_Text.substr(begin, m_Pos - begin);
  if (m_Pos < m_Text.size()) ++m_Pos;  // the delimiter that ended the field
  return TrimSpace(field);
}

bool CLineFields::ReadStamp(const std::string& field, uint32_t& stamp) {
  constexpr size_t kStampDigits = 10;  // a 32-bit microsecond counter in decimal
  size_t digits = 0;
  while (digits < field.size() && field[digits] >= '0' && field[digits] <= '9') ++digits;
  if (digits != kStampDigits) return false;
  const unsigned long long value = std::strtoull(field.substr(0, digits).c_str(), nullptr, 10);
  stamp = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
  return true;
}

bool CLineFields::ReadSeconds(std::string_view line, uint32_t& seconds) {
  static constexpr std::string_view kMarker = "Seconds [";
  const size_t at = line.find(kMarker);
  if (at == std::string_view::npos) return false;
  const size_t value = at + kMarker.size();
  const size_t close = line.find(']', value);
  if (close == std::string_view::npos || close - value != 10) return false;
  seconds = static_cast<uint32_t>(std::strtoull(std::string(line.substr(value, 10)).c_str(), nullptr, 10));
  return true;
}
