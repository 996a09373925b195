// The file checks run before a transfer: a configuration file (its NVM header, mode, platform and
// configuration version) and a firmware image (its header CRC, version text and platform), and the
// mode names. Each check reports through its result and a message of at most 255 characters, left
// untouched on success; nothing is shown or logged here. Any thread may call them.
#pragma once

#include <cstdint>
#include <string>

// Results of the file checks.
constexpr int kCheckOk = 0;
constexpr int kCheckOpenFailed = 4;
constexpr int kCheckShortRead = 5;
constexpr int kCheckBadHeader = 6;

// The longest message a check or builder hands back (the callers' buffers hold 256 characters).
constexpr size_t kImageMessageMax = 255;

int ChkConfigFile(std::string& message, const std::string& path, uint32_t& mode, uint32_t& platform);
int ChkConfigFileVer(std::string& message, const std::string& path, uint32_t& version);
int ChkFWFileVer(std::string& message, const std::string& path, std::string& version, uint32_t& platform);

// "Client" (1), "AP" (2), "Slave" (5), "Master" (6), "Repeater" (7), else empty.
std::string ModeToText(uint32_t mode);
// The same with "AccessPoint" for 6 (the commissioning plan file's word).
std::string ModeToCsvText(uint32_t mode);

// printf-style text cut to kImageMessageMax characters (the checks' and builders' message form).
std::string FormatImageMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
