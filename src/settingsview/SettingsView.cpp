// The settings viewer's selection, grouping, matching and rows.
#include "settingsview/SettingsView.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/AccessPoint.h"
#include "model/DeviceSettings.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/SettingsGroup.h"
#include "model/UnitText.h"
#include "ui/OperationKinds.h"

namespace {

constexpr int kFamilySelRadio = 0;
constexpr int kFamilySelBridge = 1;
constexpr uint8_t kRecordKindRadio = 3;  // archive records of the maker's radios; others are left out

std::string Format(const char* format, const std::string& a) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, a.c_str());
  return buffer;
}

std::string FirstMacText(const CAccessPoint& unit) {
  const CHostIntf* intf = unit.GetFirstInterface();
  const CMacAddr mac = intf != nullptr ? intf->GetMac() : CMacAddr();
  return FormatMac(mac.Bytes());
}

CMacAddr FirstMac(const CAccessPoint& unit) {
  const CHostIntf* intf = unit.GetFirstInterface();
  return intf != nullptr ? intf->GetMac() : CMacAddr();
}

std::string IpTitle(const CAccessPoint& unit) { return unit.GetDisplayName() + " - " + unit.GetIp().ToString(); }

}  // namespace

bool UnitLessByNameIp(const CAccessPoint* a, const CAccessPoint* b) {
  const int c = strcasecmp(a->GetName().c_str(), b->GetName().c_str());
  if (c != 0) return c < 0;
  return std::memcmp(a->GetIp().Bytes(), b->GetIp().Bytes(), 4) < 0;
}

void AddSettingRows(const CDeviceSettings& settings, CGridRow& receiver, bool showIgnored, bool onlyMarked,
                    bool otherFirst) {
  const int base = receiver.Depth();
  CGridRow* parent = &receiver;
  const auto& nodes = settings.Nodes();
  for (size_t i = 0; i < nodes.size(); ++i) {
    const CSettingNode& node = *nodes[i];
    if (onlyMarked && node.GetMark() == 0) continue;
    const CSettingDef* def = node.GetDef();
    CGridRow* row = nullptr;
    if (def == nullptr) {
      row = &parent->AddValue("Unknown", node.GetText(), kRowSetting);
    } else {
      const int level = static_cast<int>(def->GetLevel());
      // A row never climbs out of the unit it belongs to, whatever level its definition states.
      while (parent != &receiver && parent->Depth() >= base + level) parent = parent->m_Parent;
      std::string name = def->GetName();
      if ((def->GetAttr() & kSettingListFlag) != 0) name += " " + std::to_string(node.GetAttr());
      if (def->IsGroup()) {
        row = &parent->AddGroup(name, kRowSetting);
        parent = row;
      } else {
        std::string value = node.GetText();
        if (onlyMarked && (node.GetMark() & kSettingMarkAdded) == 0) {
          const std::string& own = node.GetText();
          const std::string& other = node.GetOtherText();
          value = (otherFirst ? other : own) + " - (" + (otherFirst ? own : other) + ")";
        } else if (showIgnored && (def->GetAttr() & kSettingIgnoreBit) != 0) {
          value = kIgnoredValue;
        }
        row = &parent->AddValue(name, value, kRowSetting);
      }
    }
    row->m_SettingIndex = static_cast<int>(i);
    row->m_SettingId = node.GetId();
    row->m_Mark = node.GetMark();
  }
}

CSettingsView::CSettingsView(CLumoraDoc& doc) : m_Doc(doc) {}

bool CSettingsView::Supports(const CAccessPoint& unit) const {
  return unit.CanSend(static_cast<uint32_t>(kOpSettingsViewer));
}

bool CSettingsView::InFamily(const CAccessPoint& unit) const {
  return unit.IsBridgeClass() == (m_FamilySel == kFamilySelBridge);
}

bool CSettingsView::FillSelectors() {
  std::set<std::string> ssids;
  std::set<std::string> families;
  for (size_t i = 0; i < m_Doc.GetAccessPointCount(); ++i) {
    const CAccessPoint* unit = m_Doc.GetAccessPoint(i);
    if (unit == nullptr) continue;
    if (Supports(*unit)) ssids.insert(unit->m_ssid.substr(0, CSettingsRecord::kMaxSsid));
    families.insert(unit->IsBridgeClass() ? kFamilyBridge : kFamilyRadio);
  }
  if (ssids.empty() || families.empty()) return false;
  m_Ssids = std::move(ssids);
  m_Families = std::move(families);
  return true;
}

