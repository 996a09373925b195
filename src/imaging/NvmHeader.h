// The 48-byte NVM header at the start of a configuration file exported from a unit: its check and
// the mode, platform and configuration version it carries.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kNvmHeaderSize = 48;
constexpr size_t kNvmCrcSpan = 28;  // the CRC guards only these; the rest by complement pairs
constexpr size_t kNvmMagic1 = 0;
constexpr size_t kNvmMagic2 = 4;
constexpr size_t kNvmVersion = 8;
constexpr size_t kNvmCrc = 12;
constexpr size_t kNvmConfigVersion = 40;
constexpr size_t kNvmMode = 44;
constexpr size_t kNvmModeComplement = 45;
constexpr size_t kNvmPlatform = 46;
constexpr size_t kNvmPlatformComplement = 47;

constexpr uint32_t kNvmMagicWord1 = 0x53546162;
constexpr uint32_t kNvmMagicWord2 = 0x484A565A;
constexpr uint32_t kNvmVersionIgnoredBit = 0x80000000;
// Every caller asks for version 2.2: major 2, minor at least 2.
constexpr uint32_t kNvmExpectedVersion = 0x20002;

// Results of CheckNvmHeader.
constexpr int kNvmOk = 0;
constexpr int kNvmBadMagic = 21;
constexpr int kNvmBadVersion = 22;
constexpr int kNvmBadCrc = 23;

// Checks magic words, version (major equal, minor not below) and CRC; zeroes the CRC field of
// the caller's buffer while checking. 0, 21, 22 or 23.
int CheckNvmHeader(uint8_t* header, uint32_t expected);

// What a configuration file's header says; mode and platform are 0 ("unknown") when their
// complement byte does not match or the value is not one the radios use.
struct NvmHeaderInfo {
  int check = kNvmBadMagic;  // CheckNvmHeader's result
  uint32_t configVersion = 0;
  uint32_t mode = 0;       // 1, 6 or 7
  uint32_t platform = 0;   // 8 or 11
};

// Decodes the first 48 bytes (the input is left as it is); false when there are fewer.
bool DecodeNvmHeader(const uint8_t* data, size_t size, NvmHeaderInfo& info);
