/*
 * Turns a name into an empty string or the reason a unit cannot take it: UnitNameFault finds the
 * fault, with control bytes ahead of length, and UnitNameProblem builds the sentence.
 */
#include "operations/UnitNameCheck.h"

#include <cstdio>

namespace {

constexpr unsigned char kFirstAfterControls = 0x20;  // the blank
constexpr unsigned char kDelete = 0x7F;

}  // namespace

std::string UnitNameFault(const std::string& name) {
  for (const char c : name) {
    // Plain char may be signed: the 0xC3 that starts a UTF-8 "ü" would be negative, below 0x20,
    // and refused.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstAfterControls && byte != kDelete) continue;
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", byte);
    return std::string("holds a control character (byte ") + code + "), which a unit cannot take";
  }
  if (name.size() > kUnitNameMaxBytes) {
    return "is " + std::to_string(name.size()) + " bytes long: a unit holds at most " +
           std::to_string(kUnitNameMaxBytes);
  }
  return std::string();
}

std::string UnitNameProblem(const std::string& name, const std::string& field) {
  const std::string fault = UnitNameFault(name);
  if (fault.empty()) return fault;
  return "The " + field + " \"" + name + "\" " + fault + ".";
}