std::vector<std::string> CSettingsView::SsidEntries() const {
  std::vector<std::string> entries(m_Ssids.begin(), m_Ssids.end());
  if (m_Ssids.size() > 1) entries.push_back(kAllSsidsEntry);
  return entries;
}

std::vector<std::pair<std::string, int>> CSettingsView::FamilyEntries() const {
  std::vector<std::pair<std::string, int>> entries;
  for (const std::string& family : m_Families) {
    entries.emplace_back(family, family == kFamilyBridge ? kFamilySelBridge : kFamilySelRadio);
  }
  return entries;
}

int CSettingsView::CurrentSsidEntry() const {
  const std::vector<std::string> entries = SsidEntries();
  const auto it = std::find(entries.begin(), entries.end(), m_CurrentSsid);
  return it == entries.end() ? 0 : static_cast<int>(it - entries.begin());
}

bool CSettingsView::SelectSsid(int entry, int family) {
  if (family != m_FamilySel) {
    m_FamilySel = family;
    m_Rebuild = true;
  }
  const int count = static_cast<int>(m_Ssids.size());
  if (entry < 0 || entry > count) return false;
  m_UnitsInView.clear();
  std::string ssid = kAllSsidsEntry;
  if (entry == count) {
    if (!m_AllSsids) {
      m_AllSsids = true;
      m_Rebuild = true;
    }
  } else {
    ssid = *std::next(m_Ssids.begin(), entry);
    if (m_AllSsids) {
      m_AllSsids = false;
      m_Rebuild = true;
    } else if (ssid != m_CurrentSsid) {
      m_Rebuild = true;
    }
  }
  m_CurrentSsid = ssid;
  std::vector<CAccessPoint*> units;
  for (size_t i = 0; i < m_Doc.GetAccessPointCount(); ++i) {
    CAccessPoint* unit = m_Doc.GetAccessPoint(i);
    if (unit == nullptr || !Supports(*unit) || !InFamily(*unit)) continue;
    if (!m_AllSsids && unit->m_ssid != ssid) continue;
    units.push_back(unit);
  }
  std::stable_sort(units.begin(), units.end(), UnitLessByNameIp);
  m_UnitsInView = RefsOf(units);
  UpdateSsidIgnore(entry);
  return true;
}

void CSettingsView::UpdateSsidIgnore(int entry) {
  // The template the definition belongs to is the document's; a newer template that replaced it
  // comes without the bit, so it is set again on every call while "ALL" is shown.
  CSettingDef* def = const_cast<CSettingTemplate&>(m_Doc.GetTemplate()).Find(kSsidSettingId);
  if (m_Mode != kViewImportCompare && entry == static_cast<int>(m_Ssids.size())) {
    if (def != nullptr) def->SetAttr(def->GetAttr() | kSettingIgnoreBit);
    m_Doc.SetSsidIgnored(true);
  } else if (m_Doc.IsSsidIgnored()) {
    if (def != nullptr) def->SetAttr(def->GetAttr() & ~kSettingIgnoreBit);
    m_Doc.SetSsidIgnored(false);
  }
}

void CSettingsView::ForgetUnits() {
  m_UnitsInView.clear();
  m_Unmatched.clear();
  for (auto& record : m_Records) record->m_matched = nullptr;
  m_Rebuild = true;
}

void CSettingsView::SetMode(int mode) {
  m_Mode = mode;
  m_CompareMark = mode == kViewAutoCompare ? kCompareMarkAuto : mode == kViewImportCompare ? kCompareMarkImport
                                                                                           : kCompareMarkDisplay;
}

void CSettingsView::Refresh(CSettingsGrid& grid, bool retrieving) {
  if (retrieving) {
    grid.RemoveAll();
    grid.Root().AddGroup(kWaitingText, kRowWaiting);
    return;
  }
  switch (m_Mode) {
    case kViewDisplay:
      BuildDisplay(grid);
      break;
    case kViewAutoCompare:
      grid.RemoveAll();
      if (m_Rebuild) {
        m_Rebuild = false;
        BuildSettingsGroups();
      }
      AutoCompare(grid);
      break;
    case kViewImportCompare:
      if (!m_Imported) break;
      grid.RemoveAll();
      MatchImportedUnits();
      ImportCompare(grid);
      break;
    default:
      break;
  }
}

