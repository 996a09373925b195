#include "operations/UnitNameCheck.h"

#include <cstdio>

namespace {

constexpr unsigned char kFirstPrintable = 0x20;  // the blank
constexpr unsigned char kLastPrintable = 0x7E;   // '~'

}  // namespace

std::string UnitNameProblem(const std::string& name, const std::string& field) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstPrintable && byte <= kLastPrintable) continue;
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", byte);
    return "The " + field + " \"" + name + "\" holds a character a unit cannot take (byte " + code +
           "): use letters, digits, blanks and the printable ASCII signs only.";
  }
  if (name.size() > kUnitNameMaxBytes) {
    return "The " + field + " \"" + name + "\" is " + std::to_string(name.size()) +
           " characters long: a unit holds at most " + std::to_string(kUnitNameMaxBytes) + ".";
  }
  return std::string();
}
