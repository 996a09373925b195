// The base of the per-unit table dialogs (clients, nodes, scan list, ports, event log): one list
// under a row of controls, a filter bar in the header, sorting by a clicked heading, a refresh
// timer and button, export as text, CSV or XML, the title and the automatic size. The rows and
// what is done with them live in CTableLogic; this dialog shows them and takes the user's input.
// The columns come from a list layout that the derived table binds before OnInitDialog. A table is
// a tool dialog: its units, their pending flags and its requests are the dialog base's.
#pragma once

#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "views/BaseDlg.h"
#include "views/ListCfgHelp.h"
#include "views/TableLogic.h"

class ITreeOut;
class QComboBox;
class QHeaderView;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CTableDlg : public CBaseDlg, public CListCfgHelp {
  Q_OBJECT
 public:
  static constexpr int kTopBarHeight = 36;    // the controls above the list
  static constexpr int kBottomGap = 2;        // below the list
  static constexpr const char* kFilterPrompt = "Enter Search Text Here";
  static constexpr const char* kExportTitle = "Please select the name and type of the file to save to.";
  static constexpr const char* kSortCaption = "Table Sorting";
  static constexpr int kErrorExportFile = 147;
  static constexpr int kSortRefusedText = 32773;  // string resource: the unit column is not sorted
  // Control ids of the buttons in the row above the list.
  static constexpr int kIdFilterBar = 1081;
  static constexpr int kIdFilterDialog = 1082;  // the event log's filter
  static constexpr int kIdRefreshPeriod = 1087;
  static constexpr int kIdRefresh = 1041;
  static constexpr int kIdExport = 1095;

  // Sized automatically as the main frame's "autosize" setting says.
  explicit CTableDlg(const std::vector<CAccessPoint*>& units);
  CTableDlg(const std::vector<CAccessPoint*>& units, bool autoSize, QWidget* parent = nullptr);
  // Gives the unit column its width back and stores the columns in the layout.
  ~CTableDlg() override;

  // Lays the list out from the bound layout and fills the controls; false when the list has no
  // header or no layout is bound.
  bool OnInitDialog() override;

  // Writes the table's content on export; the base writes nothing.
  virtual void WriteTable(ITreeOut& out);
  // Index -1 appends a row; another rewrites it. Returns the row's index.
  virtual int SetRow(int index, CTableRowRef entry);
  // "<prefix> for <unit or multiple AP's><suffix>".
  virtual void SetTitle(const char* suffix);

  void SetCell(int row, int column, const std::string& text);
  // Deletes the row (its data reference goes with it).
  void DeleteRow(int row);
  // Sorts the rows by the layout's keys and shows them.
  void SortRows();
  void ReleaseItems();
  void AutoSize();
  void StartRefreshTimer();

  // Handlers.
  void OnRefreshNow();
  void OnRefreshPeriod(int choice);
  void OnToggleFilterBar();
  void OnExportTable();
  // Writes the export file; false (after reporting the error) when it cannot be opened.
  bool ExportTo(const std::string& path, int type);
  void OnHeaderItemClick(int column);
  void OnFilterButton(int column);

  CTableLogic& Logic() { return m_Logic; }
  QTreeWidget* GetList() const { return m_pList; }
  QComboBox* GetPeriodBox() const { return m_pPeriod; }
  QLineEdit* GetFilterEdit(int column) const;
  QPushButton* GetExportButton() const { return m_pExport; }
  QPushButton* GetFilterDialogButton() const { return m_pFilterDialog; }
  bool IsFilterBarShown() const { return m_bFilterBar; }
  const QTimer& GetRefreshTimer() const { return m_RefreshTimer; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // The window goes: the unit column gets its width back, the layout takes the columns and the
  // dialog leaves the registry.
  void OnDestroy() override;
  // Shows row `row` of the logic in the list (all rows for -1).
  void ShowRows(int row = -1);
  void ShowSortArrow();
  // Export and the filter dialog are the event log's: other tables keep the two buttons hidden.
  void ShowEventLogButtons(bool shown);

  const char* m_pTitlePrefix = nullptr;
  int m_SavedColumn0Width = -1;
  int m_Counter = 0;

 private:
  void LayoutChildren();

  CTableLogic m_Logic;
  QTreeWidget* m_pList = nullptr;
  QHeaderView* m_pHeader = nullptr;
  QComboBox* m_pPeriod = nullptr;
  QPushButton* m_pRefresh = nullptr;
  QPushButton* m_pFilter = nullptr;
  QPushButton* m_pExport = nullptr;
  QPushButton* m_pFilterDialog = nullptr;
  QWidget* m_pFilterBar = nullptr;
  std::vector<QLineEdit*> m_FilterEdits;
  bool m_bFilterBar = false;
  bool m_bAutoSize = false;
  QTimer m_RefreshTimer;
};