void CSettingsView::AddUnitGroup(const CAccessPoint& unit, CGridRow& parent, bool byMac) {
  const std::string title = unit.GetDisplayName() + " - " + (byMac ? FirstMacText(unit) : unit.GetIp().ToString());
  if (unit.m_settingsTime == 0) {
    parent.AddGroup(title + kNoSettingsText, kRowUnit);
    return;
  }
  CGridRow& group = parent.AddGroup(title, kRowUnit);
  AddSettingRows(unit.m_settings, group, false, false, false);
}

void CSettingsView::BuildDisplay(CSettingsGrid& grid) {
  grid.RemoveAll();
  const std::vector<CAccessPoint*> units = UnitsInView();
  if (m_CurrentSsid == kAllSsidsEntry) {
    for (const std::string& ssid : m_Ssids) {
      CGridRow& section = grid.Root().AddGroup(Format("SSID - %s", ssid), kRowPlain);
      for (const CAccessPoint* unit : units) {
        if (unit->m_ssid == ssid) AddUnitGroup(*unit, section, false);
      }
    }
  } else {
    for (const CAccessPoint* unit : units) AddUnitGroup(*unit, grid.Root(), false);
  }
  for (auto& row : grid.Root().m_Children) row->ExpandAll(false);
}

void CSettingsView::BuildSettingsGroups() {
  const bool ignoreSsid = m_Doc.IsSsidIgnored();
  const std::vector<CAccessPoint*> units = UnitsInView();
  for (CAccessPoint* unit : units) {
    if (!ignoreSsid && unit->m_ssid != m_CurrentSsid) continue;
    unit->m_settings.ClearMarks();
    unit->m_settingsCompared = 0;
    unit->m_settingsReference = 0;
  }
  CSettingsGroupSet& groups = m_Doc.GetSettingsGroups();
  groups.Clear();
  for (CAccessPoint* unit : units) {
    auto fit = std::find_if(groups.begin(), groups.end(), [&](const auto& group) {
      const CAccessPoint* first = group->First();
      return (ignoreSsid || first->m_ssid == unit->m_ssid) && first->m_mode == unit->m_mode &&
             first->m_settings.IsEqual(unit->m_settings);
    });
    if (fit != groups.end()) {
      groups.Join(fit, unit);
    } else {
      groups.AddGroup(unit);
    }
  }
  for (auto r = groups.begin(); r != groups.end(); ++r) {
    CAccessPoint* reference = (*r)->First();
    if (reference->m_settingsCompared != 0) continue;
    reference->m_settingsCompared = 1;
    reference->m_settingsReference = 1;
    for (auto g = std::next(r); g != groups.end(); ++g) {
      CAccessPoint* first = (*g)->First();
      if (!ignoreSsid && first->m_ssid != reference->m_ssid) continue;
      if (first->IsAccessPointRole() != reference->IsAccessPointRole()) continue;
      reference->m_settings.Diff(first->m_settings, kCompareMarkAuto);
      first->m_settingsCompared = 1;
    }
  }
}

void CSettingsView::AutoCompare(CSettingsGrid& grid) {
  const bool ignoreSsid = m_Doc.IsSsidIgnored();
  for (bool masters : {true, false}) {
    for (const auto& group : m_Doc.GetSettingsGroups()) {
      const CAccessPoint* first = group->First();
      if (first->m_settingsReference == 0 || first->IsAccessPointRole() != masters) continue;
      if (!ignoreSsid && first->m_ssid != m_CurrentSsid) continue;
      ShowGroups(grid, *group, masters);
      break;
    }
  }
}

void CSettingsView::AddMemberRows(const CSettingsGroup& group, CGridRow& parent) {
  const bool ignoreSsid = m_Doc.IsSsidIgnored();
  bool first = true;
  for (const CAccessPoint* unit : group.GetUnits()) {
    parent.AddValue(IpTitle(*unit), ignoreSsid ? unit->m_ssid : std::string(), first ? kRowFirstMember : kRowMember);
    first = false;
  }
}

