// The main list's rows as a Qt item model.
#include "app/MainListModel.h"

#include <algorithm>

#include "views/ListCfg.h"
#include "views/ListCfgHelp.h"

// Holds a tree of rows and presents it to Qt views. Each row is owned by its parent, from m_Root
// down, and a model index carries the row's pointer, so a row keeps its address while it moves
// among its siblings. m_ByNode leads from a node to its row and must change together with the
// tree. Inserting, removing and changing rows tell the views at once, unless BeginBulk came
// before: then EndBulk tells them in one go. Cell texts are stored ready made, and data() just
// hands them out.
CMainListModel::CMainListModel(QObject* parent) : QAbstractItemModel(parent) {}

CMainListModel::~CMainListModel() = default;

int CMainListModel::ColumnCount() const { return m_pLayout != nullptr ? m_pLayout->GetColumnCount() : 0; }

// Within a bulk change the reset opened here stays open until EndBulk closes it; otherwise the
// method opens and closes its own. The map is emptied with the rows because it holds bare pointers
// to them.
void CMainListModel::Clear() {
  if (m_Bulk) ResetForBulk();
  if (!m_Bulk) beginResetModel();
  m_Root.m_Children.clear();
  m_ByNode.clear();
  if (!m_Bulk) endResetModel();
}

// Bulk changes do not nest: a second call does nothing, and the first EndBulk ends the whole
// change.
void CMainListModel::BeginBulk() {
  if (m_Bulk) return;
  m_Bulk = true;
  m_BulkReset = false;
  m_BulkChanged = false;
}

// m_BulkReset lets the reset begin once however many rows follow, so that it matches the one
// endResetModel in EndBulk.
void CMainListModel::ResetForBulk() {
  if (m_BulkReset) return;
  beginResetModel();
  m_BulkReset = true;
}

bool CMainListModel::EndBulk() {
  if (!m_Bulk) return false;
  m_Bulk = false;
  if (m_BulkReset) {
    m_BulkReset = false;
    endResetModel();
    return true;
  }
  // Needed just without a reset, since a reset makes the views read all texts again anyway.
  if (m_BulkChanged) TellAllChanged(m_Root);
  m_BulkChanged = false;
  return false;
}

// One dataChanged range must lie under a single parent, hence a signal per group and the
// recursion. The first and last positions are known here, so the indexes are made without
// searching the siblings.
void CMainListModel::TellAllChanged(const CMainListRow& parent) {
  if (parent.m_Children.empty()) return;
  const int last = std::max(0, ColumnCount() - 1);
  const int count = static_cast<int>(parent.m_Children.size());
  CMainListRow* first = parent.m_Children.front().get();
  CMainListRow* end = parent.m_Children.back().get();
  emit dataChanged(createIndex(0, 0, first), createIndex(count - 1, last, end));
  for (const auto& child : parent.m_Children) TellAllChanged(*child);
}

// A linear search among the siblings, so its cost grows with the group. The root has no parent and
// gives -1.
int CMainListModel::PositionOf(const CMainListRow* row) const {
  const CMainListRow* parent = row->m_pParent;
  if (parent == nullptr) return -1;
  const auto& siblings = parent->m_Children;
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == row) return static_cast<int>(i);
  }
  return -1;
}

// The root maps to the invalid index, which is how Qt names the parent of top-level rows;
// InsertRow and RemoveRow rely on that.
QModelIndex CMainListModel::IndexOf(const CMainListRow* row, int column) const {
  if (row == nullptr || row == &m_Root) return QModelIndex();
  const int position = PositionOf(row);
  if (position < 0) return QModelIndex();
  return createIndex(position, column, const_cast<CMainListRow*>(row));
}

CMainListRow* CMainListModel::RowOf(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return nullptr;
  return static_cast<CMainListRow*>(index.internalPointer());
}

