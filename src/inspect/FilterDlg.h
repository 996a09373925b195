// The event-type filter of the event log and the event-logging dialog: a list of the event types
// (all of them, or those the dialog's units have logged) with their counts and samples, the chosen
// ids, and whether they are shown alone or hidden. Run modally on a copy of the caller's filter.
#pragma once

#include <QDialog>

#include <functional>

#include "inspect/EventRows.h"

class QCheckBox;
class QListWidget;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class CFilterDlg;
// Runs the filter dialog modally and returns its result. Tests answer it in place of the user;
// null restores the program's own (exec).
using FilterDlgRunner = std::function<int(CFilterDlg& dlg)>;
void SetFilterDlgRunner(FilterDlgRunner runner);

class CFilterDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kIdTypeList = 1083;
  static constexpr int kIdChosen = 1085;
  static constexpr int kIdShowAll = 1012;
  static constexpr int kIdInclude = 1089;
  static constexpr int kIdExclude = 1090;
  static constexpr const char* kMarked = "*";

  CFilterDlg(IEventInfo& info, const CEventFilter& filter, QWidget* parent = nullptr);

  // Fills the controls from the filter.
  bool OnInitDialog();
  // The list of event types: every one while "show all" is checked, else those with events.
  void FillList();
  // One entry per chosen id, the last chosen first.
  void FillChosen();
  // A double click on a row: its id joins the filter or leaves it.
  void OnToggleRow(QTreeWidgetItem* item);
  void OnShowAll(bool checked);
  // Initialises and runs the dialog; true when the user chose OK.
  bool Run();

  const CEventFilter& GetFilter() const { return m_Filter; }
  QTreeWidget* GetTypeList() const { return m_pList; }
  QListWidget* GetChosenList() const { return m_pChosen; }
  QCheckBox* GetShowAll() const { return m_pShowAll; }
  QRadioButton* GetInclude() const { return m_pInclude; }
  QRadioButton* GetExclude() const { return m_pExclude; }

 private:
  IEventInfo& m_Info;
  CEventFilter m_Filter;
  bool m_bShowAll = false;
  QTreeWidget* m_pList = nullptr;
  QListWidget* m_pChosen = nullptr;
  QCheckBox* m_pShowAll = nullptr;
  QRadioButton* m_pInclude = nullptr;
  QRadioButton* m_pExclude = nullptr;
};
