// CSV records over a file: lines split with quoting and apostrophe escapes, simple comma splits,
// and field-by-field writing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Common/Base/CrtFile.h"

// Results of the read operations.
constexpr int kCsvOk = 0;
constexpr int kCsvBadLine = 1;  // the line could not be split; the next read goes on with the next line
constexpr int kCsvEnd = 2;      // nothing more to read

class CCsvFile : public CCrtFile {
 public:
  // One read takes at most this many characters; a longer line comes in pieces.
  static constexpr size_t kMaxLineChars = 8095;

  CCsvFile();

  // Also starts the line count afresh.
  bool Open(const std::string& path, bool write, bool append, bool binary) override;

  // Reads one line, cut at its first CR or LF. kCsvEnd when nothing could be read.
  int ReadLine(std::string& line);
  int SkipLine();
  // Reads one line and appends its fields (see SplitRecord). A line that cannot be split gives
  // kCsvBadLine, logs a warning with its line number and stores that number in *badLine; the
  // fields before the fault stay appended.
  int ReadRecord(std::vector<std::string>& fields, int* badLine = nullptr);
  // Reads one line and appends its comma-separated pieces that are not empty; no quoting, no
  // trimming. Always kCsvOk.
  int ReadSimpleRecord(std::vector<std::string>& fields);
  // Reads a line, goes back to the start of the file, and answers whether the line held a comma.
  bool IsCommaSeparated();
  // Writes the field as it is, then the separator, or a line feed when it ends the line.
  void WriteField(const std::string& field, bool endOfLine);

  // The number (from 1) of the line where the last read started; 0 before the first read.
  int GetLineNumber() const { return m_LineNumber; }

  // Splits one line: comma separates, double quotes toggle quoting, the apostrophe escapes n
  // (line feed), double quote, comma and itself. Each field is trimmed of white space and loses
  // every UTF-8 byte-order mark. Any other escape, or an apostrophe at the end, gives kCsvBadLine
  // (with `error` set to the reason when given) after the fields before it were appended.
  static int SplitRecord(const std::string& line, std::vector<std::string>& fields,
                         std::string* error = nullptr);
  static void SplitSimpleRecord(std::string_view line, std::vector<std::string>& fields);
  // The field in the form SplitRecord reads back as it was: a field holding a comma, a double
  // quote, an apostrophe or a line break is put in double quotes with the quote, the apostrophe and
  // the line feed escaped; any other field comes back unchanged. A carriage return (alone or before
  // a line feed) becomes one line feed, as a line may hold neither. White space at either end is
  // lost on reading all the same.
  static std::string QuoteField(const std::string& field);

 private:
  std::string m_Separator;        // written between the fields of a line
  int m_LineNumber = 0;
  bool m_bAtLineStart = true;     // the last read ended its line (a long line is read in pieces)
};
