// The main list of units.
#include "app/MainListView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "Common/Logging/Logging.h"
#include "app/App.h"
#include "app/FrameTools.h"
#include "app/MainFrame.h"
#include "app/OperationDispatcher.h"
#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "model/HostIntf.h"
#include "ui/AppMessageBox.h"
#include "ui/Images.h"
#include "ui/OperationKinds.h"
#include "ui/UiHost.h"
#include "views/AppPrinter.h"
#include "views/ListCfg.h"
#include "views/ListCtrlPrint.h"
#include "views/ListPrintSource.h"
#include "views/SelectColumnsDlg.h"
#include "views/UnitMenu.h"

namespace {

constexpr int kMainLayout = 0;  // the application's first layout is the main list's
constexpr int kRowPadding = 4;  // pixels above and below a row's text when no row is shown yet
constexpr int kDefaultScreenDpi = 96;
constexpr int kProductionUnits = 3;  // master, reference repeater and repeater under test
constexpr const char* kPdfFileName = "units.pdf";  // offered when there is no printer

// The commands whose enabling the list decides.
constexpr uint32_t kDeviceCommands[] = {kCmdWebPage, kCmdSetIp, kCmdFirmwareUpdate, kCmdConfigUpdate, kCmdPing,
                                        kCmdSniffing, kCmdEventLogging, kCmdClientTable, kCmdNodeTable, kCmdScanTable,
                                        kCmdPortTable, kCmdEventLog, kCmdSerialLogging, kCmdNoOperation18,
                                        kCmdSettingsViewer, kCmdForeignAp, kCmdAutoCommissioning,
                                        kCmdCommissioningProgress, kCmdDeviceManagement, kCmdAllTables,
                                        kCmdProperties, kCmdTelnetConsole};
// With nothing selected only these run (the tools that need no unit).
constexpr uint32_t kNoUnitCommands[] = {kCmdSerialLogging, kCmdSettingsViewer, kCmdForeignAp, kCmdAutoCommissioning,
                                        kCmdDeviceManagement};

// Sort types of the main list's columns (the others compare as text).
constexpr std::pair<int, int32_t> kSortTypes[] = {
    {kColMac, kSortTypeDottedHex},         {kColIp, kSortTypeDottedDecimal},     {kColMask, kSortTypeDottedDecimal},
    {kColGateway, kSortTypeDottedDecimal}, {kColSsid, kSortTypeTextToo},         {kColRssi, kSortTypeNumber},
    {kColHops, kSortTypeNumber},           {kColMaster, kSortTypeDottedHex},     {kColClients, kSortTypeNumber},
    {kColBridges, kSortTypeNumber},        {kColTxThroughput, kSortTypeNumber},  {kColRxThroughput, kSortTypeNumber},
    {kColChannel, kSortTypeNumber},        {kColMisses, kSortTypeNumber},        {kColRetries, kSortTypeNumber},
    {kColUpTime, kSortTypeDottedDecimal},  {kColTxPackets, kSortTypeNumber},     {kColRxPackets, kSortTypeNumber},
};

bool Contains(const uint32_t* first, const uint32_t* last, uint32_t value) {
  return std::find(first, last, value) != last;
}

// The list as the report prints it: rows in display order, columns as the header shows them.
class CMainListPrintSource : public IListPrintSource {
 public:
  CMainListPrintSource(const QTreeView& view, const CMainListModel& model, int rowHeight)
      : m_View(view), m_Model(model), m_Rows(model.RowsInOrder()), m_RowHeight(rowHeight) {}
  int GetItemCount() const override { return static_cast<int>(m_Rows.size()); }
  int GetColumnCount() const override { return m_View.header()->count(); }
  std::vector<int> GetColumnOrder() const override {
    std::vector<int> order;
    const QHeaderView* header = m_View.header();
    for (int p = 0; p < header->count(); ++p) order.push_back(header->logicalIndex(p));
    return order;
  }
  int GetColumnWidth(int column) const override {
    const QHeaderView* header = m_View.header();
    return header->isSectionHidden(column) ? 0 : header->sectionSize(column);
  }
  std::string GetHeading(int column) const override {
    return m_Model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
  }
  std::string GetItemText(int row, int column) const override {
    if (row < 0 || row >= GetItemCount()) return {};
    const std::vector<std::string>& cells = m_Rows[static_cast<size_t>(row)]->m_Cells;
    return column >= 0 && static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)]
                                                                     : std::string();
  }
  int GetRowHeight() const override { return m_RowHeight; }
  int GetHeaderHeight() const override {
    const QHeaderView* header = m_View.header();
    return header->height() > 0 && header->isVisible() ? header->height() : header->sizeHint().height();
  }
  QFont GetFont() const override { return m_View.font(); }
  int GetScreenDpiY() const override {
    const int dpi = m_View.logicalDpiY();
    return dpi > 0 ? dpi : kDefaultScreenDpi;
  }

 private:
  const QTreeView& m_View;
  const CMainListModel& m_Model;
  std::vector<const CMainListRow*> m_Rows;
  int m_RowHeight;
};

}  // namespace

