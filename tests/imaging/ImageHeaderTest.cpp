// The CRC-32 in both forms, the shared fields of a unit image header, its decoder, and RC4.
#include "imaging/ImageHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/Rc4.h"

namespace {

// Crc32 returns the bare register without the final complement: 0xCADBBE3D inverted is the usual
// CRC-32 of "abc", 0x352441C2. Empty input therefore leaves the start value, 0xFFFFFFFF.
TEST(ImageCrc, RegisterAndComplementedFormsOfKnownTexts) {
  EXPECT_EQ(Crc32("abc", 3), 0xCADBBE3Du);
  EXPECT_EQ(~Crc32("abc", 3), 0x352441C2u);
  EXPECT_EQ(~Crc32("123456789", 9), 0xCBF43926u);  // the common CRC-32 check value
  EXPECT_EQ(Crc32("", 0), 0xFFFFFFFFu);
}

TEST(ImageCrc, ContinuingARegisterEqualsOneRunOverAllBytes) {
  const std::string text = "configuration and override images";
  // The text has 33 bytes, so the splits run from 0 to 30. Split 0 continues from the register of
  // an empty run.
  for (size_t split = 0; split <= text.size(); split += 5) {
    const uint32_t first = Crc32(text.data(), split);
    EXPECT_EQ(Crc32Continue(first, text.data() + split, text.size() - split), Crc32(text.data(), text.size())) << split;
  }
  // Crc32Update handles one byte and has no start value of its own, so the caller must supply it.
  uint32_t reg = 0xFFFFFFFF;
  for (char c : std::string("abc")) reg = Crc32Update(static_cast<uint8_t>(c), reg);
  EXPECT_EQ(reg, 0xCADBBE3Du);
}

TEST(ImageHeaderInit, WritesOnlyTheSharedFields) {
  struct Case {
    uint8_t platform;
    uint8_t typeByte;
    uint32_t optionMask;
  } cases[] = {{8, 0x86, 1991}, {11, 0xB6, 2112}};
  for (const Case& c : cases) {
    ImageHeader header;
    // The initializer leaves some fields as they are, so the header needs known contents first.
    header.fill(0);
    header[kImgTypeByte] = 6;             // the type nibble stays
    PutLe32(&header[kImgLength], 0x55);   // untouched
    InitUnitImageHeader(header.data(), c.platform);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data()), 8), "ImageStr");
    EXPECT_EQ(header[8], 68);
    EXPECT_EQ(header[9], 0);
    // The platform goes into the high four bits beside the kept type: 8 and 6 give 0x86, 11 and 6
    // give 0xB6.
    EXPECT_EQ(header[kImgTypeByte], c.typeByte);
    EXPECT_EQ(header[kImgHeaderFlags], 0x21);
    EXPECT_EQ(GetLe32(&header[kImgVersion]), 0x00040000u);  // bytes 0, 0, 4, 0
    EXPECT_EQ(GetLe32(&header[kImgOptionMask]), c.optionMask);
    EXPECT_EQ(GetLe32(&header[kImgLength]), 0x55u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&header[kImgFileName]), "__VER__");
    EXPECT_EQ(GetLe32(&header[kImgHeaderCrc]), 0u);
  }
}

TEST(ImageHeaderDecode, ReadsEveryFieldAndChecksTheHeaderCrc) {
  ImageHeader header{};
  InitUnitImageHeader(header.data(), 11);
  // The low four bits are still zero here, so the OR gives 0xB7, decoded below as type 7 and
  // platform 11.
  header[kImgTypeByte] |= 7;
  PutLe32(&header[kImgLength], 36);
  PutLe32(&header[kImgOverrideLength], 36);
  PutLe32(&header[kImgCrc], 0xDEADBEEF);
  // The header CRC has to be stored last, since a later change to a covered field makes it stale.
  PutLe32(&header[kImgHeaderCrc], ImageHeaderCrc(header.data()));

  ImageHeaderInfo info;
  ASSERT_FALSE(DecodeImageHeader(header.data(), 71, info));
  ASSERT_TRUE(DecodeImageHeader(header.data(), header.size(), info));
  EXPECT_TRUE(info.identifierOk);
  EXPECT_EQ(info.headerLength, 68);
  EXPECT_EQ(info.type, 7);
  EXPECT_EQ(info.platform, 11);
  EXPECT_EQ(info.imageLength, 36u);
  EXPECT_EQ(info.overrideLength, 36u);
  EXPECT_EQ(info.imageCrc, 0xDEADBEEFu);
  EXPECT_EQ(info.fileName, "__VER__");
  EXPECT_TRUE(info.headerCrcOk);

  // A version text that fills its 28 bytes has no terminator: it is cut there.
  std::memset(&header[kImgFileName], 'v', kImgFileNameSize);
  // Decoding still returns true although the changed text no longer matches the stored CRC. Only
  // headerCrcOk reports that, so callers must look at it as well as the return value.
  ASSERT_TRUE(DecodeImageHeader(header.data(), header.size(), info));
  EXPECT_EQ(info.fileName, std::string(kImgFileNameSize, 'v'));
  EXPECT_FALSE(info.headerCrcOk);
}

TEST(Rc4, PublishedVectorAndRoundTrip) {
  uint8_t data[] = {'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'};
  const uint8_t key[] = {'K', 'e', 'y'};
  Rc4Crypt(data, sizeof(data), key, sizeof(key));
  const uint8_t expected[] = {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};
  EXPECT_EQ(0, std::memcmp(data, expected, sizeof(data)));
  // RC4 XORs the data with a key stream, and Rc4Crypt works in place. The second call starts the
  // same stream again from the key, which restores the text.
  Rc4Crypt(data, sizeof(data), key, sizeof(key));
  EXPECT_EQ(0, std::memcmp(data, "Plaintext", sizeof(data)));
}

}  // namespace
