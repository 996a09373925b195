// The main list's columns and sorting: showing and hiding columns, the column chooser, the sort
// arrow and a click on a column's heading.
#include <QHeaderView>

#include <algorithm>

#include "app/MainListView.h"
#include "views/ListCfg.h"
#include "views/SelectColumnsDlg.h"

// --- columns ---------------------------------------------------------------------------------

void CMainListView::ShowColumn(int column, bool show) {
  if (column < 0 || column >= GetColumnCount() || column >= header()->count()) return;
  setUpdatesEnabled(false);
  ColumnState& state = GetColumnState(column);
  if (show) {
    header()->setSectionHidden(column, false);
    header()->resizeSection(column, state.m_StoredWidth);
    state.m_Shown = 1;
  } else {
    if (!header()->isSectionHidden(column)) state.m_StoredWidth = header()->sectionSize(column);
    header()->setSectionHidden(column, true);
    state.m_Shown = 0;
  }
  setUpdatesEnabled(true);
  viewport()->update();
}

void CMainListView::SelectColumns() {
  if (GetCfg() == nullptr) return;
  std::vector<bool> before;
  for (int c = 0; c < GetColumnCount(); ++c) before.push_back(IsColumnShown(c));
  CSelectColumnsDlg dialog(this, this);
  if (dialog.exec() != QDialog::Accepted) return;
  for (int c = 0; c < GetColumnCount(); ++c) {
    if (IsColumnShown(c) != before[static_cast<size_t>(c)]) ShowColumn(c, IsColumnShown(c));
  }
}

void CMainListView::ResetColumns() {
  if (GetCfg() == nullptr) return;
  ApplyColumns();
  for (int c = 0; c < GetColumnCount(); ++c) ShowColumn(c, IsColumnShown(c));
}

// --- sorting ---------------------------------------------------------------------------------

void CMainListView::SortNow() {
  ++m_SortCount;
  m_bResort = false;
  if (GetCfg() == nullptr) return;
  // Only the units under one adapter are ordered among themselves; every group on its own, so
  // the program's row, the adapters and the order of the groups stay where the tree put them.
  m_pModel->SortGroups(
      [](const CMainListRow& row) { return row.m_pNode != nullptr && row.m_pNode->m_Depth == 1; },
      [this](const CMainListRow& a, const CMainListRow& b) { return CompareTexts(a.m_Cells, b.m_Cells); });
}

void CMainListView::ShowSortArrow() {
  const int primary = PrimarySortColumn();
  if (primary < 0) {
    header()->setSortIndicatorShown(false);
    return;
  }
  const int32_t direction = GetSortDirections()[0];
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(primary, direction == kSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void CMainListView::OnHeaderItemClick(int column) {
  if (GetCfg() == nullptr || column < 0 || column >= m_pModel->ColumnCount()) return;
  std::vector<int32_t>& keys = GetSortColumns();
  std::vector<int32_t>& directions = GetSortDirections();
  if (keys.empty() || directions.empty()) return;
  if (keys[0] == column) {
    directions[0] = directions[0] == kSortDescending ? kSortAscending : kSortDescending;
  } else {
    directions[0] = kSortAscending;
    // A secondary key on the same column adds nothing to the order, and a layout that names a
    // column twice is not taken back at the next start: it leaves, the keys after it move up.
    const auto again = std::find(keys.begin() + 1, keys.end(), column);
    if (again != keys.end()) {
      const size_t at = static_cast<size_t>(again - keys.begin());
      keys.erase(again);
      keys.push_back(-1);
      directions.erase(directions.begin() + static_cast<std::ptrdiff_t>(at));
      directions.push_back(kSortAscending);
    }
    keys[0] = column;
  }
  ShowSortArrow();
  SortNow();
  SetModified();
}
