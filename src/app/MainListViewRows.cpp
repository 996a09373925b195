// The main list's rows: the program's own row and one per interface, with their texts and images,
// as the tree of interfaces inserts, updates and removes them.
#include <QItemSelectionModel>

#include <algorithm>
#include <bit>
#include <cstdint>

#include "app/MainListView.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "ui/Images.h"

namespace {

constexpr int kCellBits = 64;
static_assert(kMainListColumnCount <= kCellBits, "a row's changed cells are kept as bits");

// The columns whose texts differ, a bit each; rows of different lengths differ everywhere.
uint64_t ChangedCells(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  if (before.size() != after.size() || before.size() > kCellBits) return ~uint64_t{0};
  uint64_t changed = 0;
  for (size_t column = 0; column < after.size(); ++column) {
    if (after[column] != before[column]) changed |= uint64_t{1} << column;
  }
  return changed;
}

}  // namespace

// --- rows ------------------------------------------------------------------------------------

int CMainListView::ImageOf(const MainListRowType& type) const {
  if (m_pImages == nullptr || !HasImages()) return -1;
  switch (type.m_Source) {
    case EIconSource::kEntry:
      return m_pImages->GetIcon(type.m_Value);
    case EIconSource::kMode:
      return m_pImages->GetIconForTypeOrDefault(static_cast<uint8_t>(type.m_Value));
    case EIconSource::kImage:
      return type.m_Value;
    default:
      return -1;
  }
}

void CMainListView::ShowOwnRow() {
  if (m_pDoc == nullptr || m_pModel->ColumnCount() == 0) return;
  CAccessPoint* self = m_pDoc->GetAccessPointCount() > 0 ? m_pDoc->GetAccessPoint(0) : nullptr;
  if (self == nullptr) return;
  const std::string& imported = m_pDoc->GetImportFileName();
  MainListCells cells(kMainListColumnCount);
  cells[kColName] = OwnRowName(*self, imported);
  const MainListRowType type = OwnRowType(!imported.empty());
  cells[kColType] = type.m_Type;
  SetDeviceColumns(*self, cells);
  m_pModel->InsertRow(nullptr, 0, nullptr, std::move(cells), ImageOf(type));
  SelectOwnRow();
}

void CMainListView::SelectOwnRow() {
  if (m_pModel->IsBulk()) return;
  const QModelIndex own = m_pModel->IndexOf(m_pModel->OwnRow());
  if (own.isValid() && selectionModel() != nullptr) {
    selectionModel()->setCurrentIndex(own, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

int CMainListView::PrimarySortColumn() const {
  if (!IsSorted()) return -1;
  const std::vector<int32_t>& keys = const_cast<CMainListView*>(this)->GetSortColumns();
  if (keys.empty() || keys[0] < 0 || keys[0] >= m_pModel->ColumnCount()) return -1;
  return keys[0];
}

int CMainListView::SetInterfaceRow(std::vector<std::string>& cells, CHostIntf* intf) {
  cells.resize(kMainListColumnCount);
  CAccessPoint* unit = intf->GetAccessPoint();
  cells[kColName] = InterfaceRowName(*intf, unit);
  const MainListRowType type = InterfaceRowType(*intf, unit);
  cells[kColType] = type.m_Type;
  SetInterfaceColumns(*intf, unit, cells);
  if (unit != nullptr) SetDeviceColumns(*unit, cells);
  return ImageOf(type);
}

void CMainListView::ClearItems() {
  m_pModel->Clear();
  ShowOwnRow();
}

void CMainListView::InsertNode(TreeViewNode* node) {
  if (node == nullptr || node->m_pIntf == nullptr || m_pModel->ColumnCount() == 0) return;
  CMainListRow* parentRow = node->m_pParent != nullptr ? m_pModel->FindRow(node->m_pParent) : nullptr;
  // A root, or a node whose parent has no row: just below the program's own row, never above it.
  const int position = parentRow != nullptr ? 0 : std::min(1, m_pModel->TopLevelCount());
  std::vector<std::string> cells;
  const int image = SetInterfaceRow(cells, node->m_pIntf);
  m_bResort = true;
  m_pModel->InsertRow(parentRow, position, node, std::move(cells), image);
  if (parentRow != nullptr && !m_pModel->IsBulk()) {
    const QModelIndex parentIndex = m_pModel->IndexOf(parentRow);
    if (!isExpanded(parentIndex)) expand(parentIndex);
  }
}

void CMainListView::UpdateNode(TreeViewNode* node) {
  CMainListRow* row = node != nullptr ? m_pModel->FindRow(node) : nullptr;
  if (row == nullptr || node->m_pIntf == nullptr) return;
  // An update starts from the row's own texts: a column the row's kind does not write (the radio
  // columns of a basic unit, a gateway of 0.0.0.0) keeps what this row showed, never what the row
  // updated before it showed.
  m_FreshCells = row->m_Cells;
  const int image = SetInterfaceRow(m_FreshCells, node->m_pIntf);
  // A row whose texts and image stay as they are is not told to the view: it would only be laid
  // out and painted again (a large site's units answer every round, mostly with nothing new). Of
  // a row that changed, only the cells that changed are painted again: at a large site that is
  // mostly the up time, one column of the rows in sight.
  const uint64_t changed = ChangedCells(row->m_Cells, m_FreshCells) | (image != row->m_Image ? 1u : 0u);
  if (changed == 0) return;
  const int primary = PrimarySortColumn();
  if (primary >= 0 && (row->m_Cells.size() <= static_cast<size_t>(primary) ||
                       m_FreshCells[static_cast<size_t>(primary)] != row->m_Cells[static_cast<size_t>(primary)])) {
    m_bResort = true;
  }
  row->m_Cells.swap(m_FreshCells);
  row->m_Image = image;
  if (m_pModel->IsBulk()) m_BulkChangedCells[row] |= changed;
  m_pModel->RowChanged(row, std::countr_zero(changed), kCellBits - 1 - std::countl_zero(changed));
}

void CMainListView::DeleteNode(TreeViewNode* node) { m_pModel->RemoveRow(m_pModel->FindRow(node)); }
