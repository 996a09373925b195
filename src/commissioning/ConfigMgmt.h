// The device-management dialog: the management plan, every radio next to what the plan wants for
// it, the monitoring and commissioning modes, the log, and the updates that device management runs
// through the transfer pool. It is created hidden at start-up and lives until the program ends (or
// until it is closed with every mode off, or the document frees its units: Clear All and an import
// end the running updates and close it, and the main window opens a fresh one). The logic lives in
// CDeviceMgmt; everything runs on the user-interface thread.
#pragma once

#include <QEvent>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "commissioning/DeviceMgmt.h"
#include "commissioning/MgmtLogFile.h"
#include "model/UnitRef.h"
#include "views/BaseDlg.h"

class CAppOptions;
class CLumoraDoc;
struct StatusLogSettings;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;

// 0x407: the document asks for a unit's update (posted while it applies the unit's announcement).
constexpr QEvent::Type kMgmtUpdateRequestEvent = static_cast<QEvent::Type>(0x407);

class CMgmtUpdateRequestEvent : public QEvent {
 public:
  // `raisedAt`: device management's CDeviceMgmt::RequestStamp of the unit as the request is raised.
  CMgmtUpdateRequestEvent(const CAccessPoint* unit, uint32_t raisedAt)
      : QEvent(kMgmtUpdateRequestEvent), m_Unit(unit), m_RaisedAt(raisedAt) {}
  // The unit, or null when it left the list before the request was taken.
  CAccessPoint* Unit() const { return m_Unit.Get(); }
  uint32_t RaisedAt() const { return m_RaisedAt; }

 private:
  CUnitRef m_Unit;
  uint32_t m_RaisedAt;
};

class CConfigMgmt : public CBaseDlg, public IDeviceMgmtHost {
  Q_OBJECT
 public:
  static constexpr int kIdList = 1154;
  static constexpr int kIdLog = 1017;
  static constexpr int kIdPassword = 1146;
  static constexpr int kIdCommPassword = 1147;
  static constexpr int kIdPlanPath = 1260;
  static constexpr int kIdBrowse = 1007;
  static constexpr int kIdLoad = 1163;
  static constexpr int kIdClear = 1160;
  static constexpr int kIdSaveUnits = 1161;
  static constexpr int kIdUpdate = 1162;
  static constexpr int kIdCancel = 1167;
  static constexpr int kIdMonManual = 1261;
  static constexpr int kIdMonAuto = 1263;
  static constexpr int kIdMonScheduled = 1262;
  static constexpr int kIdCommManual = 1266;
  static constexpr int kIdCommAuto = 1267;
  static constexpr int kIdDate = 1265;
  static constexpr int kIdTime = 1264;
  static constexpr int kIdSetSchedule = 1165;
  static constexpr int kIdTxPower = 1139;
  static constexpr int kIdLed = 1285;
  static constexpr int kIdOutDirButton = 1283;
  static constexpr int kIdOutDir = 1142;
  static constexpr int kIdPlanName = 1282;
  static constexpr int kIdCounters = 1271;
  static constexpr int kIdPlanError = 1221;
  static constexpr int kIdCloseHide = 1156;
  static constexpr int kIdReadBack = 1164;
  static constexpr int kIdCheckAll = 1155;  // checks or unchecks every unit of the list
  static constexpr int kRefreshTimerId = 29;
  static constexpr int kRefreshMs = 5000;
  static constexpr int kColumnCount = 15;
  // The log window keeps the last MiB of lines: a day of automatic updates at a large site must not
  // grow it without end (the day's file keeps everything).
  static constexpr int kLogLimitChars = 1 << 20;
  static constexpr const char* kTitle = "Device Management";

  // `doc` and `options` (the application's when null) must outlive the dialog.
  explicit CConfigMgmt(const std::vector<CAccessPoint*>& units, CLumoraDoc* doc = nullptr,
                       CAppOptions* options = nullptr, QWidget* parent = nullptr);
  ~CConfigMgmt() override;

  // The dialog serves the document as a whole: it opens also while no unit can be asked.
  bool RequestData() override;
  int RequestLocal() override { return GetUnitCount(); }
  void RequestUnit(size_t) override {}
  void OnNotify(CAccessPoint*) override {}
  bool OnInitDialog() override;
  void OnTimerEvent(int timerId) override;
  void OnOK() override { OnCloseOrHide(); }
  void OnCancel() override { OnCloseOrHide(); }
  virtual void SortList(int column, bool ascending);
  // The document frees its units: the running updates end, the rows go and the window closes (the
  // main window opens a fresh one hidden).
  void OnUnitsRemoved() override;