void CSettingsView::ShowGroups(CSettingsGrid& grid, const CSettingsGroup& reference, bool masters) {
  const char* singular = masters ? "Master" : "Repeater/Client";
  const char* plural = masters ? "Masters" : "Repeaters/Clients";
  const bool ignoreSsid = m_Doc.IsSsidIgnored();
  char text[512];
  CGridRow& section = grid.Root().AddGroup(plural, kRowPlain);
  if (reference.Count() < 2) {
    std::snprintf(text, sizeof text, "Reference %s", singular);
  } else {
    std::snprintf(text, sizeof text, "Reference %s - %d", plural, static_cast<int>(reference.Count()));
  }
  CGridRow& heading = section.AddGroup(text, kRowPlain);
  std::snprintf(text, sizeof text, "Reference %s Settings", singular);
  CGridRow& settings = heading.AddGroup(text, kRowPlain);
  const CAccessPoint* first = reference.First();
  if (first->m_settingsTime != 0) {
    AddSettingRows(first->m_settings, settings, true, false, false);
  } else {
    settings.AddGroup(IpTitle(*first) + kNoSettingsText, kRowUnit);
  }
  settings.ExpandAll(false);
  AddMemberRows(reference, heading);

  char letter = 'A';
  bool after = false;
  for (const auto& group : m_Doc.GetSettingsGroups()) {
    if (group.get() == &reference) {
      after = true;
      continue;
    }
    if (!after) continue;
    const CAccessPoint* head = group->First();
    if (head->IsAccessPointRole() != masters) continue;
    if (!ignoreSsid && head->m_ssid != m_CurrentSsid) continue;
    if (group->Count() < 2) {
      std::snprintf(text, sizeof text, "Group %c %s different from reference units", letter, singular);
    } else {
      std::snprintf(text, sizeof text, "Group %c %s different from reference units - %d", letter, plural,
                    static_cast<int>(group->Count()));
    }
    CGridRow& groupHeading = section.AddGroup(text, kRowUnit);
    std::snprintf(text, sizeof text, "Group %c %s settings differences", letter, singular);
    CGridRow& differences = groupHeading.AddGroup(text, kRowPlain);
    AddSettingRows(head->m_settings, differences, false, true, false);
    AddMemberRows(*group, groupHeading);
    ++letter;
  }
}

void CSettingsView::MatchImportedUnits() {
  std::vector<CAccessPoint*> unmatched;
  for (size_t i = 0; i < m_Doc.GetAccessPointCount(); ++i) {
    CAccessPoint* unit = m_Doc.GetAccessPoint(i);
    if (CHost::IsRadio(unit)) unmatched.push_back(unit);
  }
  for (auto& record : m_Records) {
    record->m_missing = 1;
    record->m_equal = 0;
    record->m_matched = nullptr;
    const auto it = std::find_if(unmatched.begin(), unmatched.end(),
                                 [&](const CAccessPoint* unit) { return FirstMac(*unit) == record->m_mac; });
    if (it == unmatched.end()) continue;
    if (record->m_recordCount != 0) {
      record->m_equal = (*it)->m_settings.Diff(record->m_settings, kCompareMarkImport) ? 1 : 0;
      record->m_matched = *it;
    }
    record->m_missing = 0;
    unmatched.erase(it);
  }
  m_Unmatched = RefsOf(unmatched);
}

void CSettingsView::ImportCompare(CSettingsGrid& grid) {
  CGridRow& different = grid.Root().AddGroup("Units with Differences", kRowPlain);
  CGridRow& missing = grid.Root().AddGroup("Missing Units", kRowPlain);
  CGridRow& unchanged = grid.Root().AddGroup("No Change in Settings", kRowPlain);
  CGridRow& added = grid.Root().AddGroup("New Units - Not in import", kRowPlain);
  for (const auto& record : m_Records) {
    if (!m_AllSsids && record->m_ssid != m_CurrentSsid) continue;
    if (record->m_kind != kRecordKindRadio) continue;
    const std::string title = record->m_name + " - " + FormatMac(record->m_mac.Bytes());
    const bool hasSettings = record->m_recordCount != 0;
    if (record->m_missing != 0) {
      missing.AddGroup(hasSettings ? title : title + kNoRecordedSettingsText, kRowUnit);
    } else if (record->m_equal != 0) {
      CGridRow& row = unchanged.AddGroup(title, kRowUnit);
      AddSettingRows(record->m_settings, row, false, false, false);
    } else if (hasSettings) {
      CGridRow& row = different.AddGroup(title, kRowUnit);
      AddSettingRows(record->m_settings, row, false, true, true);
    } else {
      different.AddGroup(title + kNoRecordedSettingsText, kRowUnit);
    }
  }
  for (const CAccessPoint* unit : Unmatched()) {
    if (!m_AllSsids && unit->m_ssid != m_CurrentSsid) continue;
    AddUnitGroup(*unit, added, true);
  }
  for (CGridRow* section : {&different, &missing, &unchanged, &added}) {
    section->m_Name += " (" + std::to_string(section->m_Children.size()) + ")";
  }
  for (CGridRow* section : {&unchanged, &added}) {
    section->ExpandAll(false);
    section->m_Expanded = true;
  }
}
