// The detection tree's sort state and its rows' entries.
#include "foreignap/APTreeCtrl.h"

#include <QHeaderView>
#include <QTreeWidgetItem>

#include "foreignap/TreeRows.h"

// Turns header clicks into a sort column and order, and leaves the sorting to a handler, while
// each row carries its entry as a pointer stored as a number in the user data of column 0.
CAPTreeCtrl::CAPTreeCtrl(QWidget* parent) : CColumnTreeCtrl(parent) {
  connect(GetHeaderCtrl(), &QHeaderView::sectionClicked, this, &CAPTreeCtrl::OnHeaderClick);
}

int CAPTreeCtrl::RequestSort() {
  if (m_SortColumn >= kSortableColumns) return 0;
  if (m_OnSort) m_OnSort(m_SortColumn, m_Ascending != 0);
  return 1;
}

void CAPTreeCtrl::UpdateArrows() {
  QHeaderView* header = GetHeaderCtrl();
  if (m_SortColumn < 0) {
    header->setSortIndicatorShown(false);
    return;
  }
  header->setSortIndicatorShown(true);
  header->setSortIndicator(m_SortColumn, m_Ascending != 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CAPTreeCtrl::OnHeaderClick(int column) {
  if (column == m_SortColumn) {
    m_Ascending = m_Ascending != 0 ? 0 : 1;
  } else {
    m_SortColumn = column;
    m_Ascending = 1;
  }
  // Column and order are already stored here, so they stay changed even for a column that does not
  // sort.
  if (RequestSort() == 1) UpdateArrows();
  GetTreeCtrl()->viewport()->update();
}

CTreeEntry* CAPTreeCtrl::EntryOf(const QTreeWidgetItem* item) {
  if (item == nullptr) return nullptr;
  // A row that never went through SetEntry holds no value, which converts to 0 and so gives null.
  return reinterpret_cast<CTreeEntry*>(item->data(0, Qt::UserRole).value<quintptr>());
}

void CAPTreeCtrl::SetEntry(QTreeWidgetItem* item, CTreeEntry* entry) {
  item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
}
