// What the commissioning engine's files share: the log's formatted lines and the way they name a
// unit.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commissioning/CommissionEngine.h"
#include "model/AccessPoint.h"

namespace commission_engine {

template <typename... Args>
std::string Fmt(const char* format, Args... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof(buffer), format, args...);
  return buffer;
}

// "name (MAC)" of a unit, as the waiting lines and the windows name it.
inline std::string UnitLabel(const CAccessPoint& unit) { return unit.GetName() + " (" + UnitMacText(unit) + ")"; }

// The engines alive, retired ones included (user-interface thread only).
std::vector<CCommissionEngine*>& LiveEngines();
// The retired engines kept until the results of their transfers are in.
std::vector<std::shared_ptr<CCommissionEngine>>& RetiredEngines();

}  // namespace commission_engine
