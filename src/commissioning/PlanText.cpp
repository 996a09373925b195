// The reading rules the two plan files share.
#include "commissioning/PlanText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "Common/System/CsvFile.h"
#include "model/MgmtPlan.h"
#include "model/TableText.h"
#include "model/UnitText.h"

namespace plan_text {

namespace {
constexpr size_t kBareMacChars = 12;       // 000D8D123456
constexpr size_t kSeparatedMacChars = 17;  // 00:0D:8D:12:34:56
constexpr int kHexBase = 16;
}  // namespace

CMacAddr ParseMac(const std::string& text) {
  uint8_t bytes[CMacAddr::kSize] = {};
  if (text.size() == kBareMacChars) {
    for (size_t k = 0; k < CMacAddr::kSize; ++k) {
      const std::string pair = text.substr(2 * k, 2);
      // strtoul stops at the first character that is no hexadecimal digit and reports nothing
      // here: "7Z" gives 7 and "ZZ" gives 0. A caller that must refuse such a text needs
      // CheckMacText.
      bytes[k] = static_cast<uint8_t>(std::strtoul(pair.c_str(), nullptr, kHexBase));
    }
  } else if (text.size() >= kSeparatedMacChars) {
    ParseHex6(text, bytes);
  }
  return CMacAddr(bytes);
}

namespace {

// The cast matters: isxdigit is undefined for a negative char, which a byte above 0x7F can be.
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsMacSeparator(char c) { return c == ':' || c == '.' || c == ','; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string CheckMacText(const std::string& text) {
  // Only the two exact lengths can turn this true. A text of 18 characters, which ParseMac still
  // reads, stays refused.
  bool ok = false;
  if (text.size() == kBareMacChars) {
    ok = std::all_of(text.begin(), text.end(), IsHexDigit);
  } else if (text.size() == kSeparatedMacChars) {
    ok = true;
    // Indexes 2, 5, 8, 11 and 14 must hold separators, which may be mixed, and the other twelve
    // hexadecimal digits. The first wrong character ends the loop.
    for (size_t i = 0; i < text.size() && ok; ++i) ok = i % 3 == 2 ? IsMacSeparator(text[i]) : IsHexDigit(text[i]);
  }
  if (ok) return std::string();
  if (text.empty()) return "MacAddr is empty";
  return "MacAddr " + Quoted(text) +
         " is not a MAC address (12 hexadecimal digits, or six pairs of them joined by ':')";
}

std::string CheckTxPowerText(const std::string& text) {
  char* end = nullptr;
  // Called only for `end`: ReadInt gives 0 both for "abc" and for "0", and 0 means No Limit, so a
  // text without a number has to be caught here.
  std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str()) return "TxPower " + Quoted(text) + " is not a number";
  // ReadInt clamps, so an oversized number stays far above the limit and is refused instead of
  // wrapping into the range.
  const int value = ReadInt(text);
  if (value >= kMgmtTxPowerNotSet && value <= kMaxTxPowerLimit) return std::string();
  return "TxPower " + Quoted(text) + " is not a limit a unit can take (-1 for none, 0 for No Limit, up to " +
         std::to_string(kMaxTxPowerLimit) + ")";
}

std::string JoinRowMessages(const std::vector<std::string>& messages) {
  std::string text;
  for (size_t i = 0; i < messages.size() && i < kRowMessagesShown; ++i) {
    if (!text.empty()) text += "\n";
    text += messages[i];
  }
  // Twelve messages give ten lines and "... and 2 more row(s)"; exactly ten get no closing line.
  // The count takes each message as one row.
  if (messages.size() > kRowMessagesShown) {
    text += "\n... and " + std::to_string(messages.size() - kRowMessagesShown) + " more row(s)";
  }
  return text;
}

bool IsChannelValid(const std::string& text) { return ParseDecimalSigned(text) != 0; }

int ReadInt(const std::string& text) {
  const int64_t value = ParseDecimalSigned(text);
  // Clamped while still 64 bits wide: 5000000000 becomes INT_MAX, where a bare cast would
  // typically give 705032704.
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Keyword(const std::string& text) {
  std::string out = Lower(text);
  // remove_if only moves the kept characters forward; erase then cuts off the leftover tail.
  out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return c == ' ' || c == '\t'; }), out.end());
  return out;
}