  // ---- what the frame and the document use ----
  bool IsIdle() const { return m_Mgmt.IsIdle(); }
  void SaveOptions();
  // The program is closing and the technician has agreed to it: queued and running transfers are
  // cancelled and the window goes, without asking again.
  void CloseForShutdown();
  void WriteLog(const std::string& text, bool timePrefix) override;
  uint16_t MatchMonitorRow(CAccessPoint& unit) { return m_Mgmt.MatchMonitorRow(unit); }
  uint16_t MatchCommissionRow(CAccessPoint& unit) { return m_Mgmt.MatchCommissionRow(unit); }
  // The LED notifications are on while the technician's choice is and a plan is in use (a mode is
  // on); the choice itself survives a Clear and comes back with the next plan.
  bool LedNotificationsOn() override { return LedActive(); }
  bool LedActive() const;
  // The status log's device-management values as the dialog holds them now: its operating modes,
  // the plan file it uses and the LED notifications.
  void ReadStatusLogValues(StatusLogSettings& settings) const;

  // ---- commands ----
  // The path of a plan to load (the plan field); the plan in use changes only when it loads.
  void SetPlanPath(const std::string& path);
  // The plan in use: the path of the plan last loaded (empty: none).
  const std::string& GetPlanInUse() const { return m_PlanPath; }
  void LoadPlan();
  void ClearPlan();
  void SaveUnitsAsPlan(const std::string& path);
  void OnUpdateSelected();
  void OnCancelUpdates();
  void OnCloseOrHide();
  void SetView(int view);
  void OnMonitorMode(int mode);
  void OnCommissionMode(int mode);
  void OnLedNotifications(bool on);
  void OnTxPowerChanged(int value);
  void ReadScheduleControls();
  // The log folder button: the folder picker; a new folder takes the log (its failure is told).
  void SelectOutDir();
  // Every unit of the list checked (or unchecked).
  void CheckAll(bool checked);
  void RefreshList(bool clearNotes, bool rebuild);
  void UpdateModeControls();
  void UpdateIndicator();
  bool ShowCountryChannels(bool report);

  // ---- state for the frame and tests ----
  CDeviceMgmt& Mgmt() { return m_Mgmt; }
  int GetView() const { return m_View; }
  int GetIndicator() const { return m_Indicator; }
  bool HasPlanErrors() const { return m_PlanErrors; }
  QTreeWidget* GetList() const { return m_pList; }
  QPlainTextEdit* GetLogWindow() const { return m_pLog; }
  QPushButton* GetButton(int id) const;
  QCheckBox* GetCheckAll() const { return m_pCheckAll; }
  QRadioButton* GetScheduledRadio() const { return m_pMonScheduled; }
  QRadioButton* GetViewRadio(int view) const { return view >= 0 && view < 4 ? m_pViews[view] : nullptr; }
  QDateEdit* GetDateEdit() const { return m_pDate; }
  QTimeEdit* GetTimeEdit() const { return m_pTime; }
  QLabel* GetCounters() const { return m_pCounters; }
  QLabel* GetPlanName() const { return m_pPlanName; }
  QLineEdit* GetPasswordEdit() const { return m_pPassword; }
  QLineEdit* GetCommPasswordEdit() const { return m_pCommPassword; }
  int64_t GetScheduledTime() const { return m_ScheduledTime; }
  const std::string& GetLogPath() const { return m_LogFile.Path(); }
  // The clock of the schedule and the log (tests).
  void SetClock(std::function<std::time_t()> clock) { m_Clock = std::move(clock); }

  // IDeviceMgmtHost
  void StartTimer(int id, int milliseconds) override { StartDlgTimer(id, milliseconds); }
  void StopTimer(int id) override { KillDlgTimer(id); }
  bool QueueFirmware(CAccessPoint& unit, const std::string& path, const std::string& password) override;
  bool QueueConfig(const ConfigTransferRequest& request, std::string& error) override;
  bool QueueOverrides(const ConfigTransferRequest& request, std::string& error) override;
  int AllocTempIp(CAccessPoint& unit) override;
  int UnitIndex(const CAccessPoint& unit) override;
  CAccessPoint* UnitAt(int index) override;
  void UpdatesEnded() override;
  bool TransfersPending() override;
  void RowFinished(DeviceMgmtRow& row) override;
  void SendControlByte(CAccessPoint& unit, uint8_t control) override;