CMainListRow* CMainListModel::InsertRow(CMainListRow* parent, int position, TreeViewNode* node,
                                        std::vector<std::string> cells, int image) {
  if (parent == nullptr) parent = &m_Root;
  const int count = static_cast<int>(parent->m_Children.size());
  // With 3 children, position 10 becomes 3 and -1 becomes 0. The views are told this same number,
  // so it must be final before beginInsertRows.
  position = std::clamp(position, 0, count);
  if (m_Bulk) ResetForBulk();
  if (!m_Bulk) beginInsertRows(IndexOf(parent), position, position);
  auto row = std::make_unique<CMainListRow>();
  row->m_pNode = node;
  row->m_pParent = parent;
  row->m_Cells = std::move(cells);
  // Short rows are filled up with empty texts and long ones cut, giving one cell per column of the
  // present layout.
  row->m_Cells.resize(static_cast<size_t>(std::max(0, ColumnCount())));
  row->m_Image = image;
  CMainListRow* result = row.get();
  parent->m_Children.insert(parent->m_Children.begin() + position, std::move(row));
  // If the node already has a row, the newer row takes over the entry. A row without a node is not
  // entered; OwnRow finds it at the top level.
  if (node != nullptr) m_ByNode[node] = result;
  if (!m_Bulk) endInsertRows();
  return result;
}

void CMainListModel::RowChanged(CMainListRow* row, int firstColumn, int lastColumn) {
  if (row == nullptr) return;
  if (m_Bulk) {
    // Which row and columns changed is not kept, as EndBulk reports the whole tree.
    m_BulkChanged = true;
    return;
  }
  const int last = std::max(0, ColumnCount() - 1);
  firstColumn = std::clamp(firstColumn, 0, last);
  // The lower bound is the clamped first column, so the range cannot run backwards: with 5
  // columns, 3 to 9 becomes 3 to 4, and 7 to 2 becomes 4 to 4.
  lastColumn = std::clamp(lastColumn, firstColumn, last);
  emit dataChanged(IndexOf(row, firstColumn), IndexOf(row, lastColumn));
}

// Takes the row and everything below it out of the map. An entry that meanwhile points to another
// row of the same node is left alone.
void CMainListModel::Forget(CMainListRow* row) {
  for (auto& child : row->m_Children) Forget(child.get());
  if (row->m_pNode != nullptr) {
    const auto it = m_ByNode.find(row->m_pNode);
    if (it != m_ByNode.end() && it->second == row) m_ByNode.erase(it);
  }
}

void CMainListModel::RemoveRow(CMainListRow* row) {
  if (row == nullptr || row == &m_Root) return;
  const int position = PositionOf(row);
  if (position < 0) return;
  CMainListRow* parent = row->m_pParent;
  if (m_Bulk) ResetForBulk();
  if (!m_Bulk) beginRemoveRows(IndexOf(parent), position, position);
  // Must come before the erase, which destroys the row and its children while the map still points
  // to them.
  Forget(row);
  parent->m_Children.erase(parent->m_Children.begin() + position);
  if (!m_Bulk) endRemoveRows();
}

CMainListRow* CMainListModel::FindRow(const TreeViewNode* node) const {
  const auto it = m_ByNode.find(node);
  return it != m_ByNode.end() ? it->second : nullptr;
}

CMainListRow* CMainListModel::OwnRow() const {
  for (const auto& row : m_Root.m_Children) {
    if (row->m_pNode == nullptr) return row.get();
  }
  return nullptr;
}

// The top-level rows keep their order, but the walk goes on below rows that are not picked.
// Sorting moves the owning pointers and not the rows, so parent pointers and map entries stay
// valid.
void CMainListModel::SortChildren(CMainListRow& row, const std::function<bool(const CMainListRow&)>& sortsChildren,
                                  const RowCompare& compare) {
  if (&row != &m_Root && sortsChildren(row)) {
    std::stable_sort(row.m_Children.begin(), row.m_Children.end(),
                     [&compare](const std::unique_ptr<CMainListRow>& a, const std::unique_ptr<CMainListRow>& b) {
                       return compare(*a, *b) < 0;
                     });
  }
  for (auto& child : row.m_Children) SortChildren(*child, sortsChildren, compare);
}

