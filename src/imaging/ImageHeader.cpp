// The image header and its CRC-32, on Boost's table-driven CRC.
#include "imaging/ImageHeader.h"

#include <boost/crc.hpp>
#include <cstring>

namespace {

// Reflected IEEE 802.3 polynomial, register started at all ones, no final complement.
using CrcRegister = boost::crc_optimal<32, 0x04C11DB7, 0xFFFFFFFF, 0, true, true>;

// Boost keeps a reflected register inside: a register handed back in must be reflected again.
uint32_t ReflectBits(uint32_t value) {
  uint32_t out = 0;
  for (int bit = 0; bit < 32; ++bit) {
    // Bit 0 goes in first and is pushed up by the later rounds until it is bit 31: 0x00000001
    // becomes 0x80000000. A second call restores the value.
    out = (out << 1) | (value & 1);
    value >>= 1;
  }
  return out;
}

}  // namespace

uint32_t GetLe32(const uint8_t* bytes) {
  // Widening before the shift keeps a top byte of 0x80 or more out of a sign bit. The bytes 40 08
  // 00 00 give 0x840 (2112) on any host byte order.
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void PutLe32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Crc32(const void* data, size_t length) {
  CrcRegister crc;
  crc.process_bytes(data, length);
  return crc.checksum();
}

// Crc32 over A, continued over B, equals Crc32 over A followed by B, so a body can be summed in
// pieces. Zero bytes return the register unchanged.
uint32_t Crc32Continue(uint32_t reg, const void* data, size_t length) {
  CrcRegister crc(ReflectBits(reg));
  crc.process_bytes(data, length);
  return crc.checksum();
}

uint32_t Crc32Update(uint8_t byte, uint32_t reg) { return Crc32Continue(reg, &byte, 1); }

// The CRC field starts at offset 68, just past the span, so it needs no zeroing before the sum.
uint32_t ImageHeaderCrc(const uint8_t* header) { return Crc32(header, kImageHeaderCrcSpan); }

uint32_t OptionMaskFor(uint8_t platform) { return platform == 11 ? kOptionMaskDobk : kOptionMaskOther; }

void InitUnitImageHeader(uint8_t* header, uint8_t platform) {
  std::memcpy(header + kImgIdentifier, kImageIdentifier, kImgIdentifierSize);
  header[kImgHeaderLength] = static_cast<uint8_t>(kImageHeaderCrcSpan);
  header[kImgHeaderLength + 1] = 0;
  // Keeps an image type already set in the low nibble: type 6 on platform 11 gives 0xB6. A
  // platform above 15 does not fit the nibble.
  header[kImgTypeByte] = static_cast<uint8_t>((header[kImgTypeByte] & 0x0F) | (platform << 4));
  header[kImgHeaderFlags] = kImageFlagsUnit;
  std::memcpy(header + kImgVersion, kUnitImageVersion.data(), kImgVersionSize);
  PutLe32(header + kImgOptionMask, OptionMaskFor(platform));
  std::memcpy(header + kImgFileName, kImageFileNameText, sizeof(kImageFileNameText));
}

bool DecodeImageHeader(const uint8_t* data, size_t size, ImageHeaderInfo& info) {
  if (data == nullptr || size < kImageHeaderSize) return false;
  info = ImageHeaderInfo();
  info.identifierOk = std::memcmp(data + kImgIdentifier, kImageIdentifier, kImgIdentifierSize) == 0;
  info.headerLength = static_cast<uint16_t>(data[kImgHeaderLength] | data[kImgHeaderLength + 1] << 8);
  info.type = data[kImgTypeByte] & 0x0F;
  info.platform = data[kImgTypeByte] >> 4;
  info.flags = data[kImgHeaderFlags];
  std::memcpy(info.version.data(), data + kImgVersion, kImgVersionSize);
  info.optionMask = GetLe32(data + kImgOptionMask);
  info.imageLength = GetLe32(data + kImgLength);
  info.imageCrc = GetLe32(data + kImgCrc);
  info.overrideLength = GetLe32(data + kImgOverrideLength);
  const char* name = reinterpret_cast<const char*>(data + kImgFileName);
  // A name that fills all 28 bytes has no terminator, so the field size bounds the scan.
  info.fileName.assign(name, strnlen(name, kImgFileNameSize));
  info.headerCrc = GetLe32(data + kImgHeaderCrc);
  // A mismatch is only recorded: returning true means the bytes were decoded, not that the header
  // is valid.
  info.headerCrcOk = ImageHeaderCrc(data) == info.headerCrc;
  return true;
}
