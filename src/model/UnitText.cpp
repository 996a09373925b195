// Byte-string helpers of the unit model.
#include "model/UnitText.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Hexadecimal pairs are written by hand: MACs are formatted for every unit on every refresh, and a
// formatted print per byte was a visible share of the work at thousands of units.
std::string FormatPairs(const uint8_t* b, size_t count, bool upper, char separator) {
  static const char kLower[] = "0123456789abcdef";
  static const char kUpper[] = "0123456789ABCDEF";
  const char* digits = upper ? kUpper : kLower;
  std::string text;
  text.reserve(count * 3);
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) text.push_back(separator);
    text.push_back(digits[b[i] >> 4]);
    text.push_back(digits[b[i] & 0x0F]);
  }
  return text;
}

bool IsSeparator(char c) { return c == ':' || c == '.' || c == ','; }

// One field read with "%2x" (at most two hexadecimal digits); false when nothing was read.
bool ScanHex2(const std::string& field, uint8_t& value) {
  unsigned v = 0;
  if (std::sscanf(field.c_str(), "%2x", &v) != 1) return false;
  value = static_cast<uint8_t>(v);
  return true;
}

void ParseHexFields(const std::string& text, uint8_t* out, size_t count) {
  size_t field = 0;
  size_t start = 0;
  // Empty fields are skipped, as a tokenizer does.
  while (field < count && start <= text.size()) {
    size_t stop = start;
    while (stop < text.size() && !IsSeparator(text[stop])) ++stop;
    if (stop > start) {
      uint8_t value;
      if (ScanHex2(text.substr(start, stop - start), value)) out[field] = value;
      ++field;
    }
    start = stop + 1;
  }
}

}  // namespace

std::string FormatMac(const uint8_t* mac) { return FormatPairs(mac, 6, true, ':'); }
std::string FormatHex6Dotted(const uint8_t* b) { return FormatPairs(b, 6, false, '.'); }
std::string FormatHex4Dotted(const uint8_t* b) { return FormatPairs(b, 4, false, '.'); }
std::string FormatHex2Dotted(const uint8_t* b) { return FormatPairs(b, 2, false, '.'); }

void ParseHex6(const std::string& text, uint8_t* out) {
  std::memset(out, 0, 6);
  ParseHexFields(text, out, 6);
}
void ParseHex4(const std::string& text, uint8_t* out) {
  std::memset(out, 0, 4);
  ParseHexFields(text, out, 4);
}
void ParseHex2(const std::string& text, uint8_t* out) {
  std::memset(out, 0, 2);
  ParseHexFields(text, out, 2);
}
void ParseHex6NoClear(const std::string& text, uint8_t* out) { ParseHexFields(text, out, 6); }

bool IsWholeHexFields(const std::string& text, size_t count) {
  size_t fields = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t stop = start;
    while (stop < text.size() && !IsSeparator(text[stop])) ++stop;
    const size_t length = stop - start;
    // Empty fields are skipped by the reads as well.
    if (length != 0) {
      if (length > 2) return false;
      for (size_t at = start; at < stop; ++at) {
        if (!std::isxdigit(static_cast<unsigned char>(text[at]))) return false;
      }
      ++fields;
    }
    start = stop + 1;
  }
  return fields == count;
}
void ParseHex4NoClear(const std::string& text, uint8_t* out) { ParseHexFields(text, out, 4); }
void ParseHex2NoClear(const std::string& text, uint8_t* out) { ParseHexFields(text, out, 2); }

static bool AllZero(const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

bool IsZeroMac(const uint8_t* mac) { return AllZero(mac, 6); }
bool IsZeroIp(const uint8_t* ip) { return AllZero(ip, 4); }
bool IsZeroBytes2(const uint8_t* b) { return AllZero(b, 2); }
void ClearMac(uint8_t* mac) { std::memset(mac, 0, 6); }
void ClearBytes2(uint8_t* b) { std::memset(b, 0, 2); }
void ClearBytes8(uint8_t* b) { std::memset(b, 0, 8); }
void CopyIpAddress(uint8_t* dest, const uint8_t* source) { std::memmove(dest, source, 4); }
void CopyBytes2(uint8_t* dest, const uint8_t* source) { std::memmove(dest, source, 2); }
bool IsMacEqual(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 6) == 0; }
bool MacDiffers(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 6) != 0; }
bool IsMacLess(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 6) < 0; }
