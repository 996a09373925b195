// The checks of switching auto-commissioning on, over a table of settings.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "commissioning/EnableCheck.h"
#include "model/AutoCfgBits.h"

namespace {

// Files that exist, and the mode each configuration check gives ("bad" fails with its text).
EnableInput Base() {
  EnableInput in;
  in.options = kAutoCfgDhcp;
  in.password = "pw";
  in.configFile = "client.cfg";
  in.configFileAp = "ap.cfg";
  in.exists = [](const std::string& path) {
    static const std::set<std::string> files{"client.cfg", "ap.cfg", "master.cfg", "bad.cfg", "fw.img",   "plan.csv",
                                             "bad.img",    "folder"};
    return files.count(path) != 0;
  };
  in.checkConfig = [](const std::string& path, std::string& error, uint32_t& mode) {
    if (path == "bad.cfg") {
      error = "Config file has a bad header";
      return 6;
    }
    mode = path == "client.cfg" ? 1 : 6;
    return 0;
  };
  // Only "fw.img" is a firmware image; a folder cannot be read as one.
  in.checkFirmware = [](const std::string& path, std::string& error) {
    if (path == "fw.img") return 0;
    error = path == "folder" ? "ChkFWFileVer: Failed to read FW file!\n" : "ChkFWFileVer: Failed to verify Header!\n";
    return path == "folder" ? 5 : 6;
  };
  return in;
}

TEST(EnableCheckTest, EachFailingSettingGivesItsText) {
  const struct {
    const char* what;
    std::function<void(EnableInput&)> change;
    std::string error;
  } cases[] = {
      {"no password", [](EnableInput& in) { in.password.clear(); }, "Password must be specified!"},
      {"no configuration", [](EnableInput& in) { in.configFile.clear(); in.configFileAp.clear(); },
       "At least 1 Config file must be specified!"},
      {"missing client file", [](EnableInput& in) { in.configFile = "gone.cfg"; },
       "The Repeater/Client Config file specified (gone.cfg) doesn't exist"},
      {"broken client file", [](EnableInput& in) { in.configFile = "bad.cfg"; }, "Config file has a bad header"},
      {"master file as client", [](EnableInput& in) { in.configFile = "master.cfg"; },
       "The selected repeater/client config file is not for a  Repeater/Client, Please select another file!"},
      {"client file as access point", [](EnableInput& in) { in.configFileAp = "client.cfg"; },
       "The selected access point config file is not for a Access Point, Please select another file!"},
      {"missing access-point file", [](EnableInput& in) { in.configFileAp = "gone.cfg"; },
       "The Access Point Config file specified (gone.cfg) doesn't exist"},
      {"client firmware unnamed", [](EnableInput& in) { in.options |= kAutoCfgFirmwareClients; },
       "Repeater/Client FW file must be specified!"},
      {"client firmware missing", [](EnableInput& in) { in.options |= kAutoCfgFirmwareClients; in.fwImage = "x.img"; },
       "Repeater/Client FW file specified doesn't exist"},
      {"access-point firmware missing", [](EnableInput& in) { in.options |= kAutoCfgFirmwareAps; in.fwImageAp = "x"; },
       "Access PointFW file specified doesn't exist"},
      {"client firmware a folder", [](EnableInput& in) { in.options |= kAutoCfgFirmwareClients; in.fwImage = "folder"; },
       "Repeater/Client FW file specified is not a firmware image - ChkFWFileVer: Failed to read FW file!"},
      {"access-point firmware no image",
       [](EnableInput& in) { in.options |= kAutoCfgFirmwareAps; in.fwImageAp = "bad.img"; },
       "Access Point FW file specified is not a firmware image - ChkFWFileVer: Failed to verify Header!"},
      {"plan unnamed", [](EnableInput& in) { in.options |= kAutoCfgCsvBased; }, "CSV file must be specified!"},
      {"neither DHCP nor base address", [](EnableInput& in) { in.options = 0; },
       "Either DHCP or a Base IP address must be specified!"},
      {"no base name", [](EnableInput& in) { in.options |= kAutoCfgAutoName; }, "Base Name must be specified!"},
      // The first generated name must reach the unit whole: at most 32 bytes, no control character.
      {"first name too long",
       [](EnableInput& in) {
         in.options |= kAutoCfgAutoName;
         in.baseName = in.sharedName = std::string(31, 'N');
         in.nameCounter = 9;  // the next is the 10th
       },
       "The first unit name \"" + std::string(31, 'N') + "10\" is 33 bytes long: a unit holds at most 32."},
      {"first name with a control character",
       [](EnableInput& in) {
         in.options |= kAutoCfgAutoName;
         in.baseName = "Nord\x7F";
       },
       "The first unit name \"Nord\x7F" "1\" holds a control character (byte 0x7F), which a unit cannot take."},
      // Several failures: the last one's text is the one shown.
      {"password and firmware", [](EnableInput& in) { in.password.clear(); in.options |= kAutoCfgFirmwareClients; },
       "Repeater/Client FW file must be specified!"},
  };
  for (const auto& c : cases) {
    EnableInput in = Base();
    c.change(in);
    const EnableOutcome out = CheckEnable(in);
    EXPECT_FALSE(out.ok) << c.what;
    EXPECT_EQ(out.error, c.error) << c.what;
  }
}

TEST(EnableCheckTest, ANameThatFitsOrIsNotSentPasses) {
  EnableInput in = Base();
  in.options = kAutoCfgDhcp | kAutoCfgAutoName;
  in.baseName = in.sharedName = std::string(30, 'N');
  in.nameCounter = 9;  // "...10": 32 bytes
  EXPECT_TRUE(CheckEnable(in).ok) << CheckEnable(in).error;
  in.baseName = std::string(40, 'N');
  EXPECT_FALSE(CheckEnable(in).ok);
  in.options |= kAutoCfgKeepConfigName;  // no name is sent
  EXPECT_TRUE(CheckEnable(in).ok) << CheckEnable(in).error;
}

TEST(EnableCheckTest, BaseAddressAndNameStartTheCountersOnlyWhenTheyChange) {
  EnableInput in = Base();
  in.options = kAutoCfgAutoName;
  in.baseIp = "10.0.0.1";
  in.baseName = "Unit";
  in.sharedIp = "10.0.0.1";
  in.sharedName = "Unit";
  EnableOutcome out = CheckEnable(in);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_FALSE(out.resetLastIp);  // unchanged: numbering continues where it stopped
  EXPECT_FALSE(out.resetNameCounter);

  in.sharedIp = "192.168.1.1";
  in.sharedName = "Old";
  out = CheckEnable(in);
  ASSERT_TRUE(out.ok);
  EXPECT_TRUE(out.resetLastIp);
  EXPECT_EQ(out.lastIp, 0x0A000000u);  // the first unit gets the base address itself
  EXPECT_TRUE(out.resetNameCounter);

  in.baseIp = "10.0.0.300";
  out = CheckEnable(in);
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(out.invalidIpBox);

  // A plan-based Enable needs only a plan (its reading is the dialog's).
  EnableInput csv = Base();
  csv.options = kAutoCfgCsvBased;
  csv.csvFile = "plan.csv";
  EXPECT_TRUE(CheckEnable(csv).ok);
}

// A base address no unit can take is refused, by the rules of the subnet of the PC's adapter it lies
// in; 0.0.0.0, which the numbering would hand out first (and wrap to from its last address), too.
TEST(EnableCheckTest, ABaseAddressNoUnitCanTakeIsRefused) {
  const struct Case {
    const char* base;
    const char* error;    // "" when enabled
    const char* warning;  // the question asked before enabling, "" none
  } cases[] = {
      {"0.0.0.0", "The base IP address 0.0.0.0 is no address: a unit cannot use it.", ""},
      {"255.255.255.255", "The base IP address 255.255.255.255 is the broadcast address of every network: a unit "
                          "cannot use it.", ""},
      {"224.0.0.5", "The base IP address 224.0.0.5 is a multicast (group) address: a unit cannot use it as its own.", ""},
      {"10.0.0.0", "The base IP address 10.0.0.0 is the network address of the subnet 10.0.0.0/24: a unit cannot use "
                   "it.", ""},
      {"10.0.0.255", "The base IP address 10.0.0.255 is the broadcast address of the subnet 10.0.0.0/24: a unit cannot "
                     "use it.", ""},
      {"10.0.0.254", "", ""},
      // Outside the adapters' subnets its own subnet is not known: only the rules without one apply,
      // and the PC may not reach the units there: asked about, never refused.
      {"192.168.7.0", "",
       "The base IP address 192.168.7.0 lies outside the subnets of the PC's network adapters (10.0.0.0/24): the PC "
       "will not reach the units there."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    EnableInput in = Base();
    in.options = 0;  // static addresses
    in.baseIp = c.base;
    in.adapters = {{CIpAddr(0x0A000001u), CIpAddr(0xFFFFFF00u)}};
    const EnableOutcome out = CheckEnable(in);
    EXPECT_EQ(out.ok, *c.error == '\0');
    EXPECT_EQ(out.error, c.error);
    EXPECT_EQ(out.baseWarning, c.warning);
  }
  // Without an adapter whose subnet is known there is nothing to ask.
  EnableInput alone = Base();
  alone.options = 0;
  alone.baseIp = "192.168.7.1";
  EXPECT_TRUE(CheckEnable(alone).ok);
  EXPECT_TRUE(CheckEnable(alone).baseWarning.empty());
}

}  // namespace
