// The layout of the JSON files other programs read: one member or element per line, indented by
// four blanks per level, " : " between key and value, and a line end after the outermost value.
#pragma once

#include <boost/json/value.hpp>
#include <concepts>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Writes `value`; `indent` is the current indent (null: none, the outermost value).
void PrettyPrintJson(std::ostream& out, const boost::json::value& value, std::string* indent = nullptr);
// The same text appended to `out`.
void PrettyPrintJson(std::string& out, const boost::json::value& value, std::string* indent = nullptr);

// Appends `text` as a JSON string, quoted and escaped as the library's serializer writes it. Its
// readers take only UTF-8: each byte that is not part of well-formed UTF-8 is written as the
// character of that byte (Latin-1), as every string of PrettyPrintJson is.
void AppendJsonString(std::string& out, std::string_view text);
// Appends a whole number in decimals, as the serializer writes it.
void AppendJsonInteger(std::string& out, int64_t value);
void AppendJsonInteger(std::string& out, uint64_t value);

// The text before each member's value (separator, indent, quoted key and " : ") of objects that
// give the same keys in the same order at the same indent, made once for all of them.
class CPrettyJsonKeyTexts {
 public:
  // Gives the text before member `n` named `key`; `indent` is the members' indent.
  const std::string& Get(size_t n, std::string_view key, const std::string& indent);

 private:
  struct Member {
    std::string key;
    std::string text;
  };
  std::vector<Member> m_members;
};

// One object in the pretty layout, written member by member straight into text: for long lists
// whose objects would otherwise be built only to be printed. `indent` is the indent of the line the
// object starts on; its members go one step deeper. Takes strings, whole numbers and switches as
// boost::json::object::emplace does (a key given twice is written twice: callers give each once).
// With `keys`, the text around each key is taken from there instead of being formatted again.
class CPrettyJsonObjectText {
 public:
  CPrettyJsonObjectText(std::string& out, const std::string& indent, CPrettyJsonKeyTexts* keys = nullptr);
  void emplace(std::string_view key, std::string_view value);
  void emplace(std::string_view key, const char* value) { emplace(key, std::string_view(value)); }
  void emplace(std::string_view key, const std::string& value) { emplace(key, std::string_view(value)); }
  void emplace(std::string_view key, bool value);
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  void emplace(std::string_view key, T value) {
    Key(key);
    if constexpr (std::is_signed_v<T>) {
      AppendJsonInteger(m_out, static_cast<int64_t>(value));
    } else {
      AppendJsonInteger(m_out, static_cast<uint64_t>(value));
    }
  }
  // Ends the object: its closing brace on a line of its own at the object's indent.
  void Close();

 private:
  void Key(std::string_view key);

  std::string& m_out;
  const std::string& m_indent;
  std::string m_memberIndent;
  CPrettyJsonKeyTexts* m_keys;
  size_t m_members = 0;
};
