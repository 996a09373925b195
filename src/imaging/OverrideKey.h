// The 32-bit constant shared with the units' firmware that keys the override image's cipher. It is
// a setting of this machine, never a built-in: the value "OverrideKey" (32-bit) of the machine-wide
// key that also holds "SendTimeout", HKLM\SOFTWARE\Vardent\Wavimorph QV Zurazuz (here the file
// "Vardent/Wavimorph QV Zurazuz.ini", [General], under the first $XDG_CONFIG_DIRS folder).
// The value must be set to the one the radios' firmware expects; without it the radio lab's value
// is used, which only the simulated units accept. Never log or show it.
#pragma once

#include <cstdint>

constexpr char kOverrideKeyPath[] = "SOFTWARE\\Vardent\\Wavimorph QV Zurazuz";
constexpr char kOverrideKeyValue[] = "OverrideKey";
// The radio lab's value (tools/radiolab reads the same setting with the same default).
constexpr uint32_t kLabOverrideKey = 0x1AB0C0DE;

// The configured constant, or the lab's value when the key or value is missing or not 32-bit.
uint32_t ReadOverrideKey();
