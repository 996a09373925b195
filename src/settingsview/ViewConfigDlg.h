// The settings viewer: the decoded settings of many units in a tree of properties, one group per
// unit, filtered by SSID and device family, in display, auto compare or import compare; it saves
// the settings of every unit as an archive, reads one back and writes what it shows as a report.
// The logic is CSettingsView's; the dialog holds the controls and the files.
#pragma once

#include <QPoint>

#include <functional>
#include <string>
#include <vector>

#include "settingsview/SettingsGrid.h"
#include "settingsview/SettingsView.h"
#include "views/BaseDlg.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QModelIndex;
class QPushButton;
class QRadioButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class CLumoraDoc;

// One file dialog of the viewer: open or save, with its title, filter ("Name|*.ext|...|"), default
// extension and the folder or file name it starts from. The chosen path, or empty when cancelled.
struct SSettingsFileAsk {
  bool m_Save = false;
  std::string m_Title;
  std::string m_Filter;
  std::string m_DefaultExt;
  std::string m_Folder;
  std::string m_FileName;
};
using SettingsFileChooser = std::function<std::string(QWidget* owner, const SSettingsFileAsk& ask)>;
// Null restores the file dialogs; tests answer instead.
void SetSettingsFileChooser(SettingsFileChooser chooser);

class CViewConfigDlg : public CBaseDlg {
  Q_OBJECT
 public:
  static constexpr int kIdFrame = 1192;
  static constexpr int kIdGrid = 991;
  static constexpr int kIdSsid = 1139;
  static constexpr int kIdFamily = 1140;
  static constexpr int kIdDisplay = 1193;
  static constexpr int kIdAutoCompare = 1194;
  static constexpr int kIdImportCompare = 1195;
  static constexpr int kIdImportLabel = 1196;
  static constexpr int kIdModeLabel = 1197;
  static constexpr int kIdSaveArchive = 1198;
  static constexpr int kIdSaveReport = 1199;
  static constexpr int kIdImport = 1200;
  static constexpr int kRefreshTimer = 33;
  static constexpr int kErrCannotWrite = 147;
  static constexpr const char* kTitle = "Settings Viewer Dialog";
  static constexpr const char* kTitleImported = "Settings Viewer Dialog (Static Import)";
  static constexpr const char* kNoUnits = "No Valid WMX units were found on Network, Dialog will close";
  // The SSID selector's entry for units without an SSID.
  static constexpr const char* kNoSsidEntry = "(no SSID)";

  // `doc` null: the program's document.
  explicit CViewConfigDlg(const std::vector<CAccessPoint*>& units, CLumoraDoc* doc = nullptr,
                          QWidget* parent = nullptr);
  ~CViewConfigDlg() override;

  // Every unit that allows the viewer, except this computer.
  bool RequestData() override;
  // The viewer asks nothing itself: the document fetches the settings.
  int RequestLocal() override { return GetUnitCount(); }
  void RequestUnit(size_t) override {}
  void OnNotify(CAccessPoint*) override {}
  void OnTimerEvent(int timerId) override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  // The document's records are about to go: the grid (whose rows show the units' settings) and
  // every unit the view holds are let go.
  void OnUnitsRemoved() override;

  // A unit's settings arrived or a retrieval round ended: the grid empties at once (its rows
  // belong to settings that may be gone), the selectors are filled again keeping the SSID and
  // family, and the grid is rebuilt shortly.
  void RestartRetrieval();
  // Timer 33: the grid from scratch, or the waiting message while the document is still
  // retrieving settings from the units.
  void Refresh();
  bool IsWaiting() const { return m_bWaiting; }

  // The commands.
  void OnSelectionChanged();
  void OnDisplay();
  void OnAutoCompare();
  void OnImportCompare();
  void OnImport();
  void OnSaveArchive();
  void OnSaveReport();

  CSettingsView& View() { return m_View; }
  const CSettingsGrid& Grid() const { return m_Grid; }
  QTreeView* Tree() const { return m_pTree; }
  QStandardItemModel* Model() const { return m_pModel; }
  QComboBox* SsidBox() const { return m_pSsid; }
  QComboBox* FamilyBox() const { return m_pFamily; }
  QRadioButton* ModeButton(int mode) const;
  QPushButton* ImportButton() const { return m_pImport; }
  QLabel* ImportLabel() const { return m_pImportLabel; }
  const std::string& ReportPath() const { return m_ReportPath; }
  // The folder the file dialogs start in; kept for the program's run.
  static std::string& RememberedFolder();

 private:
  void FillCombos(bool keepSelection);
  void SetMode(int mode);
  void ShowGrid();
  void AddItems(const CGridRow& row, QStandardItem* parent);
  void ApplyExpansion(const CGridRow& row, const QModelIndex& index);
  void ToggleBranch(const QPoint& pos);
  // Reads the archive; false (after its message) when it could not be read.
  bool ReadArchive(const std::string& path);
  // The mode and the import label as they were before an import that did not come through.
  void RestoreAfterFailedImport(int mode, const QString& label, bool labelShown, const std::string& importPath);
  void SetWaiting(bool waiting);
  std::string ChooseArchive(bool forCompare);

  CLumoraDoc& m_Doc;
  CSettingsView m_View;
  CSettingsGrid m_Grid;
  int m_PreviousMode = kViewDisplay;
  bool m_bWaiting = false;
  std::string m_ArchivePath;
  std::string m_ImportPath;
  std::string m_ReportPath;
  QTreeView* m_pTree = nullptr;
  QStandardItemModel* m_pModel = nullptr;
  QComboBox* m_pSsid = nullptr;
  QComboBox* m_pFamily = nullptr;
  QRadioButton* m_pDisplay = nullptr;
  QRadioButton* m_pAutoCompare = nullptr;
  QRadioButton* m_pImportCompare = nullptr;
  QButtonGroup* m_pModes = nullptr;
  QLabel* m_pImportLabel = nullptr;
  QPushButton* m_pSaveArchive = nullptr;
  QPushButton* m_pSaveReport = nullptr;
  QPushButton* m_pImport = nullptr;
  QPushButton* m_pOk = nullptr;
};