 protected:
  void OnDestroy() override;
  bool event(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void ReadControls();
  void WriteControls();
  void CopyToOptions();
  void CheckLogFolder();
  // The plan just read is checked: its faulty rows are logged one by one and `m_PlanErrors` set
  // (for rows with errors, or a read cut short); the text for a message box, empty when all is well.
  std::string CheckPlanRows();
  // Asked before a plan command while updates run (they finish with the records they started
  // with): true to go on.
  bool ConfirmWhileBusy(const std::string& command);
  // The stored plan is taken into use again after a plan that could not be kept (none: no plan).
  void TakeBackStoredPlan();
  // No plan is named any more and both modes are off (a Clear, a Load that failed).
  void StopPlanModes();
  // A Load that failed: StopPlanModes, kept in the options, and the window shows it. The plan table
  // and the stored copy are left as they are.
  void LoadFailed();
  void ShowPlanRecords();
  void InsertRowItem(DeviceMgmtRow& row);
  void UpdateRowItem(QTreeWidgetItem* item, const DeviceMgmtRow& row);
  QTreeWidgetItem* FindItem(const DeviceMgmtRow* row) const;
  void RemoveRowItem(const DeviceMgmtRow* row);
  // Empties the list and its index of row items.
  void ClearList();
  // The check-all box follows the items: checked when every item is.
  void ShowCheckAllState();
  // "%D %T: " of the local time.
  static std::string LogStamp(std::time_t now);
  // A line for the log window alone.
  void ShowLogLine(const std::string& line);
  // A line for the open day's file: a write that fails is told once, and the file is told how many
  // lines it missed once writing works again.
  void WriteLogFileLine(const std::string& line, std::time_t now);
  // The day's file tells its failures in the log window, and the first by a box.
  void TellLogFileFailures();
  // The log file could not be opened at `path`: the message, then the folder picker.
  void OfferLogFolder(const std::string& path);
  // A transfer was queued for the unit, and its outcome came: results are taken only for units
  // the dialog queued a transfer for since the list was last cleared.
  void NoteQueued(const CAccessPoint& unit);
  CAccessPoint* TakeResultUnit(const CAccessPoint* unit);
  void SetCountersText(int accessPoints, int clients);
  void SetColumnWidths();
  void SendLedBytes(bool on);
  void EnableUpdateButton();
  // The controls the monitoring mode enables (its radios, the admin password, Update, Apply).
  void EnableMonitorControls();
  void SetUpdateControlsEnabled(bool enabled);
  std::vector<CAccessPoint*> DocumentUnits() const;
  std::string PcName() const;
  std::time_t Now() const { return m_Clock ? m_Clock() : std::time(nullptr); }
  void ShowSchedule();
  // The scheduled time in the member and in both options.
  void StoreSchedule(int64_t fileTime);
  // The view radio of the current view is the checked one.
  void ShowViewRadio();
  // The mode radios of `group`: only `checked` (none when null) is checked.
  static void CheckOnly(QButtonGroup* group, QAbstractButton* checked);

  CLumoraDoc* m_pDoc = nullptr;
  CAppOptions* m_pOptions = nullptr;
  CDeviceMgmt m_Mgmt;
  std::function<std::time_t()> m_Clock;

  std::string m_PlanPath;
  std::string m_OutDir;
  int m_ThreadsMax = 16;
  int m_ThreadsMin = 4;
  bool m_PlanErrors = false;
  bool m_ChannelsShown = false;
  int m_View = CDeviceMgmt::kViewDifferences;
  int m_SavedView = CDeviceMgmt::kViewDifferences;
  int m_SortColumn = 0;
  bool m_SortAscending = true;
  int m_Indicator = 0;
  int64_t m_ScheduledTime = 0;
  CMgmtLogFile m_LogFile;
  bool m_LogFailed = false;  // the current folder failed and was told once
  bool m_PoolOpen = false;
  bool m_InDestructor = false;
  // The list item of each row shown (the refresh looks every row up).
  std::unordered_map<const DeviceMgmtRow*, QTreeWidgetItem*> m_ItemOfRow;
  // Transfers queued per unit (by record address, with the unit's handle), whose results are due.
  struct InFlight {
    uint32_t handle = 0;
    int count = 0;
  };
  std::unordered_map<const CAccessPoint*, InFlight> m_InFlight;

  QTreeWidget* m_pList = nullptr;
  QPlainTextEdit* m_pLog = nullptr;
  QLineEdit* m_pPassword = nullptr;
  QLineEdit* m_pCommPassword = nullptr;
  QLineEdit* m_pPlanPath = nullptr;
  QLineEdit* m_pOutDir = nullptr;
  QLabel* m_pPlanName = nullptr;
  QLabel* m_pCounters = nullptr;
  QPushButton* m_pPlanError = nullptr;
  QPushButton* m_pBrowse = nullptr;
  QPushButton* m_pLoad = nullptr;
  QPushButton* m_pClear = nullptr;
  QPushButton* m_pSaveUnits = nullptr;
  QPushButton* m_pUpdate = nullptr;
  QPushButton* m_pCancel = nullptr;
  QPushButton* m_pSetSchedule = nullptr;
  QPushButton* m_pOutDirButton = nullptr;
  QPushButton* m_pCloseHide = nullptr;
  QPushButton* m_pReadBack = nullptr;
  QRadioButton* m_pMonManual = nullptr;
  QRadioButton* m_pMonAuto = nullptr;
  QRadioButton* m_pMonScheduled = nullptr;
  QRadioButton* m_pCommManual = nullptr;
  QRadioButton* m_pCommAuto = nullptr;
  QRadioButton* m_pViews[4] = {};
  QButtonGroup* m_pMonGroup = nullptr;
  QButtonGroup* m_pCommGroup = nullptr;
  QDateEdit* m_pDate = nullptr;
  QTimeEdit* m_pTime = nullptr;
  QComboBox* m_pTxPower = nullptr;
  QCheckBox* m_pLed = nullptr;
  QCheckBox* m_pCheckAll = nullptr;
};

// The one device-management dialog while its window exists (null otherwise).
CConfigMgmt* MgmtInstance();