// Goes through Lower, not Keyword, so blanks count: " yes" is not a yes, nor is an empty text.
bool IsYes(const std::string& text) {
  const std::string value = Lower(text);
  return value == "true" || value == "yes";
}

PlanLoadStop StopAtLastLine(CCsvFile& file) {
  PlanLoadStop stop;
  // Taken before the loop below reads on, so it names the line where the load stopped.
  stop.line = file.GetLineNumber();
  // The stopping line itself is the first unread one. If it is followed by a blank line and two
  // rows, the result is 3.
  stop.unread = 1;
  std::string line;
  while (file.ReadLine(line) == kCsvOk) {
    if (line.find_first_not_of(" \t") != std::string::npos) ++stop.unread;
  }
  return stop;
}

namespace {

// The next record paired with the header (read first when `header` is empty): kCsvOk, kCsvEnd at
// the end of the file, kCsvBadLine on a malformed line or a record wider than `maxColumns`.
int ReadRow(CCsvFile& file, size_t maxColumns, std::vector<std::string>& header, std::vector<PlanField>& fields) {
  // Only the first call finds the header empty; it reads the header and then goes on to the first
  // data record. A file with just a header therefore ends with kCsvEnd and the header filled.
  if (header.empty()) {
    const int status = file.ReadRecord(header);
    if (status != kCsvOk) return status;
  }
  std::vector<std::string> record;
  const int status = file.ReadRecord(record);
  if (status != kCsvOk) return status;
  // Every documented column counts, however many there are: the fields pair with the header as far
  // as both go.
  const size_t n = std::min(header.size(), record.size());
  // Judges the paired count, not the wider side: with a maximum of 20, a header of 25 columns and
  // a record of 18 fields still pass.
  if (n > maxColumns) return kCsvBadLine;
  for (size_t i = 0; i < n; ++i) fields.emplace_back(header[i], record[i]);
  return kCsvOk;
}

}  // namespace

// `header` must come in empty, or the file's first line is taken as data. Records go out as they
// are read, so `take` has already run for the rows before a malformed line by the time `stop` is
// set.
bool ReadPlanFile(const std::string& path, bool needComma, size_t maxColumns, std::vector<std::string>& header,
                  PlanLoadStop& stop, const PlanRecordSink& take) {
  CCsvFile file;
  if (!file.Open(path, false, false, false) || !file.IsOpen()) return false;
  if (needComma && !file.IsCommaSeparated()) {
    file.Close();
    return false;
  }
  std::vector<PlanField> fields;
  int status = kCsvOk;
  while ((status = ReadRow(file, maxColumns, header, fields)) == kCsvOk) {
    // The list is emptied right after the call, so `take` must copy what it wants to keep.
    take(fields);
    fields.clear();
  }
  // Must come before Close, since counting the unread lines reads the rest of the file. A full
  // read overwrites whatever `stop` held before.
  stop = status == kCsvEnd ? PlanLoadStop() : StopAtLastLine(file);
  file.Close();
  return true;
}

namespace {
bool StartsLikeFormula(const std::string& text, size_t at) {
  return text.size() > at && (text[at] == '=' || text[at] == '+' || text[at] == '-' || text[at] == '@');
}
}  // namespace

std::string GuardFormula(const std::string& text) { return StartsLikeFormula(text, 0) ? "'" + text : text; }

// The apostrophe goes only when a formula character follows it: "'-5" becomes "-5", while "'abc"
// keeps its own.
std::string UnguardFormula(const std::string& text) {
  return !text.empty() && text[0] == '\'' && StartsLikeFormula(text, 1) ? text.substr(1) : text;
}

}  // namespace plan_text
