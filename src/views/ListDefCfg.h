// The definition of one list layout: columns, headings, alignments, widths, positions, hidden
// columns and sort keys, read from a "ListData" XML text of the resource library.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

class CResCont;

// Column formats of a layout: where a column's texts sit.
enum EListColumnFormat : int32_t { kColumnLeft = 0, kColumnRight = 1, kColumnCenter = 2 };

class CListDefCfg {
 public:
  static constexpr size_t kMaxErrorText = 254;  // the longest text an error box shows
  // The widths of a definition are pixels of a font whose digits are this many pixels wide.
  static constexpr int kLayoutDigitWidth = 6;

  CListDefCfg() = default;
  virtual ~CListDefCfg() = default;
  CListDefCfg(const CListDefCfg&) = delete;
  CListDefCfg& operator=(const CListDefCfg&) = delete;

  // Reads the layout resource of the id from the library; 1 on success, 0 after showing an error.
  virtual int Load(const CResCont& resources, int resourceId);
  // Reads a layout text (as the resource of the id would give it); 1 or 0 as Load.
  int LoadText(const std::string& text, int resourceId);
  // Kept for layouts that want to look at a definition's text before it is read; does nothing.
  virtual void OnDefinitionText(const std::string& text) {}
  // Turns the definition's widths into pixels of a font whose digits are `digitWidth` pixels wide, so
  // that a column keeps the texts it was made for (a MAC, an IPv4 address) in the list's own font.
  void ScaleWidths(int digitWidth);
  // Formats the message (at most kMaxErrorText characters) and shows it in a box with an OK button.
  virtual void ShowError(const char* format, ...) __attribute__((format(printf, 2, 3)));

  const std::string& GetViewName() const { return m_ViewName; }
  int32_t GetVersion() const { return m_Version; }
  bool HasImages() const { return m_Images != 0; }
  int32_t GetColumnCount() const { return m_ColumnCount; }
  int32_t GetSortColumnCount() const { return m_SortColumnCount; }
  // The heading of a column; empty when the definition gives none.
  std::string GetHeading(int32_t column) const;
  int32_t GetAlignment(int32_t column) const { return m_Alignments[static_cast<size_t>(column)]; }
  int32_t GetDefaultWidth(int32_t column) const { return m_Widths[static_cast<size_t>(column)]; }
  bool IsShownByDefault(int32_t column) const { return m_Shown[static_cast<size_t>(column)] != 0; }
  const std::vector<int32_t>& GetDefaultOrder() const { return m_nDisplayOrder; }
  const std::vector<int32_t>& GetDefaultSortColumns() const { return m_nSortCol; }
  const std::vector<int32_t>& GetDefaultSortDirections() const { return m_SortDirections; }

  // The six profile sections of the layout.
  const std::string& OrderSection() const { return m_Sections[0]; }
  const std::string& SizeSection() const { return m_Sections[1]; }
  const std::string& InfoSection() const { return m_Sections[2]; }
  const std::string& SortColumnSection() const { return m_Sections[3]; }
  const std::string& SortDirectionSection() const { return m_Sections[4]; }
  const std::string& ShowSection() const { return m_Sections[5]; }

 protected:
  std::string m_ViewName;
  int32_t m_Version = -1;
  int32_t m_Images = 0;
  std::string m_Sections[6];
  int32_t m_ColumnCount = 0;
  int32_t m_SortColumnCount = 0;
  std::vector<std::string> m_Headings;
  std::vector<bool> m_HasHeading;
  std::vector<int32_t> m_Alignments;
  std::vector<int32_t> m_Widths;
  std::vector<int32_t> m_nDisplayOrder;  // entry p: the column shown at position p
  std::vector<int32_t> m_Shown;
  std::vector<int32_t> m_nSortCol;  // entry k: the column of sort key k, -1 when none
  std::vector<int32_t> m_SortDirections;

 private:
  int Parse(char* text, int resourceId);
  void ShowErrorV(const char* format, va_list args);
};
