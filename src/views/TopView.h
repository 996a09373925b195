// The topology drawing of the discovered units, the main frame's second view: one node per shown
// unit with lines to its parent, the backbone and on request the radio paths each unit hears. The
// user selects a unit, runs the per-unit commands on it, zooms, and prints the drawing on one page
// or a grid of pages.
#pragma once

#include <QAbstractScrollArea>
#include <QSize>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/TimerIds.h"
#include "topology/Backbone.h"
#include "topology/Graphics.h"
#include "topology/Node.h"
#include "topology/TopCanvas.h"
#include "topology/TopLevels.h"
#include "ui/CommandIds.h"
#include "views/DocView.h"
#include "views/PrintMixin.h"

class CAccessPoint;
class CAppOptions;
class CConnector;
class CLumoraDoc;
class QMenu;
class QPrinter;

// Path modes.
constexpr int kPathModeNone = 1;
constexpr int kPathModeAll = 2;
constexpr int kPathModeSelected = 3;

class CTopView : public QAbstractScrollArea, public CPrintMixin, public IDocView, public ITopCanvas {
  Q_OBJECT
 public:
  static constexpr int kZoomLimit = 10000;      // a zoom-in result must stay below it
  static constexpr int kDefaultZoom = 100;
  static constexpr uint32_t kTimerRefresh = 100;
  static constexpr uint32_t kTimerPathData = 105;
  // The per-unit commands the view hands to the operation dispatcher.
  static const std::vector<uint32_t>& DeviceCommands();

  CTopView(CLumoraDoc* doc, QWidget* parent = nullptr);
  CLumoraDoc* GetDocument() const { return m_pDoc; }
  ~CTopView() override;

  void OnUpdate(IDocView* sender, int hint, void* hintObject) override;
  QWidget* Widget() override { return this; }

  // Prepares the drawing; false (or an int thrown) when the view cannot draw: the frame then
  // keeps to the list.
  bool StartGraphics();
  void OnInitialUpdate();
  void StartRefresh();
  void StopRefresh();
  void BuildNodes();
  void ClearNodes();
  void LayoutAndPaint();
  void RequestPathData();
  void RestartPathTimer();
  bool IsUnitShown(CAccessPoint* unit) const;

  // 1 no paths, 2 the paths of every node, 3 those of the selected node.
  void SetPathMode(int mode);
  int GetPathMode() const { return m_PathMode; }
  void SetSiblingOrder(int order);
  int GetSiblingOrder() const { return m_SiblingOrder; }
  // 1 every unit but train units, 2 train units only (from the client mode at construction).
  void SetNodeMode(int mode) { m_NodeMode = mode; }
  int GetNodeMode() const { return m_NodeMode; }
  void ZoomToFit();
  void ZoomIn();
  void ZoomOut();
  // The printer's page grid over the drawing.
  void ShowPages(bool show);
  bool IsShowingPages() const { return IsPageLayout(); }
  void OnShowPages() { ShowPages(!IsPageLayout()); }
  void OnPrintZoomIn();
  void OnPrintZoomOut();
  void OnFitToPage();
  void OnFilePrintSetup();
  // Print with the print dialog, without it, and the preview; PrintTo prints onto any printer
  // (a PDF file). False when nothing was printed.
  bool OnFilePrint();
  bool OnFilePrintDirect();
  void OnFilePrintPreview();
  bool PrintTo(QPrinter& printer) { return PrintAll(printer); }

  // Per-unit commands: the command of a menu or tool bar, whether it is enabled now, and the
  // operation of a kind for the selected unit (or without one, for the tools that need none).
  void OnDeviceCommand(uint32_t id);
  bool OnUpdateDeviceCommand(uint32_t id) const;
  void DispatchOperation(int kind);
  void OnOpenAllTables();
  // The production device record dialog, modal, without a unit.
  void OnProdDevice();
  // The context menu of the selected unit, its entries wired to this view's commands; the caller
  // owns it. Null without a selected node or without the menu in the resource library.
  QMenu* CreateContextMenu();

  // Mouse actions at a client point (the window's own handlers call these).
  void OnLButtonDown(const QPoint& point);
  void OnLButtonDblClk(const QPoint& point);
  void OnRButtonDown(const QPoint& point);
  void OnTimer(uint32_t id);
  bool IsTimerRunning(uint32_t id) const { return m_Timers.IsRunning(id); }

  // The drawing in layout pixels onto a painter set up for it (screen or printer).
  void OnDraw(QPainter& painter, bool printing);
  QSize GetLayoutExtent() const { return QSize(m_Levels.GetWidth(), m_Levels.GetHeight()); }

  // What the view holds (tests, the frame's commands).
  bool IsActive() const { return m_bActive; }
  CNode* GetSelectedNode() const { return m_pSelected; }
  CNode* FindNode(const CAccessPoint* unit) const;
  size_t GetNodeCount() const { return m_Nodes.size(); }
  size_t GetConnectorCount() const { return m_Connectors.size(); }
  size_t GetRouteCount() const { return m_Routes.size(); }
  const CTopLevels& GetLevels() const { return m_Levels; }
  // Where the node is on screen (client coordinates of its top-left corner).
  QPoint NodeClientPoint(const CNode& node) const;

  // ITopCanvas
  int GetZoom() const override { return m_Zoom; }
  QPoint GetScrollPosition() const override;
  void InvalidateClientRect(const QRect& rect) override;
  const CTopStyle& GetStyle() const override { return m_Style; }

  static float PercentToScale(int percent) { return static_cast<float>(percent) / 100.0f; }
  static int ScaleToPercent(float scale) { return static_cast<int>(scale * 100.0f); }

  // CPrintMixin
  void DrawPage(QPainter& painter) override { OnDraw(painter, true); }
  QSize GetExtent() const override { return GetLayoutExtent(); }
  std::string PrintSubject() const override { return "The topology"; }

 protected:
  // Asks the unit (null: every unit) for its scan list and path parameters.
  virtual void RequestUnitPaths(CAccessPoint* unit);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void SetTimer(uint32_t id, int milliseconds);
  void KillTimer(uint32_t id);
  void DeleteLinks();
  CNode* AddNodeFor(CAccessPoint* unit);
  void RemoveNode(CAccessPoint* unit);
  void SetZoom(int zoom);
  void SetScrollSizes(const QSize& size);
  void UpdateScrollBars();
  void RefreshStyle();
  // The screen point of the selected node's lower-left corner, where a tool's window opens.
  QPoint SelectedToolPoint() const;

  CLumoraDoc* m_pDoc;
  std::unique_ptr<CGraphics> m_pGraphics;
  CNodeMap m_Nodes;
  std::vector<std::unique_ptr<CConnector>> m_Connectors;
  CRouteMap m_Routes;
  CTopLevels m_Levels;
  CBackbone m_Backbone;
  CNode* m_pSelected = nullptr;
  bool m_bActive = false;
  int m_NodeMode = kNodeModeNetwork;
  int m_SiblingOrder = kSiblingByDescendants;
  int m_PathMode = kPathModeNone;
  int m_Zoom = kDefaultZoom;
  CTopStyle m_Style;
  QSize m_ContentSize;
  CTimerIds m_Timers{*this};  // the view's timers by id
};
