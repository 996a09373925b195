// Ties a list control to its layout: lays the columns out, hides and shows them, reads the user's
// changes back into the layout, and compares rows by the layout's sort keys.
#pragma once

#include <Qt>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CListCfg;
class QModelIndex;
class QTreeView;

// How a column's texts compare.
enum ListSortType : int32_t {
  kSortTypeText = 0,
  kSortTypeNumber = 1,        // a number; blanks and commas ignored
  kSortTypeTextToo = 2,       // compares as text
  kSortTypeDottedDecimal = 3, // decimal fields separated by any of ".;:,"
  kSortTypeDottedHex = 4,     // hexadecimal fields, the same separators
};

// Positive when `s` orders after `t`, negative before, 0 equal.
int CompareBySortType(const std::string& s, const std::string& t, int32_t type);
// The Qt alignment of a layout's column format (left, right or centre, vertically centred).
Qt::Alignment ToQtAlignment(int32_t format);

// One column of a bound list.
struct ColumnState {
  uint8_t m_Shown = 1;
  int32_t m_StoredWidth = 0;  // the width a hidden column gets back; the layout width while shown
  int32_t m_Position = 0;
};

class CListCfgHelp {
 public:
  // The width of a column whose definition gives none.
  static constexpr int32_t kDefaultColumnWidth = 100;
  static constexpr int kImageSize = 16;  // the small unit icons

  CListCfgHelp() = default;
  virtual ~CListCfgHelp() = default;
  CListCfgHelp(const CListCfgHelp&) = delete;
  CListCfgHelp& operator=(const CListCfgHelp&) = delete;

  // Stores both and gives every column the text sort type.
  void Bind(CListCfg* cfg, QTreeView* list);
  // Drops the rows and lays the columns out from the user layout.
  void SetupColumns();
  // Puts the user widths and order back on the list and shows the columns the definition shows.
  void ApplyColumns();
  // Reads the order, widths and shown flags back from the list into the user layout.
  void ReadColumns();
  // Fits every shown column to its heading and the rows it shows (the auto-size option). A column
  // laid to width 0 (a one-unit table's unit column) stays so.
  void FitColumnsToContents();

  std::vector<int32_t>& GetSortColumns();
  std::vector<int32_t>& GetSortDirections();
  bool IsSorted() const;
  void SetModified();
  bool HasImages() const;

  int32_t GetColumnCount() const { return static_cast<int32_t>(m_Columns.size()); }
  bool IsColumnShown(int32_t column) const;
  ColumnState& GetColumnState(int32_t column);
  void InsertColumnState(int32_t index, bool shown, int32_t width, int32_t position);
  void RemoveColumnState(int32_t column);

  // The sort comparison of two rows of the list: -1, 0 or 1.
  int CompareItems(const QModelIndex& first, const QModelIndex& second) const;
  // The same comparison on two rows' cell texts, indexed by column (a list that keeps its texts).
  int CompareTexts(const std::vector<std::string>& first, const std::vector<std::string>& second) const;

  std::vector<int32_t>& SortTypes() { return m_SortTypes; }
  CListCfg* GetCfg() const { return m_pCfg; }
  QTreeView* GetList() const { return m_pList; }

 protected:
  // Drops every row. A QTreeWidget's rows go here; a list over a model of its own empties that.
  virtual void DeleteAllRows();

 private:
  void ApplyOrder();
  int32_t WidthFor(int32_t column) const;
  // Walks the sort keys: `compareColumn` (column, sort type) compares the two rows in one column.
  int CompareByKeys(const std::function<int(int32_t, int32_t)>& compareColumn) const;

  std::vector<int32_t> m_SortTypes;
  CListCfg* m_pCfg = nullptr;
  QTreeView* m_pList = nullptr;
  std::vector<ColumnState> m_Columns;
};
