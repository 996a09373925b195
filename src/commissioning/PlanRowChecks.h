// The checks of a plan row's own values just before they go to its unit: a name longer than the
// unit's field or with a control character in it, and a static address no unit can use. A value
// that came from the unit itself (its own name, kept when the row has none) is never put through
// them: the unit holds it already. A failure leaves that one unit alone, with a line that names the
// row and the field; the other rows go on.
#pragma once

#include <string>

#include "Common/System/IpAddr.h"

namespace plan_check {

// Why a plan's UnitName cannot go to a unit, naming the column; empty when it can (an empty name
// sends none), by the one rule for every name sent to a unit (UnitNameCheck.h).
std::string NameProblem(const std::string& name);
// Why a static row's IPAddr cannot go to a unit, naming the column; empty when it can (an empty text
// sends none): four numbers from 0 to 255 joined by dots, outside 0.0.0.0/8, the multicast range
// 224.0.0.0/4 and the reserved range 240.0.0.0/4 (255.255.255.255 with it). A row carries no mask,
// and the row may move the unit to a subnet of another size: no address is judged as a network or
// broadcast address.
std::string AddressProblem(const std::string& text);
// The log line of a row whose values cannot go to its unit: "Row 3 (00:0D:8D:12:34:05): <problem>;
// the unit is not <outcome>".
std::string RowLine(int row, const std::string& mac, const std::string& problem, const std::string& outcome);

}  // namespace plan_check
