// The program's bounded text formatter: printf-like conversions plus address, counted-string and
// sample-array conversions, never writing past the caller's size.
#include "Common/Base/FormatText.h"

#include <climits>
#include <cstring>

namespace {

constexpr size_t kMaxWidth = 65536;        // wider fields make no sense in any output buffer here
constexpr int kMaxSamples = 250;           // a sample block never shows more bytes than this
constexpr size_t kSampleDataOffset = 4;    // the count (16-bit) and two reserved bytes come first
constexpr size_t kVersionBytes = 12;       // %V: a twelve-byte dotted value
constexpr size_t kMacBytes = 6;

const char kHexDigits[] = "0123456789abcdef";

// Output cursor that stores at most `size` characters and remembers when it ran full.
class COut {
 public:
  COut(char* out, size_t size) : m_out(out), m_size(size) {}
  bool Full() const { return m_count >= m_size; }
  void Put(char c) {
    if (m_count < m_size) m_out[m_count++] = c;
  }
  void Put(const char* s, size_t len) {
    for (size_t i = 0; i < len && !Full(); ++i) m_out[m_count++] = s[i];
  }
  void Repeat(char c, size_t n) {
    for (size_t i = 0; i < n && !Full(); ++i) m_out[m_count++] = c;
  }
  void PutHexByte(uint8_t b) {
    Put(kHexDigits[b >> 4]);
    Put(kHexDigits[b & 0xF]);
  }
  void PutDecimalByte(uint8_t b) {
    char digits[3];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + b % 10);
      b /= 10;
    } while (b != 0);
    while (n > 0) Put(digits[--n]);
  }
  int Finish() {
    if (m_count < m_size) m_out[m_count] = '\0';
    return m_count > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(m_count);
  }

 private:
  char* m_out;
  size_t m_size;
  size_t m_count = 0;
};

struct SSpec {
  bool left = false;
  bool zero = false;
  size_t width = 0;
};

// A field of known length, justified in the width with blanks.
void PutJustified(COut& out, const SSpec& spec, const char* field, size_t len) {
  const size_t pad = spec.width > len ? spec.width - len : 0;
  if (!spec.left) out.Repeat(' ', pad);
  out.Put(field, len);
  if (spec.left) out.Repeat(' ', pad);
}

void PutNumber(COut& out, const SSpec& spec, bool negative, uint32_t magnitude, unsigned base) {
  char digits[16];
  size_t n = 0;
  do {
    digits[n++] = kHexDigits[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);

  const size_t prefix = negative ? 1 : 0;
  const size_t zeros = (spec.zero && spec.width > prefix + n) ? spec.width - prefix - n : 0;
  const size_t len = prefix + zeros + n;
  const size_t pad = spec.width > len ? spec.width - len : 0;
  if (!spec.left) out.Repeat(' ', pad);
  if (negative) out.Put('-');
  out.Repeat('0', zeros);
  while (n > 0) out.Put(digits[--n]);
  if (spec.left) out.Repeat(' ', pad);
}

void PutText(COut& out, const SSpec& spec, const char* text) {
  if (text == nullptr) text = "";
  // Only as much of the text as the width needs is measured; the copy stops when the output is full.
  const size_t measured = strnlen(text, spec.width);
  const size_t pad = spec.width > measured ? spec.width - measured : 0;
  if (!spec.left) out.Repeat(' ', pad);
  for (const char* p = text; *p != '\0' && !out.Full(); ++p) out.Put(*p);
  if (spec.left) out.Repeat(' ', pad);
}

void PutHexBytesJoined(COut& out, const uint8_t* bytes, size_t count, char separator) {
  for (size_t i = 0; i < count && !out.Full(); ++i) {
    if (i != 0) out.Put(separator);
    out.PutHexByte(bytes[i]);
  }
}

void PutDecimalBytesJoined(COut& out, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count && !out.Full(); ++i) {
    if (i != 0) out.Put('.');
    out.PutDecimalByte(bytes[i]);
  }
}

}  // namespace

int FormatText(char* out, size_t size, const char* format, IFormatArgs& args) {
  COut o(out, size);
  if (format == nullptr) return o.Finish();

  const char* p = format;
  while (*p != '\0' && !o.Full()) {
    if (*p != '%') {
      o.Put(*p++);
      continue;
    }
    ++p;
    SSpec spec;
    for (;; ++p) {
      if (*p == '-') spec.left = true;
      else if (*p == '0') spec.zero = true;
      else if (*p == '.') continue;
      else break;
    }
    while (*p >= '0' && *p <= '9') {
      spec.width = spec.width * 10 + static_cast<size_t>(*p - '0');
      if (spec.width > kMaxWidth) spec.width = kMaxWidth;
      ++p;
    }
    const char conv = *p;
    if (conv == '\0') break;  // the format ended inside a conversion
    ++p;

    switch (conv) {
      case 'd':
      case 'i': {
        const uint32_t v = args.NextU32();
        const bool negative = (v & 0x80000000u) != 0;
        PutNumber(o, spec, negative, negative ? 0u - v : v, 10);
        break;
      }
      case 'u':
      case 'w':
        PutNumber(o, spec, false, args.NextU32(), 10);
        break;
      case 'x':
      case 'X':
      case 'b':
      case 'B':
        PutNumber(o, spec, false, args.NextU32(), 16);
        break;
      case 'c': {
        const char c = static_cast<char>(args.NextU32() & 0xFF);
        PutJustified(o, spec, &c, c == '\0' ? 0 : 1);
        break;
      }
      case 's':
        PutText(o, spec, static_cast<const char*>(args.NextPtr()));
        break;
      case 'I': {
        const uint32_t v = args.NextU32();
        uint8_t bytes[4];
        std::memcpy(bytes, &v, sizeof bytes);  // the address bytes in the order they lie in memory
        PutDecimalBytesJoined(o, bytes, sizeof bytes);
        break;
      }
      // The byte-sequence conversions below print nothing for a null pointer: an event record
      // with fewer values than its format asks for must not bring the program down.
      case 'V': {
        const auto* bytes = static_cast<const uint8_t*>(args.NextPtr());
        if (bytes != nullptr) PutDecimalBytesJoined(o, bytes, kVersionBytes);
        break;
      }
      case 'M':
      case 'm': {
        const auto* bytes = static_cast<const uint8_t*>(args.NextPtr());
        if (bytes != nullptr) PutHexBytesJoined(o, bytes, kMacBytes, ':');
        break;
      }
      case 'T':
      case 't': {
        const auto* counted = static_cast<const uint8_t*>(args.NextPtr());
        if (counted != nullptr) PutHexBytesJoined(o, counted + 1, counted[0], ' ');
        break;
      }
      case 'a': {
        const auto* block = static_cast<const uint8_t*>(args.NextPtr());
        if (block == nullptr) break;
        int16_t count;
        std::memcpy(&count, block, sizeof count);
        const int n = count > kMaxSamples ? kMaxSamples : count;
        if (n > 0) PutHexBytesJoined(o, block + kSampleDataOffset, static_cast<size_t>(n), ' ');
        break;
      }
      default:
        o.Put(conv);  // not a conversion: the character itself, no argument taken
        break;
    }
  }
  return o.Finish();
}

int FormatText(char* out, size_t size, const char* format, va_list args) {
  CVaFormatArgs reader(args);
  return FormatText(out, size, format, reader);
}

int FormatTextV(char* out, const char* format, va_list args) {
  return FormatText(out, kFormatTextVSize, format, args);
}

int FormatTextF(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatTextV(out, format, args);
  va_end(args);
  return n;
}