// --- construction ----------------------------------------------------------------------------

CMainListView::CMainListView(CLumoraDoc* doc, QWidget* parent) : QTreeView(parent) {
  CApp* app = CApp::Instance();
  Init(doc, app != nullptr ? app->Layout(kMainLayout) : nullptr, app != nullptr ? app->Images(0) : nullptr);
}

CMainListView::CMainListView(CLumoraDoc* doc, CListCfg* layout, const CImages* images, QWidget* parent)
    : QTreeView(parent) {
  Init(doc, layout, images);
}

void CMainListView::Init(CLumoraDoc* doc, CListCfg* layout, const CImages* images) {
  m_pDoc = doc;
  m_pLayout = layout;
  m_pImages = images;
  m_pModel = new CMainListModel(this);
  m_pModel->SetLayout(layout);
  if (images != nullptr && layout != nullptr && layout->HasImages()) m_pModel->SetImages(&images->Images());
  setModel(m_pModel);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setUniformRowHeights(true);
  setExpandsOnDoubleClick(false);
  setItemsExpandable(false);
  setSortingEnabled(false);
  header()->setSectionsClickable(true);
  // A double click on a divider gives a shown column its stored width back, not its contents' width.
  disconnect(header(), &QHeaderView::sectionHandleDoubleClicked, this, nullptr);
  connect(header(), &QHeaderView::sectionHandleDoubleClicked, this, [this](int column) {
    if (column >= 0 && column < GetColumnCount() && IsColumnShown(column)) {
      header()->resizeSection(column, GetColumnState(column).m_StoredWidth);
    }
  });
  connect(header(), &QHeaderView::sectionClicked, this, &CMainListView::OnHeaderItemClick);
  m_Tree.SetTreeCtrl(this);
  OnInitialUpdate();
}

CMainListView::~CMainListView() {
  // The user's column changes reach the layout, which writes them at exit.
  if (m_bInitialized && GetCfg() != nullptr) ReadColumns();
  m_Tree.SetTreeCtrl(nullptr);
}

const std::vector<uint32_t>& CMainListView::MenuCommandsNotOffered() {
  static const std::vector<uint32_t> commands = {kCmdEventLogging, kCmdAutoCommissioning, kCmdProductionTest,
                                                 kCmdProductionDevice, kCmdCommissioningProgress, kCmdAllTables,
                                                 kCmdCloseDialogs};
  return commands;
}

void CMainListView::OnInitialUpdate() {
  if (m_bInitialized || m_pLayout == nullptr) return;
  m_bInitialized = true;
  Bind(m_pLayout, this);
  for (const auto& [column, type] : kSortTypes) {
    if (static_cast<size_t>(column) < SortTypes().size()) SortTypes()[static_cast<size_t>(column)] = type;
  }
  SetupColumns();
  ShowSortArrow();
  ShowOwnRow();
  // Device management lives hidden for the whole run; opening it is no request of the user's, so
  // it gets no units.
  OperationDispatcher(kOpDeviceManagement, {}, QPoint());
  CAccessPoint* thisComputer =
      m_pDoc != nullptr && m_pDoc->GetAccessPointCount() > 0 ? m_pDoc->GetAccessPoint(0) : nullptr;
  if (QWidget* mgmt = FindFrameTool(EFrameTool::kDeviceManagement, thisComputer)) mgmt->hide();
}

