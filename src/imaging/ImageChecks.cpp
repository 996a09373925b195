// The configuration and firmware file checks.
#include "imaging/ImageChecks.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "imaging/ImageHeader.h"
#include "imaging/NvmHeader.h"
#include "imaging/ReadFile.h"

// Opens a configuration or firmware file, reads just its fixed-size header and returns a result
// code, with a message on failure or the decoded values on success. Both configuration checks go
// through ReadConfigHeader and differ in the values they pass on; the firmware check takes the
// same steps with the image header. Output values are assigned only after the last test has
// passed, so a failed call leaves them as they were.
std::string FormatImageMessage(const char* format, ...) {
  char text[kImageMessageMax + 1];
  va_list args;
  va_start(args, format);
  // Cuts longer text at 255 characters and still terminates it, so a long path cannot overrun the
  // buffer.
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

namespace {

// Steps shared by both configuration checks: open, read the NVM header, check it.
int ReadConfigHeader(std::string& message, const std::string& path, const char* openFormat, NvmHeaderInfo& info) {
  CReadFile file(path);
  if (!file.IsOpen()) {
    // Saved at once, because building the message calls library functions that may change errno.
    const int error = errno;
    message = FormatImageMessage(openFormat, path.c_str(), std::strerror(error));
    return kCheckOpenFailed;
  }
  uint8_t header[kNvmHeaderSize];
  if (file.Read(header, sizeof(header)) != sizeof(header)) {
    message = FormatImageMessage("ChkConfigFile: Failed to read config file!\n");
    return kCheckShortRead;
  }
  // The return value needs no test: the size is exactly what the decoder asks for, and info.check
  // tells whether the header is valid.
  DecodeNvmHeader(header, sizeof(header), info);
  if (info.check != kNvmOk) {
    message = FormatImageMessage("ChkConfigFile: Failed to verify NVm Data!\n");
    return kCheckBadHeader;
  }
  return kCheckOk;
}

}  // namespace

int ChkConfigFile(std::string& message, const std::string& path, uint32_t& mode, uint32_t& platform) {
  NvmHeaderInfo info;
  const int result = ReadConfigHeader(message, path, "Config File (%s) can't be opened - %s\n", info);
  if (result != kCheckOk) return result;
  // Either value may be 0 although the check passed, when the decoder did not accept its byte
  // pair.
  mode = info.mode;
  platform = info.platform;
  return kCheckOk;
}

int ChkConfigFileVer(std::string& message, const std::string& path, uint32_t& version) {
  NvmHeaderInfo info;
  const int result = ReadConfigHeader(message, path, "%s can't be opened - %s\n", info);
  if (result != kCheckOk) return result;
  version = info.configVersion;
  return kCheckOk;
}

int ChkFWFileVer(std::string& message, const std::string& path, std::string& version, uint32_t& platform) {
  CReadFile file(path);
  if (!file.IsOpen()) {
    const int error = errno;
    message = FormatImageMessage("%s can't be opened - %s\n", path.c_str(), std::strerror(error));
    return kCheckOpenFailed;
  }
  ImageHeader header;
  if (file.Read(header.data(), header.size()) != header.size()) {
    message = FormatImageMessage("ChkFWFileVer: Failed to read FW file!\n");
    return kCheckShortRead;
  }
  ImageHeaderInfo info;
  DecodeImageHeader(header.data(), header.size(), info);
  if (!info.headerCrcOk) {
    message = FormatImageMessage("ChkFWFileVer: Failed to verify Header!\n");
    return kCheckBadHeader;
  }
  // The version text comes from the header's file name field, not from its four version bytes.
  version = info.fileName;
  platform = info.platform;
  return kCheckOk;
}

std::string ModeToText(uint32_t mode) {
  switch (mode) {
    case 1: return "Client";
    case 2: return "AP";
    case 5: return "Slave";
    case 6: return "Master";
    case 7: return "Repeater";
    default: return std::string();
  }
}

std::string ModeToCsvText(uint32_t mode) { return mode == 6 ? "AccessPoint" : ModeToText(mode); }
