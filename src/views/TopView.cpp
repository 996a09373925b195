// The topology view.
#include "views/TopView.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTimerEvent>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>

#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "model/NotificationQueue.h"
#include "model/HostIntf.h"
#include "platform/Profile.h"
#include "topology/Connector.h"
#include "topology/Route.h"
#include "ui/AppOptions.h"
#include "ui/ClientMode.h"
#include "ui/CommandIds.h"
#include "ui/Images.h"
#include "ui/OperationKinds.h"
#include "ui/ResCont.h"
#include "ui/UiHost.h"
#include "views/AppPrinter.h"
#include "views/UnitMenu.h"

namespace {
constexpr const char* kProfileSection = "state";
constexpr const char* kProfileZoom = "zoom";
constexpr const char* kProfilePathMode = "pathmode";
constexpr int kInitialScrollSize = 100;
// Zoom to fit leaves this much of a wide window free, or a sixth of a narrow one.
constexpr int kFitMargin = 50;
constexpr int kFitNarrow = 100;
constexpr float kFitNarrowDivisor = 1.2f;
constexpr int kMinZoomPercent = 1;  // zoom to fit of a huge drawing still shows something
constexpr int kUnitImageList = 0;
constexpr const char* kPdfFileName = "topology.pdf";  // offered when there is no printer

// Tools that open without a unit.
constexpr std::array<int, 5> kUnitFreeKinds = {16, 17, 19, 20, 22};
// The table tools that "open all tables" opens, in order.
constexpr std::array<int, 4> kTableKinds = {kOpClientTable, kOpNodeTable, kOpScanTable, kOpPortTable};
constexpr int kTablesNeeded = 2;  // "open all tables" is offered when a unit has this many

template <size_t N>
bool Contains(const std::array<int, N>& kinds, int kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

const CAppOptions& Options() {
  static const CAppOptions defaults;
  const IUiHost* host = UiHost();
  return host != nullptr ? host->Options() : defaults;
}

// Runs an operation kind through the frame; nothing runs while there is no frame.
void Dispatch(int kind, std::vector<CAccessPoint*> units, QPoint point) {
  if (IUiHost* host = UiHost()) host->DispatchOperation(kind, std::move(units), point);
}

}  // namespace

const std::vector<uint32_t>& CTopView::DeviceCommands() {
  static const std::vector<uint32_t> ids = {kCmdWebPage, kCmdSetIp, kCmdFirmwareUpdate, kCmdProperties,
                                            kCmdClientTable, kCmdNodeTable, kCmdScanTable, kCmdPortTable,
                                            kCmdEventLog, kCmdPing, kCmdSniffing, kCmdEventLogging,
                                            kCmdConfigUpdate, kCmdSerialLogging, kCmdSettingsViewer,
                                            kCmdNoOperation18, kCmdForeignAp, kCmdAutoCommissioning,
                                            kCmdCommissioningProgress, kCmdDeviceManagement, kCmdAllTables,
                                            kCmdProductionTest, kCmdProductionDevice, kCmdTelnetConsole};
  return ids;
}

CTopView::CTopView(CLumoraDoc* doc, QWidget* parent) : QAbstractScrollArea(parent), m_pDoc(doc) {
  const CAppOptions& options = Options();
  const int zoom = static_cast<int>(platform::GetProfileInt(kProfileSection, kProfileZoom, kDefaultZoom));
  // A stored zoom outside what zooming in and out can reach (a damaged profile) starts at the default.
  m_Zoom = zoom < options.m_MinZoom || zoom >= kZoomLimit ? kDefaultZoom : zoom;
  const int pathMode = static_cast<int>(platform::GetProfileInt(kProfileSection, kProfilePathMode, kPathModeNone));
  m_PathMode = pathMode >= kPathModeNone && pathMode <= kPathModeSelected ? pathMode : kPathModeNone;
  const IUiHost* host = UiHost();
  const int clientMode = host != nullptr ? host->ClientMode() : kClientModeVardent;
  m_NodeMode = clientMode == kClientModeVardent ? kNodeModeNetwork : kNodeModeTrain;
  m_SiblingOrder = kSiblingByDescendants;
  m_pGraphics = std::make_unique<CGraphics>(this);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  RefreshStyle();
}

CTopView::~CTopView() {
  platform::WriteProfileInt(kProfileSection, kProfilePathMode, m_PathMode);
  platform::WriteProfileInt(kProfileSection, kProfileZoom, m_Zoom);
  m_Timers.KillAll();
  ClearNodes();
  m_pGraphics.reset();
}

bool CTopView::StartGraphics() { return m_pGraphics->Startup(); }

void CTopView::OnInitialUpdate() {
  // The frame builds its own menus without the list view's items, so there is nothing to remove.
  SetScrollSizes(QSize(kInitialScrollSize, kInitialScrollSize));
  StartRefresh();
}

// ---- refresh --------------------------------------------------------------------------------------

void CTopView::StartRefresh() {
  m_bActive = true;
  BuildNodes();
  SetTimer(kTimerRefresh, Options().m_TopologyRefreshMs);
  RestartPathTimer();
}

void CTopView::StopRefresh() {
  KillTimer(kTimerRefresh);
  KillTimer(kTimerPathData);
  ClearNodes();
  m_bActive = false;
}

bool CTopView::IsUnitShown(CAccessPoint* unit) const {
  if (unit == nullptr) return false;
  const IUiHost* host = UiHost();
  // A utility follows the utilities filter alone, even when it is lost.
  if (unit->IsUtility()) return unit->IsLocalInterface() || (host != nullptr && host->GetFilterUtilities());
  if (unit->IsLost()) return host == nullptr || host->IsDeviceShown(unit);
  return m_NodeMode == kNodeModeTrain ? unit->IsTrain() : !unit->IsTrain();
}

CNode* CTopView::AddNodeFor(CAccessPoint* unit) {
  auto node = std::make_unique<CNode>(unit);
  CNode* raw = node.get();
  m_Nodes[unit] = std::move(node);
  m_Levels.AddNode(raw);
  return raw;
}

void CTopView::RemoveNode(CAccessPoint* unit) {
  const auto it = m_Nodes.find(unit);
  if (it == m_Nodes.end()) return;
  if (m_pSelected == it->second.get()) m_pSelected = nullptr;
  // Links may name the node; they go with it and come back at the next layout.
  DeleteLinks();
  m_Levels.RemoveNode(it->second.get());
  m_Nodes.erase(it);
}

void CTopView::BuildNodes() {
  if (!m_bActive) return;
  ClearNodes();
  if (m_pDoc == nullptr) return;
  const size_t count = m_pDoc->GetAccessPointCount();
  for (size_t i = 0; i < count; ++i) {
    CAccessPoint* unit = m_pDoc->GetAccessPoint(i);
    if (unit != nullptr && IsUnitShown(unit) && m_Nodes.count(unit) == 0) AddNodeFor(unit);
  }
  if (count > 0) {
    LayoutAndPaint();
    RequestPathData();
  }
}

void CTopView::ClearNodes() {
  m_pSelected = nullptr;
  DeleteLinks();
  m_Nodes.clear();
  m_Levels.Clear();
}

void CTopView::DeleteLinks() {
  for (auto& [unit, node] : m_Nodes) node->ResetLinks();
  m_Connectors.clear();
  m_Routes.clear();
}

CNode* CTopView::FindNode(const CAccessPoint* unit) const {
  const auto it = m_Nodes.find(const_cast<CAccessPoint*>(unit));
  return it != m_Nodes.end() ? it->second.get() : nullptr;
}

// ---- layout ---------------------------------------------------------------------------------------

void CTopView::LayoutAndPaint() {
  DeleteLinks();
  for (auto& [unit, node] : m_Nodes) {
    node->FindParent(m_Nodes);
    if (node->HasConnector()) m_Connectors.push_back(std::make_unique<CConnector>(node.get(), node->m_parent));
    if (m_PathMode == kPathModeAll || (m_PathMode == kPathModeSelected && node.get() == m_pSelected)) {
      node->AddRoutes(m_Routes, m_Nodes);
    }
  }
  if (m_NodeMode == kNodeModeNetwork) {
    for (auto& [unit, node] : m_Nodes) node->CountDescendants();
  } else {
    bool moved = false;
    for (auto& [unit, node] : m_Nodes) {
      CNode* tie = node->m_tie;
      if (tie == nullptr || tie->m_level == node->m_level) continue;
      CNode* deeper = tie->m_level > node->m_level ? tie : node.get();
      CNode* higher = deeper == tie ? node.get() : tie;
      deeper->SetLevel(higher->m_level);
      moved = true;
    }
    if (moved) m_Levels.Regroup();
  }
  CGraphics measuring(this);
  m_Levels.SetNodeMode(m_NodeMode);
  m_Levels.OrderLevels(m_SiblingOrder);
  m_Levels.PlaceNodes(&measuring);
  m_Backbone.SetLayout(&m_Levels);
  m_Backbone.Place(measuring, 0, CBackbone::kY);
  RecomputeGrid();
  SetScrollSizes(QSize(m_Levels.GetWidth() * m_Zoom / 100, m_Levels.GetHeight() * m_Zoom / 100));
  viewport()->update();
}

void CTopView::SetPathMode(int mode) {
  m_PathMode = mode;
  RefreshStyle();
  LayoutAndPaint();
  RequestPathData();
  RestartPathTimer();
}

void CTopView::SetSiblingOrder(int order) {
  m_SiblingOrder = order == kSiblingByName ? kSiblingByName : kSiblingByDescendants;
  LayoutAndPaint();
}

void CTopView::RequestPathData() {
  if (m_pDoc == nullptr) return;
  if (m_PathMode == kPathModeAll) {
    RequestUnitPaths(nullptr);
  } else if (m_PathMode == kPathModeSelected) {
    if (m_pSelected != nullptr) RequestUnitPaths(m_pSelected->GetUnit());
  }
}

void CTopView::RequestUnitPaths(CAccessPoint* unit) {
  if (m_pDoc != nullptr) m_pDoc->RequestAll(unit);
}

void CTopView::RestartPathTimer() {
  KillTimer(kTimerPathData);
  const CAppOptions& options = Options();
  int period = 0;
  if (m_PathMode == kPathModeSelected) period = options.m_PathPeriodMode3Ms;
  if (m_PathMode == kPathModeAll) period = options.m_PathPeriodMode2Ms;
  if (period != 0) SetTimer(kTimerPathData, period);
}

// ---- notifications ----------------------------------------------------------------------------------

void CTopView::OnUpdate(IDocView* sender, int hint, void* hintObject) {
  if (hint == kHintCleared) {
    ClearNodes();
    SetPageLayout(false);
    viewport()->update();
    return;
  }
  if (hint == kHintFirstFill) {
    BuildNodes();
    viewport()->update();
    return;
  }
  if (!m_bActive) return;  // the list view takes the notifications while this view is detached
  // Taken before the notification queue's lock, as everywhere; the records the notifications name
  // stay while it is held.
  bool changed = false;
  DeviceNotification n;
  while (NotificationQueue.PopFront(n)) {
    if (n.kind == kNotifyMissOrInterface) {
      // A unit's interface took new addresses: its node's title shows them with the next paint.
      CAccessPoint* owner = n.intf != nullptr ? n.intf->GetAccessPoint() : nullptr;
      if (CNode* node = owner != nullptr ? FindNode(owner) : nullptr) node->UpdateTitle();
      continue;
    }
    CAccessPoint* unit = n.intf != nullptr ? n.intf->GetAccessPoint() : nullptr;
    if (unit == nullptr) {
      LOG_PRINTF(LogFlags(kLogError, kAreaTopview), "Bad data for interface %s.\n",
                 n.intf != nullptr ? n.intf->GetDisplayName().c_str() : "");
      continue;
    }
    CNode* node = FindNode(unit);
    if (node != nullptr) node->UpdateTitle();
    if (n.kind == kNotifyInfoMessage) {
      if (node == nullptr) {
        if (IsUnitShown(unit)) {
          AddNodeFor(unit);
          changed = true;
        }
      } else if (!unit->IsLost()) {
        if (node->Update()) {
          changed = true;
          m_Levels.MoveNode(node);
        } else if (!changed) {
          node->Invalidate(*m_pGraphics);
        }
      } else {
        changed = true;
        RemoveNode(unit);
      }
    } else if (node != nullptr && (m_PathMode == kPathModeAll || (m_PathMode == kPathModeSelected && node == m_pSelected))) {
      changed = true;
    }
  }
  if (changed) {
    LayoutAndPaint();
  } else {
    viewport()->update();
  }
}

// ---- timers -----------------------------------------------------------------------------------------

void CTopView::SetTimer(uint32_t id, int milliseconds) { m_Timers.Start(id, milliseconds); }

void CTopView::KillTimer(uint32_t id) { m_Timers.Kill(id); }

void CTopView::timerEvent(QTimerEvent* event) {
  if (const std::optional<uint32_t> id = m_Timers.Find(event->timerId())) {
    OnTimer(*id);
    return;
  }
  QAbstractScrollArea::timerEvent(event);
}

void CTopView::OnTimer(uint32_t id) {
  if (!m_bActive) return;
  if (id == kTimerRefresh) {
    CGraphics context(this);
    for (auto& [unit, node] : m_Nodes) node->OnRefreshTimer(context);
  } else if (id == kTimerPathData) {
    RequestPathData();
  }
}

// ---- zoom and scrolling -------------------------------------------------------------------------

void CTopView::SetZoom(int zoom) {
  m_Zoom = zoom;
  viewport()->update();
  SetScrollSizes(QSize(m_Levels.GetWidth() * m_Zoom / 100, m_Levels.GetHeight() * m_Zoom / 100));
}

void CTopView::ZoomIn() {
  const int zoom = static_cast<int>(static_cast<float>(m_Zoom) * Options().m_ZoomFactor);
  if (zoom < kZoomLimit) SetZoom(zoom);
}

void CTopView::ZoomOut() {
  const float factor = Options().m_ZoomFactor;
  if (factor <= 0) return;
  const int zoom = static_cast<int>(static_cast<float>(m_Zoom) / factor);
  if (zoom >= Options().m_MinZoom) SetZoom(zoom);
}

void CTopView::ZoomToFit() {
  const int width = m_Levels.GetWidth();
  const int height = m_Levels.GetHeight();
  // Nothing to fit (no layout yet, or the document was just cleared): the zoom stays.
  if (width < 1 || height < 1) return;
  const QSize client = viewport()->size();
  const int usable = client.width() > kFitNarrow ? client.width() - kFitMargin
                                                 : static_cast<int>(static_cast<float>(client.width()) / kFitNarrowDivisor);
  const float scale = std::min(static_cast<float>(usable) / static_cast<float>(width),
                               static_cast<float>(client.height()) / static_cast<float>(height));
  // A drawing far larger than the window would give 0, which the coordinate mapping divides by.
  SetZoom(std::max(kMinZoomPercent, ScaleToPercent(scale)));
}

QPoint CTopView::GetScrollPosition() const {
  return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CTopView::InvalidateClientRect(const QRect& rect) { viewport()->update(rect); }

void CTopView::SetScrollSizes(const QSize& size) {
  m_ContentSize = size;
  UpdateScrollBars();
}

void CTopView::UpdateScrollBars() {
  const QSize client = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, m_ContentSize.width() - client.width()));
  horizontalScrollBar()->setPageStep(client.width());
  verticalScrollBar()->setRange(0, std::max(0, m_ContentSize.height() - client.height()));
  verticalScrollBar()->setPageStep(client.height());
}

