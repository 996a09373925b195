// The reading rules the two plan files share: MAC texts, channel numbers, decimal values and the
// keyword columns that ignore case and blanks.
#pragma once

#include <string>

#include "Common/System/MacAddr.h"
#include "model/PlanLoadStop.h"

class CCsvFile;

namespace plan_text {

// "*" and other texts that are no address give a zero MAC. Exactly 12 characters are six pairs
// of hexadecimal digits; 17 characters or more are up to six hexadecimal fields separated by ':',
// '.' or ','; any other length gives zero.
CMacAddr ParseMac(const std::string& text);
// True when the text, read as a decimal number (leading blanks and a sign allowed, reading stops
// at the first other character), is not 0.
bool IsChannelValid(const std::string& text);
// The text's leading decimal number (blanks and a sign allowed), 0 when there is none; clamped to
// the range of int.
int ReadInt(const std::string& text);
std::string Lower(std::string text);
// Lower case without blanks: "Access Point" reads as "accesspoint".
std::string Keyword(const std::string& text);
// "true" and "yes" in any case.
bool IsYes(const std::string& text);

// The load stopped at the line last read (`file` stands after it): that line and the lines with
// text still to come make the rows that were not read.
PlanLoadStop StopAtLastLine(CCsvFile& file);

// A text from the network (a unit's name, an SSID) written into a plan that a spreadsheet may open:
// one starting with = + - @ would be taken for a formula, so it gets a leading apostrophe, as the
// foreign-AP log does. Reading a plan takes that apostrophe off again, so a plan written from the
// units reads back with the units' own texts.
std::string GuardFormula(const std::string& text);
std::string UnguardFormula(const std::string& text);

}  // namespace plan_text
