// The session's start stamps.
#include "ui/SessionStamps.h"

namespace {
std::string g_StartupStamp;
std::string g_MonthStamp;
}  // namespace

const std::string& StartupStamp() { return g_StartupStamp; }
const std::string& MonthStamp() { return g_MonthStamp; }

void SetSessionStamps(const std::string& startup, const std::string& month) {
  g_StartupStamp = startup;
  g_MonthStamp = month;
}
