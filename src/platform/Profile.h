// The application's per-user profile: sections below HKCU\Software\<registry key>\<app name>, read
// and written with the framework-style profile calls. With the registry key "Vardent Technology" and
// the app name "Wavimorph QV Zurazuz", section "scan" value "timeout" is the line timeout=60000 in
// group [scan] of $XDG_CONFIG_HOME/Vardent Technology/Wavimorph QV Zurazuz.ini.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The company part of the profile's key; nothing is stored until it is set.
void SetProfileRegistryKey(const std::string& registryKey);
// The application part of the profile's key.
void SetProfileAppName(const std::string& appName);
// "Software\<registry key>\<app name>\<section>", or an empty text while the registry key or the
// app name is not set.
std::string ProfileKeyPath(const char* section);

// A text value; the default (empty text for null) when missing or not a text value.
std::string GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr);
// A 32-bit value; the default when missing or not a 32-bit value.
uint32_t GetProfileInt(const char* section, const char* entry, int defaultValue);
// A binary value; false when missing or not binary.
bool GetProfileBinary(const char* section, const char* entry, std::vector<uint8_t>& data);

// Writes a text value. A null value deletes the entry; a null entry deletes the whole section.
// Each write gives whether the value reached the file; under a write batch (Registry.h) it gives
// whether the value was taken for the batch, and the batch's commit tells whether it was written.
bool WriteProfileString(const char* section, const char* entry, const char* value);
bool WriteProfileInt(const char* section, const char* entry, int value);
bool WriteProfileBinary(const char* section, const char* entry, const uint8_t* data, size_t size);

// What the profile tells of itself, since the store has no log of its own: writing failed (once,
// when writes start failing), writing works again, and a damaged settings file that was repaired
// or had to be left as it is.
enum class EProfileNotice { kWriteFailed, kWritesWorkAgain, kDamagedFileRepaired, kDamagedFileLeft };
struct CProfileNotice {
  EProfileNotice m_Kind = EProfileNotice::kWriteFailed;
  std::string m_File;  // the settings file concerned
  std::string m_Text;  // the whole notice
};
// The application's handler logs the notices and shows the user the ones that lose settings; with
// none (null) they go to standard error. It is called on the thread that wrote, with no lock of the
// store held.
using ProfileNoticeHandler = std::function<void(const CProfileNotice& notice)>;
void SetProfileNoticeHandler(ProfileNoticeHandler handler);
void TellProfileNotice(const CProfileNotice& notice);
// The outcome of one write of the per-user store (`error`: the errno-style code of a failure). The
// first failure after a success (or the first of the process) is told, and so is the first success
// after failures; the failures between are not, so a save of a hundred values is told once.
void NoteProfileWrite(bool written, const std::string& file, int error);

}  // namespace platform
