// The rule for every name the program sends to a unit (typed in a window, edited in a row, made by
// commissioning's counter, or read from a plan): the unit keeps at most 32 bytes of it, and its
// override line ends at a carriage return, so a longer name, or one with a control character in it,
// would reach the unit cut or changed. Any other byte goes as it is ("Süd-AP" in UTF-8 included).
#pragma once

#include <cstddef>
#include <string>

// The most bytes of a name a unit holds (its 33-byte field keeps a terminator).
constexpr size_t kUnitNameMaxBytes = 32;

// What keeps `name` from a unit, as the end of a sentence about it ("holds a control character
// (byte 0x0D), which a unit cannot take", "is 33 bytes long: a unit holds at most 32"); empty when
// it can go (an empty name is left out of the transfer and passes).
std::string UnitNameFault(const std::string& name);

// Why `name` cannot be given to a unit, as a sentence naming `field`; empty when it can.
std::string UnitNameProblem(const std::string& name, const std::string& field = "unit name");
