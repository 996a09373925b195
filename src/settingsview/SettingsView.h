// What the settings viewer shows and compares, without a window: the SSID and family selection, the
// units in view, the rows of each mode (display, auto compare against the largest group of equal
// settings, import compare against a settings archive) and the groups it keeps in the document.
// It runs on the model's thread, where the document applies the units' settings, and keeps handles
// of the units it shows rather than their records, so a unit that goes is simply left out.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/SettingsArchive.h"
#include "model/UnitRef.h"
#include "settingsview/SettingsGrid.h"

class CAccessPoint;
class CDeviceSettings;
class CLumoraDoc;
class CSettingsGroup;

enum ESettingsViewMode : int {
  kViewDisplay = 0,
  kViewAutoCompare = 1,
  kViewImportCompare = 2,
};

// The marks each compare mode puts on the settings it finds different; a row is red when its
// setting's mark shares a bit with the mark of the mode shown.
constexpr uint8_t kCompareMarkDisplay = 0;
constexpr uint8_t kCompareMarkAuto = 1;
constexpr uint8_t kCompareMarkImport = 16;

constexpr const char* kAllSsidsEntry = "ALL";
constexpr const char* kFamilyBridge = "DOBK";  // family selection 1
constexpr const char* kFamilyRadio = "WMX2";   // family selection 0
// The SSID setting: not compared while units of every SSID are shown together.
constexpr uint16_t kSsidSettingId = 6;
// The ignore bit of a template definition (see kSettingUnitSpecific).
constexpr uint32_t kSettingIgnoreBit = 0x40000;

constexpr const char* kWaitingText = "The Settings are currently being retrieved from the units, please wait!";
constexpr const char* kNoSettingsText = "  ( No Settings )";
constexpr const char* kNoRecordedSettingsText = "  ( No Recorded Settings in File )";
constexpr const char* kIgnoredValue = "'IGNORED'";

// The viewer's order of units: by name without regard to case, then by address, byte by byte.
bool UnitLessByNameIp(const CAccessPoint* a, const CAccessPoint* b);

class CSettingsView {
 public:
  explicit CSettingsView(CLumoraDoc& doc);

  // ---- selection ----
  // The SSID and family sets from the document's units; false (and nothing else changed) when
  // either is empty.
  bool FillSelectors();
  // The SSID selector's entries: the SSIDs in order, then "ALL" when there is more than one.
  std::vector<std::string> SsidEntries() const;
  // The family selector's entries with their item data (1 for "DOBK", 0 for "WMX2").
  std::vector<std::pair<std::string, int>> FamilyEntries() const;
  size_t SsidCount() const { return m_Ssids.size(); }
  // Chooses the SSID entry (the entry after the last SSID is "ALL") and the family; false when the
  // entry is past "ALL".
  bool SelectSsid(int entry, int family);
  // "ALL" outside import compare leaves the SSID setting out of comparisons; anything else takes
  // it back in.
  void UpdateSsidIgnore(int entry);
  // The SSID entry of the current SSID ("ALL" included), or 0 when there is none.
  int CurrentSsidEntry() const;

  // ---- mode ----
  void SetMode(int mode);
  int GetMode() const { return m_Mode; }
  uint8_t CompareMark() const { return m_CompareMark; }
  void SetRebuild() { m_Rebuild = true; }
  bool NeedsRebuild() const { return m_Rebuild; }

  // ---- rows ----
  // The rows of the current mode (import compare only once an archive was read); with
  // `retrieving`, the waiting message alone.
  void Refresh(CSettingsGrid& grid, bool retrieving);
  void BuildDisplay(CSettingsGrid& grid);
  void BuildSettingsGroups();
  void AutoCompare(CSettingsGrid& grid);
  void MatchImportedUnits();
  void ImportCompare(CSettingsGrid& grid);

  // ---- archive ----
  SettingsRecords& Records() { return m_Records; }
  bool IsImported() const { return m_Imported; }
  void SetImported(bool imported) { m_Imported = imported; }

  // The units in view and the network units import compare found in no record, those still there.
  std::vector<CAccessPoint*> UnitsInView() const { return LiveUnits(m_UnitsInView); }
  std::vector<CAccessPoint*> Unmatched() const { return LiveUnits(m_Unmatched); }
  // The document's records are about to go: every unit the view holds is let go (the records'
  // matches too), and the units are selected afresh when the view is next filled.
  void ForgetUnits();
  const std::string& CurrentSsid() const { return m_CurrentSsid; }
  bool AllSsids() const { return m_AllSsids; }
  int FamilySelection() const { return m_FamilySel; }
  CLumoraDoc& Document() { return m_Doc; }

 private:
  bool Supports(const CAccessPoint& unit) const;
  bool InFamily(const CAccessPoint& unit) const;
  void ShowGroups(CSettingsGrid& grid, const CSettingsGroup& reference, bool masters);
  // A unit's title with its settings below (or "( No Settings )"), under `parent`; the title
  // ends in the MAC address instead of the IP address with `byMac`.
  void AddUnitGroup(const CAccessPoint& unit, CGridRow& parent, bool byMac);
  void AddMemberRows(const CSettingsGroup& group, CGridRow& parent);

  CLumoraDoc& m_Doc;
  int m_Mode = kViewDisplay;
  uint8_t m_CompareMark = kCompareMarkDisplay;
  std::set<std::string> m_Ssids;
  std::set<std::string> m_Families;
  std::vector<CUnitRef> m_UnitsInView;
  std::string m_CurrentSsid;
  bool m_AllSsids = false;
  int m_FamilySel = 0;
  bool m_Rebuild = true;
  bool m_Imported = false;
  SettingsRecords m_Records;
  std::vector<CUnitRef> m_Unmatched;
};

// The setting rows of `settings` below `receiver`, nested by their levels. With `showIgnored`
// a setting left out of comparisons shows "'IGNORED'"; with `onlyMarked` only marked settings
// become rows, their values showing the other side too (`otherFirst`: the other value first).
void AddSettingRows(const CDeviceSettings& settings, CGridRow& receiver, bool showIgnored, bool onlyMarked,
                    bool otherFirst);