void CMainListView::DeleteAllRows() { m_pModel->Clear(); }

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
  const int image = SetInterfaceRow(m_FreshCells, node->m_pIntf);
  // A row whose texts and image stay as they are is not told to the view: it would only be laid
  // out and painted again (a large site's units answer every round, mostly with nothing new).
  if (image == row->m_Image && m_FreshCells == row->m_Cells) return;
  const int primary = PrimarySortColumn();
  if (primary >= 0 && (row->m_Cells.size() <= static_cast<size_t>(primary) ||
                       m_FreshCells[static_cast<size_t>(primary)] != row->m_Cells[static_cast<size_t>(primary)])) {
    m_bResort = true;
  }
  row->m_Cells.swap(m_FreshCells);
  row->m_Image = image;
  m_pModel->RowChanged(row);
}

void CMainListView::DeleteNode(TreeViewNode* node) { m_pModel->RemoveRow(m_pModel->FindRow(node)); }

// --- the document ----------------------------------------------------------------------------

void CMainListView::OnUpdate(IDocView*, int hint, void*) {
  if (!m_bActive || m_pDoc == nullptr) return;
  OnInitialUpdate();
  if (hint == kHintCleared) {
    m_Tree.Reset();
    return;
  }
  DrainNotifications();
}

void CMainListView::DrainNotifications() {
  // The records the notifications name live as long as the queue holds them: the document empties
  // it before it frees them, on this same thread.
  const bool bulk = NotificationQueue.Size() > kBulkDrainThreshold;
  std::vector<const CMainListRow*> selected;
  if (bulk) {
    selected = SelectedRows();
    m_pModel->BeginBulk();
  }
  // An interface named again while no row was added or removed since its last update would only
  // get the same text again: its record cannot change while this drain runs on the window's thread,
  // where replies are applied. A large site names each unit several times between two refreshes.
  std::unordered_map<const CHostIntf*, uint64_t> updatedAt;
  updatedAt.reserve(NotificationQueue.Size());
  DeviceNotification n;
  while (NotificationQueue.PopFront(n)) {
    if (n.intf != nullptr && (n.kind == kNotifyMissOrInterface || n.kind == kNotifyInfoMessage)) {
      const auto [at, first] = updatedAt.try_emplace(n.intf, 0);
      if (!first && at->second == m_Tree.GetShapeChanges()) continue;
      m_Tree.UpdateInterface(n.intf);
      at->second = m_Tree.GetShapeChanges();
    }
  }
  if (m_bResort && PrimarySortColumn() >= 0) SortNow();
  if (bulk) FinishBulk(selected);
  FitColumnsWhenAsked();
}

void CMainListView::FitColumnsWhenAsked() {
  const IUiHost* host = UiHost();
  if (host != nullptr && host->GetAutoSize()) FitColumnsToContents();
}

