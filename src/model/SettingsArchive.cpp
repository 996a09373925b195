// Writing and reading settings archives.
#include "model/SettingsArchive.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <sstream>
#include <string>

#include "Common/Base/CrtFile.h"
#include "Common/Base/HexText.h"
#include "Common/Base/InFileStream.h"
#include "Common/Base/TreeOut.h"
#include "Common/Serialize/CreateTreeOutDoc.h"
#include "model/DeviceIn.h"
#include "model/Host.h"
#include "model/LumoraDoc.h"
#include "model/SettingTemplate.h"
#include "model/UnitText.h"
#include "model/XmlParser.h"
#include "protocol/MsgCatalogue.h"

namespace {

constexpr int kXmlWriter = 1;
constexpr int kRootLevel = 0;
constexpr int kSystemLevel = 1;

bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// A decimal count; 0 for a text that is not one.
uint32_t ParseCount(const std::string& text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// The values of "ConfigSettings": each inner element's "blob" and "numRecs".
void ReadConfigSettings(IDeviceIn& in, CSettingsRecord& record) {
  std::string child;
  std::string name;
  std::string text;
  while (in.NextChild(child)) {
    while (in.NextValue(name, text)) {
      if (SameText(name, "blob")) {
        // "empty" and any other text that is not hexadecimal leaves the unit without a blob. The
        // whole text is converted, however long: a blob is never cut to a 16-bit length.
        if (text.empty() || !IsHexString(text.c_str())) continue;
        record.m_blob.assign((text.size() + 1) / 2, 0);
        record.m_blob.resize(HexToBytes(text.c_str(), record.m_blob.data(), record.m_blob.size()));
      } else if (SameText(name, "numRecs")) {
        record.m_recordCount = ParseCount(text);
      }
    }
  }
}

std::unique_ptr<CSettingsRecord> ReadRecord(IDeviceIn& in) {
  auto record = std::make_unique<CSettingsRecord>();
  std::string name;
  std::string text;
  while (in.NextValue(name, text)) {
    if (SameText(name, "MAC")) {
      uint8_t mac[CMacAddr::kSize];
      ParseHex6(text, mac);
      record->m_mac.Assign(mac);  // a later "MAC" replaces an earlier one
    } else if (SameText(name, "type")) {
      record->m_kind = SettingsKindFromName(text);
    } else if (SameText(name, "level")) {
      record->m_level = FeatureLevelFromName(text);
    } else if (SameText(name, "name")) {
      record->m_name = text;
    } else if (SameText(name, "SSID")) {
      record->m_ssid = text.substr(0, CSettingsRecord::kMaxSsid);
    } else if (SameText(name, "ConfigSettings")) {
      ReadConfigSettings(in, *record);
    }
  }
  return record;
}

// Before the first record whose name is greater without regard to case, else at the end.
void InsertByName(SettingsRecords& records, std::unique_ptr<CSettingsRecord> record) {
  const auto at = std::find_if(records.begin(), records.end(), [&](const std::unique_ptr<CSettingsRecord>& other) {
    return strcasecmp(other->m_name.c_str(), record->m_name.c_str()) > 0;
  });
  records.insert(at, std::move(record));
}

}  // namespace

int SettingsKindFromName(const std::string& name) {
  static constexpr struct {
    const char* name;
    int kind;
  } kKinds[] = {{"Unknown", kUnitUnknown}, {"Basic", kUnitBasic},     {"Vardent", kUnitVardent},
                {"Train", kUnitTrain},     {"Utility", kUnitUtility}};
  for (const auto& k : kKinds) {
    if (SameText(name, k.name)) return k.kind;
  }
  return kUnitUnknown;
}

ESettingsArchiveCheck CheckSettingsArchive(const CXmlParser& parser) {
  if (!parser.IsValid()) return ESettingsArchiveCheck::kNotValid;
  if (parser.GetAppVersion() < kMinSettingsArchiveVersion) return ESettingsArchiveCheck::kTooOld;
  if (parser.IsCutShort()) return ESettingsArchiveCheck::kCutShort;
  // Any other whole file of the program with a "System"/"AppVersion" of that version (an export of
  // another kind, a whitelist) is read for the units it lists under "AccessPoints", which may be none.
  return ESettingsArchiveCheck::kReadable;
}

void WriteSettingsArchive(ITreeOut& out, CLumoraDoc& doc, const std::function<void(ITreeOut&)>& writeAppInfo) {
  out.BeginNode("Archive", kRootLevel);
  out.BeginNode("System", kSystemLevel);
  if (writeAppInfo) writeAppInfo(out);
  out.EndNode(kSystemLevel);
  doc.WriteAccessPoints(out);
  out.EndNode(kRootLevel);
}

void ReadSettingsImport(IDeviceIn& in, const CSettingTemplate& tmpl, SettingsRecords& records,
                        const std::function<void(const CSettingsRecord&)>& onCountMismatch) {
  records.clear();
  std::string name;
  while (in.NextAccessPoint(name)) {
    std::unique_ptr<CSettingsRecord> record = ReadRecord(in);
    if (record->m_recordCount != 0) {
      // The decoder checks every record against the end of the blob; the blob's full length and
      // the stated count are used as they are, however large.
      const uint32_t decoded = record->m_settings.Decode(record->m_blob, 0, tmpl);
      if (decoded != record->m_recordCount) {
        record->m_recordCount = decoded;
        if (onCountMismatch) onCountMismatch(*record);
      }
    }
    InsertByName(records, std::move(record));
  }
}

bool SaveSettingsArchiveFile(const std::string& path, CLumoraDoc& doc, const std::function<void(ITreeOut&)>& writeAppInfo) {
  CCrtFile file;
  if (!file.OpenReplace(path)) return false;
  {
    std::unique_ptr<ITreeOut> out = CreateTreeOutDoc(&file, kXmlWriter);
    if (!out) {
      file.Discard();
      return false;
    }
    WriteSettingsArchive(*out, doc, writeAppInfo);
  }
  return file.Close() == 0;
}

ESettingsArchiveRead ReadSettingsArchiveFile(const std::string& path, const CSettingTemplate& tmpl, SettingsRecords& records,
                                             const std::function<void(const CSettingsRecord&)>& onCountMismatch) {
  CInFileStream in(path);
  if (!in) return ESettingsArchiveRead::kCannotOpen;
  std::stringstream whole;
  whole << in.rdbuf();
  // The parser works in place on a text that ends with a zero byte.
  std::string text = whole.str();
  const size_t length = text.size();
  text.push_back('\0');
  CXmlParser parser(text.data(), length);
  switch (CheckSettingsArchive(parser)) {
    case ESettingsArchiveCheck::kNotValid:
      return ESettingsArchiveRead::kNotValid;
    case ESettingsArchiveCheck::kTooOld:
      return ESettingsArchiveRead::kTooOld;
    case ESettingsArchiveCheck::kCutShort:
      return ESettingsArchiveRead::kCutShort;
    case ESettingsArchiveCheck::kReadable:
      break;
  }
  ReadSettingsImport(parser, tmpl, records, onCountMismatch);
  return ESettingsArchiveRead::kRead;
}
