// The bits of the auto-commissioning option word (profile "AutoCfg", "dlg_options"). The whole
// word is kept, also the bits no control sets, so the settings dialog, the commissioning engine,
// the device model's trigger and the status log all read the one word.
#pragma once

#include <cstdint>

constexpr uint16_t kAutoCfgDhcp = 0x0001;              // units take their address by DHCP
constexpr uint16_t kAutoCfgAutoName = 0x0002;          // names are the base name and a counter
constexpr uint16_t kAutoCfgFirmwareClients = 0x0004;   // repeaters and clients get the firmware image
constexpr uint16_t kAutoCfgTempIp = 0x0008;            // a unit without address first gets a temporary one
constexpr uint16_t kAutoCfgEnabled = 0x0010;           // auto-commissioning is active
constexpr uint16_t kAutoCfgCsvBased = 0x0020;          // plan-based (set) or settings-based (clear)
constexpr uint16_t kAutoCfgZeroTouch = 0x0040;         // settings-based commissioning starts by itself
constexpr uint16_t kAutoCfgChannelOverride = 0x0080;   // a transfer's channel-override flag
constexpr uint16_t kAutoCfgTxPowerOverride = 0x0100;   // a transfer's TX-power-override flag
constexpr uint16_t kAutoCfgFirmwareAps = 0x0200;       // access points get the firmware image
constexpr uint16_t kAutoCfgUserDefaults = 0x0400;      // "UD": transfer override flag 2
constexpr uint16_t kAutoCfgSetUncommissioned = 0x0800; // "SU": transfer override flag 4
constexpr uint16_t kAutoCfgNameDetection = 0x1000;     // "ND": transfer override flag 8
constexpr uint16_t kAutoCfgKeepConfigName = 0x2000;    // "OVN": no name is sent
constexpr uint16_t kAutoCfgIncludeFactory = 0x4000;    // zero touch also takes factory-default units
constexpr uint16_t kAutoCfgReserved8000 = 0x8000;      // kept from its check box; nothing acts on it
// The word of a profile without the value: DHCP and temporary addresses.
constexpr uint16_t kAutoCfgDefaultOptions = kAutoCfgDhcp | kAutoCfgTempIp;
