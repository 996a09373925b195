// Bytes to hexadecimal text and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Base/HexText.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(HexText, BytesToHexAndBuf) {
  const Bytes bytes = {0x00, 0x0A, 0xBC, 0xFF};
  EXPECT_EQ(BytesToHex(bytes.data(), bytes.size()), "000ABCFF");
  EXPECT_EQ(BytesToHex(bytes.data(), 0), "(size is zero)");
  char buf[9];
  BytesToHexBuf(buf, sizeof buf, bytes.data(), bytes.size());
  EXPECT_STREQ(buf, "000ABCFF");
  // Never past the buffer, always terminated.
  char small[4];
  BytesToHexBuf(small, sizeof small, bytes.data(), bytes.size());
  EXPECT_STREQ(small, "000");
  char one[1];
  BytesToHexBuf(one, sizeof one, bytes.data(), 0);
  EXPECT_STREQ(one, "");
}

TEST(HexText, HexToBytesAndIsHexString) {
  struct Case {
    const char* text;
    size_t outSize;
    Bytes bytes;
    bool isHex;
  };
  const Case cases[] = {
      {"ABC", 8, {0x0A, 0xBC}, true},
      {"0aBc", 8, {0x0A, 0xBC}, true},
      {"", 8, {}, true},
      {"F", 8, {0x0F}, true},
      {"11223344", 2, {0x11, 0x22}, true},
      {"123", 1, {0x01}, true},
      {"XY", 8, {0x00}, false},
      {"12 34", 8, {0x01, 0x20, 0x34}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Bytes out(c.outSize + 1, 0xEE);
    const size_t n = HexToBytes(c.text, out.data(), c.outSize);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.bytes);
    EXPECT_EQ(out[c.outSize], 0xEE);
    EXPECT_EQ(IsHexString(c.text), c.isHex);
  }
}

}  // namespace