void CMainListView::FinishBulk(const std::vector<const CMainListRow*>& selected) {
  // The rows are laid out again once, before the next paint: told of thousands of changed rows,
  // the view would otherwise work out the place of each one. A drain that changed no row leaves
  // the view as it is (laid out again, it would be painted again).
  if (m_pModel->IsBulkChanged()) scheduleDelayedItemsLayout();
  // Texts that changed in place keep the view's rows, expansion and selection as they are.
  if (!m_pModel->EndBulk()) return;
  expandAll();
  // Rows are kept across the reset; those that are still there are selected again.
  const std::vector<const CMainListRow*> rows = m_pModel->RowsInOrder();
  const std::unordered_set<const CMainListRow*> present(rows.begin(), rows.end());
  QItemSelection selection;
  for (const CMainListRow* row : selected) {
    if (present.count(row) == 0) continue;
    const QModelIndex index = m_pModel->IndexOf(row);
    selection.select(index, index);
  }
  if (!selection.isEmpty()) {
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

void CMainListView::RebuildList() {
  if (!m_bActive || m_pDoc == nullptr) return;
  OnInitialUpdate();
  m_pModel->BeginBulk();
  m_Tree.Reset();
  // Local interfaces first, so that every unit finds the nodes of the adapters that saw it.
  std::vector<CHostIntf*> local;
  std::vector<CHostIntf*> others;
  m_pDoc->ForEachHostIntf([&](CHostIntf& intf) { (intf.IsLocalInterface() ? local : others).push_back(&intf); });
  for (CHostIntf* intf : local) m_Tree.UpdateInterface(intf);
  for (CHostIntf* intf : others) m_Tree.UpdateInterface(intf);
  if (PrimarySortColumn() >= 0) SortNow();
  m_pModel->EndBulk();
  expandAll();
  SelectOwnRow();
  FitColumnsWhenAsked();
}

void CMainListView::Activate() {
  m_bActive = true;
  RebuildList();
}

void CMainListView::Deactivate() {
  m_Tree.Reset();
  m_pModel->Clear();
  m_bActive = false;
}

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

// --- selection and commands --------------------------------------------------------------------

void CMainListView::HoldSelection(bool hold) {
  m_bHoldSelection = hold;
  m_HeldSelection.reset();
}

std::vector<const CMainListRow*> CMainListView::SelectedRows() const {
  if (m_bHoldSelection && m_HeldSelection) return *m_HeldSelection;
  std::vector<const CMainListRow*> rows;
  const QItemSelectionModel* selection = selectionModel();
  if (selection == nullptr || !selection->hasSelection()) {
    if (m_bHoldSelection) m_HeldSelection = rows;
    return rows;
  }
  // The selection is asked once for its rows, not once per row of a list of thousands.
  std::unordered_set<const CMainListRow*> chosen;
  for (const QModelIndex& index : selection->selectedRows()) {
    if (const CMainListRow* row = m_pModel->RowOf(index)) chosen.insert(row);
  }
  if (chosen.size() == 1) {
    // One row (the program's own, most of the time) needs no walk of every row for its order.
    rows.push_back(*chosen.begin());
  } else if (!chosen.empty()) {
    for (const CMainListRow* row : m_pModel->RowsInOrder()) {
      if (chosen.count(row) != 0) rows.push_back(row);
    }
  }
  if (m_bHoldSelection) m_HeldSelection = rows;
  return rows;
}

const CMainListRow* CMainListView::FirstSelectedRow() const {
  const std::vector<const CMainListRow*> rows = SelectedRows();
  return rows.empty() ? nullptr : rows.front();
}

CAccessPoint* CMainListView::GetDeviceAt(const CMainListRow* row) const {
  if (row == nullptr) return nullptr;
  if (row->m_pNode == nullptr) {
    return m_pDoc != nullptr && m_pDoc->GetAccessPointCount() > 0 ? m_pDoc->GetAccessPoint(0) : nullptr;
  }
  return row->m_pNode->m_pIntf != nullptr ? row->m_pNode->m_pIntf->GetAccessPoint() : nullptr;
}

std::vector<CAccessPoint*> CMainListView::GetSelectedDevices() const {
  std::vector<CAccessPoint*> units;
  GetSelectedDevices(units);
  return units;
}

void CMainListView::SelectedDevices(std::vector<CAccessPoint*>& units) const {
  units.clear();
  for (const CMainListRow* row : SelectedRows()) {
    if (CAccessPoint* unit = GetDeviceAt(row)) units.push_back(unit);
  }
}

QPoint CMainListView::GetSelectedDevices(std::vector<CAccessPoint*>& units) const {
  SelectedDevices(units);
  const std::vector<const CMainListRow*> rows = SelectedRows();
  QPoint point(0, 0);
  if (!rows.empty()) point = viewport()->mapToGlobal(visualRect(m_pModel->IndexOf(rows.front())).topLeft());
  point.ry() += kDialogOffsetY;
  point.setX(mapToGlobal(QPoint(0, 0)).x() + width() / 4);
  return point;
}

void CMainListView::RunOperation(int kind) {
  std::vector<CAccessPoint*> units;
  const QPoint point = GetSelectedDevices(units);
  OperationDispatcher(kind, units, point);
}

void CMainListView::OnDeviceCommand(uint32_t command) {
  switch (command) {
    case kCmdAllTables:
      OnAllTables();
      return;
    case kCmdProductionTest:
      OnProductionTest();
      return;
    case kCmdProductionDevice:
      OnProductionDevice();
      return;
    case kCmdTelnetConsole:
      RunOperation(kOpTelnet);
      return;
    default:
      RunOperation(FindOperationKind(command));
  }
}

void CMainListView::OnAllTables() {
  std::vector<CAccessPoint*> units;
  const QPoint point = GetSelectedDevices(units);
  for (int kind : {kOpClientTable, kOpNodeTable, kOpScanTable, kOpPortTable}) OperationDispatcher(kind, units, point);
}

bool CMainListView::OnProductionTest() {
  std::vector<CAccessPoint*> selected;
  GetSelectedDevices(selected);
  return RunProductionTest(m_pDoc, selected, this);
}

bool CMainListView::RunProductionTest(CLumoraDoc* doc, const std::vector<CAccessPoint*>& selected, QWidget* parent) {
  std::vector<CAccessPoint*> units;
  std::string without;  // selected units that do not report the extended information the test reads
  size_t radios = 0;  // the selected units that are not this computer, each once
  std::vector<const CAccessPoint*> seen;
  for (CAccessPoint* unit : selected) {
    // A unit seen on two adapters, or by its access point as well as by an adapter, has a row under
    // each: selecting both is still one unit. This computer's own rows are no radio to test.
    if (unit->IsLocalInterface() || std::find(seen.begin(), seen.end(), unit) != seen.end()) continue;
    seen.push_back(unit);
    ++radios;
    if (unit->HasExtendedInfo()) {
      units.push_back(unit);
    } else {
      without += (without.empty() ? "" : ", ") + unit->GetDisplayName();
    }
  }
  // Three selected, but not all of them usable: saying "3 units must be selected" would be wrong.
  if (radios == static_cast<size_t>(kProductionUnits) && !without.empty()) {
    AppMessageBox("The production test needs the extended information of each unit, which these selected units do "
                  "not report: " + without,
                  "Error");
    return false;
  }
  if (selected.empty() && doc != nullptr) {
    for (size_t i = 0; i < doc->GetAccessPointCount(); ++i) {
      CAccessPoint* unit = doc->GetAccessPoint(i);
      if (unit != nullptr && unit->HasExtendedInfo()) units.push_back(unit);
    }
  }
  if (units.size() != static_cast<size_t>(kProductionUnits)) {
    AppMessageBox("3 units must be selected. A Master, Reference Repeater, and Repeater Under Test", "Error");
    return false;
  }
  if (const auto& open = ToolRegistry().FrameCommands().m_ProductionTest) open(parent, units);
  return true;
}

void CMainListView::OnProductionDevice() {
  std::vector<CAccessPoint*> units;
  GetSelectedDevices(units);
  CAccessPoint* unit = units.size() == 1 ? units.front() : nullptr;
  const auto& open = ToolRegistry().FrameCommands().m_ProductionDevice;
  if (!open) {
    LOG_PRINTF(LogFlags(kLogInfo, kAreaApp), "Production device record: no tool registered.\n");
    return;
  }
  open(this, unit);
}

bool CMainListView::OnUpdateDeviceCommand(uint32_t command) const {
  if (!Contains(std::begin(kDeviceCommands), std::end(kDeviceCommands), command)) return true;
  const int kind = FindOperationKind(command);
  const bool imported = m_pDoc != nullptr && m_pDoc->IsImported();
  if (imported && IsImportBlockedKind(kind)) return false;
  // The console is a unit on the network, as its web page is: not while an archive is shown.
  if (imported && command == kCmdTelnetConsole) return false;
  std::vector<CAccessPoint*> units;
  // Asked for every command several times a second: the dialog's place is not worked out.
  SelectedDevices(units);
  if (units.size() == 1) {
    const CAccessPoint& unit = *units.front();
    switch (command) {
      case kCmdAllTables: {
        int tables = 0;
        for (int k : {kOpScanTable, kOpPortTable, kOpNodeTable, kOpClientTable}) tables += unit.CanSend(k) ? 1 : 0;
        return tables >= 2;
      }
      case kCmdPing:
        return !unit.IsLocalInterface();
      case kCmdEventLogging:
        return unit.CanSend(kOpEventLog);
      case kCmdConfigUpdate:
        return unit.CanSend(kOpConfigUpdate);
      case kCmdSettingsViewer:
        return true;
      case kCmdCommissioningProgress:
        return false;
      default:
        return kind == kNoOperationKind || unit.CanSend(static_cast<uint32_t>(kind));
    }
  }
  if (units.empty()) return Contains(std::begin(kNoUnitCommands), std::end(kNoUnitCommands), command);
  return command != kCmdCommissioningProgress;
}

QMenu* CMainListView::CreateUnitMenu(int menuId) {
  // Commissioning progress belongs to the auto-commissioning dialog and the topology's Train units.
  return BuildUnitMenu(
      this, menuId, {kCmdCommissioningProgress}, [this](uint32_t command) { return OnUpdateDeviceCommand(command); },
      [this](uint32_t command) { OnDeviceCommand(command); });
}

void CMainListView::contextMenuEvent(QContextMenuEvent* event) {
  if (QWidget* frame = window()) frame->activateWindow();
  if (event->reason() == QContextMenuEvent::Keyboard) return;
  const CMainListRow* row = FirstSelectedRow();
  if (row == nullptr || row == m_pModel->OwnRow()) return;
  const CAccessPoint* unit = GetDeviceAt(row);
  std::unique_ptr<QMenu> menu(CreateUnitMenu(unit != nullptr && unit->IsTrain() ? kTrainUnitMenu : kUnitMenu));
  if (menu) menu->exec(event->globalPos());
}

void CMainListView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  CAccessPoint* unit = GetDeviceAt(m_pModel->RowOf(index));
  if (index.isValid() && CHost::IsRadio(unit)) {
    std::vector<CAccessPoint*> one{unit};
    const QPoint point = viewport()->mapToGlobal(visualRect(index).topLeft()) + QPoint(0, kDialogOffsetY);
    OperationDispatcher(unit->HasZeroIp() ? kOpSetIp : kOpWebPage, one, point);
  }
  QTreeView::mouseDoubleClickEvent(event);
}

// --- printing --------------------------------------------------------------------------------

int CMainListView::PrintRowHeight() const {
  const CMainListRow* first = m_pModel->Root().m_Children.empty() ? nullptr : m_pModel->Root().m_Children[0].get();
  const int height = first != nullptr ? rowHeight(m_pModel->IndexOf(first)) : 0;
  return height > 0 ? height : fontMetrics().height() + 2 * kRowPadding;
}

bool CMainListView::PrintList(QPrinter& printer) {
  CMainListPrintSource source(*this, *m_pModel, PrintRowHeight());
  CListCtrlPrint report;
  return report.Print(printer, source, kPrintTitle, std::string());
}

bool CMainListView::OnFilePrint() {
  if (!HasPrinter()) {
    std::unique_ptr<QPrinter> pdf = OfferPdfPrinter(this, "the list", kPdfFileName);
    return pdf != nullptr && PrintList(*pdf);
  }
  QPrinter* printer = GetAppPrinter(true);
  if (printer == nullptr) return false;
  QPrintDialog dialog(printer, this);
  // The report goes to a printer; a printer that writes a file keeps its file.
  dialog.setOption(QAbstractPrintDialog::PrintToFile, printer->outputFormat() == QPrinter::PdfFormat);
  if (dialog.exec() != QDialog::Accepted) return false;
  return PrintList(*printer);
}

bool CMainListView::OnFilePrintDirect() {
  if (!HasPrinter()) {
    std::unique_ptr<QPrinter> pdf = OfferPdfPrinter(this, "the list", kPdfFileName);
    return pdf != nullptr && PrintList(*pdf);
  }
  QPrinter* printer = GetAppPrinter(true);
  return printer != nullptr && PrintList(*printer);
}

bool CMainListView::OnFilePrintPreview() {
  CMainListPrintSource source(*this, *m_pModel, PrintRowHeight());
  CListCtrlPrint report;
  // Without a printer the preview shows the pages on the default paper; its print button then
  // offers a PDF file.
  QPrinter* printer = HasPrinter() ? GetAppPrinter(true) : nullptr;
  if (printer != nullptr) return report.Preview(this, *printer, source, kPrintTitle, std::string());
  QPrinter paper(QPrinter::HighResolution);
  return report.Preview(this, paper, source, kPrintTitle, std::string());
}

bool CMainListView::PrintToPdf(const std::string& path) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(path));
  return PrintList(printer);
}
