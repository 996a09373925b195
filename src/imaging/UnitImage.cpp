// Building a unit's final image from its configuration file and per-unit values.
#include "imaging/UnitImage.h"

#include "imaging/ImageBuilders.h"
#include "imaging/ImageChecks.h"

namespace {

// A slash is not in the set, so it ends the name and cannot add a folder level to the paths built
// from it.
constexpr char kNameCharacters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-_";

std::string InFolder(const std::string& folder, const std::string& file) {
  // With no folder the bare file name is used, relative to the current directory.
  if (folder.empty()) return file;
  return folder.back() == '/' ? folder + file : folder + "/" + file;
}

std::string BuilderError(const char* builder, const std::string& detail) {
  return FormatImageMessage("Error in %s (%s)", builder, detail.c_str());
}

}  // namespace

// When no character falls outside the set, find_first_not_of returns npos and substr keeps the
// whole name. "AP-12 north" becomes "AP-12"; a name that starts with a character outside the set
// becomes empty.
std::string SanitiseUnitName(const std::string& name) {
  return name.substr(0, name.find_first_not_of(kNameCharacters));
}

// The path depends on the arguments alone, so two builds for the same folder, name and address
// share their temporaries and must not overlap.
std::string UnitConfigTempPath(const std::string& folder, const std::string& sanitisedName, const std::string& unitAddress) {
  return InFolder(folder, "configtmp_" + sanitisedName + "_" + unitAddress + ".img");
}

std::string UnitOverrideTempPath(const std::string& folder, const std::string& sanitisedName, const std::string& unitAddress) {
  return InFolder(folder, "apfiletmp_" + sanitisedName + "_" + unitAddress + ".img");
}

std::string UnitImagePath(const std::string& folder, const std::string& maker, const std::string& sanitisedName,
                          const std::string& unitAddress) {
  return InFolder(folder, maker + "_" + sanitisedName + "_" + unitAddress + ".img");
}

// Carries no unit address, so units whose names are alike after the cut share this file.
std::string OverrideOnlyPath(const std::string& folder, const std::string& sanitisedName) {
  return InFolder(folder, "apfiletmp_" + sanitisedName + ".img");
}

bool MakeUnitOverride(std::string& message, uint8_t platform, const std::string& name, std::string& address,
                      const std::string& channel, const std::string& power, const std::string& overridePath,
                      uint8_t flags, uint32_t overrideKey) {
  // The override builder accepts an empty address, so the refusal has to happen here.
  if (address.empty()) {
    message = "no address for the override image";
    return false;
  }
  return create_override_file_with_key(message, platform, overridePath, name, address, channel, power, flags,
                                       overrideKey);
}

bool CreateOverrideImage(std::string& message, uint8_t platform, const std::string& outputPath,
                         const std::string& name, const std::string& channel, const std::string& power, uint8_t flags,
                         uint32_t overrideKey) {
  // The builder takes the address by non-const reference and so needs a variable, even for an
  // empty text.
  std::string noAddress;
  return create_override_file_with_key(message, platform, outputPath, name, noAddress, channel, power, flags,
                                       overrideKey);
}

int BuildUnitImage(std::string& message, const std::string& folder, uint8_t platform, const std::string& firmwarePath,
                   const std::string& configPath, const std::string& name, std::string& address,
                   const std::string& channel, const std::string& maker, uint8_t flags, bool includeFirmware,
                   const std::string& power, const std::string& sanitisedName, const std::string& unitAddress,
                   uint32_t overrideKey) {
  const std::string overrideTemp = UnitOverrideTempPath(folder, sanitisedName, unitAddress);
  const std::string configTemp = UnitConfigTempPath(folder, sanitisedName, unitAddress);
  const std::string finalPath = UnitImagePath(folder, maker, sanitisedName, unitAddress);
  // An image left from an earlier build must not be sent in place of one that failed.
  DeleteTempFile(finalPath);
  // Removes both temporaries and hands the code back, so an exit is a single return. The final
  // path is left out because the combo builders delete their own failed output.
  const auto fail = [&](int code) {
    DeleteTempFile(configTemp);
    DeleteTempFile(overrideTemp);
    return code;
  };

  // Kept apart from message, so that BuilderError can wrap the builder's text together with the
  // builder's name.
  std::string detail;
  const int configResult = create_config_file(platform, detail, configPath, configTemp);
  if (configResult != kConfigImageOk) {
    message = BuilderError("create_config_file", detail);
    return fail(configResult);
  }
  if (!MakeUnitOverride(detail, platform, name, address, channel, power, overrideTemp, flags, overrideKey)) {
    message = BuilderError("create_override_file", detail);
    // MakeUnitOverride reports only true or false, so one code stands for all its failures, the
    // empty address included.
    return fail(kUnitImageOverrideFailed);
  }
  ComboInput input;
  // The configuration image is listed before the override image. Platform and version stay at
  // their defaults, since the combo builder fills them from the first image it reads.
  input.files = {configTemp, overrideTemp};
  if (includeFirmware) {
    const int result = add_comboimg(detail, firmwarePath, finalPath, input);
    if (result != kComboOk) {
      message = BuilderError("add_comboimg", detail);
      return fail(result);
    }
  } else {
    const int result = process_comboimg(detail, finalPath, input);
    if (result != kComboOk) {
      message = BuilderError("process_comboimg", detail);
      return fail(result);
    }
  }
  fail(0);  // the temporaries go in any case
  return 0;
}

// Fixes the maker word and works on a copy of the address, so the caller's dotted text can serve
// another build.
int BuildUnitImageFromStrings(std::string& message, const std::string& folder, uint8_t platform, bool includeFirmware,
                              const std::string& configPath, const std::string& name, const std::string& address,
                              const std::string& channel, const std::string& power, uint8_t flags,
                              const std::string& firmwarePath, const std::string& sanitisedName,
                              const std::string& unitAddress, uint32_t overrideKey) {
  std::string addressText = address;  // rewritten to its hexadecimal form by the override builder
  return BuildUnitImage(message, folder, platform, firmwarePath, configPath, name, addressText, channel,
                        kUnitImageMaker, flags, includeFirmware, power, sanitisedName, unitAddress, overrideKey);
}
