// Commissioning sends every name by the one rule for names (at most 32 bytes, no control character;
// any other byte, UTF-8 included, goes as it is): Enable's first generated name, the counter's name
// at a unit's turn, a plan row's UnitName, and a name typed or generated in the commissioning
// progress dialog. One table of names, each caller in turn.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <string>
#include <vector>

#include "CommissionEngineFixture.h"
#include "commissioning/EnableCheck.h"
#include "commissioning/PlanRowChecks.h"
#include "model/AutoCfgBits.h"
#include "model/HostIntf.h"
#ifdef WMXQV_TOOL_REGISTRY
#include "AutoCfgDialogFixture.h"
#include "commissioning/AutoCfgUpdate.h"
#endif

namespace {

// A base name: every caller sends it followed by the number 1.
struct BaseCase {
  std::string base;
  const char* fault;  // "": "<base>1" goes to the unit as it is
};

const std::string kUmlaut = "\xC3\xBC";  // two bytes in UTF-8

const std::vector<BaseCase>& Bases() {
  static const std::vector<BaseCase> bases = {
      {"S" + kUmlaut + "d-AP", ""},
      {"Nord\xC3\xB6", ""},
      {"Gate #", ""},
      {std::string(29, 'n') + kUmlaut, ""},  // 32 bytes with its number
      {std::string(30, 'n') + kUmlaut, "is 33 bytes long: a unit holds at most 32"},
      {"Gate\r", "holds a control character (byte 0x0D), which a unit cannot take"},
      {"Gate\x1F", "holds a control character (byte 0x1F), which a unit cannot take"},
      {"Gate\x7F", "holds a control character (byte 0x7F), which a unit cannot take"},
  };
  return bases;
}

TEST(UnitNameRule, EnableTakesTheFirstGeneratedNameByTheRule) {
  for (const BaseCase& c : Bases()) {
    SCOPED_TRACE(c.base);
    EnableInput in;
    in.options = kAutoCfgDhcp | kAutoCfgAutoName;
    in.password = "pw";
    in.configFile = "client.cfg";
    in.exists = [](const std::string& path) { return path == "client.cfg"; };
    in.checkConfig = [](const std::string&, std::string&, uint32_t& mode) {
      mode = 1;
      return 0;
    };
    in.baseName = c.base;
    const EnableOutcome out = CheckEnable(in);
    if (c.fault[0] == 0) {
      EXPECT_TRUE(out.ok) << out.error;
      continue;
    }
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, "The first unit name \"" + c.base + "1\" " + c.fault + ".");
  }
}

TEST(UnitNameRule, APlanRowsUnitNameGoesByTheRule) {
  for (const BaseCase& c : Bases()) {
    SCOPED_TRACE(c.base);
    const std::string problem = plan_check::NameProblem(c.base + "1");
    EXPECT_EQ(problem, c.fault[0] == 0 ? std::string() : "UnitName \"" + c.base + "1\" " + c.fault);
  }
}

class UnitNameEngineTest : public commission_test::CommissionEngineTest {};

// Settings-based commissioning with automatic names: the counter's name goes whole or the unit is
// refused with the reason; a plan row's UnitName likewise, with a line naming its row.
TEST_F(UnitNameEngineTest, GeneratedAndPlannedNamesGoByTheRule) {
  uint8_t last = 5;
  for (const BaseCase& c : Bases()) {
    SCOPED_TRACE(c.base);
    const std::string name = c.base + "1";
    const bool goes = c.fault[0] == 0;

    options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgZeroTouch | kAutoCfgDhcp | kAutoCfgAutoName;
    options.m_AutoCfgBaseName = c.base;
    options.m_AutoCfgLastNameCnt = 0;
    env.requests.clear();
    env.boxes.clear();
    engine->OnStartCommission(Unit(last++));
    if (goes) {
      ASSERT_EQ(env.requests.size(), 1u);
      EXPECT_EQ(env.requests[0].m_Name, name);
      EXPECT_TRUE(env.boxes.empty()) << env.boxes[0];
    } else {
      EXPECT_TRUE(env.requests.empty());
      ASSERT_EQ(env.boxes.size(), 1u);
      EXPECT_EQ(env.boxes[0], "Commissioning cannot proceed. The generated unit name \"" + name + "\" " + c.fault +
                                  ". Please set another base name in the settings.");
    }

    options.m_AutoCfgDlgOptions = kAutoCfgEnabled | kAutoCfgCsvBased;
    const uint8_t id = last++;
    CAccessPoint& planned = Unit(id);
    AutoCfgCsvRow row;
    row.row = 3;
    row.mac = plan_test::UnitMac(id);
    row.name = name;
    row.dhcp = true;
    env.plan = {row};
    env.requests.clear();
    shown.clear();
    engine->OnCsvCommission(planned);
    if (goes) {
      ASSERT_EQ(env.requests.size(), 1u);
      EXPECT_EQ(env.requests[0].m_Name, name);
      continue;
    }
    EXPECT_TRUE(env.requests.empty());
    const std::string line = "UnitName \"" + name + "\" " + c.fault;
    const bool told = std::any_of(shown.begin(), shown.end(),
                                  [&](const std::string& l) { return l.find(line) != std::string::npos; });
    EXPECT_TRUE(told) << line;
  }
}

#ifdef WMXQV_TOOL_REGISTRY
class UnitNameDialogTest : public autocfg_test::AutoCfgDialogTest {};

// The commissioning progress dialog's OK: a name typed over the shown one, and the counter's name
// shown, go whole or are refused with the rule's reason (nothing sent, the window open).
TEST_F(UnitNameDialogTest, TypedAndGeneratedNamesGoByTheRule) {
  autocfg_test::NoSearchEnv search;
  for (const BaseCase& c : Bases()) {
    for (const bool typed : {true, false}) {
      SCOPED_TRACE(c.base + (typed ? " typed" : " generated"));
      const std::string name = c.base + "1";
      options.m_AutoCfgDlgOptions = kAutoCfgAutoName | kAutoCfgDhcp;
      options.m_AutoCfgBaseName = typed ? "Unit" : c.base;
      options.m_AutoCfgLastNameCnt = 0;
      options.m_AutoCfgConfigFile = "client.cfg";
      options.m_AutoCfgMode = 1;
      CAutoCfgUpdate dialog(*units[0], Engine(), nullptr, options, search);
      dialog.SetRebootWait(0);
      ASSERT_TRUE(dialog.OnInitDialog());
      dialog.show();
      if (typed) dialog.findChild<QLineEdit*>("ctl1147")->setText(QString::fromStdString(name));
      boxes.clear();
      fake.requests.clear();
      dialog.findChild<QPushButton*>("ctlOK")->click();
      if (c.fault[0] == 0) {
        EXPECT_TRUE(boxes.empty()) << boxes[0];
        ASSERT_EQ(fake.requests.size(), 1u);
        EXPECT_EQ(fake.requests[0].m_Name, name);
        continue;
      }
      EXPECT_TRUE(fake.requests.empty());
      EXPECT_TRUE(dialog.isVisible());
      ASSERT_EQ(boxes.size(), 1u);
      const std::string why = typed ? "Error: The name \"" + name + "\" " + c.fault + "."
                                    : "Error: Commissioning cannot proceed. The generated unit name \"" + name +
                                          "\" " + c.fault + ". Please set another base name in the settings.";
      EXPECT_EQ(boxes[0], why);
      dialog.close();
    }
  }
}
#endif

}  // namespace
