// Every string the code asks the resource library for is there, so no message box, error report,
// confirmation or tool tip comes up blank. The ids are gathered from the sources themselves:
// - the first argument of every call that loads a string or reports a numbered error (LoadResString,
//   LoadString, ReportAppError, ReportError, ReportSystemError, Report), where it names a constant
//   (k...), a list of constants or a number; a name whose value cannot be found fails the test, so a
//   new way of writing an id is noticed rather than skipped;
// - every numeric constant named as a string or error id (kErr..., kError..., kStr..., kString...),
//   which catches ids handed through helpers;
// - the texts of the data types that name a missing capability;
// - the tool tips of every toolbar button.
// Each id is then looked up in the string table of the resource library the program is built with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ui/OperationKinds.h"
#include "ui/ResCont.h"

namespace {

namespace fs = std::filesystem;

// Numeric constants whose names look like string ids but are not.
const std::set<std::string> kNotStringIds = {
    "kErrorWaitMs",  // a wait, in milliseconds
    "kErrorTimer",   // a timer id
};

// The calls whose first argument is a string id.
const std::regex kCall(R"(\b(LoadResString|LoadString|ReportAppError|ReportError|ReportSystemError|Report)\s*\()");
const std::regex kNameOrNumber(R"(\bk[A-Z]\w*\b|\b0x[0-9A-Fa-f]+\b|\b\d+\b)");
const std::regex kNumber(R"(\b0x[0-9A-Fa-f]+\b|\b\d+\b)");
const std::regex kIdConstant(R"(\b(k(?:Err|Error|Str|String)[A-Z]\w*)\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*[;,}])");

// A number as written in the source; values that no string id can take (beyond an int) give -1.
int ToId(const std::string& text) {
  const long long value = std::stoll(text, nullptr, 0);
  return value >= 0 && value <= 0x7FFFFFFF ? static_cast<int>(value) : -1;
}

struct SUse {
  int m_Id = 0;
  std::string m_Where;  // file:line and what asked
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text without comments (their characters become blanks, so offsets and lines stay).
std::string StripComments(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '"') {  // skip a string literal
      for (++i; i < out.size() && out[i] != '"'; ++i) {
        if (out[i] == '\\') ++i;
      }
      continue;
    }
    if (out[i] == '/' && out[i + 1] == '/') {
      for (; i < out.size() && out[i] != '\n'; ++i) out[i] = ' ';
    } else if (out[i] == '/' && out[i + 1] == '*') {
      for (; i + 1 < out.size() && !(out[i] == '*' && out[i + 1] == '/'); ++i) {
        if (out[i] != '\n') out[i] = ' ';
      }
      if (i + 1 < out.size()) out[i] = out[i + 1] = ' ';
    }
  }
  return out;
}

int LineOf(const std::string& text, size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The first argument of the call whose "(" is at `open`: up to the first "," or closing bracket at
// its own depth; an argument that opens with "{" (an ErrorReport) gives that list's first element.
std::string FirstArgument(const std::string& text, size_t open) {
  size_t i = open + 1;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (text.compare(i, 11, "ErrorReport") == 0) i += 11;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '{') ++i;
  int depth = 0;
  std::string argument;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') {
      if (depth == 0) break;
      --depth;
    }
    if (c == ',' && depth == 0) break;
    argument += c;
  }
  return argument;
}

