// Pieces the production test window's files share: its font size, a formatter and the texts of a
// unit's MAC address and of a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/TableText.h"
#include "model/UnitText.h"
#include "platform/LocalTime.h"

namespace prod_test_dlg {

constexpr int kFontPoints = 11;

std::string Format(const char* format, auto... args) {
  char text[1024];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

inline std::array<uint8_t, 6> MacBytes(const CAccessPoint* unit) {
  std::array<uint8_t, 6> mac{};
  const CHostIntf* first = unit != nullptr ? unit->GetFirstInterface() : nullptr;
  if (first != nullptr) std::copy(first->GetMac().Bytes(), first->GetMac().Bytes() + 6, mac.begin());
  return mac;
}
inline std::string ColonMac(const CAccessPoint* unit) { return FormatMac(MacBytes(unit).data()); }
inline std::string DottedMac(const CAccessPoint* unit) { return FormatMacDotted(MacBytes(unit).data()); }

inline std::string LocalTime(std::time_t when) {
  struct tm local {};
  platform::LocalTimeOf(when, local);
  char text[64];
  std::strftime(text, sizeof text, "%m/%d/%y %H:%M:%S", &local);
  return text;
}

}  // namespace prod_test_dlg
