// The one rule for a name sent to a unit (at most 32 bytes, no control character; any other byte,
// UTF-8 included, goes as it is), and the update windows that send typed names by it: the one-unit
// dialog, the many-unit row editor and each row of a many-unit run at its turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UpdCfgFixture.h"
#include "operations/ConfigUpdate.h"
#include "operations/UnitNameCheck.h"

namespace {

using namespace upd_cfg_fixture;

struct NameCase {
  std::string name;
  const char* fault;  // "": the name goes to the unit as it is
};

// 'ü' in UTF-8 is two bytes: the limit counts bytes, not letters.
const std::string kUmlaut = "\xC3\xBC";

const std::vector<NameCase>& Names() {
  static const std::vector<NameCase> names = {
      {"S" + kUmlaut + "d-AP", ""},
      {"caf\xC3\xA9 #2 ~!", ""},
      {"Line 4 AP", ""},
      {std::string(32, 'n'), ""},
      {std::string(30, 'n') + kUmlaut, ""},  // 31 letters, 32 bytes
      {std::string(31, 'n') + kUmlaut, "is 33 bytes long: a unit holds at most 32"},
      {std::string(33, 'n'), "is 33 bytes long: a unit holds at most 32"},
      {"ap\rIP_ADDRESS 0a.00.00.01", "holds a control character (byte 0x0D), which a unit cannot take"},
      {"ap\tseven", "holds a control character (byte 0x09)"},
      {std::string("ap") + '\x1F' + "x", "holds a control character (byte 0x1F)"},
      {std::string("ap") + '\x7F' + "x", "holds a control character (byte 0x7F)"},
  };
  return names;
}

TEST(UnitNameCheck, BytesBelowTheBlankOrDeleteAndMoreThan32BytesAreRefused) {
  EXPECT_EQ(UnitNameProblem(""), "");                   // left out of the transfer
  EXPECT_EQ(UnitNameProblem("\xA0\xFF latin-1"), "");  // not UTF-8 either: the bytes go as they are
  for (const NameCase& c : Names()) {
    SCOPED_TRACE(c.name);
    const std::string problem = UnitNameProblem(c.name, "AP name");
    if (c.fault[0] == 0) {
      EXPECT_EQ(problem, "");
      EXPECT_EQ(UnitNameFault(c.name), "");
      continue;
    }
    EXPECT_EQ(problem.rfind("The AP name \"" + c.name + "\" " + c.fault, 0), 0u) << problem;
    EXPECT_EQ(problem.back(), '.');
    EXPECT_EQ(problem.find("ASCII"), std::string::npos) << problem;
  }
}

// Every window that sends a typed name sends it by the one rule: accepted as typed, byte for byte,
// or refused with the rule's reason (the window stays open, the run skips the row).
TEST_F(UpdCfgTest, EveryTypedNameGoesByTheOneRule) {
  CAccessPoint* unit = Unit(5);
  CAccessPoint* second = Unit(6, 2, 2);
  const std::string image = ConfigImage(2);
  for (const NameCase& c : Names()) {
    SCOPED_TRACE(c.name);
    const bool goes = c.fault[0] == 0;

    // Update Configuration of one unit: OK.
    boxes.clear();
    CUpdCfgDlg dialog(*unit);
    dialog.OnInitDialog();
    Type(dialog.Edit(CUpdCfgDlg::kIdConfigFile), image);
    dialog.Edit(CUpdCfgDlg::kIdName)->setText(QString::fromStdString(c.name));
    dialog.OnOK();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, goes);
    if (goes) {
      EXPECT_TRUE(boxes.empty()) << boxes[0].text;
      EXPECT_EQ(MakeConfigUpdateRequest(*unit, dialog.Values()).m_Name, c.name);
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].text.find(c.fault), std::string::npos) << boxes[0].text;
      EXPECT_EQ(boxes[0].text.find("ASCII"), std::string::npos) << boxes[0].text;
    }
    dialog.OnCancel();

    // The many-unit row editor: OK.
    boxes.clear();
    const std::vector<UpdateUnitRow> rows = BuildUpdateRows({unit, second});
    CUpdCfgModDlg editor(rows[0]);
    editor.OnInitDialog();
    editor.NameEdit()->setText(QString::fromStdString(c.name));
    editor.accept();
    EXPECT_EQ(editor.result() == QDialog::Accepted, goes);
    if (goes) {
      EXPECT_EQ(editor.Name(), c.name);
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].text.find(c.fault), std::string::npos) << boxes[0].text;
    }

    // A many-unit run: the row with the name at its turn; the other row goes on either way.
    std::vector<UpdateUnitRow> run = rows;
    run[0].m_Name = c.name;
    ConfigUpdateValues values;
    values.m_ConfigFile = image;
    std::vector<std::string> sentNames;
    std::string log;
    const int successes = RunConfigUpdates(
        run, values, nullptr,
        [&](const ConfigTransferRequest& request) {
          sentNames.push_back(request.m_Name);
          return 1;
        },
        [&](const std::string& line) { log += line + "\n"; });
    if (goes) {
      EXPECT_EQ(sentNames, (std::vector<std::string>{c.name, run[1].m_Name}));
      EXPECT_EQ(successes, 2);
    } else {
      EXPECT_EQ(sentNames, std::vector<std::string>{run[1].m_Name});
      EXPECT_NE(log.find(c.fault), std::string::npos) << log;
      EXPECT_NE(log.find("The row is skipped."), std::string::npos) << log;
    }
  }
}

}  // namespace
