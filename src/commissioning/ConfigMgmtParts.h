// What the files of the device-management dialog share: the values its controls stand for, the
// states of the main frame's indicator, and the text helpers.
#pragma once

#include <QString>

#include <cstdio>
#include <string>

namespace config_mgmt {

constexpr int kNoTxPower = -1;     // the Tx power list's "None"
constexpr int kModeScheduled = 3;  // monitoring mode that keeps a date and time
// Indicator states of the main frame.
constexpr int kIndicatorOff = 0;
constexpr int kIndicatorDiffers = 1;
constexpr int kIndicatorInLine = 2;
constexpr int kIndicatorPlanErrors = 3;

template <typename... Args>
std::string Printf(const char* format, Args... args) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace config_mgmt
