// A unit's final image: its configuration image and its override image joined in a combo image
// (optionally appended to a firmware combo), built in a folder the caller names. The builders only
// hand back their message; the caller shows it (on the user-interface thread). A failed build
// leaves none of its files behind, so an upload that follows fails on the missing image.
#pragma once

#include <cstdint>
#include <string>

// The word the final image's name starts with.
constexpr char kUnitImageMaker[] = "Vardent";
// Result of BuildUnitImage when the override image failed.
constexpr int kUnitImageOverrideFailed = 1;

// The unit's name cut before its first character that is not a digit, an ASCII letter, ".", "-" or
// "_" (so it is safe in a file name).
std::string SanitiseUnitName(const std::string& name);

// The files of one build, in `folder`.
std::string UnitConfigTempPath(const std::string& folder, const std::string& sanitisedName, const std::string& unitAddress);
std::string UnitOverrideTempPath(const std::string& folder, const std::string& sanitisedName, const std::string& unitAddress);
std::string UnitImagePath(const std::string& folder, const std::string& maker, const std::string& sanitisedName,
                          const std::string& unitAddress);
// The override image alone ("apfiletmp_<name>.img").
std::string OverrideOnlyPath(const std::string& folder, const std::string& sanitisedName);

// The override images are ciphered with `overrideKey`, the machine's setting (ReadOverrideKey) read
// by the caller on the user-interface thread: a transfer thread reads no settings.

// 0 when UnitImagePath(folder, kUnitImageMaker, ...) was written, else the failing builder's code
// (1 when the override image failed) with "Error in <builder> (<its message>)" in `message`.
int BuildUnitImageFromStrings(std::string& message, const std::string& folder, uint8_t platform, bool includeFirmware,
                              const std::string& configPath, const std::string& name, const std::string& address,
                              const std::string& channel, const std::string& power, uint8_t flags,
                              const std::string& firmwarePath, const std::string& sanitisedName,
                              const std::string& unitAddress, uint32_t overrideKey);
int BuildUnitImage(std::string& message, const std::string& folder, uint8_t platform, const std::string& firmwarePath,
                   const std::string& configPath, const std::string& name, std::string& address,
                   const std::string& channel, const std::string& maker, uint8_t flags, bool includeFirmware,
                   const std::string& power, const std::string& sanitisedName, const std::string& unitAddress,
                   uint32_t overrideKey);

// True when the override image was written; an empty address text makes nothing and fails.
bool MakeUnitOverride(std::string& message, uint8_t platform, const std::string& name, std::string& address,
                      const std::string& channel, const std::string& power, const std::string& overridePath,
                      uint8_t flags, uint32_t overrideKey);
// An override image without address (the override-only transfer).
bool CreateOverrideImage(std::string& message, uint8_t platform, const std::string& outputPath,
                         const std::string& name, const std::string& channel, const std::string& power, uint8_t flags,
                         uint32_t overrideKey);
