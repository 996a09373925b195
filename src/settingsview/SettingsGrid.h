// The rows the settings viewer shows, as plain data: a tree of named rows, each with its value, its
// kind (the data word) and, for a setting, the setting's place in its unit's settings and the mark
// it carried when the row was made. The dialog draws these rows and the report writes them; no row
// points into a unit's settings, which the unit's next settings reply replaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Data words of the rows.
constexpr uint32_t kRowPlain = 0;         // SSID and role sections, headings, import sections
constexpr uint32_t kRowUnit = 5;          // a unit (or archive record) title
constexpr uint32_t kRowWaiting = 8;       // the waiting message
constexpr uint32_t kRowMember = 9;        // a unit of a compare group
constexpr uint32_t kRowFirstMember = 11;  // the first unit of a compare group
constexpr uint32_t kRowSetting = 16;      // a setting; every word from here on is one

// Row colours (0x00BBGGRR).
constexpr uint32_t kGridTextColour = 0xA5462E;    // RGB(46,70,165)
constexpr uint32_t kGridMarkedColour = 0x0A0AC8;  // RGB(200,10,10)

class CGridRow {
 public:
  CGridRow() = default;
  CGridRow(const CGridRow&) = delete;
  CGridRow& operator=(const CGridRow&) = delete;

  CGridRow& AddGroup(const std::string& name, uint32_t data);
  CGridRow& AddValue(const std::string& name, const std::string& value, uint32_t data);

  // 0 for a top-level row (the grid's root is -1).
  int Depth() const;
  bool IsSetting() const { return m_Data >= kRowSetting; }
  // The text colour: marked settings of the comparison shown, and the waiting message, in red.
  uint32_t TextColour(uint8_t compareMark) const;
  // This row and every row below it collapsed or expanded.
  void ExpandAll(bool expand);
  // The number of rows below this one.
  size_t CountAll() const;

  std::string m_Name;
  std::string m_Value;
  bool m_IsGroup = false;
  bool m_Expanded = true;
  uint32_t m_Data = kRowPlain;
  int m_SettingIndex = -1;  // a setting row: the setting's index in its unit's settings, blob order
  uint16_t m_SettingId = 0;
  uint8_t m_Mark = 0;       // a setting row: the setting's mark when the row was made
  CGridRow* m_Parent = nullptr;
  std::vector<std::unique_ptr<CGridRow>> m_Children;
};

// The grid: the top-level rows are the children of an invisible root, which stays where it is when
// the grid is moved.
class CSettingsGrid {
 public:
  CSettingsGrid() : m_Root(std::make_unique<CGridRow>()) { m_Root->m_IsGroup = true; }
  CGridRow& Root() { return *m_Root; }
  const CGridRow& Root() const { return *m_Root; }
  const std::vector<std::unique_ptr<CGridRow>>& Rows() const { return m_Root->m_Children; }
  void RemoveAll() { m_Root->m_Children.clear(); }
  bool Empty() const { return m_Root->m_Children.empty(); }

 private:
  std::unique_ptr<CGridRow> m_Root;
};
