// Typed option values and their tree-document form.
#include "Common/System/OptionEntry.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

#include <boost/core/demangle.hpp>

#include "Common/Base/HexText.h"
#include "Common/Base/TreeIn.h"
#include "Common/Base/TreeOut.h"
#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"

namespace {

constexpr uint32_t kNumberSaturated = 0xFFFFFFFFu;  // what a 32-bit strtoul gives on overflow

bool SameText(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

// The value as the file writes it; empty for a value of no known type.
std::string ValueText(const boost::any& value) {
  const std::type_info& type = value.type();
  if (type == typeid(unsigned int)) return std::to_string(boost::any_cast<unsigned int>(value));
  if (type == typeid(unsigned short)) return std::to_string(boost::any_cast<unsigned short>(value));
  if (type == typeid(int)) return std::to_string(boost::any_cast<int>(value));
  if (type == typeid(signed char)) return std::to_string(boost::any_cast<signed char>(value));
  if (type == typeid(std::string)) return boost::any_cast<const std::string&>(value);
  if (type == typeid(COptionBuffer)) {
    const COptionBuffer& bytes = boost::any_cast<const COptionBuffer&>(value);
    // Room for the digits, or for the text that stands for no bytes.
    std::vector<char> hex(std::max<size_t>(bytes.size() * 2 + 1, sizeof("(size is zero)")));
    BytesToHexBuf(hex.data(), hex.size(), bytes.data(), bytes.size());
    return hex.data();
  }
  return std::string();
}

// A whole decimal number with an optional sign and blanks around it, within [low, high].
bool ParseWholeNumber(const std::string& text, int64_t low, int64_t high, int64_t& number) {
  constexpr int64_t kBeyondAnyOption = int64_t{1} << 40;  // past every option type's range
  const char* p = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const char* digits = p;
  int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = std::min(magnitude * 10 + (*p - '0'), kBeyondAnyOption);
  }
  if (p == digits) return false;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p != '\0') return false;
  number = negative ? -magnitude : magnitude;
  return number >= low && number <= high;
}

template <typename T>
boost::any WholeNumberOf(const std::string& text) {
  int64_t number = 0;
  if (!ParseWholeNumber(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), number)) return {};
  return static_cast<T>(number);
}

}  // namespace

boost::any ConvertOptionText(const std::string& text, const boost::any& like, const std::string& fileType) {
  const std::type_info& type = like.type();
  if (type == typeid(std::string)) return text;
  if (type == typeid(COptionBuffer)) {
    // Only a text holds a buffer's digits; a number's decimals are not its bytes.
    if (!SameText(fileType, kOptionTypeString) || !IsHexString(text.c_str())) return {};
    COptionBuffer bytes((text.size() + 1) / 2);
    bytes.resize(HexToBytes(text.c_str(), bytes.data(), bytes.size()));
    return bytes;
  }
  if (SameText(fileType, kOptionTypeBuffer)) return {};  // hexadecimal bytes, not a decimal number
  if (type == typeid(unsigned int)) return WholeNumberOf<unsigned int>(text);
  if (type == typeid(unsigned short)) return WholeNumberOf<unsigned short>(text);
  if (type == typeid(int)) return WholeNumberOf<int>(text);
  if (type == typeid(signed char)) return WholeNumberOf<signed char>(text);
  return {};
}

uint32_t ParseOptionNumber(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > kNumberSaturated) {
      overflow = true;
      magnitude = kNumberSaturated;  // keeps the product small while the rest is skipped
    }
  }
  if (overflow) return kNumberSaturated;
  const uint32_t value = static_cast<uint32_t>(magnitude);
  return negative ? 0u - value : value;
}

std::string OptionTypeName(const boost::any& value) {
  const std::type_info& type = value.type();
  if (type == typeid(unsigned int)) return kOptionTypeUInt;
  if (type == typeid(unsigned short)) return kOptionTypeUShort;
  if (type == typeid(int)) return kOptionTypeInt;
  if (type == typeid(signed char)) return kOptionTypeSignedChar;
  if (type == typeid(std::string)) return kOptionTypeString;
  if (type == typeid(COptionBuffer)) return kOptionTypeBuffer;
  return boost::core::demangle(type.name());
}

COptionEntry::COptionEntry(const std::string& name) : m_Name(name) {}

COptionEntry::COptionEntry(const std::string& name, ITreeIn& in) : m_Name(name) { Load(in); }

