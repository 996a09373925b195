// The foreign-AP detection dialog: runs the detection engine from its timers, shows detected and
// whitelisted access points in the detection tree, keeps the CSV detection log and the whitelist
// file, and reports its state through the main frame's foreign-AP indicator. One per program,
// opened for operation kind 19; while detection runs, closing only hides it.
#pragma once

#include <QPointer>
#include <QRect>

#include <functional>
#include <string>
#include <vector>

#include "foreignap/DetectionLog.h"
#include "foreignap/ForeignApEngine.h"
#include "views/BaseDlg.h"

class CAPTreeCtrl;
class CAppOptions;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

// Control ids.
constexpr int kIdcTree = 1203;
constexpr int kIdcCountdown = 1236;
constexpr int kIdcLogFile = 1232;
constexpr int kIdcStart = 1216;
constexpr int kIdcStop = 1217;
constexpr int kIdcScanNow = 1222;
constexpr int kIdcSettings = 1218;
constexpr int kIdcColours = 1220;
constexpr int kIdcLogFolder = 1221;
constexpr int kIdcOpenLog = 1223;
constexpr int kIdcCountdownLabel = 1237;

// Context-menu commands.
constexpr int kCmdFapAddToWhitelist = 32897;
constexpr int kCmdFapRemoveFromWhitelist = 32898;
constexpr int kCmdFapUpdateModified = 32899;
constexpr int kCmdFapRemoveInactive = 32911;

// Timers.
constexpr int kTimerCountdown = 40;  // every 2000 ms while detection runs
constexpr int kTimerPass = 41;       // the pass, 1000 ms after the requests
constexpr int kTimerScanNow = 42;    // a cycle at once

constexpr const char* kPopupCaption = "Foreign AP Detected";

enum class EWhitelistImport {
  kImported,
  kImportedNotSaved,  // in use, but the whitelist file could not be written (error 147 shown)
  kRefused,           // the list and its file as they were
};

class CForeignAPDlg : public CBaseDlg, private IForeignApHost {
  Q_OBJECT
 public:
  // `options`: the application options the dialog copies and writes back (null: defaults, kept).
  explicit CForeignAPDlg(const std::vector<CAccessPoint*>& units, CAppOptions* options = nullptr);
  ~CForeignAPDlg() override;

  // What the dialog reaches outside itself; a test replaces them.
  struct SServices {
    std::function<int64_t()> m_Now;
    std::function<std::vector<CAccessPoint*>()> m_Units;
    std::function<CMacAddr(const CAccessPoint&)> m_UnitMac;
    std::function<bool(CAccessPoint&)> m_RequestScanList;
    std::function<void(int state)> m_SetIndicator;
    std::function<std::string(const std::string& initial)> m_ChooseFolder;  // empty: cancelled
  };
  SServices& Services() { return m_Services; }

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnTimerEvent(int timerId) override;
  void OnNotify(CAccessPoint*) override {}
  // The single tool stays open however its units answer.
  bool OnDeviceData(CAccessPoint*) override { return false; }
  // The document's records are about to go: the engine lets go of its units (detected entries keep
  // what they showed); detection that runs goes on with the units the next cycle finds.
  void OnUnitsRemoved() override;
  void RequestUnit(size_t) override {}

  // ---- detection ----
  void SetActive(bool on);
  bool IsActive() const { return m_bActive; }
  void StartScan();
  void OnStart();
  // Ends the countdown; a cycle already asked for still ends with its pass.
  void OnStop();
  void OnScanNow();
  // Timer 41: the pass, the links, the tree; returns the pass's result.
  int RunPass();
  void ShowDetectedPopup(bool foreign, bool units);

