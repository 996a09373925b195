// What the document's test fixtures share: a host that answers the image checks from a table of
// files and records its message boxes, and a scratch folder that stands for the data folders.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/DocHost.h"

// What the image checks answer for one file; a fixture's own record adds what its configuration
// version check answers.
struct ImageFileCheck {
  int result = 0;
  std::string error;
  std::string version;    // firmware
  uint32_t mode = 0;      // configuration
  uint32_t platform = 0;
};

// `Check` (an ImageFileCheck) is what the checks of one file answer; a file not in the table
// answers as a default `Check`. The configuration file's version check is the fixture's own.
template <typename Check>
class CTableCheckHost : public IDocHost {
 public:
  void ShowMessageBox(const std::string& text, const std::string& caption) override {
    messageBoxes.push_back(caption + ": " + text);
  }
  int ChkFWFileVer(std::string& error, const std::string& path, std::string& version, uint32_t& platform) override {
    const Check& c = files[path];
    error = c.error;
    version = c.version;
    platform = c.platform;
    return c.result;
  }
  int ChkConfigFile(std::string& error, const std::string& path, uint32_t& mode, uint32_t& platform) override {
    const Check& c = files[path];
    error = c.error;
    mode = c.mode;
    platform = c.platform;
    return c.result;
  }

  std::map<std::string, Check> files;
  std::vector<std::string> messageBoxes;  // "caption: text"
};

// A fresh folder "/tmp/<prefix>XXXXXX" whose "user" and "common" folders the environment names as
// the user's and the common data folders; empty when it could not be made.
inline std::string MakeScratchDataDirs(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return std::string();
  ::setenv("XDG_DATA_HOME", (pattern + "/user").c_str(), 1);
  ::setenv("WMXQV_COMMON_APPDATA", (pattern + "/common").c_str(), 1);
  std::filesystem::create_directories(pattern + "/user");
  std::filesystem::create_directories(pattern + "/common");
  return pattern;
}
