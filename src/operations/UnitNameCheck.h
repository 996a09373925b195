// The rule for a name a technician gives a unit in the update dialogs: the unit keeps at most 32
// bytes of it, and its override line ends at a carriage return, so a longer name, or one with a
// character outside the printable ASCII set, would reach the unit cut or changed.
#pragma once

#include <cstddef>
#include <string>

// The most bytes of a name a unit holds (its 33-byte field keeps a terminator).
constexpr size_t kUnitNameMaxBytes = 32;

// Why `name` cannot be given to a unit, naming `field`; empty when it can (an empty name is left
// out of the transfer and passes).
std::string UnitNameProblem(const std::string& name, const std::string& field = "unit name");
