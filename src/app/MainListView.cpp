// The main list of units: its construction over the main list layout, and keeping its rows in step
// with the document. The rest of the class: the rows themselves (MainListViewRows.cpp), columns and
// sorting (MainListViewColumns.cpp), the selection and the per-unit commands
// (MainListViewCommands.cpp) and printing (MainListViewPrint.cpp).
#include "app/MainListView.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <bit>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "app/App.h"
#include "app/FrameTools.h"
#include "app/OperationDispatcher.h"
#include "model/HostIntf.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "ui/Images.h"
#include "ui/OperationKinds.h"
#include "ui/UiHost.h"
#include "views/ListCfg.h"

namespace {

constexpr int kMainLayout = 0;  // the application's first layout is the main list's

// Sort types of the main list's columns (the others compare as text).
constexpr std::pair<int, int32_t> kSortTypes[] = {
    {kColMac, kSortTypeDottedHex},         {kColIp, kSortTypeDottedDecimal},     {kColMask, kSortTypeDottedDecimal},
    {kColGateway, kSortTypeDottedDecimal}, {kColSsid, kSortTypeTextToo},         {kColRssi, kSortTypeNumber},
    {kColHops, kSortTypeNumber},           {kColMaster, kSortTypeDottedHex},     {kColClients, kSortTypeNumber},
    {kColBridges, kSortTypeNumber},        {kColTxThroughput, kSortTypeNumber},  {kColRxThroughput, kSortTypeNumber},
    {kColChannel, kSortTypeNumber},        {kColMisses, kSortTypeNumber},        {kColRetries, kSortTypeNumber},
    {kColUpTime, kSortTypeDottedDecimal},  {kColTxPackets, kSortTypeNumber},     {kColRxPackets, kSortTypeNumber},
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
  // The selected rows are asked for several times a second (the commands' states); they are worked
  // out again only after the selection, the rows or their order changed.
  const auto forget = [this] { m_SelectedRowsCache.reset(); };
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, forget);
  connect(m_pModel, &QAbstractItemModel::rowsInserted, this, forget);
  connect(m_pModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, forget);
  connect(m_pModel, &QAbstractItemModel::modelAboutToBeReset, this, forget);
  connect(m_pModel, &QAbstractItemModel::modelReset, this, forget);
  connect(m_pModel, &QAbstractItemModel::layoutChanged, this, forget);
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

void CMainListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
  // Told of a drain's changed texts, all rows of a parent at once: the rows keep their heights,
  // and the drain knows which cells changed (RepaintChangedCells), so the tree view need not work
  // out the place of every row and cell of a range of thousands of rows.
  if (m_bTextsChanging) return;
  QTreeView::dataChanged(topLeft, bottomRight, roles);
}

void CMainListView::FitColumnsWhenAsked() {
  const IUiHost* host = UiHost();
  if (host != nullptr && host->GetAutoSize()) FitColumnsToContents();
}

void CMainListView::FinishBulk(const std::vector<const CMainListRow*>& selected) {
  // Texts that changed in place keep the view's rows, expansion, selection and layout as they are:
  // the view paints again, but is not laid out again (that would also repaint both scroll bars, a
  // large site's every round). A drain that changed no row tells nothing.
  m_bTextsChanging = true;
  const bool reset = m_pModel->EndBulk();
  m_bTextsChanging = false;
  if (!reset) RepaintChangedCells();
  m_BulkChangedCells.clear();
  if (!reset) return;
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

void CMainListView::RepaintChangedCells() {
  if (m_BulkChangedCells.empty()) return;
  // The rows in sight, top to bottom: one rectangle around their changed cells. The tree view
  // paints the columns a single rectangle spans, and a whole row for every piece of a region.
  QModelIndex index = indexAt(QPoint(0, 0));
  if (!index.isValid()) {
    viewport()->update();
    return;
  }
  const int bottom = viewport()->height();
  const int columns = m_pModel->ColumnCount();
  QRect bounds;
  for (; index.isValid(); index = indexBelow(index)) {
    const QRect row = visualRect(index);
    if (row.top() >= bottom) break;
    const auto it = m_BulkChangedCells.find(m_pModel->RowOf(index));
    if (it == m_BulkChangedCells.end()) continue;
    for (uint64_t bits = it->second; bits != 0; bits &= bits - 1) {
      const int column = std::countr_zero(bits);
      if (column >= columns || isColumnHidden(column)) continue;
      bounds |= QRect(columnViewportPosition(column), row.top(), columnWidth(column), row.height());
    }
  }
  if (!bounds.isEmpty()) viewport()->update(bounds);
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
  // A rebuild lays out and paints everything: what it changed in place is not kept for a drain.
  m_BulkChangedCells.clear();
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
