// The counters and option word of auto-commissioning as one snapshot. The shared copy of these
// values lives in the application options (profile section "AutoCfg"); the settings dialog and the
// per-unit dialog hold a snapshot as a member, and the engine and the device model's trigger take
// one as a local copy (FromAppOptions) and write the counters back (StoreInto).
//
// The option word's bits are named in model/AutoCfgBits.h. Every bit is kept, also those no
// control sets (0x0080, 0x0100, 0x8000): write the word back whole, never rebuilt from controls.
// The commissioning password ("AutoCfg"/"password") stays with the application options, which keep
// it protected in the profile; a dialog that edits it shows dots.
#pragma once

#include <cstdint>

#include "model/AutoCfgBits.h"

class CAppOptions;

// The profile section of the shared values.
constexpr char kAutoCfgProfileSection[] = "AutoCfg";

// Writes the counters of `options` ("last_name_cnt", "last_ip") and the base address
// ("ip_address") to the profile at once, each value checked; false when one could not be written.
// Without a profile in use (its name not set) nothing is written and nothing failed.
bool SaveAutoCfgCounters(const CAppOptions& options);

class CAutoCfgOptions {
 public:
  CAutoCfgOptions() = default;
  CAutoCfgOptions(int32_t nameCounter, uint32_t lastIp, uint16_t options)
      : m_nameCounter(nameCounter), m_lastIp(lastIp), m_options(options) {}
  virtual ~CAutoCfgOptions() = default;

  // The values of the application options: "last_name_cnt", "last_ip" and "dlg_options".
  static CAutoCfgOptions FromAppOptions(const CAppOptions& options);
  // Writes the three values into the application options (saved to the profile with them).
  void StoreInto(CAppOptions& options) const;

  bool Has(uint16_t bit) const { return (m_options & bit) != 0; }
  // The next generated name's number and the next address (host order) of settings-based
  // commissioning: one past the last ones handed out.
  int32_t NextNameCounter() const { return m_nameCounter + 1; }
  uint32_t NextIp() const { return m_lastIp + 1; }

  int32_t m_nameCounter = 0;  // the last number appended to the base name
  uint32_t m_lastIp = 0;      // the last address handed out, host order
  uint16_t m_options = kAutoCfgDefaultOptions;
};
