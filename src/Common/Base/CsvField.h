// The quoting of one field of a comma- or tab-separated line, as the plan files use it: a field
// that holds the separator, a double quote, an apostrophe or a line break goes in double quotes,
// with the double quote, the apostrophe and the line break escaped by an apostrophe ('", '', 'n).
// A carriage return (alone or before a line feed) becomes one line break. The program's CSV reader
// (CCsvFile::SplitRecord) reads such a field back as it was written.
#pragma once

#include <string>
#include <string_view>

// True when the text must be quoted to stay one field of one line.
bool CsvFieldNeedsQuotes(std::string_view text, char separator);
// The text quoted as above when it must be, else unchanged.
std::string QuoteCsvField(std::string_view text, char separator);
