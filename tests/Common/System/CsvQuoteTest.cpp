// Fields written for the CSV reader come back from it whole: commas, quotes, apostrophes and line
// breaks do not move a field or end a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/System/CsvFile.h"

namespace {

TEST(CsvQuoteTest, QuotedFieldsReadBackUnchanged) {
  struct Case {
    std::string field;
    std::string written;  // empty: the same as the field
    std::string readBack;
  };
  const Case cases[] = {
      {"plain name", "", "plain name"},
      {"", "", ""},
      {"a,b", "\"a,b\"", "a,b"},
      {"say \"hi\"", "\"say '\"hi'\"\"", "say \"hi\""},
      {"Joe's AP", "\"Joe''s AP\"", "Joe's AP"},
      {"two\nlines", "\"two'nlines\"", "two\nlines"},
      {"crlf\r\nend", "\"crlf'nend\"", "crlf\nend"},
      {"lone\rcr", "\"lone'ncr\"", "lone\ncr"},
      {"'", "\"''\"", "'"},
      {",,,", "\",,,\"", ",,,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string written = CCsvFile::QuoteField(c.field);
    EXPECT_EQ(written, c.written.empty() ? c.field : c.written);
    // Neither a line break nor a zero byte: the written field stays on its line.
    EXPECT_EQ(written.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
    std::vector<std::string> fields;
    ASSERT_EQ(CCsvFile::SplitRecord("x, " + written + ", y", fields), kCsvOk);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], "x");
    EXPECT_EQ(fields[1], c.readBack);
    EXPECT_EQ(fields[2], "y");
  }
}

}  // namespace