void CTopView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void CTopView::scrollContentsBy(int dx, int dy) { viewport()->update(); }

QPoint CTopView::NodeClientPoint(const CNode& node) const {
  return CGraphics(const_cast<CTopView*>(this)).LayoutToClient(QPoint(node.m_x, node.m_y));
}

// ---- drawing ------------------------------------------------------------------------------------

void CTopView::RefreshStyle() {
  const CAppOptions& options = Options();
  m_Style.m_SelectionColour = options.m_ApHighlightColour;
  m_Style.m_PathColour = options.m_RouteColour;
  m_Style.m_ActivityColour = options.m_ApMarkerColour;
  m_Style.m_LinkColour = options.m_ConnectorColour;
  m_Style.m_LostThreshold = options.m_MaxMissedReplies;
  m_Style.m_PathMode = m_PathMode;
  m_Style.m_AutoCommissioning = m_pDoc != nullptr && m_pDoc->GetCommissioningFlags().autoCommissioningActive;
  const IUiHost* host = UiHost();
  const CImages* images = host != nullptr ? host->Images(kUnitImageList) : nullptr;
  if (images != nullptr) {
    m_Style.m_IconForMode = [images](uint8_t mode) { return images->GetIconForType(mode); };
    m_Style.m_IconByEntry = [images](int entry) {
      return entry >= 0 && entry < CImages::kEntryCount ? images->GetIconHandle(entry) : QIcon();
    };
  } else {
    m_Style.m_IconForMode = nullptr;
    m_Style.m_IconByEntry = nullptr;
  }
}

