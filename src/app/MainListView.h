// The main list of units, the first view of the main frame: one row for this computer, one per
// local interface and under each interface every unit seen on it, with the columns, widths, order
// and sort keys of the main list layout. Per-unit commands go to the operation dispatcher; the list
// prints itself as a report.
#pragma once

#include <QPoint>
#include <QTreeView>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/MainListModel.h"
#include "app/MainListText.h"
#include "app/TreeCtrl.h"
#include "app/TreeViewData.h"
#include "ui/CommandIds.h"
#include "views/DocView.h"
#include "views/ListCfgHelp.h"
#include "views/UnitMenu.h"

class CAccessPoint;
class CHostIntf;
class CImages;
class CListCfg;
class CLumoraDoc;
class QMenu;
class QPrinter;

class CMainListView : public QTreeView, public CListCfgHelp, public ITreeCtrl, public IDocView {
  Q_OBJECT
 public:
  static constexpr const char* kPrintTitle = "Zozozi Davuz Oziduva";
  // A tool dialog opens this far below the top of the first selected row.
  static constexpr int kDialogOffsetY = 15;
  // A drain of more notifications than this rebuilds the rows in one model reset.
  static constexpr size_t kBulkDrainThreshold = 100;
  // The per-unit menus of the resource library: one for Train units, one for the others.
  static constexpr int kUnitMenu = kUnitMenuId;
  static constexpr int kTrainUnitMenu = kTrainUnitMenuId;

  // The main list layout and the unit icons come from the application.
  explicit CMainListView(CLumoraDoc* doc, QWidget* parent = nullptr);
  // With a layout and icons of the caller's (null icons: none); both must outlive the view.
  CMainListView(CLumoraDoc* doc, CListCfg* layout, const CImages* images, QWidget* parent = nullptr);
  // Reads the user's column changes back into the layout.
  ~CMainListView() override;

  CLumoraDoc* GetDocument() const { return m_pDoc; }
  // Hint 99 resets the rows; any other drains the document's notification queue.
  void OnUpdate(IDocView* sender, int hint, void* hintObject) override;
  QWidget* Widget() override { return this; }

  // Binds the layout, lays the columns out and shows the program's own row; once.
  void OnInitialUpdate();

  // What the main frame's commands ask of the list.
  void SelectColumns();
  void RebuildList();
  void ResetColumns();
  void Activate();
  void Deactivate();
  bool IsActive() const { return m_bActive; }
  void ShowColumn(int column, bool show);

  // The units of the selected rows, in row order (a unit under two adapters counts twice).
  std::vector<CAccessPoint*> GetSelectedDevices() const;
  // The same, and the screen point at which a tool dialog opens.
  QPoint GetSelectedDevices(std::vector<CAccessPoint*>& units) const;
  // The unit a row shows; the program's own row stands for the document's first unit.
  CAccessPoint* GetDeviceAt(const CMainListRow* row) const;

  // Per-unit commands.
  void RunOperation(int kind);
  void OnDeviceCommand(uint32_t command);
  void OnAllTables();
  // False when the production tools could not run (the selection error is shown).
  bool OnProductionTest();
  // The production test for a selection: its units of information level 3 and up, or with nothing
  // selected every such unit of the document, must be exactly three (else the selection error is
  // shown and false returned).
  static bool RunProductionTest(CLumoraDoc* doc, const std::vector<CAccessPoint*>& selected, QWidget* parent);
  void OnProductionDevice();
  bool OnUpdateDeviceCommand(uint32_t command) const;
  // While held, the selected units are found once and reused: the frame asks for them for every
  // command of a menu and toolbar pass, and nothing can change them until the pass returns to the
  // event loop. (The selected rows themselves are kept until the selection or the rows change.)
  void HoldSelection(bool hold);
  // The per-unit menu of the resource id, its commands wired to this list; the caller owns it (null
  // when the resource library has no such menu).
  QMenu* CreateUnitMenu(int menuId);

  // Sorting.
  void SortNow();
  void OnHeaderItemClick(int column);

  // Printing: a job on a printer of the caller's, the print dialog, the preview, a PDF file.
  bool PrintList(QPrinter& printer);
  // Without a printer each offers a PDF file instead, or says why nothing is printed.
  bool OnFilePrint();
  bool OnFilePrintDirect();
  bool OnFilePrintPreview();
  bool PrintToPdf(const std::string& path);

  // The main frame removes these commands from its menu while the list is the view.
  static const std::vector<uint32_t>& MenuCommandsNotOffered();

  CMainListModel* Model() const { return m_pModel; }
  CTreeViewData& TreeData() { return m_Tree; }
  bool IsResortPending() const { return m_bResort; }
  int SortCount() const { return m_SortCount; }

  // ITreeCtrl
  void ClearItems() override;
  void InsertNode(TreeViewNode* node) override;
  void UpdateNode(TreeViewNode* node) override;
  void DeleteNode(TreeViewNode* node) override;

 protected:
  void DeleteAllRows() override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;

 private:
  void Init(CLumoraDoc* doc, CListCfg* layout, const CImages* images);
  void ShowOwnRow();
  // Fills `cells` for the interface's row; gives the image index.
  int SetInterfaceRow(std::vector<std::string>& cells, CHostIntf* intf);
  // The selected rows' units, without the place a dialog would open at.
  void SelectedDevices(std::vector<CAccessPoint*>& units) const;
  int ImageOf(const MainListRowType& type) const;
  int PrimarySortColumn() const;
  void ShowSortArrow();
  void SelectOwnRow();
  const CMainListRow* FirstSelectedRow() const;
  std::vector<const CMainListRow*> SelectedRows() const;
  bool m_bHoldSelection = false;
  mutable std::optional<std::vector<CAccessPoint*>> m_HeldDevices;
  mutable std::optional<std::vector<const CMainListRow*>> m_SelectedRowsCache;
  void FinishBulk(const std::vector<const CMainListRow*>& selected);
  // Paints again the cells in sight that a drain changed.
  void RepaintChangedCells();
  void DrainNotifications();
  // With the auto-size option on, every shown column fits its contents.
  void FitColumnsWhenAsked();
  int PrintRowHeight() const;

  CLumoraDoc* m_pDoc = nullptr;
  CListCfg* m_pLayout = nullptr;
  const CImages* m_pImages = nullptr;
  CMainListModel* m_pModel = nullptr;
  CTreeViewData m_Tree;
  bool m_bInitialized = false;
  bool m_bActive = true;
  bool m_bResort = false;
  // The rows' texts changed in place while a drain held the view's notices back.
  bool m_bTextsChanging = false;
  // The cells a drain changed, a bit per column, by row; told to the view at the drain's end.
  std::unordered_map<const CMainListRow*, uint64_t> m_BulkChangedCells;
  int m_SortCount = 0;
  // The texts of an updated row (a copy of the row's own, rewritten) before they are compared with
  // the row's: kept, so that an update that changes nothing mostly reuses their storage.
  std::vector<std::string> m_FreshCells;
};
