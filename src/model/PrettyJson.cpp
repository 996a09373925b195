// The pretty-printed JSON layout.
#include "model/PrettyJson.h"

#include <boost/json/serializer.hpp>
#include <algorithm>
#include <charconv>

#include "Common/Base/Utf8Text.h"

namespace {

constexpr size_t kIndentStep = 4;
// Room for one piece of the serializer's output; a longer text comes in several pieces.
constexpr size_t kSerializeChunk = 256;
// Characters of a JSON string that are never escaped: the printable ones of ASCII.
constexpr char kFirstPlainChar = ' ';
constexpr char kLastPlainChar = '~';

// A key, string or number exactly as the library's serializer writes it, appended in pieces
// without a string of its own: the status log of a large site has tens of thousands of them.
template <typename T>
void AppendSerialized(std::string& out, boost::json::serializer& serializer, T what) {
  serializer.reset(what);
  char chunk[kSerializeChunk];
  while (!serializer.done()) {
    const boost::json::string_view piece = serializer.read(chunk);
    out.append(piece.data(), piece.size());
  }
}

// Printable ASCII other than the quote and the backslash is written as it stands: most keys and
// values of the status log are such, and the serializer costs more than the text itself.
bool IsPlain(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c >= kFirstPlainChar && c <= kLastPlainChar && c != '"' && c != '\\';
  });
}

void AppendPlain(std::string& out, std::string_view text) {
  out += '"';
  out += text;
  out += '"';
}

// A JSON string of the text. Its readers take only UTF-8: a byte that is not part of UTF-8 (a
// unit's name in another encoding) is written as the character of that byte.
void AppendString(std::string& out, boost::json::serializer& serializer, std::string_view text) {
  if (IsPlain(text)) {
    AppendPlain(out, text);
  } else if (IsValidUtf8(text)) {
    AppendSerialized(out, serializer, boost::json::string_view(text.data(), text.size()));
  } else {
    const std::string mended = WithInvalidBytesAsLatin1(text);
    AppendSerialized(out, serializer, boost::json::string_view(mended.data(), mended.size()));
  }
}

void Print(std::string& out, const boost::json::value& value, std::string& indent,
           boost::json::serializer& serializer) {
  switch (value.kind()) {
    case boost::json::kind::object: {
      out += "{\n";
      indent.append(kIndentStep, ' ');
      const boost::json::object& object = value.get_object();
      for (auto it = object.begin(); it != object.end();) {
        out += indent;
        AppendString(out, serializer, std::string_view(it->key().data(), it->key().size()));
        out += " : ";
        Print(out, it->value(), indent, serializer);
        if (++it != object.end()) out += ",\n";
      }
      out += "\n";
      indent.resize(indent.size() - kIndentStep);
      out += indent;
      out += "}";
      break;
    }
    case boost::json::kind::array: {
      out += "[\n";
      indent.append(kIndentStep, ' ');
      const boost::json::array& array = value.get_array();
      for (auto it = array.begin(); it != array.end();) {
        out += indent;
        Print(out, *it, indent, serializer);
        if (++it != array.end()) out += ",\n";
      }
      out += "\n";
      indent.resize(indent.size() - kIndentStep);
      out += indent;
      out += "]";
      break;
    }
    case boost::json::kind::bool_:
      out += value.get_bool() ? "true" : "false";
      break;
    case boost::json::kind::null:
      out += "null";
      break;
    case boost::json::kind::int64:  // plain decimals, as the serializer writes them
      AppendJsonInteger(out, value.get_int64());
      break;
    case boost::json::kind::uint64:
      AppendJsonInteger(out, value.get_uint64());
      break;
    case boost::json::kind::string:
      AppendString(out, serializer, std::string_view(value.get_string().data(), value.get_string().size()));
      break;
    default:  // numbers with a fraction as the serializer writes them
      AppendSerialized(out, serializer, &value);
      break;
  }
  if (indent.empty()) out += "\n";
}

template <typename Integer>
void AppendDecimal(std::string& out, Integer value) {
  char digits[24];  // the longest 64-bit number with its sign
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end.ptr);
}

}  // namespace

void AppendJsonInteger(std::string& out, int64_t value) { AppendDecimal(out, value); }
void AppendJsonInteger(std::string& out, uint64_t value) { AppendDecimal(out, value); }

void AppendJsonString(std::string& out, std::string_view text) {
  if (IsPlain(text)) {  // without a serializer of its own: the common case of a large status log
    AppendPlain(out, text);
    return;
  }
  boost::json::serializer serializer;
  AppendString(out, serializer, text);
}

namespace {
void AppendKeyText(std::string& out, size_t n, std::string_view key, const std::string& indent) {
  if (n != 0) out += ",\n";
  out += indent;
  AppendJsonString(out, key);
  out += " : ";
}
}  // namespace

const std::string& CPrettyJsonKeyTexts::Get(size_t n, std::string_view key, const std::string& indent) {
  if (n < m_members.size() && m_members[n].key == key) return m_members[n].text;
  // A key this place has not seen (the first object, or one that differs): made and kept.
  std::string text;
  AppendKeyText(text, n, key, indent);
  if (n >= m_members.size()) m_members.resize(n + 1);
  m_members[n] = {std::string(key), std::move(text)};
  return m_members[n].text;
}

CPrettyJsonObjectText::CPrettyJsonObjectText(std::string& out, const std::string& indent, CPrettyJsonKeyTexts* keys)
    : m_out(out), m_indent(indent), m_memberIndent(indent.size() + kIndentStep, ' '), m_keys(keys) {
  m_out += "{\n";
}

void CPrettyJsonObjectText::Key(std::string_view key) {
  const size_t n = m_members++;
  if (m_keys != nullptr) {
    m_out += m_keys->Get(n, key, m_memberIndent);
  } else {
    AppendKeyText(m_out, n, key, m_memberIndent);
  }
}

void CPrettyJsonObjectText::emplace(std::string_view key, std::string_view value) {
  Key(key);
  AppendJsonString(m_out, value);
}

void CPrettyJsonObjectText::emplace(std::string_view key, bool value) {
  Key(key);
  m_out += value ? "true" : "false";
}

void CPrettyJsonObjectText::Close() {
  m_out += "\n";
  m_out += m_indent;
  m_out += "}";
}

void PrettyPrintJson(std::string& out, const boost::json::value& value, std::string* indent) {
  std::string outermost;
  boost::json::serializer serializer;
  Print(out, value, indent != nullptr ? *indent : outermost, serializer);
}

void PrettyPrintJson(std::ostream& out, const boost::json::value& value, std::string* indent) {
  std::string text;
  PrettyPrintJson(text, value, indent);
  out << text;
}
