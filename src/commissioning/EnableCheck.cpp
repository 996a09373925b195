// The checks of switching auto-commissioning on.
#include "commissioning/EnableCheck.h"

#include <arpa/inet.h>

#include "model/AutoCfgBits.h"
#include "operations/UnitNameCheck.h"

namespace {

constexpr uint32_t kModeMasterConfig = 6;  // a configuration for a master (access point)
constexpr uint32_t kModeAnyConfig = 0;     // a configuration that fits any role

// Each call replaces the previous text, so when several checks fail the user sees the last one
// reported.
void Fail(EnableOutcome& out, const std::string& text) {
  out.ok = false;
  out.error = text;
}

}  // namespace

bool ParseIpv4(const std::string& text, uint32_t& hostOrder) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
  hostOrder = ntohl(address.s_addr);
  return true;
}

// Only reports: the caller has to apply resetLastIp, lastIp and resetNameCounter itself. The
// existence and content checks of files come in as callbacks through the input.
EnableOutcome CheckEnable(const EnableInput& in) {
  EnableOutcome out;
  if (in.password.empty()) Fail(out, "Password must be specified!");
  if (in.configFile.empty() && in.configFileAp.empty()) {
    Fail(out, "At least 1 Config file must be specified!");
  } else {
    std::string error;
    uint32_t mode = 0;
    if (!in.configFile.empty()) {
      if (!in.exists(in.configFile)) {
        Fail(out, "The Repeater/Client Config file specified (" + in.configFile + ") doesn't exist");
      } else if (in.checkConfig(in.configFile, error, mode) != 0) {
        // The text comes from the callback. The mode is looked at only after the callback has
        // returned 0.
        Fail(out, error);
      } else if (mode == kModeMasterConfig) {
        Fail(out, "The selected repeater/client config file is not for a  Repeater/Client, Please select another file!");
      }
    }
    if (out.ok && !in.configFileAp.empty()) {
      if (!in.exists(in.configFileAp)) {
        Fail(out, "The Access Point Config file specified (" + in.configFileAp + ") doesn't exist");
      } else if (in.checkConfig(in.configFileAp, error, mode) != 0) {
        // The two roles are judged differently: the client file is refused only for mode 6, while
        // this one must be mode 6 or 0.
        Fail(out, error);
      } else if (mode != kModeAnyConfig && mode != kModeMasterConfig) {
        Fail(out, "The selected access point config file is not for a Access Point, Please select another file!");
      }
    }
  }
  // Runs even after an earlier failure, so its message can replace that one; the access point
  // image below is checked only while all is well.
  if ((in.options & kAutoCfgFirmwareClients) != 0) {
    if (in.fwImage.empty()) {
      Fail(out, "Repeater/Client FW file must be specified!");
    } else if (!in.exists(in.fwImage)) {
      Fail(out, "Repeater/Client FW file specified doesn't exist");
    }
  }
  if (out.ok && (in.options & kAutoCfgFirmwareAps) != 0) {
    if (in.fwImageAp.empty()) {
      Fail(out, "Access Point FW file must be specified!");
    } else if (!in.exists(in.fwImageAp)) {
      Fail(out, "Access PointFW file specified doesn't exist");
    }
  }
  if (!out.ok) return out;
  // With a CSV file the address and name settings further down are not checked.
  if ((in.options & kAutoCfgCsvBased) != 0) {
    if (in.csvFile.empty()) Fail(out, "CSV file must be specified!");
    return out;
  }
  const bool dhcp = (in.options & kAutoCfgDhcp) != 0;
  if (dhcp || !in.baseIp.empty()) {
    if (!dhcp) {
      uint32_t base = 0;
      if (!ParseIpv4(in.baseIp, base)) {
        out.ok = false;
        // Reported by this flag alone, without an error text, so callers must look at it as well
        // as at error.
        out.invalidIpBox = true;
        return out;
      }
      if (in.baseIp != in.sharedIp) {
        out.resetLastIp = true;
        out.lastIp = base - 1;
      }
    }
  } else {
    Fail(out, "Either DHCP or a Base IP address must be specified!");
  }
  if ((in.options & kAutoCfgAutoName) != 0) {
    if (in.baseName.empty()) {
      Fail(out, "Base Name must be specified!");
    } else if (in.baseName != in.sharedName) {
      out.resetNameCounter = true;
    }
    // The first name it makes must reach the unit whole (later ones are checked as they are made).
    if (!in.baseName.empty() && (in.options & kAutoCfgKeepConfigName) == 0) {
      // A changed base name starts again at 1, otherwise the count goes on: "AP" gives "AP1" after
      // a reset and "AP5" with a counter of 4.
      const std::string first = in.baseName + std::to_string((out.resetNameCounter ? 0 : in.nameCounter) + 1);
      if (const std::string problem = UnitNameProblem(first, "first unit name"); !problem.empty()) Fail(out, problem);
    }
  }
  return out;
}
