// The checks behind the device record dialog: the MAC as the operator types it, the maker's
// prefix it must carry, the rework flags, the run number of a new device record and the texts a
// record field may not hold.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The rework flags of a device record: the reworked bit and what was done.
enum EProdReworkFlag : uint16_t {
  kReworkReloop = 0x0100,
  kReworkRfAbsorber = 0x0200,
  kReworkRadio = 0x0400,
  kReworkCableA = 0x1000,
  kReworkCableB = 0x2000,
  kReworkCableC = 0x4000,
  kReworked = 0x8000,
};

// The maker's prefix when the setting holds none that can be read.
constexpr const char* kDefaultMacPrefix = "02:5A:00";

// Reads a prefix of three hex pairs joined by ":", "." or "," (or six hex digits); false when the
// text is not one.
bool ParseMacPrefix(const std::string& text, std::array<uint8_t, 3>& prefix);

// Reads six hex pairs separated by ":", "." or "," (17 characters) or six bare pairs (12).
bool ParseMacText(const std::string& text, std::array<uint8_t, 6>& mac);

// Reads a unit's MAC as typed: 17 characters (six hex pairs separated by ":", "." or ",") or 12
// hex digits. False for any other text, and for a MAC that does not start with the prefix; `mac`
// holds what was read either way.
bool ParseDeviceMac(const std::string& text, const std::array<uint8_t, 3>& prefix, std::array<uint8_t, 6>& mac);

// The run number of a new device record: 0 for a new unit; for a reworked one the next hundred
// after the unit's last run.
int DeviceRecordRun(bool reworked, int lastRun);

// A record file holds its fields between ", " separators, unquoted: a comma or a line break inside
// a field would shift every field after it when the file is read back. A double quote is no quoting
// there and reads back as written.
bool IsRecordFieldText(const std::string& text);
