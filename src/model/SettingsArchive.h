// The settings archive: every unit's configuration settings in one XML file, written from the
// document and read back into records that the settings viewer shows and compares.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/SettingsRecord.h"

class CLumoraDoc;
class CSettingTemplate;
class CXmlParser;
class IDeviceIn;
class ITreeOut;

// Archives written before this program version hold no settings.
constexpr uint32_t kMinSettingsArchiveVersion = 0x0301040F;  // 3.1.4.15

using SettingsRecords = std::vector<std::unique_ptr<CSettingsRecord>>;

enum class ESettingsArchiveCheck {
  kReadable,
  kNotValid,   // no "System"/"AppVersion" with one readable text
  kTooOld,     // written by a program older than kMinSettingsArchiveVersion
  kCutShort,   // the root element is not closed at the end of the file
};

// Whether a parsed archive may be read as a settings archive.
ESettingsArchiveCheck CheckSettingsArchive(const CXmlParser& parser);

// "Archive" with "System" (the values `writeAppInfo` writes) and the units that allow the settings
// tools, each with its settings.
void WriteSettingsArchive(ITreeOut& out, CLumoraDoc& doc, const std::function<void(ITreeOut&)>& writeAppInfo);

// Replaces `records` with the archive's units, sorted by name without regard to case, their blobs
// decoded against `tmpl`. A unit whose blob decodes to another number of records than it states is
// handed to `onCountMismatch` (its count then being the number decoded).
void ReadSettingsImport(IDeviceIn& in, const CSettingTemplate& tmpl, SettingsRecords& records,
                        const std::function<void(const CSettingsRecord&)>& onCountMismatch);

enum class ESettingsArchiveRead {
  kRead,
  kCannotOpen,
  kNotValid,
  kTooOld,
  kCutShort,
};

// The viewer's save: the archive goes to a file beside `path` that replaces it only once complete;
// false when it cannot be written (an earlier file then stays as it was).
bool SaveSettingsArchiveFile(const std::string& path, CLumoraDoc& doc, const std::function<void(ITreeOut&)>& writeAppInfo);
// The viewer's read: the whole file, checked and read into `records`, which keep what they held
// unless the result is kRead.
ESettingsArchiveRead ReadSettingsArchiveFile(const std::string& path, const CSettingTemplate& tmpl, SettingsRecords& records,
                                             const std::function<void(const CSettingsRecord&)>& onCountMismatch);

// The kind number of a unit-kind name as archives write it; 0 for any other text.
int SettingsKindFromName(const std::string& name);
