// The 72-byte header of every image file sent to a radio, and the CRC-32 that guards headers and
// bodies. Plain functions over bytes; they keep no state and may run on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Offsets and sizes of the header fields; all numbers are little-endian.
constexpr size_t kImageHeaderSize = 72;
constexpr size_t kImageHeaderCrcSpan = 68;  // the bytes the header CRC covers (the header length field)
constexpr size_t kImgIdentifier = 0;
constexpr size_t kImgIdentifierSize = 8;
constexpr size_t kImgHeaderLength = 8;
constexpr size_t kImgTypeByte = 10;          // image type in the low nibble, platform in the high one
constexpr size_t kImgHeaderFlags = 11;
constexpr size_t kImgVersion = 12;
constexpr size_t kImgVersionSize = 4;
constexpr size_t kImgOptionMask = 16;
constexpr size_t kImgLength = 20;
constexpr size_t kImgDramLocation = 24;
constexpr size_t kImgCrc = 28;
constexpr size_t kImgDefaultConfigOffset = 32;
constexpr size_t kImgOverrideLength = 36;
constexpr size_t kImgFileName = 40;
constexpr size_t kImgFileNameSize = 28;
constexpr size_t kImgHeaderCrc = 68;

constexpr char kImageIdentifier[] = "ImageStr";      // written without its terminator
constexpr char kImageFileNameText[] = "__VER__";     // every image this program writes

constexpr uint8_t kImageTypeCombo = 5;
constexpr uint8_t kImageTypeConfig = 6;
constexpr uint8_t kImageTypeOverride = 7;

constexpr uint8_t kImageFlagsUnit = 0x21;       // configuration and combo images
constexpr uint8_t kImageFlagsOverrideBits = 6;  // or-ed in for override images (0x27)

constexpr uint32_t kOptionMaskDobk = 2112;   // platform 11
constexpr uint32_t kOptionMaskOther = 1991;  // every other platform
// The version bytes of configuration and override images.
constexpr std::array<uint8_t, kImgVersionSize> kUnitImageVersion = {0, 0, 4, 0};

using ImageHeader = std::array<uint8_t, kImageHeaderSize>;

uint32_t GetLe32(const uint8_t* bytes);
void PutLe32(uint8_t* bytes, uint32_t value);

// CRC-32 of IEEE 802.3, reflected, started at 0xFFFFFFFF and not complemented at the end: the
// "register". Complemented (~) it is the common CRC-32 of zlib.
uint32_t Crc32(const void* data, size_t length);
// Continues a register over more bytes.
uint32_t Crc32Continue(uint32_t reg, const void* data, size_t length);
uint32_t Crc32Update(uint8_t byte, uint32_t reg);
// Register over the first 68 bytes of a header.
uint32_t ImageHeaderCrc(const uint8_t* header);

// Writes the fields every unit image shares (identifier, header length, platform nibble, flags 0x21,
// version 0.0.4.0, option mask, "__VER__"); nothing else, so the caller starts from a zeroed header.
void InitUnitImageHeader(uint8_t* header, uint8_t platform);
uint32_t OptionMaskFor(uint8_t platform);

// The fields of a header as read from a file.
struct ImageHeaderInfo {
  bool identifierOk = false;
  uint16_t headerLength = 0;
  uint8_t type = 0;
  uint8_t platform = 0;
  uint8_t flags = 0;
  std::array<uint8_t, kImgVersionSize> version{};
  uint32_t optionMask = 0;
  uint32_t imageLength = 0;
  uint32_t imageCrc = 0;
  uint32_t overrideLength = 0;
  std::string fileName;  // up to its terminator, at most 28 characters
  uint32_t headerCrc = 0;
  bool headerCrcOk = false;
};

// Decodes the first 72 bytes; false when there are fewer.
bool DecodeImageHeader(const uint8_t* data, size_t size, ImageHeaderInfo& info);