unsigned int COptionEntry::GetUInt() const { return boost::any_cast<unsigned int>(m_Value); }
unsigned short COptionEntry::GetUShort() const { return boost::any_cast<unsigned short>(m_Value); }
int COptionEntry::GetInt() const { return boost::any_cast<int>(m_Value); }
signed char COptionEntry::GetSignedChar() const { return boost::any_cast<signed char>(m_Value); }
const std::string& COptionEntry::GetString() const { return boost::any_cast<const std::string&>(m_Value); }
const COptionBuffer& COptionEntry::GetBuffer() const { return boost::any_cast<const COptionBuffer&>(m_Value); }

void COptionEntry::AssignValue(const COptionEntry& other) {
  m_Value = other.m_Value;
  m_Modified = other.m_Modified;
  m_ForeignType = other.m_ForeignType;
  m_ForeignValue = other.m_ForeignValue;
}

bool COptionEntry::Save(ITreeOut& out) const {
  const bool foreign = m_Value.empty() && !m_ForeignType.empty();
  if (m_Value.empty() && !foreign) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaSystem), "option %s has no value of a known type; it is not saved\n",
               m_Name.c_str());
    return false;
  }
  std::string node = m_Name;
  std::replace(node.begin(), node.end(), '/', '.');
  std::replace(node.begin(), node.end(), '\\', '.');
  const int level = out.BeginNode(node.c_str(), -1);
  out.Value("type", foreign ? m_ForeignType.c_str() : OptionTypeName(m_Value).c_str());
  out.Value("modified", std::to_string(static_cast<int32_t>(m_Modified)).c_str());

  const std::string text = foreign ? m_ForeignValue : ValueText(m_Value);
  out.Value("value", text.c_str());
  out.EndNode(level);
  return true;
}

void COptionEntry::Load(ITreeIn& in, std::vector<std::string>* refused) {
  std::string name;
  std::string text;
  std::string type;
  while (in.ReadValue(name, text)) {
    if (SameText(name, "type")) {
      type = text;
    } else if (SameText(name, "value")) {
      LoadValue(type, text, refused);
    }
  }
}

void COptionEntry::LoadValue(const std::string& type, const std::string& text, std::vector<std::string>* refused) {
  boost::any value;
  if (SameText(type, kOptionTypeUInt)) {
    value = static_cast<unsigned int>(ParseOptionNumber(text.c_str()));
  } else if (SameText(type, kOptionTypeUShort)) {
    value = static_cast<unsigned short>(ParseOptionNumber(text.c_str()));
  } else if (SameText(type, kOptionTypeInt)) {
    value = static_cast<int>(ParseOptionNumber(text.c_str()));
  } else if (SameText(type, kOptionTypeSignedChar)) {
    value = static_cast<signed char>(ParseOptionNumber(text.c_str()));
  } else if (SameText(type, kOptionTypeString)) {
    value = text;
  } else if (SameText(type, kOptionTypeBuffer)) {
    COptionBuffer bytes;
    if (IsHexString(text.c_str())) {
      bytes.resize((text.size() + 1) / 2);
      bytes.resize(HexToBytes(text.c_str(), bytes.data(), bytes.size()));
    }
    value = std::move(bytes);
  } else {
    // No type, or one this program does not know: the entry keeps what it had. An entry that has
    // nothing keeps the file's texts, to write them back as they were.
    if (m_Value.empty() && !type.empty()) {
      m_ForeignType = type;
      m_ForeignValue = text;
    }
    return;
  }
  if (!m_Value.empty() && m_Value.type() != value.type()) {
    // A getter of the entry's type must not throw: the text is read as that type where it can be.
    value = ConvertOptionText(text, m_Value, type);
    if (value.empty()) {
      // A buffer may hold a protected secret (a password): its bytes, and what the file gives in
      // its place, are not quoted into the log or a box; only their sizes are.
      const bool secret = m_Value.type() == typeid(COptionBuffer);
      const std::string given = secret ? std::to_string(text.size()) + " characters" : "\"" + text + "\"";
      const std::string kept =
          secret ? std::to_string(boost::any_cast<const COptionBuffer&>(m_Value).size()) + " bytes" : ValueText(m_Value);
      const std::string why = "option " + m_Name + ": the file gives the " + type + " " + given + ", which is no " +
                              OptionTypeName(m_Value) + "; it keeps " + kept;
      LOG_PRINTF(kLogSysWarn, "%s\n", why.c_str());
      if (refused != nullptr) refused->push_back(why);
      return;
    }
  }
  m_Value = std::move(value);
}