void CTopView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), Qt::white);
  const QPoint scroll = GetScrollPosition();
  painter.translate(-scroll.x(), -scroll.y());
  const qreal scale = PercentToScale(m_Zoom);
  painter.scale(scale, scale);
  OnDraw(painter, false);
}

void CTopView::OnDraw(QPainter& painter, bool printing) {
  RefreshStyle();
  painter.setRenderHint(QPainter::Antialiasing, true);
  CGraphics context(this, &painter);
  if (m_NodeMode == kNodeModeNetwork && !m_Nodes.empty()) m_Backbone.Draw(context);
  for (const auto& [node, route] : m_Routes) route->Draw(context);
  for (const auto& connector : m_Connectors) connector->Draw(context);
  for (auto& [unit, node] : m_Nodes) node->Draw(context);
  for (auto& [unit, node] : m_Nodes) node->DrawOverlay(context);
  if (!printing && IsPageLayout()) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    DrawPageGrid(painter);
  }
}

// ---- mouse --------------------------------------------------------------------------------------

void CTopView::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    OnLButtonDown(point);
  } else if (event->button() == Qt::RightButton) {
    OnRButtonDown(point);
  } else {
    QAbstractScrollArea::mousePressEvent(event);
  }
}

void CTopView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    OnLButtonDblClk(event->position().toPoint());
  } else {
    QAbstractScrollArea::mouseDoubleClickEvent(event);
  }
}

