// Bytes to hexadecimal text and back.
#include "Common/Base/HexText.h"

#include <cstring>

namespace {

constexpr const char kHexDigits[] = "0123456789ABCDEF";
constexpr const char kNoBytesText[] = "(size is zero)";

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

std::string BytesToHex(const uint8_t* bytes, size_t length) {
  if (length == 0) return kNoBytesText;
  std::string text;
  text.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    text.push_back(kHexDigits[bytes[i] >> 4]);
    text.push_back(kHexDigits[bytes[i] & 0x0F]);
  }
  return text;
}

void BytesToHexBuf(char* out, size_t size, const uint8_t* bytes, size_t length) {
  if (size == 0) return;
  const std::string text = BytesToHex(bytes, length);
  const size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

size_t HexToBytes(const char* text, uint8_t* out, size_t outSize) {
  const size_t digits = std::strlen(text);
  size_t written = 0;
  size_t i = digits % 2;  // from here on the digits come in pairs
  if (i == 1 && written < outSize) out[written++] = static_cast<uint8_t>(DigitValue(text[0]));
  for (; i < digits && written < outSize; i += 2) {
    out[written++] = static_cast<uint8_t>(DigitValue(text[i]) << 4 | DigitValue(text[i + 1]));
  }
  return written;
}

bool IsHexString(const char* text) {
  for (; *text != '\0'; ++text) {
    if (std::strchr("0123456789ABCDEFabcdef", *text) == nullptr) return false;
  }
  return true;
}