  // ---- whitelist and tree ----
  void RebuildTree(int expandBits);
  QTreeWidgetItem* InsertApItem(CfAPentry* entry, QTreeWidgetItem* root);
  QTreeWidgetItem* InsertWhitelistItem(CWLentry* entry);
  int InitTree();
  // Saves to the whitelist path; error 147 when it cannot be written.
  int SaveWhitelist();
  // False when the emptied list could not be written to the whitelist file (error 147 shown).
  bool DeleteAllWhitelist();
  // Imports the export/import path. kRefused, with the list and the file as they were and the
  // reason in `problem`, when the file cannot be read or is not a whitelist.
  EWhitelistImport ImportWhitelist(std::string& problem);
  // Writes the list in use to the export/import path: 0, or 2 after the failure was shown.
  int ExportWhitelist();
  // Selects as a right click on the row does and gives the enable bits (0: no menu).
  uint8_t PrepareContextMenu(QTreeWidgetItem* row);
  void OnCommand(int command);
  void OnSortRequest(int column, bool ascending);
  void OnSettings();
  void OnColours();

  // ---- log ----
  int OpenLogFile();
  void WriteLogLine(const std::string& text);
  void LogEvent(int eventId, const CTreeEntry& entry) override;
  void OnChooseLogFolder();
  // Shows the log in the desktop's viewer (xdg-open); a viewer that cannot be started is named in
  // a message, with the Debian package that brings it.
  void OnOpenLog();

  CForeignApEngine& Engine() { return m_Engine; }
  CAPTreeCtrl* Tree() const { return m_pTree; }
  QTreeWidgetItem* Root(int index) const;  // 0 Foreign, 1 Connected, 2 White List, 3 Active, 4 Not Scanned
  int GetCountdown() const { return m_Countdown; }
  std::string GetCountdownText() const { return m_CountdownText; }
  const std::string& GetLogPath() const { return m_Log.GetPath(); }
  const std::string& GetLogFolder() const { return m_LogFolder; }
  const std::string& GetWhitelistPath() const { return m_WhitelistPath; }
  std::string& ExportImportPath() { return m_ExportImportPath; }
  // The row at the top of the tree's view.
  QTreeWidgetItem* FirstVisibleRow() const;
  uint8_t GetMenuBits() const { return m_MenuBits; }
  bool IsPopupOpen() const { return m_bPopupOpen; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // IForeignApHost
  int64_t Now() const override;
  std::vector<CAccessPoint*> DocumentUnits() override;
  CMacAddr UnitMac(const CAccessPoint& unit) override;
  bool RequestScanList(CAccessPoint& unit) override;

  void CreateControls();
  void RefreshControls();
  void SetIndicator(int state);
  // Kills the pass and the scan asked for, as the window closes.
  void EndPendingCycle();
  void WriteBackOptions();
  void SetRowColour(QTreeWidgetItem* item, COLORREF colour);
  void SetRowTexts(QTreeWidgetItem* item, const std::vector<std::string>& cells);
  void DeleteRow(CTreeEntry* entry);
  std::vector<CTreeEntry*> SelectedEntries() const;
  void ShowContextMenu(const QPoint& pos);

  CForeignApEngine m_Engine{*this};
  SServices m_Services;
  CAppOptions* m_pAppOptions = nullptr;
  bool m_bActive = false;
  bool m_bPopupOpen = false;
  int m_Countdown = 0;
  std::string m_CountdownText;
  std::string m_LogFolder;
  std::string m_WhitelistPath;
  std::string m_ExportImportPath;
  CDetectionLog m_Log;
  QRect m_FirstRect;
  uint8_t m_MenuBits = 0;

  CAPTreeCtrl* m_pTree = nullptr;
  QTreeWidgetItem* m_pRoots[5] = {};
  QLabel* m_pCountdown = nullptr;
  QLabel* m_pLogFileText = nullptr;
  QLabel* m_pCountdownLabel = nullptr;
  QPushButton* m_pOk = nullptr;
  QPushButton* m_pStart = nullptr;
  QPushButton* m_pStop = nullptr;
  QPushButton* m_pScanNow = nullptr;
  QPushButton* m_pSettings = nullptr;
  QPushButton* m_pColours = nullptr;
  QPushButton* m_pLogFolderButton = nullptr;
  QPushButton* m_pOpenLog = nullptr;
};