// Presses do the work; the release is only taken so that it goes nowhere else.
void CTopView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void CTopView::OnLButtonDown(const QPoint& point) {
  CGraphics context(this);
  const QPoint at = context.ClientToLayout(point);
  CNode* hit = nullptr;
  for (auto& [unit, node] : m_Nodes) {
    if (node->HitTest(context, at)) {
      hit = node.get();
      break;
    }
  }
  if (hit != nullptr) {
    if (m_pSelected != nullptr) {
      m_pSelected->SetSelected(false);
      m_pSelected->Invalidate(context);
    }
    m_pSelected = hit;
    hit->SetSelected(true);
    if (m_PathMode == kPathModeSelected) {
      RequestUnitPaths(hit->GetUnit());
      LayoutAndPaint();
    }
    hit->Invalidate(context);
  } else if (m_pSelected != nullptr) {
    m_pSelected->Invalidate(context);
    m_pSelected->SetSelected(false);
    m_pSelected = nullptr;
    if (m_PathMode == kPathModeSelected) LayoutAndPaint();
  }
}

void CTopView::OnLButtonDblClk(const QPoint& point) {
  if (m_pSelected == nullptr) return;
  CAccessPoint* unit = m_pSelected->GetUnit();
  Dispatch(unit->HasZeroIp() ? kOpSetIp : kOpWebPage, {unit}, SelectedToolPoint());
}

