// One named, typed option value of an option store, with its saving to and loading from a tree
// document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/any.hpp>

class ITreeIn;
class ITreeOut;

// The six value types an option holds, and the names the option files give them.
constexpr const char* kOptionTypeUInt = "unsigned int";
constexpr const char* kOptionTypeUShort = "unsigned short";
constexpr const char* kOptionTypeInt = "int";
constexpr const char* kOptionTypeSignedChar = "signed char";
constexpr const char* kOptionTypeString = "string";
constexpr const char* kOptionTypeBuffer = "buffer";

using COptionBuffer = std::vector<uint8_t>;

class COptionEntry {
 public:
  // An entry without value, modified 0.
  explicit COptionEntry(const std::string& name);
  COptionEntry(const COptionEntry& other) = default;
  // An entry without value, modified 0, then Load from the reader's current node.
  COptionEntry(const std::string& name, ITreeIn& in);
  COptionEntry& operator=(const COptionEntry&) = delete;

  const std::string& GetName() const { return m_Name; }
  const boost::any& GetValue() const { return m_Value; }
  void SetValue(const boost::any& value) { m_Value = value; }
  uint32_t GetModified() const { return m_Modified; }
  void SetModified(uint32_t modified) { m_Modified = modified; }

  // The value in that type; any other stored type throws boost::bad_any_cast.
  unsigned int GetUInt() const;
  unsigned short GetUShort() const;
  int GetInt() const;
  signed char GetSignedChar() const;
  const std::string& GetString() const;
  const COptionBuffer& GetBuffer() const;

  // Takes the other entry's value and modified flag; the name stays.
  void AssignValue(const COptionEntry& other);

  // One node named after the option ('/' and '\' become '.') with the values type, modified and
  // value. An entry read with a type this program does not know is written back as it was read; one
  // with no value at all is left out, with a warning. False when nothing was written.
  bool Save(ITreeOut& out) const;
  // Reads the values of the reader's current node: "value" is converted by the "type" read before
  // it. An entry that already holds a value keeps its type, so the program always reads an option
  // as the type it gave it: a value the file gives in another type is taken when its text reads
  // whole as a value of the entry's type and range (a count written as the string "5"); otherwise
  // the entry keeps what it had, a warning is logged, and the refusal is described in `refused`.
  void Load(ITreeIn& in, std::vector<std::string>* refused = nullptr);

 private:
  void LoadValue(const std::string& type, const std::string& text, std::vector<std::string>* refused);

  std::string m_Name;
  boost::any m_Value;
  uint32_t m_Modified = 0;  // kept and saved; the store never sets it
  // The type and value texts of a file's entry whose type this program does not know (another
  // version's option), kept so that saving does not lose them.
  std::string m_ForeignType;
  std::string m_ForeignValue;
};

// The file's type name of a value: one of the six above, else the value type's own name.
std::string OptionTypeName(const boost::any& value);
// A decimal number by the 32-bit strtoul rules: leading blanks and a sign allowed, parsing stops at
// the first non-digit, no digits gives 0, a magnitude above 32 bits gives 4294967295, and a minus
// sign negates modulo 2^32.
uint32_t ParseOptionNumber(const char* text);
// The text read whole as a value of `like`'s type (blanks around a number allowed): a whole number
// in that type's range, any text for a string, hexadecimal digits for a buffer. Empty when it does
// not read so; a buffer's digits never count as a number, nor a number as a buffer.
boost::any ConvertOptionText(const std::string& text, const boost::any& like, const std::string& fileType);
