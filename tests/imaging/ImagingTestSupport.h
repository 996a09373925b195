// Shared by the image tests: a scratch folder (also the machine-wide settings folder, so no
// setting of this machine reaches a test), file helpers and the fixed input files of the golden
// images: a configuration file exported from a unit and a firmware combo image.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "imaging/ImageHeader.h"
#include "imaging/NvmHeader.h"

using Bytes = std::vector<uint8_t>;

class CImagingScratch {
 public:
  CImagingScratch() {
    char pattern[] = "/tmp/wmxqv-imaging-XXXXXX";
    if (const char* made = ::mkdtemp(pattern)) m_root = made;
    Remember("XDG_CONFIG_DIRS");
    ::setenv("XDG_CONFIG_DIRS", (m_root + "/machine").c_str(), 1);
  }
  ~CImagingScratch() {
    for (const auto& [name, value] : m_saved) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    std::error_code ignored;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ignored);
  }
  const std::string& Root() const { return m_root; }
  std::string Path(const std::string& name) const { return m_root + "/" + name; }

 private:
  void Remember(const std::string& name) {
    const char* value = ::getenv(name.c_str());
    m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::string m_root;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A configuration file: a valid NVM header (version, mode and platform byte as given, the
// complement bytes right unless told otherwise) and `bodySize` further bytes.
struct NvmSpec {
  uint32_t version = 0x20002;
  uint8_t mode = 6;
  uint8_t modeComplement = static_cast<uint8_t>(~6);
  uint8_t platform = 8;
  uint8_t platformComplement = static_cast<uint8_t>(~8);
  uint32_t configVersion = 0x12345678;
  size_t bodySize = 30;
};

inline Bytes MakeConfigFile(const NvmSpec& spec = NvmSpec()) {
  Bytes file(kNvmHeaderSize + spec.bodySize);
  PutLe32(&file[kNvmMagic1], kNvmMagicWord1);
  PutLe32(&file[kNvmMagic2], kNvmMagicWord2);
  PutLe32(&file[kNvmVersion], spec.version);
  for (size_t i = 16; i < kNvmConfigVersion; ++i) file[i] = static_cast<uint8_t>(0x40 + i);
  PutLe32(&file[kNvmConfigVersion], spec.configVersion);
  file[kNvmMode] = spec.mode;
  file[kNvmModeComplement] = spec.modeComplement;
  file[kNvmPlatform] = spec.platform;
  file[kNvmPlatformComplement] = spec.platformComplement;
  for (size_t i = kNvmHeaderSize; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7);
  PutLe32(&file[kNvmCrc], Crc32(file.data(), kNvmCrcSpan));  // computed over the zeroed field
  return file;
}

// A firmware combo image: platform 8, version 0.0.3.7, version text "5.79.1", a 90-byte body.
inline Bytes MakeFirmwareCombo(uint8_t type = kImageTypeCombo) {
  Bytes file(kImageHeaderSize + 90);
  for (size_t i = kImageHeaderSize; i < file.size(); ++i) file[i] = static_cast<uint8_t>(0xA0 ^ i);
  InitUnitImageHeader(file.data(), 8);
  file[kImgTypeByte] = static_cast<uint8_t>(0x80 | type);
  const uint8_t version[] = {0, 0, 3, 7};
  std::copy(std::begin(version), std::end(version), file.begin() + kImgVersion);
  const char text[] = "5.79.1";
  std::fill(file.begin() + kImgFileName, file.begin() + kImgFileName + kImgFileNameSize, 0);
  std::copy(std::begin(text), std::end(text), file.begin() + kImgFileName);
  PutLe32(&file[kImgLength], 90);
  PutLe32(&file[kImgCrc], Crc32(file.data() + kImageHeaderSize, 90));
  PutLe32(&file[kImgHeaderCrc], ImageHeaderCrc(file.data()));
  return file;
}