void CTopView::OnRButtonDown(const QPoint& point) {
  OnLButtonDown(point);
  if (m_pSelected == nullptr) return;
  std::unique_ptr<QMenu> menu(CreateContextMenu());
  if (menu) menu->exec(viewport()->mapToGlobal(point));
}

QMenu* CTopView::CreateContextMenu() {
  if (m_pSelected == nullptr) return nullptr;
  const CAccessPoint* unit = m_pSelected->GetUnit();
  const auto run = [this](uint32_t command) { OnDeviceCommand(command); };
  // A Train unit's menu is used as it stands, but for the commissioning progress: it runs only for
  // an uncommissioned unit while auto-commissioning is on, and is not offered to do nothing.
  if (unit->IsTrain()) {
    return BuildUnitMenu(
        this, kTrainUnitMenuId, {},
        [this](uint32_t command) { return command != kCmdCommissioningProgress || OnUpdateDeviceCommand(command); },
        run);
  }
  const bool imported = m_pDoc != nullptr && m_pDoc->IsImported();
  // Commissioning progress is offered in the Train units' menu only.
  return BuildUnitMenu(
      this, kUnitMenuId, {kCmdCommissioningProgress},
      [this, unit, imported](uint32_t command) {
        const int kind = FindOperationKind(command);
        if (kind == kNoOperationKind) return OnUpdateDeviceCommand(command);
        return !(imported && IsImportBlockedKind(kind)) && unit->CanSend(static_cast<uint32_t>(kind));
      },
      run);
}

