// Fuzz target: a settings archive chosen for the settings viewer's import compare, read through the
// viewer's file reader (the XML check, the units' values and blobs decoded against the document's
// template) and compared by the viewer's engine (CSettingsView, no window) with three units of the
// document: one with settings that differ from the archive's, one without settings, one the archive
// may not name. The rows of every SSID and family choice are built and written as the report.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "model/SettingsArchive.h"
#include "model/SettingsBytes.h"
#include "model/UnitText.h"
#include "settingsview/SettingsGrid.h"
#include "settingsview/SettingsReport.h"
#include "settingsview/SettingsView.h"

namespace {

[[noreturn]] void Broken() { __builtin_trap(); }
void Check(bool condition) {
  if (!condition) Broken();
}

constexpr uint32_t kSettingsToolBit = 1u << 17;

struct SFixture {
  std::string folder;
  std::unique_ptr<CLumoraDoc> doc;
};

void AddUnit(CLumoraDoc& doc, uint8_t last, const std::string& name, const std::vector<uint8_t>* blob) {
  auto* unit = new CAccessPoint();
  unit->SetKind(kUnitVardent);
  unit->SetName(name);
  unit->SetFeatureMask(kSettingsToolBit);
  unit->m_ssid = "plant";
  unit->m_mode = kModeRepeater;
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, last};
  auto intf = std::make_unique<CHostIntf>(CMacAddr(mac));
  intf->SetIp(CIpAddr((10u << 24) | last));
  CHostIntf* raw = intf.get();
  doc.AddHostIntf(std::move(intf));
  unit->AddInterface(raw);
  if (blob != nullptr) {
    unit->m_settingsBlob = *blob;
    unit->m_templateVersion = doc.GetTemplateVersion();
    unit->m_settingsRecords = unit->m_settings.Decode(unit->m_settingsBlob, unit->m_templateVersion, doc.GetTemplate());
    unit->m_settingsTime = 1700000000;
  }
  doc.AddAccessPoint(unit);
}

// One document for the whole run with the settings tests' template and the units of their
// archive ("zulu" with channel 6 instead of 11, "Alpha" without settings) and one more; never
// destroyed.
SFixture& Fixture() {
  static SFixture* fixture = [] {
    auto* f = new SFixture;
    f->folder = fuzz_scratch::MakeFolder("settings");
    ::setenv("XDG_CONFIG_HOME", (f->folder + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (f->folder + "/data").c_str(), 1);
    ::setenv("WMXQV_COMMON_APPDATA", (f->folder + "/common").c_str(), 1);
    f->doc = std::make_unique<CLumoraDoc>();
    Check(f->doc->TakeTemplateReply(settings_bytes::kTemplateReply));
    static std::vector<uint8_t> changed = settings_bytes::kSettingsBlob;
    changed[12] = 6;  // the channel's value
    AddUnit(*f->doc, 0x05, "zulu", &changed);
    AddUnit(*f->doc, 0x06, "Alpha", nullptr);
    AddUnit(*f->doc, 0x07, "extra", &settings_bytes::kSettingsBlob);
    return f;
  }();
  return *fixture;
}

// Every row hangs below its parent, one level deeper.
void CheckRows(const CGridRow& row) {
  for (const auto& child : row.m_Children) {
    Check(child->m_Parent == &row);
    Check(child->Depth() == row.Depth() + 1);
    CheckRows(*child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SFixture& f = Fixture();
  CLumoraDoc& doc = *f.doc;
  const std::string path = f.folder + "/import.settings";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  CSettingsView view(doc);
  Check(view.FillSelectors());
  int mismatches = 0;
  const ESettingsArchiveRead read =
      ReadSettingsArchiveFile(path, doc.GetTemplate(), view.Records(), [&](const CSettingsRecord& record) {
        ++mismatches;
        (void)FormatMac(record.m_mac.Bytes());
      });
  if (read != ESettingsArchiveRead::kRead) {
    Check(view.Records().empty());
    return 0;
  }
  for (const auto& record : view.Records()) {
    Check(record->m_ssid.size() <= CSettingsRecord::kMaxSsid);
    // A count the blob did not bear out was replaced by the number decoded.
    Check(record->m_recordCount == 0 || record->m_settings.GetNodeCount() <= record->m_recordCount);
  }
  view.SetImported(true);
  view.SetMode(kViewImportCompare);
  for (int entry = 0; entry <= static_cast<int>(view.SsidCount()); ++entry) {
    for (const int family : {0, 1}) {
      if (!view.SelectSsid(entry, family)) continue;
      view.UpdateSsidIgnore(entry);
      CSettingsGrid grid;
      view.Refresh(grid, false);
      CheckRows(grid.Root());
      SReportView report;
      report.m_Mode = view.GetMode();
      report.m_AllSsids = view.AllSsids();
      report.m_CompareMark = view.CompareMark();
      report.m_Version = "3.4.0.0";
      (void)BuildReportRuns(grid, report);
    }
  }
  // Every record names the unit it was compared with, if any, and that unit is the document's.
  for (const auto& record : view.Records()) {
    if (record->m_matched != nullptr) Check(doc.ContainsAccessPoint(record->m_matched));
  }
  NotificationQueue.Clear();
  return 0;
}
