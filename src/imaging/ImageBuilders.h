// The image files a unit takes its configuration in: a configuration image from a configuration
// file exported from a unit, an override image with the per-unit values as enciphered text lines,
// and combo images that join images (optionally appended to a firmware combo image). Each builder
// writes the full output path it is given, stops at the first error with its message (at most 255
// characters) and its code, and deletes what it had written of a failed output, so no truncated
// image is left for an upload. Nothing here shows a window; any thread may build, two builds of
// one output path at the same time are not supported.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/ImageHeader.h"

// The override body's room: every line and the final line feed must fit.
constexpr size_t kOverrideBodyMax = 512;

// Override flags.
constexpr uint8_t kOverrideDhcp = 0x01;
constexpr uint8_t kOverrideSetUserDefaults = 0x02;
constexpr uint8_t kOverrideDefaultsChanged = 0x04;
constexpr uint8_t kOverrideLearnNameNumber = 0x08;
constexpr uint8_t kOverrideSaveOnly = 0x10;  // with 0x02: save the user defaults only

// Results of the builders.
constexpr int kConfigImageOk = 0;
constexpr int kConfigImageOpenFailed = 4;
constexpr int kConfigImageWriteFailed = -1;
constexpr int kComboOk = 0;
constexpr int kAddComboFailed = 2;
constexpr int kProcessComboFailed = 3;

// The platform of a combo input list before its first image is read.
constexpr uint8_t kComboPlatformUnknown = 15;

// The input list of the two combo builders; they fill platform and version from the first image
// they read.
struct ComboInput {
  uint8_t platform = kComboPlatformUnknown;
  std::array<uint8_t, kImgVersionSize> version{};
  std::vector<std::string> files;
};

// 0, 4 (a file could not be opened) or -1 (a write failed).
int create_config_file(uint8_t platform, std::string& message, const std::string& configPath,
                       const std::string& outputPath);
// The address text, when not empty, must be a dotted IPv4 address and is rewritten in place to
// "%02x.%02x.%02x.%02x". The cipher's key constant is the configured one (ReadOverrideKey).
bool create_override_file(std::string& message, uint8_t platform, const std::string& outputPath,
                          const std::string& name, std::string& address, const std::string& channel,
                          const std::string& power, uint8_t flags);
// The same with the key constant given: the unit images take it from their caller, who reads it on
// the user-interface thread.
bool create_override_file_with_key(std::string& message, uint8_t platform, const std::string& outputPath,
                                   const std::string& name, std::string& address, const std::string& channel,
                                   const std::string& power, uint8_t flags, uint32_t keyConstant);
// 0 or 3. An empty output path writes the first input's name with ".cmb".
int process_comboimg(std::string& message, const std::string& outputPath, ComboInput& input);
// 0 or 2. An empty output path writes the first input's name with ".cmb".
int add_comboimg(std::string& message, const std::string& firmwarePath, const std::string& outputPath,
                 ComboInput& input);

// The override body in plain form; false (body untouched) when it would not fit kOverrideBodyMax.
// The address is already in its hexadecimal form.
bool BuildOverrideBody(const std::string& name, const std::string& hexAddress, const std::string& channel,
                       const std::string& power, uint8_t flags, std::string& body);
// The key of the override cipher: the header's first 68 bytes with the constant in IMAGECRC32.
std::array<uint8_t, kImageHeaderCrcSpan> OverrideCipherKey(const uint8_t* header, uint32_t keyConstant);

// 0 when the file name's extension (from its last dot on) is exactly `extension`, else non-zero.
int HasExtension(const std::string& name, const std::string& extension);
// The name cut at its last dot (when its file name has one), with `extension` appended.
std::string ReplaceExtension(const std::string& name, const std::string& extension);
// Deletes the file; an empty name does nothing.
void DeleteTempFile(const std::string& path);
