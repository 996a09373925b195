// Field reading of console lines.
#include "seriallog/LineFields.h"

#include <cstdlib>
#include <cstring>

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

std::string TrimSpace(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

CLineFields::CLineFields(const char* line) : m_Text(line != nullptr ? line : "") {
  while (m_Pos < m_Text.size() && IsSpace(m_Text[m_Pos])) ++m_Pos;  // the line is left-trimmed
}

std::string CLineFields::Next(const char* delimiters) {
  while (m_Pos < m_Text.size() && std::strchr(delimiters, m_Text[m_Pos]) != nullptr) ++m_Pos;
  const size_t begin = m_Pos;
  while (m_Pos < m_Text.size() && std::strchr(delimiters, m_Text[m_Pos]) == nullptr) ++m_Pos;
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

bool CLineFields::ReadSeconds(const char* line, uint32_t& seconds) {
  static constexpr char kMarker[] = "Seconds [";
  const char* at = std::strstr(line, kMarker);
  if (at == nullptr) return false;
  const char* value = at + sizeof(kMarker) - 1;
  const char* close = std::strchr(value, ']');
  if (close == nullptr || close - value != 10) return false;
  seconds = static_cast<uint32_t>(std::strtoull(std::string(value, 10).c_str(), nullptr, 10));
  return true;
}
