// CSV reading with Boost's escaped-list tokenizer and plain CSV writing.
#include "Common/System/CsvFile.h"

#include "Common/Base/CsvField.h"

#include <boost/algorithm/string/erase.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/tokenizer.hpp>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"

namespace {

constexpr char kCsvEscape = '\'';
constexpr char kCsvComma = ',';
constexpr char kCsvQuote = '"';
constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";

bool IsCsvSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

CCsvFile::CCsvFile() : m_Separator(", ") {}

bool CCsvFile::Open(const std::string& path, bool write, bool append, bool binary) {
  m_LineNumber = 0;
  m_bAtLineStart = true;
  return CCrtFile::Open(path, write, append, binary);
}

int CCsvFile::ReadLine(std::string& line) {
  line.clear();
  if (m_pFile == nullptr) return kCsvEnd;
  bool gotAny = false;
  bool ended = false;
  flockfile(m_pFile);
  while (line.size() < kMaxLineChars) {
    const int c = getc_unlocked(m_pFile);
    if (c == EOF) break;
    gotAny = true;
    if (c == '\n') {
      ended = true;
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  funlockfile(m_pFile);
  if (!gotAny) return kCsvEnd;
  if (m_bAtLineStart) ++m_LineNumber;
  m_bAtLineStart = ended;
  // The line ends at its first CR, LF or zero byte, whichever comes first.
  const size_t cut = line.find_first_of(std::string_view("\r\n\0", 3));
  if (cut != std::string::npos) line.resize(cut);
  return kCsvOk;
}

int CCsvFile::SkipLine() {
  std::string line;
  return ReadLine(line);
}

int CCsvFile::SplitRecord(const std::string& line, std::vector<std::string>& fields, std::string* error) {
  using Separator = boost::escaped_list_separator<char>;
  try {
    boost::tokenizer<Separator> tokens(line, Separator(kCsvEscape, kCsvComma, kCsvQuote));
    for (auto it = tokens.begin(); it != tokens.end(); ++it) {
      std::string field = *it;
      boost::algorithm::trim_if(field, IsCsvSpace);
      boost::algorithm::erase_all(field, kUtf8Bom);
      fields.push_back(std::move(field));
    }
  } catch (const boost::escaped_list_error& e) {
    if (error != nullptr) *error = e.what();
    return kCsvBadLine;
  }
  return kCsvOk;
}

int CCsvFile::ReadRecord(std::vector<std::string>& fields, int* badLine) {
  std::string line;
  if (ReadLine(line) != kCsvOk) return kCsvEnd;
  std::string error;
  if (SplitRecord(line, fields, &error) == kCsvOk) return kCsvOk;
  if (badLine != nullptr) *badLine = m_LineNumber;
  LOG_PRINTF(kLogSysWarn, "CSV line %d skipped: %s", m_LineNumber, error.c_str());
  return kCsvBadLine;
}

void CCsvFile::SplitSimpleRecord(std::string_view line, std::vector<std::string>& fields) {
  size_t start = 0;
  while (start <= line.size()) {
    size_t comma = line.find(kCsvComma, start);
    if (comma == std::string_view::npos) comma = line.size();
    if (comma > start) fields.emplace_back(line.substr(start, comma - start));
    start = comma + 1;
  }
}

int CCsvFile::ReadSimpleRecord(std::vector<std::string>& fields) {
  std::string line;
  if (ReadLine(line) == kCsvOk) SplitSimpleRecord(line, fields);
  return kCsvOk;
}

bool CCsvFile::IsCommaSeparated() {
  std::string line;
  const bool read = ReadLine(line) == kCsvOk;
  if (m_pFile != nullptr) std::rewind(m_pFile);
  m_LineNumber = 0;
  m_bAtLineStart = true;
  return read && line.find(kCsvComma) != std::string::npos;
}

std::string CCsvFile::QuoteField(const std::string& field) { return QuoteCsvField(field, kCsvComma); }

void CCsvFile::WriteField(const std::string& field, bool endOfLine) {
  Write(field.data(), field.size());
  if (endOfLine) {
    WriteString("\n");
  } else {
    WriteString(m_Separator.c_str());
  }
}