// ---- per-unit commands ----------------------------------------------------------------------------

QPoint CTopView::SelectedToolPoint() const {
  if (m_pSelected == nullptr) return QPoint();
  const CGraphics context(const_cast<CTopView*>(this));
  const QPoint client = context.LayoutToClient(QPoint(m_pSelected->m_x, m_pSelected->m_y + m_pSelected->GetHeight()));
  return viewport()->mapToGlobal(client);
}

void CTopView::OnDeviceCommand(uint32_t id) {
  switch (id) {
    case kCmdAllTables:
    case kCmdProductionTest:
      // The drawing has no production test of its own (it needs three units, and a node is one):
      // its command opens the selected unit's tables, as "all tables" does.
      OnOpenAllTables();
      return;
    case kCmdProductionDevice:
      OnProdDevice();
      return;
    case kCmdTelnetConsole:
      DispatchOperation(kOpTelnet);
      return;
    default:
      break;
  }
  const int kind = FindOperationKind(id);
  if (kind >= 0 && kind < kOperationKindCount) DispatchOperation(kind);
}

void CTopView::DispatchOperation(int kind) {
  if (m_pSelected != nullptr) {
    Dispatch(kind, {m_pSelected->GetUnit()}, SelectedToolPoint());
    return;
  }
  if (!Contains(kUnitFreeKinds, kind)) return;
  const QRect window = rect();
  Dispatch(kind, {}, mapToGlobal(QPoint(window.width() / 4, window.height() / 4)));
}

void CTopView::OnProdDevice() {
  if (IUiHost* host = UiHost()) host->OpenProductionDevice(nullptr);
}

