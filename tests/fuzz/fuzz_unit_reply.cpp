// libFuzzer target: any bytes as a reply a unit record takes in (CAccessPoint::UpdateTable), for a
// fresh unit that knows every message type, in a document whose host does nothing and which has
// no network, so follow-up requests go nowhere. Nothing may be read outside the reply, and what the
// unit keeps may not claim more than the reply held.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/Serialize/BinOutDoc.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "network/MsgBuf.h"
#include "protocol/WireBytes.h"

namespace {
[[noreturn]] void Broken() { __builtin_trap(); }

constexpr size_t kInfoLevel7Size = 210;
constexpr size_t kInfoMacOffset = 6;
constexpr size_t kInfoIpOffset = 12;
constexpr size_t kInfoModeOffset = 59;
constexpr size_t kInfoSoftwareOffset = 110;

// One document for the whole run: building one writes the profile, which is slow and belongs in a
// scratch folder.
CLumoraDoc& Document() {
  static CLumoraDoc* doc = [] {
    char folder[] = "/tmp/wmxqv-fuzz-unit-XXXXXX";
    if (::mkdtemp(folder) == nullptr) Broken();
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    CLumoraDoc* made = new CLumoraDoc(nullptr, nullptr);
    ::rmdir(folder);  // the document only read its profile; it is never destroyed, so never writes
    return made;
  }();
  return *doc;
}

// A unit at 10.0.0.5 whose software knows every message type.
std::unique_ptr<CAccessPoint> FreshUnit() {
  std::vector<uint8_t> info(kInfoLevel7Size, 0);
  wire::Put32(info.data(), 0, 0x12345678);
  info[4] = 1;
  info[5] = 1;
  const uint8_t mac[] = {0x00, 0x30, 0x1A, 0x00, 0x00, 0x05};
  std::copy(std::begin(mac), std::end(mac), info.begin() + kInfoMacOffset);
  const uint8_t ip[] = {10, 0, 0, 5};
  std::copy(std::begin(ip), std::end(ip), info.begin() + kInfoIpOffset);
  info[kInfoModeOffset] = 6;
  info[kInfoSoftwareOffset] = 0x05;
  info[kInfoSoftwareOffset + 1] = 0x77;
  return std::make_unique<CAccessPoint>(info.data(), info.size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CLumoraDoc& doc = Document();
  std::unique_ptr<CAccessPoint> unit = FreshUnit();
  unit->m_tableRefresh = 1;
  unit->m_settingsWanted = 1;
  MsgBufPtr msg = CMsgBuf::Create(size, data);
  unit->UpdateTable(*msg);

  if (unit->m_settingsBlob.size() + 20 > std::max<size_t>(size, 20)) Broken();
  if (unit->m_param139.size() * CMacAddr::kSize > size) Broken();
  if (unit->m_settings.GetNodeCount() > unit->m_settingsRecords) Broken();
  for (CScanEntry* row : unit->m_scanTable.GetEntryList()) {
    if (row->GetName().size() > kScanMaxNameLength) Broken();  // never read past the field
  }
  if (unit->GetSettingsState() < 0 || unit->GetSettingsState() > 4) Broken();
  CBinOutDoc out;
  unit->WriteTo(out, kExportDetails | kExportTables | kExportSettings);
  return 0;
}
