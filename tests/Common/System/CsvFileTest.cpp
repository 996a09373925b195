// CSV records: the split rules as a table, reading a file with bad lines and both line ends, long
// lines, simple records, the comma check and field writing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Base/TempDir.h"
#include "Common/System/CsvFile.h"

namespace {

using Fields = std::vector<std::string>;

struct SplitCase {
  std::string line;
  int result;
  Fields fields;  // including those appended before a fault
};

TEST(CsvFile, SplitRecordRules) {
  const std::vector<SplitCase> cases = {
      {"a, b ,c", kCsvOk, {"a", "b", "c"}},
      {"x,\"1,2\",y", kCsvOk, {"x", "1,2", "y"}},
      {"a,b,", kCsvOk, {"a", "b", ""}},
      {"", kCsvOk, {}},
      {",", kCsvOk, {"", ""}},
      {"\xEF\xBB\xBFid,name", kCsvOk, {"id", "name"}},
      // Trimming comes first, so a blank behind a mark stays.
      {"a\xEF\xBB\xBF" "b, \xEF\xBB\xBF c", kCsvOk, {"ab", " c"}},
      {"\" padded \" , \t tab\t", kCsvOk, {"padded", "tab"}},
      {"a'nb,c", kCsvOk, {"a\nb", "c"}},
      {"'\"q'\",'',x',y", kCsvOk, {"\"q\"", "'", "x,y"}},
      {"\"in 'n quotes, still\",z", kCsvOk, {"in \n quotes, still", "z"}},
      {"say \"hi\" there", kCsvOk, {"say hi there"}},
      {"\"unclosed,quote", kCsvOk, {"unclosed,quote"}},
      {"1,O'Brien,3", kCsvBadLine, {"1"}},
      {"a,b'", kCsvBadLine, {"a"}},
      {"'x", kCsvBadLine, {}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.line);
    Fields fields = {"kept"};
    std::string error;
    EXPECT_EQ(CCsvFile::SplitRecord(c.line, fields, &error), c.result);
    Fields expected = {"kept"};
    expected.insert(expected.end(), c.fields.begin(), c.fields.end());
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(error.empty(), c.result == kCsvOk);
  }
}

TEST(CsvFile, SplitSimpleRecordDropsEmptyPieces) {
  const std::vector<std::pair<std::string, Fields>> cases = {
      {"a,,b", {"a", "b"}},
      {" a , b", {" a ", " b"}},
      {",x,", {"x"}},
      {"\"q,r\"", {"\"q", "r\""}},
      {"", {}},
  };
  for (const auto& [line, expected] : cases) {
    Fields fields;
    CCsvFile::SplitSimpleRecord(line, fields);
    EXPECT_EQ(fields, expected) << line;
  }
}

// A file of records with both line ends and bad lines: every bad line is reported with its number
// and reading goes on to the end.
TEST(CsvFile, ReadRecordReportsBadLinesAndGoesOn) {
  CTempDir dir;
  const std::string path = dir / "plan.csv";
  CTempDir::WriteAll(path,
                     "\xEF\xBB\xBFmac,name\r\n"
                     "00:11,O'Brien\r\n"
                     "00:22,\"Smith, J\"\n"
                     "\n"
                     "bad'\n"
                     "00:33,last");
  CCsvFile csv;
  ASSERT_TRUE(csv.Open(path, false, false, false));
  struct Expected {
    int result;
    int line;
    Fields fields;
  };
  const std::vector<Expected> expected = {
      {kCsvOk, 1, {"mac", "name"}},
      {kCsvBadLine, 2, {"00:11"}},
      {kCsvOk, 3, {"00:22", "Smith, J"}},
      {kCsvOk, 4, {}},
      {kCsvBadLine, 5, {}},
      {kCsvOk, 6, {"00:33", "last"}},
      {kCsvEnd, 6, {}},
      {kCsvEnd, 6, {}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.line);
    Fields fields;
    int badLine = 0;
    EXPECT_EQ(csv.ReadRecord(fields, &badLine), e.result);
    EXPECT_EQ(fields, e.fields);
    EXPECT_EQ(csv.GetLineNumber(), e.line);
    EXPECT_EQ(badLine, e.result == kCsvBadLine ? e.line : 0);
  }
  csv.Close();
}

TEST(CsvFile, LongLineComesInPiecesOnOneLineNumber) {
  CTempDir dir;
  const std::string path = dir / "long.csv";
  const std::string longLine(CCsvFile::kMaxLineChars + 10, 'x');
  CTempDir::WriteAll(path, longLine + "\r\nnext\n");
  CCsvFile csv;
  ASSERT_TRUE(csv.Open(path, false, false, false));
  std::string line;
  EXPECT_EQ(csv.ReadLine(line), kCsvOk);
  EXPECT_EQ(line, std::string(CCsvFile::kMaxLineChars, 'x'));
  EXPECT_EQ(csv.GetLineNumber(), 1);
  EXPECT_EQ(csv.ReadLine(line), kCsvOk);
  EXPECT_EQ(line, std::string(10, 'x'));
  EXPECT_EQ(csv.GetLineNumber(), 1);
  EXPECT_EQ(csv.ReadLine(line), kCsvOk);
  EXPECT_EQ(line, "next");
  EXPECT_EQ(csv.GetLineNumber(), 2);
  EXPECT_EQ(csv.ReadLine(line), kCsvEnd);
  csv.Close();
}

TEST(CsvFile, SimpleRecordsSkipAndCommaCheck) {
  CTempDir dir;
  const std::string path = dir / "s.csv";
  CTempDir::WriteAll(path, "a,,b\r\nskip,me\nc\n");
  CCsvFile csv;
  ASSERT_TRUE(csv.Open(path, false, false, false));
  EXPECT_TRUE(csv.IsCommaSeparated());
  // The check leaves the file at its start.
  Fields fields;
  EXPECT_EQ(csv.ReadSimpleRecord(fields), kCsvOk);
  EXPECT_EQ(fields, (Fields{"a", "b"}));
  EXPECT_EQ(csv.GetLineNumber(), 1);
  EXPECT_EQ(csv.SkipLine(), kCsvOk);
  EXPECT_EQ(csv.ReadSimpleRecord(fields), kCsvOk);
  EXPECT_EQ(csv.ReadSimpleRecord(fields), kCsvOk);  // at the end: no fields, still 0
  EXPECT_EQ(fields, (Fields{"a", "b", "c"}));
  EXPECT_EQ(csv.SkipLine(), kCsvEnd);
  csv.Close();

  CTempDir::WriteAll(path, "no comma here\na,b\n");
  ASSERT_TRUE(csv.Open(path, false, false, false));
  EXPECT_FALSE(csv.IsCommaSeparated());
  csv.Close();
  CTempDir::WriteAll(path, "");
  ASSERT_TRUE(csv.Open(path, false, false, false));
  EXPECT_FALSE(csv.IsCommaSeparated());
  csv.Close();
}

TEST(CsvFile, WriteFieldWritesNoQuotesAndLineFeeds) {
  CTempDir dir;
  const std::string path = dir / "w.csv";
  CCsvFile csv;
  ASSERT_TRUE(csv.OpenReplace(path));
  csv.WriteField("a", false);
  csv.WriteField("b,\"c\"", false);
  csv.WriteField("", true);
  csv.WriteField("d", true);
  EXPECT_EQ(csv.Close(), 0);
  EXPECT_EQ(CTempDir::ReadAll(path), "a, b,\"c\", \nd\n");
}

}  // namespace
