// The checks that switching auto-commissioning on runs over the settings, as a pure function: the
// files, the password, the plan or the base address and name. The plan's loading is the dialog's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct EnableInput {
  uint16_t options = 0;  // the option word
  std::string password;
  std::string configFile;    // repeater/client
  std::string configFileAp;  // access point
  std::string fwImage;
  std::string fwImageAp;
  std::string csvFile;
  std::string baseIp;      // the dialog's base address text
  std::string baseName;
  std::string sharedIp;    // "ip_address" as stored
  std::string sharedName;  // "base_name" as stored
  int nameCounter = 0;     // "last_name_cnt": the number the last generated name took
  // Whether a file exists, and the configuration check (0 success with the file's mode, else the
  // check's text in `error`). A firmware image is judged for each unit as its turn comes, not here.
  std::function<bool(const std::string& path)> exists;
  std::function<int(const std::string& path, std::string& error, uint32_t& mode)> checkConfig;
};

struct EnableOutcome {
  bool ok = true;
  std::string error;           // the last failing check's text
  bool invalidIpBox = false;   // the base address is not an address: a warning box instead of the text
  bool resetLastIp = false;    // a new base address: the last address becomes base - 1
  uint32_t lastIp = 0;         // that value (host order)
  bool resetNameCounter = false;  // a new base name: the counter starts at 0
};

// The texts and decisions of Enable for the settings; CSV mode only checks that a plan is named. A
// base address is only read: each unit's own address is judged at its turn.
EnableOutcome CheckEnable(const EnableInput& in);

// A dotted IPv4 text (four decimal numbers 0-255) as its host-order value.
bool ParseIpv4(const std::string& text, uint32_t& hostOrder);
