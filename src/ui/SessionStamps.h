// The start time of the session, "yymmdd hhmmss", and its year and month, "yymm", local time;
// fixed once when the application object is built, empty before.
#pragma once

#include <string>

const std::string& StartupStamp();
const std::string& MonthStamp();
void SetSessionStamps(const std::string& startup, const std::string& month);