class CSourceIds {
 public:
  explicit CSourceIds(const fs::path& root) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
      const std::string relative = fs::relative(entry.path(), root.parent_path()).string();
      m_Files[relative] = StripComments(ReadFile(entry.path()));
    }
    // Every constant defined with a number, and every list of numbers, by name (a name may be
    // defined in several files).
    const std::regex scalar(R"(\b(k\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*[;,}])");
    const std::regex list(R"(\b(k\w+)\s*\[[^\]]*\]\s*=\s*\{([^}]*)\})");
    for (const auto& [file, text] : m_Files) {
      for (std::sregex_iterator m(text.begin(), text.end(), scalar), end; m != end; ++m) {
        m_Values[(*m)[1].str()].insert(ToId((*m)[2].str()));
      }
      for (std::sregex_iterator m(text.begin(), text.end(), list), end; m != end; ++m) {
        const std::string items = (*m)[2].str();
        for (std::sregex_iterator n(items.begin(), items.end(), kNumber); n != end; ++n) {
          m_Values[(*m)[1].str()].insert(ToId(n->str()));
        }
      }
    }
  }

  size_t FileCount() const { return m_Files.size(); }

  // Every value the constant is defined with; a list's values for an array of ids.
  std::set<int> ValuesOf(const std::string& name) const {
    const auto found = m_Values.find(name);
    return found != m_Values.end() ? found->second : std::set<int>();
  }

  // The ids of the calls, and the names that could not be read.
  void CollectCalls(std::vector<SUse>& uses, std::vector<std::string>& unresolved) const {
    for (const auto& [file, text] : m_Files) {
      for (std::sregex_iterator m(text.begin(), text.end(), kCall), end; m != end; ++m) {
        const size_t open = static_cast<size_t>(m->position(0) + m->length(0) - 1);
        // A subscript picks an id from a list: the list's name is what counts.
        const std::string argument = std::regex_replace(FirstArgument(text, open), std::regex(R"(\[[^\]]*\])"), "");
        const std::string where = file + ":" + std::to_string(LineOf(text, open)) + " " + (*m)[1].str() + "(" +
                                  argument + ")";
        for (std::sregex_iterator t(argument.begin(), argument.end(), kNameOrNumber); t != end; ++t) {
          const std::string token = t->str();
          if (token[0] != 'k') {
            uses.push_back({ToId(token), where});
            continue;
          }
          const std::set<int> values = ValuesOf(token);
          if (values.empty()) unresolved.push_back(where + ": the value of " + token);
          for (int value : values) uses.push_back({value, where});
        }
      }
    }
  }

  // The numeric constants named as string or error ids.
  void CollectNamedIds(std::vector<SUse>& uses) const {
    for (const auto& [file, text] : m_Files) {
      for (std::sregex_iterator m(text.begin(), text.end(), kIdConstant), end; m != end; ++m) {
        const std::string name = (*m)[1].str();
        if (kNotStringIds.count(name) != 0) continue;
        uses.push_back({ToId((*m)[2].str()),
                        file + ":" + std::to_string(LineOf(text, static_cast<size_t>(m->position(0)))) + " " + name});
      }
    }
  }

 private:
  std::map<std::string, std::string> m_Files;
  std::map<std::string, std::set<int>> m_Values;
};

TEST(StringIds, EveryIdTheCodeAsksForHasItsText) {
  CResCont library;
  ASSERT_TRUE(library.Load(WMXQV_PROGRAM_RCC));

  const CSourceIds sources(fs::path(WMXQV_SOURCE_DIR) / "src");
  ASSERT_GT(sources.FileCount(), 100u);
  std::vector<SUse> uses;
  std::vector<std::string> unresolved;
  sources.CollectCalls(uses, unresolved);
  const size_t fromCalls = uses.size();
  sources.CollectNamedIds(uses);
  for (uint32_t type = 0; type <= 0xFF; ++type) {
    if (const int id = GetDataTypeStringId(type)) uses.push_back({id, "data type " + std::to_string(type)});
  }
  for (const char* toolbar : {"toolbars/128.json", "toolbars/183.json"}) {
    std::string json;
    ASSERT_TRUE(library.LoadText(toolbar, json)) << toolbar;
    const std::regex button(R"re("id"\s*:\s*(\d+))re");
    for (std::sregex_iterator m(json.begin(), json.end(), button), end; m != end; ++m) {
      uses.push_back({std::stoi((*m)[1].str()), std::string(toolbar) + " button " + (*m)[1].str()});
    }
  }

  // The scan finds what it must: the calls of the main frame, the network and the tools.
  EXPECT_GT(fromCalls, 40u);
  EXPECT_TRUE(unresolved.empty()) << unresolved.front();
  std::set<int> checked;
  for (const SUse& use : uses) {
    std::string text;
    EXPECT_TRUE(library.LoadString(use.m_Id, text) && !text.empty())
        << "string " << use.m_Id << " is missing, asked for by " << use.m_Where;
    checked.insert(use.m_Id);
  }
  // The confirmation and the errors of the set-IP dialog and its address search are among them.
  for (int id : {164, 175, 185, 223}) EXPECT_EQ(checked.count(id), 1u) << id;
}

}  // namespace
