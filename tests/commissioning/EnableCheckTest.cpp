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
      {"access-point firmware unnamed", [](EnableInput& in) { in.options |= kAutoCfgFirmwareAps; },
       "Access Point FW file must be specified!"},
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

// Enable reads the base address and nothing more: any valid address enables, with no question
// about the PC's adapters (each unit's own address is judged at its turn); only a text that is no
// address gives the warning box. A firmware file that exists enables whatever it holds: its header
// is judged for each unit, where the unit is refused with the reason.
TEST(EnableCheckTest, OnlyAnInvalidBaseAddressOrAMissingFileFails) {
  const struct Case {
    const char* base;
    bool valid;
  } cases[] = {{"0.0.0.0", true},    {"255.255.255.255", true}, {"224.0.0.5", true}, {"10.0.0.0", true},
               {"10.0.0.255", true}, {"192.168.7.0", true},     {"10.0.0.300", false}, {"10.0.0", false},
               {"base", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    EnableInput in = Base();
    in.options = 0;  // static addresses
    in.baseIp = c.base;
    const EnableOutcome out = CheckEnable(in);
    EXPECT_EQ(out.ok, c.valid);
    EXPECT_EQ(out.invalidIpBox, !c.valid);
    EXPECT_EQ(out.error, "");
  }
  const struct Firmware {
    uint16_t bit;
    const char* file;
  } firmware[] = {{kAutoCfgFirmwareClients, "folder"},
                  {kAutoCfgFirmwareClients, "bad.img"},
                  {kAutoCfgFirmwareAps, "folder"},
                  {kAutoCfgFirmwareAps, "bad.img"}};
  for (const Firmware& f : firmware) {
    SCOPED_TRACE(f.file);
    EnableInput in = Base();
    in.options |= f.bit;
    (f.bit == kAutoCfgFirmwareAps ? in.fwImageAp : in.fwImage) = f.file;
    const EnableOutcome out = CheckEnable(in);
    EXPECT_TRUE(out.ok) << out.error;
  }
}

}  // namespace