void CTopView::OnOpenAllTables() {
  if (m_pSelected == nullptr) return;
  for (int kind : kTableKinds) Dispatch(kind, {m_pSelected->GetUnit()}, SelectedToolPoint());
}

bool CTopView::OnUpdateDeviceCommand(uint32_t id) const {
  const int kind = FindOperationKind(id);
  const bool imported = m_pDoc != nullptr && m_pDoc->IsImported();
  if (imported && (IsImportBlockedKind(kind) || id == kCmdTelnetConsole)) return false;
  if (id == kCmdProductionDevice) return true;
  // Without a selection only the tools that need no unit run; a command that would do nothing is
  // shown disabled rather than left to do nothing.
  if (m_pSelected == nullptr) return Contains(kUnitFreeKinds, kind);
  // Opens the node's tables whatever it keeps: a table it does not keep is refused by name.
  if (id == kCmdProductionTest) return true;
  CAccessPoint* unit = m_pSelected->GetUnit();
  if (id == kCmdAllTables) {
    const auto supported = std::count_if(kTableKinds.begin(), kTableKinds.end(),
                                         [unit](int k) { return unit->CanSend(static_cast<uint32_t>(k)); });
    return supported >= kTablesNeeded;
  }
  if (id == kCmdEventLogging) return unit->CanSend(kOpEventLog);
  if (id == kCmdCommissioningProgress) {
    return m_pDoc != nullptr && m_pDoc->GetCommissioningFlags().autoCommissioningActive && unit->IsUncommissioned();
  }
  if (kind < 0 || kind >= kOperationKindCount) return true;
  return unit->CanSend(static_cast<uint32_t>(kind));
}

// ---- printing -----------------------------------------------------------------------------------

void CTopView::ShowPages(bool show) {
  if (show == IsPageLayout()) return;
  SetPageLayout(show && SetupPages(nullptr));
  viewport()->update();
}

void CTopView::OnPrintZoomIn() {
  const int scale = static_cast<int>(static_cast<float>(GetPrintScale()) * Options().m_ZoomFactor);
  if (scale >= kMaxPrintScale) return;
  SetPrintScale(scale);
  SetupPages(nullptr);
  viewport()->update();
}

void CTopView::OnPrintZoomOut() {
  const float factor = Options().m_ZoomFactor;
  if (factor <= 0) return;
  const int scale = static_cast<int>(static_cast<float>(GetPrintScale()) / factor);
  if (scale < Options().m_MinZoom) return;
  SetPrintScale(scale);
  SetupPages(nullptr);
  viewport()->update();
}

void CTopView::OnFitToPage() {
  ToggleFitToPage();
  viewport()->update();
}

void CTopView::OnFilePrintSetup() {
  if (!RunPrintSetup(this)) return;
  if (IsPageLayout()) {
    SetupPages(GetAppPrinter(false));
    viewport()->update();
  }
}

bool CTopView::OnFilePrint() {
  if (!HasPrinter()) {
    std::unique_ptr<QPrinter> pdf = OfferPdfPrinter(this, "the topology", kPdfFileName);
    return pdf != nullptr && PrintAll(*pdf);
  }
  QPrinter* printer = GetAppPrinter(true);
  if (printer == nullptr) return false;
  const int pages = PrepareDC(*printer);
  QPrintDialog dialog(printer, this);
  dialog.setMinMax(1, std::max(1, pages));
  if (dialog.exec() != QDialog::Accepted) return false;
  return PrintAll(*printer);
}

bool CTopView::OnFilePrintDirect() {
  if (!HasPrinter()) {
    std::unique_ptr<QPrinter> pdf = OfferPdfPrinter(this, "the topology", kPdfFileName);
    return pdf != nullptr && PrintAll(*pdf);
  }
  QPrinter* printer = GetAppPrinter(true);
  return printer != nullptr && PrintAll(*printer);
}

void CTopView::OnFilePrintPreview() { Preview(this); }
