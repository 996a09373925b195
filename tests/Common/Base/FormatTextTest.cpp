// The bounded formatter: conversions, flags and widths, the size bound, and the address,
// counted-string and sample-array conversions.
#include "Common/Base/FormatText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint64_t Ptr(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// Four address bytes as they lie in memory, packed into the one 32-bit argument.
uint32_t Packed(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

const uint8_t kMac[6] = {0x00, 0x0A, 0x0B, 0xFF, 0x10, 0x01};
const uint8_t kVersion[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 200, 255};
const uint8_t kCounted[4] = {3, 0x01, 0x02, 0xFF};
const uint8_t kCountedEmpty[1] = {0};

// A sample block: signed 16-bit count, two reserved bytes, then the data.
std::vector<uint8_t> SampleBlock(int16_t count, size_t dataBytes) {
  std::vector<uint8_t> block(4 + dataBytes);
  std::memcpy(block.data(), &count, sizeof count);
  for (size_t i = 0; i < dataBytes; ++i) block[4 + i] = static_cast<uint8_t>(0xA0 + i % 16);
  return block;
}

std::string Format(const char* format, std::vector<uint64_t> slots, size_t size = 512) {
  std::vector<char> out(size + 1, '#');
  CSlotFormatArgs args(slots.data(), slots.size());
  const int n = FormatText(out.data(), size, format, args);
  EXPECT_GE(n, 0);
  EXPECT_LE(static_cast<size_t>(n), size);
  return std::string(out.data(), static_cast<size_t>(n));
}

struct SCase {
  const char* format;
  std::vector<uint64_t> args;
  const char* expected;
};

TEST(FormatText, Conversions) {
  const auto block2 = SampleBlock(2, 2);
  const auto blockNeg = SampleBlock(-1, 4);
  const auto blockZero = SampleBlock(0, 4);
  const SCase cases[] = {
      {"%d%%", {42}, "42%"},
      {"%d", {static_cast<uint32_t>(-42)}, "-42"},
      {"%d", {0x80000000u}, "-2147483648"},
      {"%i", {0}, "0"},
      {"%u", {0xFFFFFFFFu}, "4294967295"},
      {"%w", {7}, "7"},
      {"%x", {255}, "ff"},
      {"%X", {255}, "ff"},
      {"%b %B", {0xABCDEF12u, 0x10}, "abcdef12 10"},
      {"%x", {static_cast<uint32_t>(-1)}, "ffffffff"},
      {"%c%c", {'A', 'b'}, "Ab"},
      {"[%c]", {0}, "[]"},
      {"%s and %s", {Ptr("abc"), Ptr("")}, "abc and "},
      {"[%s]", {0}, "[]"},
      {"%I", {Packed(10, 0, 0, 5)}, "10.0.0.5"},
      {"%I", {Packed(192, 168, 255, 0)}, "192.168.255.0"},
      {"%V", {Ptr(kVersion)}, "1.2.3.4.5.6.7.8.9.10.200.255"},
      {"%M", {Ptr(kMac)}, "00:0a:0b:ff:10:01"},
      {"%m", {Ptr(kMac)}, "00:0a:0b:ff:10:01"},
      {"%t", {Ptr(kCounted)}, "01 02 ff"},
      {"[%T]", {Ptr(kCountedEmpty)}, "[]"},
      {"%a", {Ptr(block2.data())}, "a0 a1"},
      {"[%a]", {Ptr(blockNeg.data())}, "[]"},
      {"[%a]", {Ptr(blockZero.data())}, "[]"},
      // Not a conversion: copied, no argument taken, flags and width dropped.
      {"%ld %d", {5}, "ld 5"},
      {"%-5%|", {}, "%|"},
      {"%5.2d", {9}, ".2d"},
      // A format ending inside a conversion ends the output there.
      {"abc%", {}, "abc"},
      {"abc%-05", {1}, "abc"},
      // Null pointers for the byte-sequence conversions print nothing.
      {"[%M%m%V%t%T%a]", {0, 0, 0, 0, 0, 0}, "[]"},
      // Past the last slot every value is 0 and every pointer null.
      {"%d|%s|%M", {}, "0||"},
  };
  for (const SCase& c : cases) EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
}

TEST(FormatText, FlagsAndWidth) {
  const SCase cases[] = {
      {"%02x", {5}, "05"},
      {"%05d", {static_cast<uint32_t>(-42)}, "-0042"},
      {"%4d", {7}, "   7"},
      {"%-4d|", {7}, "7   |"},
      {"%.2d", {7}, " 7"},
      {"%0.4u", {7}, "0007"},
      {"%.-3d|", {7}, "7  |"},
      {"%-05d|", {7}, "00007|"},
      {"%2d", {12345}, "12345"},
      {"%08x", {0xBEEF}, "0000beef"},
      {"%3c|%-3c|%03c", {'A', 'B', 'C'}, "  A|B  |  C"},
      {"%3c|", {0}, "   |"},
      {"%5s|", {Ptr("abc")}, "  abc|"},
      {"rate=%-9s|", {Ptr("54")}, "rate=54       |"},
      {"%05s", {Ptr("ab")}, "   ab"},
      {"%2s", {Ptr("abcdef")}, "abcdef"},
      {"%3s|", {0}, "   |"},
      {"%20I|%-20M|%09t", {Packed(1, 2, 3, 4), Ptr(kMac), Ptr(kCounted)}, "1.2.3.4|00:0a:0b:ff:10:01|01 02 ff"},
  };
  for (const SCase& c : cases) EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
}

TEST(FormatText, SampleCountCappedAt250) {
  const auto block = SampleBlock(300, 300);
  const std::string text = Format("%a", {Ptr(block.data())}, 2000);
  EXPECT_EQ(text.size(), 250u * 3 - 1);
  EXPECT_EQ(text.substr(0, 8), "a0 a1 a2");
}

// Output bound: at most `size` characters, a zero only when the text is shorter.
TEST(FormatText, SizeBound) {
  struct SBound {
    size_t textLen;
    size_t size;
    int expected;
    bool terminated;
  };
  const SBound bounds[] = {
      {300, 254, 254, false}, {254, 254, 254, false}, {253, 254, 253, true}, {0, 254, 0, true}, {5, 0, 0, false},
  };
  for (const SBound& b : bounds) {
    const std::string text(b.textLen, 'x');
    std::vector<uint64_t> slots = {Ptr(text.c_str())};
    CSlotFormatArgs args(slots.data(), slots.size());
    std::vector<char> out(b.size + 8, '#');
    const int n = FormatText(out.data(), b.size, "%s", args);
    EXPECT_EQ(n, b.expected) << b.textLen << "/" << b.size;
    EXPECT_EQ(std::string(out.data(), static_cast<size_t>(n)), std::string(static_cast<size_t>(n), 'x'));
    if (b.terminated) {
      EXPECT_EQ(out[static_cast<size_t>(n)], '\0');
      for (size_t i = static_cast<size_t>(n) + 1; i < out.size(); ++i) ASSERT_EQ(out[i], '#');
    } else {
      for (size_t i = b.size; i < out.size(); ++i) ASSERT_EQ(out[i], '#') << i;
    }
  }
}

TEST(FormatText, BoundCutsInsideFieldsAndSequences) {
  EXPECT_EQ(Format("%M", {Ptr(kMac)}, 5), "00:0a");
  EXPECT_EQ(Format("ab%8d", {1}, 6), "ab    ");
  EXPECT_EQ(Format("%-8d|", {1}, 3), "1  ");
  EXPECT_EQ(Format("%d", {123456}, 3), "123");
  // A huge width is bounded by the output, not by memory or time.
  EXPECT_EQ(Format("%999999999d", {1}, 4), "    ");
}

int CallF(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatText(out, 64, format, args);
  va_end(args);
  return n;
}

TEST(FormatText, VariadicArguments) {
  char out[65];
  const uint8_t mac[6] = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01};
  const int n = CallF(out, "%d %u %c %s %I %M %x", -7, 8u, 'z', "txt", Packed(127, 0, 0, 1), mac, 0x1F);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "-7 8 z txt 127.0.0.1 de:ad:be:ef:00:01 1f");
  EXPECT_EQ(out[n], '\0');
}

TEST(FormatText, FormatTextFBoundIs8192) {
  const std::string big(9000, 'q');
  std::vector<char> out(kFormatTextVSize + 16, '#');
  EXPECT_EQ(FormatTextF(out.data(), "%s", big.c_str()), static_cast<int>(kFormatTextVSize));
  for (size_t i = kFormatTextVSize; i < out.size(); ++i) ASSERT_EQ(out[i], '#');
  EXPECT_EQ(FormatTextF(out.data(), "n=%d", 3), 3);
  EXPECT_STREQ(out.data(), "n=3");
}

}  // namespace
