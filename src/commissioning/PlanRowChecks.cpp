// The checks of a plan row's own name and address as they go to the unit.
#include "commissioning/PlanRowChecks.h"

#include "operations/AddressCheck.h"
#include "operations/UnitNameCheck.h"

namespace plan_check {

std::string NameProblem(const std::string& name) {
  const std::string fault = UnitNameFault(name);
  return fault.empty() ? fault : "UnitName \"" + name + "\" " + fault;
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
