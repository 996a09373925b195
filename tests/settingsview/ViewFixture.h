// A document with units whose settings are decoded from small hand-made blobs: a template with the
// SSID setting (6), a channel, a unit-specific name and a list, and units of any name, SSID, role
// and family.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/SettingsBytes.h"
#include "model/SettingTemplate.h"
#include "settingsview/SettingsGrid.h"
#include "support/LogCapture.h"

namespace view_test {

using namespace settings_bytes;

constexpr uint32_t kTemplateVersion = 40;
constexpr uint32_t kSettingsViewerBit = 1u << 17;
constexpr uint16_t kGroupRadio = 0x8001;
constexpr uint16_t kGroupLists = 0x8002;
constexpr uint16_t kIdChannel = 4;
constexpr uint16_t kIdSsid = 6;
constexpr uint16_t kIdName = 0x3E6;
constexpr uint16_t kIdPeer = 0x163;

// Radio (level 1): SSID, Channel, Name (unit-specific); Lists (level 1): Peers (level 2, a list
// group) with Peer rows (level 3).
inline std::vector<uint8_t> ViewTemplate() {
  return TemplateReply(kTemplateVersion, {TemplateRecord(kGroupRadio, 8, 1, "Radio"),
                                          TemplateRecord(kIdSsid, 6, 2, "Network SSID"),
                                          TemplateRecord(kIdChannel, 1, 2, "Channel"),
                                          TemplateRecord(kIdName, 6, 0x40002, "Radio Name"),
                                          TemplateRecord(kGroupLists, 8, 1, "Lists"),
                                          TemplateRecord(0x8003, 8, 0x10002, "Peers"),
                                          TemplateRecord(kIdPeer, 1, 0x10003, "Peer")});
}

struct UnitSpec {
  std::string name;
  uint8_t last;          // last MAC byte and last address byte
  std::string ssid = "plant";
  uint8_t mode = kModeRepeater;
  int channel = 6;
  bool settings = true;  // false: the settings never arrived
  bool bridge = false;   // the "DOBK" family
  std::vector<uint8_t> peers = {};
};

inline std::vector<uint8_t> Blob(const UnitSpec& s) {
  std::vector<uint8_t> blob = Join({SettingRecord(kGroupRadio, 0), StringRecord(kIdSsid, s.ssid),
                                    SettingRecord(kIdChannel, 0, {static_cast<uint8_t>(s.channel)}),
                                    StringRecord(kIdName, s.name), SettingRecord(kGroupLists, 0),
                                    SettingRecord(0x8003, 0)});
  for (size_t i = 0; i < s.peers.size(); ++i) {
    const auto r = SettingRecord(kIdPeer, static_cast<uint16_t>(i), {s.peers[i]});
    blob.insert(blob.end(), r.begin(), r.end());
  }
  return blob;
}

class CViewTest : public ::testing::Test {
 protected:
  CLogCapture m_Log;
  void SetUp() override {
    char pattern[] = "/tmp/wmxqv-view-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    scratch = pattern;
    ::setenv("WMXQV_COMMON_APPDATA", (scratch + "/common").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch + "/user").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
    std::filesystem::create_directories(scratch + "/common");
    doc = std::make_unique<CLumoraDoc>();
    ASSERT_TRUE(doc->TakeTemplateReply(ViewTemplate()));
  }
  void TearDown() override {
    doc.reset();
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  }

  CAccessPoint* Add(const UnitSpec& s) {
    auto* unit = new CAccessPoint();
    unit->SetKind(kUnitVardent);
    unit->SetName(s.name);
    unit->SetFeatureMask(kSettingsViewerBit);
    unit->m_ssid = s.ssid;
    unit->m_mode = s.mode;
    if (s.bridge) unit->m_software[4] = 0x0B;
    const uint8_t mac[6] = {0x00, 0x30, 0x1A, 0x00, 0x00, s.last};
    auto intf = std::make_unique<CHostIntf>(CMacAddr(mac));
    intf->SetIp(CIpAddr((10u << 24) | (1u << 8) | s.last));
    CHostIntf* raw = intf.get();
    doc->AddHostIntf(std::move(intf));
    unit->AddInterface(raw);
    if (s.settings) {
      unit->m_settingsBlob = Blob(s);
      unit->m_templateVersion = kTemplateVersion;
      unit->m_settingsRecords = unit->m_settings.Decode(unit->m_settingsBlob, kTemplateVersion, doc->GetTemplate());
      unit->m_settingsTime = 1700000000;
    }
    doc->AddAccessPoint(unit);
    return unit;
  }

  std::unique_ptr<CLumoraDoc> doc;
  std::string scratch;
};

// The rows as indented text: "name" for a group, "name = value" for a value row, two blanks per
// level; `[x]` after a collapsed group.
inline void Dump(const CGridRow& row, int depth, std::string& out) {
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + row.m_Name;
  if (!row.m_IsGroup) out += " = " + row.m_Value;
  if (row.m_IsGroup && !row.m_Expanded && !row.m_Children.empty()) out += " [x]";
  out += "\n";
  for (const auto& child : row.m_Children) Dump(*child, depth + 1, out);
}

inline std::string Dump(const CSettingsGrid& grid) {
  std::string out;
  for (const auto& row : grid.Rows()) Dump(*row, 0, out);
  return out;
}

// The first row whose name starts with `prefix`, depth first; null when none does.
inline const CGridRow* Find(const CGridRow& row, const std::string& prefix) {
  for (const auto& child : row.m_Children) {
    if (child->m_Name.rfind(prefix, 0) == 0) return child.get();
    if (const CGridRow* found = Find(*child, prefix)) return found;
  }
  return nullptr;
}

}  // namespace view_test
