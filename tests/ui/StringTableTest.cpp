// The string table of the resource library: which lines are strings, their escapes, and ids that
// would not fit.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ui/ResCont.h"

TEST(StringTable, LinesEscapesAndIdsOutsideTheIntRangeSkipped) {
  const std::string text =
      "# comment\n"
      "1\tone\\nline\\ttab\\\\ back\r\n"
      "\tno id\n"
      "7x\tnot a number\n"
      "no tab at all\n"
      "4294967297\taliases 1 if cut to an int\n"
      "-2147483649\tbelow the range\n"
      "-2147483648\tlowest\n"
      "2\tlast, without a line end";
  std::map<int, std::string> strings;
  ParseStringTable(text, strings);
  const std::map<int, std::string> expected = {
      {1, "one\nline\ttab\\ back"}, {-2147483647 - 1, "lowest"}, {2, "last, without a line end"}};
  EXPECT_EQ(strings, expected);
}
