// The detection tree: a column tree whose rows are the detection's entries, with a sort by a
// clicked column that its dialog carries out.
#pragma once

#include <cstdint>
#include <functional>

#include "views/ColumnTreeCtrl.h"

class CTreeEntry;

class CAPTreeCtrl : public CColumnTreeCtrl {
  Q_OBJECT
 public:
  explicit CAPTreeCtrl(QWidget* parent = nullptr);

  // The sort request to the dialog (column, ascending flag), sent when the column sorts.
  void SetSortHandler(std::function<void(int column, bool ascending)> handler) { m_OnSort = std::move(handler); }
  // 0 when the sort column does not sort; else 1 after the dialog was asked to sort.
  int RequestSort();
  // Each header item loses its arrow; the sort column shows the flag's.
  void UpdateArrows();
  // A click on a header item: the same column flips the order, another sorts ascending.
  void OnHeaderClick(int column);

  int GetSortColumn() const { return m_SortColumn; }
  bool IsAscending() const { return m_Ascending != 0; }

  // The entry a row shows (null for the roots).
  static CTreeEntry* EntryOf(const QTreeWidgetItem* item);
  static void SetEntry(QTreeWidgetItem* item, CTreeEntry* entry);

 private:
  uint8_t m_Ascending = 0;
  int m_SortColumn = -1;
  std::function<void(int, bool)> m_OnSort;
};
