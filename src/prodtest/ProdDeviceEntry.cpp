// The device record entry's checks.
#include "prodtest/ProdDeviceEntry.h"

#include <cctype>
#include <cstdio>

namespace {

// Turns typed MAC text into bytes and holds the small rules for run numbers and field texts. The
// three MAC readers all go through ParsePairs, which checks the length against the number of pairs
// asked for and reads them in one pass. Nothing is kept between calls.
constexpr size_t kSeparatedMacLength = 17;  // six pairs and five separators
constexpr size_t kBareMacLength = 12;       // six pairs
constexpr int kHundred = 100;               // a rework opens the next hundred of runs

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // The cast matters: std::tolower is undefined for a negative char other than EOF.
  const int lower = std::tolower(static_cast<unsigned char>(c));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

bool IsSeparator(char c) { return c == ':' || c == '.' || c == ','; }

// Reads `count` hex pairs, each followed by a separator (separated) or by the next pair (bare).
bool ParsePairs(const std::string& text, uint8_t* out, size_t count) {
  // The length alone picks the form: six pairs take 17 characters separated or 12 bare, three
  // pairs 8 or 6.
  const bool separated = text.size() == count * 3 - 1;
  if (!separated && text.size() != count * 2) return false;
  const size_t stride = separated ? 3 : 2;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = i * stride;
    const int high = HexValue(text[at]);
    const int low = HexValue(text[at + 1]);
    if (high < 0 || low < 0) return false;
    // The last pair has no separator after it, so it is left out of the check.
    if (separated && i + 1 < count && !IsSeparator(text[at + 2])) return false;
    out[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

}  // namespace

bool ParseMacPrefix(const std::string& text, std::array<uint8_t, 3>& prefix) {
  // ParsePairs writes as it goes, so a local array keeps the caller's prefix unchanged when a
  // later pair is bad.
  std::array<uint8_t, 3> read{};
  if (!ParsePairs(text, read.data(), read.size())) return false;
  prefix = read;
  return true;
}

bool ParseMacText(const std::string& text, std::array<uint8_t, 6>& mac) {
  std::array<uint8_t, 6> read{};
  if (!ParsePairs(text, read.data(), read.size())) return false;
  mac = read;
  return true;
}

bool ParseDeviceMac(const std::string& text, const std::array<uint8_t, 3>& prefix, std::array<uint8_t, 6>& mac) {
  mac.fill(0);
  if (text.size() != kSeparatedMacLength && text.size() != kBareMacLength) return false;
  if (!ParsePairs(text, mac.data(), mac.size())) return false;
  return mac[0] == prefix[0] && mac[1] == prefix[1] && mac[2] == prefix[2];
}

int DeviceRecordRun(bool reworked, int lastRun) {
  if (!reworked) return 0;
  // Integer division drops the run within its hundred: 203 gives 200 and then 300, and 0 gives
  // 100.
  return lastRun / kHundred * kHundred + kHundred;
}

bool IsRecordFieldText(const std::string& text) { return text.find_first_of(",\r\n") == std::string::npos; }