void CMainListModel::SortGroups(const std::function<bool(const CMainListRow&)>& sortsChildren,
                                const RowCompare& compare) {
  // The open reset already makes the views drop their indexes, so no layout signals are needed.
  if (m_BulkReset) {
    SortChildren(m_Root, sortsChildren, compare);
    return;
  }
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Read after the signal above, because views may create persistent indexes in answer to it. The
  // rows are remembered by pointer, since positions change in the sort: an index on a row that
  // moves from 2 to 0 must become position 0, same column.
  const QModelIndexList before = persistentIndexList();
  std::vector<std::pair<CMainListRow*, int>> held;
  held.reserve(static_cast<size_t>(before.size()));
  for (const QModelIndex& index : before) held.emplace_back(RowOf(index), index.column());
  SortChildren(m_Root, sortsChildren, compare);
  QModelIndexList after;
  after.reserve(before.size());
  for (const auto& [row, column] : held) after.append(IndexOf(row, column));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::vector<const CMainListRow*> CMainListModel::RowsInOrder() const {
  std::vector<const CMainListRow*> rows;
  std::vector<const CMainListRow*> stack;
  // Pushed in reverse so the first row comes off the stack first: A with children a1 and a2,
  // followed by B, gives A, a1, a2, B.
  for (auto it = m_Root.m_Children.rbegin(); it != m_Root.m_Children.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const CMainListRow* row = stack.back();
    stack.pop_back();
    rows.push_back(row);
    for (auto it = row->m_Children.rbegin(); it != row->m_Children.rend(); ++it) stack.push_back(it->get());
  }
  return rows;
}

QModelIndex CMainListModel::index(int row, int column, const QModelIndex& parent) const {
  const CMainListRow* owner = parent.isValid() ? RowOf(parent) : &m_Root;
  if (owner == nullptr || row < 0 || column < 0 || column >= ColumnCount() ||
      row >= static_cast<int>(owner->m_Children.size())) {
    return QModelIndex();
  }
  return createIndex(row, column, owner->m_Children[static_cast<size_t>(row)].get());
}

QModelIndex CMainListModel::parent(const QModelIndex& child) const {
  const CMainListRow* row = RowOf(child);
  if (row == nullptr || row->m_pParent == nullptr || row->m_pParent == &m_Root) return QModelIndex();
  // Column 0, because rowCount gives children to that column alone.
  return IndexOf(row->m_pParent, 0);
}

int CMainListModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  const CMainListRow* owner = parent.isValid() ? RowOf(parent) : &m_Root;
  return owner != nullptr ? static_cast<int>(owner->m_Children.size()) : 0;
}

int CMainListModel::columnCount(const QModelIndex&) const { return ColumnCount(); }

QVariant CMainListModel::data(const QModelIndex& index, int role) const {
  const CMainListRow* row = RowOf(index);
  if (row == nullptr) return QVariant();
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      if (column >= 0 && column < static_cast<int>(row->m_Cells.size())) {
        return QString::fromStdString(row->m_Cells[static_cast<size_t>(column)]);
      }
      return QString();
    case Qt::DecorationRole:
      if (column == 0 && m_pImages != nullptr && row->m_Image >= 0 && row->m_Image < m_pImages->size()) {
        return m_pImages->at(row->m_Image);
      }
      return QVariant();
    case Qt::TextAlignmentRole:
      if (m_pLayout != nullptr && column < m_pLayout->GetColumnCount()) {
        return QVariant::fromValue(ToQtAlignment(m_pLayout->GetAlignment(column)));
      }
      return QVariant();
    default:
      return QVariant();
  }
}

// Headings come straight from the layout, so there are none until one is set.
QVariant CMainListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || m_pLayout == nullptr || section < 0 || section >= m_pLayout->GetColumnCount()) {
    return QVariant();
  }
  if (role == Qt::DisplayRole) return QString::fromStdString(m_pLayout->GetHeading(section));
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(ToQtAlignment(m_pLayout->GetAlignment(section)));
  return QVariant();
}
