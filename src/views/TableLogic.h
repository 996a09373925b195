// What the table dialogs share, without a window: the rows with their data references, the
// column filter search, sorting by the layout's keys, the refresh period, export as text, CSV or
// XML, and the automatic window size. The table dialog shows what this holds.
#pragma once

#include <QRect>
#include <QSize>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "views/TableRowRef.h"

class ITreeOut;

struct CRefreshChoice {
  const char* m_Text;
  int m_Seconds;  // 0: refreshed by hand only
};
// The periods a table dialog offers in its refresh box, in their order.
extern const std::array<CRefreshChoice, 7> RefreshIntervalChoices;

class CTableLogic {
 public:
  static constexpr int kRefreshTimerId = 5;
  static constexpr int kUnitColumn = 0;          // the unit's name; hidden while one unit is served
  static constexpr int kClickedSortKey = 1;      // a clicked heading becomes this sort key
  static constexpr size_t kMaxFilterText = 254;  // longest filter text read from a column
  static constexpr int kTallRowCount = 200;      // beyond this many rows a table is sized as tall
  static constexpr int kTallListHeight = 64000;  // ... and its list taken to be this high
  static constexpr int kDataTypeEvent = 7;       // the event log's rows hold no table entries

  // Export file types in the order the save dialog offers them.
  enum ExportType { kExportText = 0, kExportCsv = 1, kExportXml = 2 };
  static constexpr int kDescendingDirection = 2;
  static constexpr int kAscendingDirection = 1;

  // Compares two cell texts by a column's sort type; positive when the first orders after.
  using TextCompare = std::function<int(const std::string&, const std::string&, int)>;

  struct Row {
    std::vector<std::string> m_Cells;
    CTableRowRef m_Data;
  };

  explicit CTableLogic(int columnCount);
  ~CTableLogic();

  // The list's columns as its layout gives them; rows keep their cells in the columns that remain.
  void SetColumnCount(int columnCount);

  // Rows. Index -1 appends; another index rewrites that row in place, taking the new data and
  // dropping the old. The unit column gets `unitText`. Returns the row's index, -1 for a bad one.
  int SetRow(int index, CTableRowRef data, const std::string& unitText);
  void SetCell(int row, int column, const std::string& text);
  const std::string& GetCell(int row, int column) const;
  int GetRowCount() const { return static_cast<int>(m_Rows.size()); }
  int GetColumnCount() const { return m_ColumnCount; }
  const Row& GetRow(int row) const { return m_Rows[static_cast<size_t>(row)]; }
  // Drops every row's data reference, from the last row to the first, then the rows.
  void ReleaseItems();
  // Drops the row and its data reference; false for a bad index.
  bool DeleteRow(int row);

  // The first row whose text in `column` begins with `text` (without regard to case); -1 none.
  int FindRow(int column, const std::string& text) const;

  // Sort keys: arrays of column-count entries owned by the list layout (the user's sort columns
  // and directions, changed in place) and the columns' sort types. Until set, the table keeps
  // its own, sorted by the unit column.
  // `count` is the arrays' length; null arrays go back to the table's own.
  void SetSortKeys(int* columns, int* directions, const int* types, int count);
  void SetCompare(TextCompare compare) { m_Compare = std::move(compare); }
  int* GetSortColumns() const { return m_pSortColumns; }
  int* GetSortDirections() const { return m_pSortDirections; }
  // The layout's multi-key comparison of two rows: -1, 0 or 1.
  int CompareRows(int a, int b) const;
  void Sort();

  void SetSortingAllowed(bool allowed) { m_bSortingAllowed = allowed; }
  bool IsSortingAllowed() const { return m_bSortingAllowed; }
  enum class Click { kIgnored, kRefused, kSorted };
  // A click on a heading: the column becomes the second sort key (a second click on it flips its
  // direction) and the rows are sorted. The unit column is refused. `previous` gets the former
  // second key's column.
  Click OnHeaderItemClick(int column, int* previous);

  // Stores the period and returns the timer's period in ms (0: no timer).
  int SetRefreshPeriod(int seconds);
  int GetRefreshPeriod() const { return m_RefreshSeconds; }

  // The file name an export writes: the chosen name, with the type's extension when it has none.
  static std::string ExportFileName(const std::string& chosen, int type);
  // The tree writer kind of an export type.
  static int ExportWriterKind(int type);
  // Writes the archive root, the program's information and the table; false when the file
  // cannot be opened (nothing is written then).
  static bool Export(const std::string& path, int type, const std::function<void(ITreeOut&)>& writeAppInfo,
                     const std::string& versionText, const std::function<void(ITreeOut&)>& writeTable);

  // The window rectangle that shows a list of the given size whole, within the virtual screen.
  static QRect AutoSizeRect(const QRect& window, const QSize& list, int rowCount, const QRect& screen);

 private:
  int m_ColumnCount;
  std::vector<Row> m_Rows;
  std::vector<int> m_OwnSortColumns;
  std::vector<int> m_OwnSortDirections;
  std::vector<int> m_OwnSortTypes;
  int* m_pSortColumns;
  int* m_pSortDirections;
  const int* m_pSortTypes;
  int m_SortKeyCount;
  TextCompare m_Compare;
  bool m_bSortingAllowed = true;
  int m_RefreshSeconds = 0;
};
