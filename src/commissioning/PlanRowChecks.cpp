// The checks of a plan row's own name and address as they go to the unit.
#include "commissioning/PlanRowChecks.h"

#include <cstdio>

#include "operations/AddressCheck.h"
#include "operations/UnitNameCheck.h"

namespace plan_check {

namespace {

constexpr unsigned char kFirstPrintable = 0x20;  // the blank
constexpr unsigned char kDelete = 0x7F;

}  // namespace

std::string NameProblem(const std::string& name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstPrintable && byte != kDelete) continue;
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", byte);
    return "UnitName \"" + name + "\" holds a control character (byte " + code + "), which a unit cannot take";
  }
  if (name.size() > kUnitNameMaxBytes) {
    return "UnitName \"" + name + "\" is " + std::to_string(name.size()) + " bytes long: a unit holds at most " +
           std::to_string(kUnitNameMaxBytes);
  }
  return std::string();
}

std::string AddressProblem(const std::string& text) {
  if (text.empty()) return std::string();
  CIpAddr address;
  std::string reason = ParseTypedIpv4(text, address) ? CheckUnitHost(address, CIpAddr(), "IPAddr").reason
                                                     : BadAddressText("IPAddr", text);
  // The sentence ends where the row's line goes on.
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason;
}

std::string RowLine(int row, const std::string& mac, const std::string& problem, const std::string& outcome) {
  return "Row " + std::to_string(row) + " (" + mac + "): " + problem + "; the unit is not " + outcome;
}

}  // namespace plan_check
