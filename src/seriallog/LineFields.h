// Field reading of console lines: the runtime library's token rules (leading delimiters skipped, a
// field ends at the next delimiter), without its hidden state, so workers can read lines at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CLineFields {
 public:
  // The line as received, NUL bytes included (a C string converts to a view of its text).
  explicit CLineFields(std::string_view line);
  // The next field up to one of `delimiters`, trimmed of white space; empty when none is left.
  std::string Next(const char* delimiters);

  // The line's unit stamp: the leading run of digits of `field` when it is exactly ten long.
  static bool ReadStamp(const std::string& field, uint32_t& stamp);
  // The ten characters between "Seconds [" and the next "]" of the line, when exactly ten.
  static bool ReadSeconds(std::string_view line, uint32_t& seconds);

 private:
  std::string m_Text;
  size_t m_Pos = 0;
};

std::string TrimSpace(const std::string& text);
