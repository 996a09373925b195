// What the files of the per-unit commissioning dialog share: the text helpers and the message of a
// temporary address that cannot be had.
#pragma once

#include <QString>

#include <string>

namespace autocfg_update {

constexpr const char* kNoTempIp =
    "We were not able to temporarily assign an IP address for this device. Please close Dialog and check this "
    "before proceeding!!";

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

}  // namespace autocfg_update
