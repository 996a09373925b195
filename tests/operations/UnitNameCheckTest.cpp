// The rule for a name given to a unit: what the unit's 32-byte field and its override line can hold.
#include <gtest/gtest.h>

#include <string>

#include "operations/UnitNameCheck.h"

namespace {

TEST(UnitNameCheck, LengthAndCharacters) {
  struct Case {
    std::string name;
    const char* says;  // "": the name can be given
  } cases[] = {
      {"", ""},  // left out of the transfer
      {"Line 4 AP", ""},
      {"ap-7_x.y (north) #2 ~!", ""},
      {std::string(32, 'n'), ""},
      {std::string(33, 'n'), "is 33 characters long: a unit holds at most 32"},
      {"ap\rIP_ADDRESS 0a.00.00.01", "byte 0x0D"},  // would start another override line
      {"ap\tseven", "byte 0x09"},
      {"caf\xc3\xa9", "byte 0xC3"},
      {std::string("ap") + '\x7f', "byte 0x7F"},
  };
  for (const Case& c : cases) {
    const std::string problem = UnitNameProblem(c.name);
    if (c.says[0] == 0) {
      EXPECT_TRUE(problem.empty()) << c.name << ": " << problem;
    } else {
      EXPECT_NE(problem.find(c.says), std::string::npos) << c.name << ": " << problem;
      EXPECT_EQ(problem.rfind("The unit name \"", 0), 0u) << problem;
    }
  }
  EXPECT_EQ(UnitNameProblem(std::string(40, 'x'), "AP name").rfind("The AP name \"", 0), 0u);
}

}  // namespace
