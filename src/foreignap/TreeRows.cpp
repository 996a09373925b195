// Cell texts, colours, sort keys and menu bits of the detection tree.
#include "foreignap/TreeRows.h"

#include <strings.h>

#include <algorithm>
#include <utility>

#include "foreignap/DetectionLog.h"
#include "model/AccessPoint.h"
#include "model/TableText.h"
#include "model/UnitText.h"

namespace {

// Turns detection-tree entries into what a row shows: ten cell texts, a colour, a pairwise sort
// order and the menu bits for a selection. Both row builders start from empty cells, let
// FillDetection set columns 3 to 8 from a detected entry, and pass the result through WithoutTabs.
// Sorting works on the entries' values and not on the cell texts, with Shown leading from a linked
// whitelist entry to the detected one. No state is kept here; the caller supplies the entries and
// the times.
std::string DetectedByText(const CfAPentry& entry) {
  const CAccessPoint* unit = entry.m_DetectedBy.Get();
  if (unit == nullptr) return std::string();
  return unit->GetName() + " (" + unit->GetIp().ToString() + ")";
}

// Columns 3 to 8 of a detected entry (also those of a linked whitelist entry).
void FillDetection(std::vector<std::string>& cells, const CfAPentry& entry, int64_t lastPass, int64_t now) {
  cells[3] = entry.m_Rssi == kNoRssi ? std::string() : std::to_string(entry.m_Rssi);
  cells[4] = DetectedByText(entry);
  cells[5] = FormatEntryTime(entry.m_FirstDetected, now);
  // The age runs to the last pass, not to `now`, so it stands still between passes.
  cells[6] = FormatEntryAge(lastPass, entry.m_LastDetected);
  cells[7] = entry.m_IsVardent != 0 ? "Yes" : "No";
  const CAccessPoint* docUnit = entry.m_DocUnit.Get();
  cells[8] = entry.GetClass() == kClassUnit && docUnit != nullptr ? docUnit->GetName() : std::string();
}

// -1, 0 or 1 as a is below, equal to or above b.
template <class T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int OrderNoCase(const std::string& a, const std::string& b) {
  // strcasecmp promises only the sign of its result, so it is reduced to the same three values
  // Order gives.
  const int c = strcasecmp(a.c_str(), b.c_str());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The detected entry whose values a row shows in columns 1 to 6: its own, or a whitelist entry's
// linked one.
const CfAPentry* Shown(const CTreeEntry* entry) {
  if (entry->m_Kind == kEntryKindDetected) return static_cast<const CfAPentry*>(entry);
  const auto* wl = static_cast<const CWLentry*>(entry);
  // Null for an unlinked whitelist entry; CompareEntries then falls back to the entry's own values
  // or a fixed one.
  return wl->IsLinked() ? wl->m_pLinked : nullptr;
}

// The tree keeps a row's cells as one text cut at tabs: a tab that came over the air (an SSID, a
// unit's name) shows as a blank instead of moving the row's later cells into other columns.
std::vector<std::string> WithoutTabs(std::vector<std::string> cells) {
  for (std::string& cell : cells) std::replace(cell.begin(), cell.end(), '\t', ' ');
  return cells;
}

}  // namespace

std::vector<std::string> ApRowTexts(const CfAPentry& entry, int64_t lastPass, int64_t now) {
  std::vector<std::string> cells(kTreeColumnCount);
  cells[0] = FormatMac(entry.m_Bssid.Bytes());
  cells[1] = entry.m_Ssid;
  cells[2] = std::to_string(entry.m_Channel);
  FillDetection(cells, entry, lastPass, now);
  return WithoutTabs(std::move(cells));
}

COLORREF ApRowColour(const CfAPentry& entry, int64_t now) {
  return entry.IsInactive(now) ? kEntryInactive : kEntryWhite;
}

std::vector<std::string> WhitelistRowTexts(const CWLentry& entry, int64_t lastPass, int64_t now) {
  std::vector<std::string> cells(kTreeColumnCount);
  cells[0] = FormatMac(entry.m_Bssid.Bytes());
  if (entry.IsLinked()) {
    const CfAPentry& heard = *entry.m_pLinked;
    FillDetection(cells, heard, lastPass, now);
    // With "Lab" accepted and "Office" heard, the cell reads "Office (Lab)": the heard value
    // first, the accepted one in brackets. The channel cell follows the same pattern, such as "6
    // (11)".
    cells[1] = heard.m_Ssid == entry.m_Ssid ? entry.m_Ssid : heard.m_Ssid + " (" + entry.m_Ssid + ")";
    cells[2] = heard.m_Channel == entry.m_Channel
                   ? std::to_string(entry.m_Channel)
                   : std::to_string(heard.m_Channel) + " (" + std::to_string(entry.m_Channel) + ")";
  } else {
    cells[1] = entry.m_Ssid;
    cells[2] = std::to_string(entry.m_Channel);
    // Without a linked entry only the whitelist's own values are known, so columns 3 to 6 and 8
    // stay empty.
    cells[7] = entry.m_IsVardent != 0 ? "Yes" : "No";
  }
  cells[9] = FormatEntryTime(entry.m_AddTime, now);
  return WithoutTabs(std::move(cells));
}

COLORREF WhitelistRowColour(const CWLentry& entry, int64_t now) {
  // Tested first, so a modified entry keeps its colour even when the linked access point has
  // become inactive.
  if (entry.IsModified()) return kEntryModified;
  if (entry.IsLinked() && entry.m_pLinked->IsInactive(now)) return kEntryInactive;
  return kEntryWhite;
}

int CompareEntries(const CTreeEntry* first, const CTreeEntry* second, int column, bool ascending) {
  if (first == nullptr || second == nullptr) return 0;
  const CfAPentry* a = Shown(first);
  const CfAPentry* b = Shown(second);
  int order = 0;
  switch (column) {
    case 0:
      order = Order(FormatMacDotted(first->m_Bssid.Bytes()), FormatMacDotted(second->m_Bssid.Bytes()));
      break;
    case 1:
      order = OrderNoCase(a ? a->m_Ssid : first->m_Ssid, b ? b->m_Ssid : second->m_Ssid);
      break;
    case 2:
      order = Order(a ? a->m_Channel : first->m_Channel, b ? b->m_Channel : second->m_Channel);
      break;
    case 3:
      // A missing reading is -128, so ascending order puts it first, then the unlinked whitelist
      // entries at -127.
      order = Order(a ? int(a->m_Rssi) : -127, b ? int(b->m_Rssi) : -127);
      break;
    case 4:
      order = OrderNoCase(a ? DetectedByText(*a) : std::string(), b ? DetectedByText(*b) : std::string());
      break;
    case 5:
      order = Order(a ? a->m_FirstDetected : int64_t{0}, b ? b->m_FirstDetected : int64_t{0});
      break;
    case 6:
      // By age: the later sighting is the smaller age.
      order = -Order(a ? a->m_LastDetected : int64_t{0}, b ? b->m_LastDetected : int64_t{0});
      break;
    default:
      return 0;
  }
  // Channels 11 and 6 give order 1: the result is 1 ascending and 0 descending. Equal rows give 0
  // both ways.
  return ascending ? (order > 0 ? 1 : 0) : (order < 0 ? 1 : 0);
}

uint8_t MenuEnableBits(const std::vector<const CTreeEntry*>& selected, int64_t now) {
  // Starts with all four commands, and each entry only clears bits, so the order of the selection
  // does not matter. A whitelist entry and a detected one together leave 0, while an empty
  // selection keeps all four.
  uint8_t bits = kMenuAddToWhitelist | kMenuRemoveFromWhitelist | kMenuUpdateModified | kMenuRemoveInactive;
  for (const CTreeEntry* entry : selected) {
    if (entry == nullptr) {
      bits = 0;
    } else if (entry->m_Kind == kEntryKindWhitelist) {
      bits &= static_cast<uint8_t>(~(kMenuAddToWhitelist | kMenuRemoveInactive));
      if (!static_cast<const CWLentry*>(entry)->IsModified()) bits &= static_cast<uint8_t>(~kMenuUpdateModified);
    } else {
      bits &= static_cast<uint8_t>(~(kMenuRemoveFromWhitelist | kMenuUpdateModified));
      if (!static_cast<const CfAPentry*>(entry)->IsInactive(now)) bits &= static_cast<uint8_t>(~kMenuRemoveInactive);
    }
  }
  return bits;
}
