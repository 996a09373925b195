// The configuration file's NVM header.
#include "imaging/NvmHeader.h"

#include <cstring>

#include "imaging/ImageHeader.h"
#include "model/ImageTargets.h"

// Checks a configuration file's header and decodes it. DecodeNvmHeader runs CheckNvmHeader on its
// own copy, records the result in info.check and decodes the other fields even when that check
// failed, so a caller must look at check before using them. Magic words and version are tested
// before the CRC, and the first failure decides the code.
int CheckNvmHeader(uint8_t* header, uint32_t expected) {
  if (GetLe32(header + kNvmMagic1) != kNvmMagicWord1 || GetLe32(header + kNvmMagic2) != kNvmMagicWord2) {
    return kNvmBadMagic;
  }
  const uint32_t version = GetLe32(header + kNvmVersion) & ~kNvmVersionIgnoredBit;
  // Against 2.2, a stored 0x80020003 counts as 2.3 and passes; 0x00030002 fails on its major half.
  if ((version >> 16) != (expected >> 16) || (version & 0xFFFF) < (expected & 0xFFFF)) return kNvmBadVersion;
  const uint32_t stored = GetLe32(header + kNvmCrc);
  // The field lies inside the summed span and counts as zero there, so its stored value is read
  // first.
  PutLe32(header + kNvmCrc, 0);
  return Crc32(header, kNvmCrcSpan) == stored ? kNvmOk : kNvmBadCrc;
}

bool DecodeNvmHeader(const uint8_t* data, size_t size, NvmHeaderInfo& info) {
  if (data == nullptr || size < kNvmHeaderSize) return false;
  uint8_t header[kNvmHeaderSize];
  std::memcpy(header, data, kNvmHeaderSize);
  info = NvmHeaderInfo();
  info.check = CheckNvmHeader(header, kNvmExpectedVersion);
  info.configVersion = GetLe32(header + kNvmConfigVersion);
  const uint8_t mode = header[kNvmMode];
  // The cast drops the upper bits that promotion to int adds under ~; mode 6 needs 0xF9 beside it.
  if (mode == static_cast<uint8_t>(~header[kNvmModeComplement]) &&
      (mode == kFileModeClient || mode == kFileModeApAlt || mode == kFileModeClientAlt)) {
    info.mode = mode;
  }
  const uint8_t platform = header[kNvmPlatform];
  const uint8_t nibble = platform & 0x0F;
  if (platform == static_cast<uint8_t>(~header[kNvmPlatformComplement]) &&
      (nibble == kPlatformWmx2 || nibble == kPlatformDobk)) {
    info.platform = nibble;
  }
  return true;
}
