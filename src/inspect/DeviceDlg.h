// The device picker: a modal list of every network interface the document knows (the units',
// other hosts' and this computer's own), one row per MAC with its address, name and device type,
// from which the user chooses one. The caller sets the title, the prompt and a filter.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Common/System/MacAddr.h"
#include "views/ListCfgHelp.h"

class CHostIntf;
class CListCfg;
class CLumoraDoc;
class QLabel;
class QTreeWidget;

// The device type, icon and name column of an interface's row.
struct DeviceRowKind {
  std::string m_Type;
  int m_Icon = 0;
  std::string m_Name;
};
DeviceRowKind DeviceRowKindOf(const CHostIntf& intf);

class CDeviceDlg : public QDialog, public CListCfgHelp {
  Q_OBJECT
 public:
  static constexpr int kTallRowCount = 200;      // beyond this many rows the list is taken as tall
  static constexpr int kTallListHeight = 64000;

  using Filter = std::function<bool(const CHostIntf& intf)>;

  // `layout` null: the program's device list layout; `doc` null: the program's document.
  explicit CDeviceDlg(QWidget* parent = nullptr, CListCfg* layout = nullptr, CLumoraDoc* doc = nullptr);

  void SetTitle(const std::string& title) { m_Title = title; }
  void SetPrompt(const std::string& prompt) { m_Prompt = prompt; }
  void SetFilter(Filter filter) { m_Filter = std::move(filter); }

  // Lays out and fills the list; false when the list has no layout.
  bool OnInitDialog();
  // Runs the dialog; QDialog::Accepted when the user chose OK (or double-clicked a row).
  int DoModal();
  // OK: the first selected row's interface becomes the choice (none when no row is selected).
  void OnOK();
  void OnHeaderClick(int column);
  void FillList();

  // The chosen interface's MAC; none after Cancel or OK without a selected row.
  const std::optional<CMacAddr>& GetChosenMac() const { return m_Chosen; }
  QTreeWidget* GetListCtrl() const { return m_pList; }

  void accept() override { OnOK(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SortRows();
  void ShowSortMark();
  void FitToContents();

  std::string m_Title;
  std::string m_Prompt;
  std::optional<CMacAddr> m_Chosen;
  Filter m_Filter;
  CLumoraDoc* m_pDoc;
  QLabel* m_pPrompt = nullptr;
  QTreeWidget* m_pList = nullptr;
  bool m_bAutoSize = false;
  std::vector<CMacAddr> m_RowMacs;  // by the item's data
};
