// Device management without its window: the unit rows next to their plan records, the comparisons
// that fill them, the texts the list shows, the update queue with its per-unit engines and results,
// and the schedule. The dialog (CConfigMgmt) owns one and drives it; tests drive it with a fake
// host. Everything here runs on the user-interface thread, where the document applies the units'
// replies and calls the matches, so the rows and the queue need no lock.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/System/MacAddr.h"
#include "commissioning/UnitUpdate.h"
#include "model/AccessPoint.h"
#include "model/MgmtPlan.h"
#include "model/UnitRef.h"

class CAccessPoint;
class CLumoraDoc;

// One radio unit as device management shows it.
struct DeviceMgmtRow {
  CUnitRef unit;  // finds the unit while it is listed, nothing once it is gone
  std::string Name;
  CMacAddr Mac;
  std::string IpText;
  int32_t Dhcp = 0;
  uint8_t Channel = 0;
  uint8_t PlanChannel = 0;
  int32_t TxPower = 0;
  std::string Notes;
  uint32_t ConfigSignature = 0;
  std::string FirmwareVersion;
  uint8_t Mode = 0;
  std::string ModeText;     // the unit's mode as the list shows it
  bool ChildMode = false;   // the list's counters count the unit as a client, else as an access point
  std::string CountryCode;  // the unit's country, for the channel list
  std::string Ssid;
  std::string CommissionSsid;
  uint32_t UserDfltSignature = 0xFFFFFFFFu;
  uint16_t Mask = 0;
  int32_t NoMonitorRecord = 0;
  int32_t Uncommissioned = 0;
  int32_t BridgeClass = 0;
  MgmtPlanRecordPtr Record;             // kept alive while the row holds it, whatever the plan does
  std::unique_ptr<CUnitUpdate> Engine;  // the running update
  int32_t QueueState = 0;               // 0 none, 1 queued, 2 running, 3 finished
  uint32_t EndedUpdates = 0;            // updates of the unit that ended; dates its update requests
};

// The device-management options the dialog edits (section "ConfigMgmt").
struct DeviceMgmtOptions {
  std::string password;      // monitoring updates
  std::string commPassword;  // commissioning updates
  int txPower = 0;
  int txPowerEnabled = 0;
  int operatingMode = 0;      // 0 off, 1 manual, 2 automatic, 3 scheduled
  int commOperatingMode = 0;  // 0 off, 1 manual, 2 automatic
  int maxFtp = 16;
  int ledNotifications = 0;
};

// What device management asks of its window and of the program.
class IDeviceMgmtHost {
 public:
  virtual ~IDeviceMgmtHost() = default;
  // A line for the log window and the day's log file (`timePrefix`: with the date and time).
  virtual void WriteLog(const std::string& text, bool timePrefix) = 0;
  virtual void StartTimer(int id, int milliseconds) = 0;
  virtual void StopTimer(int id) = 0;
  // The transfer queue of the program (see IUnitUpdateOwner).
  virtual bool QueueFirmware(CAccessPoint& unit, const std::string& path, const std::string& password) = 0;
  virtual bool QueueConfig(const ConfigTransferRequest& request, std::string& error) = 0;
  virtual bool QueueOverrides(const ConfigTransferRequest& request, std::string& error) = 0;
  virtual int AllocTempIp(CAccessPoint& unit) = 0;
  // The unit's place in the document's unit list (-1: not there), and back.
  virtual int UnitIndex(const CAccessPoint& unit) = 0;
  virtual CAccessPoint* UnitAt(int index) = 0;
  // The manual batch ended: its queue is empty and none of its units is still being updated. The
  // window gives the controls back.
  virtual void UpdatesEnded() {}
  // Transfers queued for device management whose end has not been taken yet.
  virtual bool TransfersPending() { return false; }
  // The row's list item goes; the next refresh shows the row again where its view includes it.
  virtual void RowFinished(DeviceMgmtRow& row) {}
  // Control byte for the unit's LEDs.
  virtual void SendControlByte(CAccessPoint& unit, uint8_t control) {}
  virtual bool LedNotificationsOn() { return false; }
};

class CDeviceMgmt : public IUnitUpdateOwner {
 public:
  // Timer ids: the 15-second wait after a completed transfer, one per unit index.
  static constexpr int kWaitTimerBase = 0x4000;
  static constexpr int kWaitTimerLast = 0x5FFF;
  static constexpr int kWaitMs = 15000;  // a unit applies an upload and restarts in this time
  // List views.
  enum EView : int { kViewDifferences = 0, kViewUnmatched = 1, kViewCommissioning = 2, kViewPlan = 3 };
  static constexpr const char* kMaxFailures = "Max Failures reached, please check commissioning settings!";

  CDeviceMgmt(CLumoraDoc& doc, IDeviceMgmtHost& host);
  // Running engines end with their rows. It touches no unit: a unit record may be gone by then.
  ~CDeviceMgmt() override;

  DeviceMgmtOptions& Options() { return m_Options; }
  const DeviceMgmtOptions& Options() const { return m_Options; }

  // ---- rows ----
  const std::deque<std::unique_ptr<DeviceMgmtRow>>& Rows() const { return m_Rows; }
  DeviceMgmtRow* FindRow(const CAccessPoint* unit) const;
  // Rows for every radio among the units, with their current values.
  void RefreshRows(const std::vector<CAccessPoint*>& units, bool clearNotes);
  // The comparisons with the plan: true when any row changed (monitoring) / the rows-differ flag.
  bool RescanMonitorRows();
  bool RescanCommissionRows();
  // Called by the document for one unit as it applies the unit's announcement: the row's mask. The
  // unit's update mask follows it as CopyMonitorFlags and CopyCommissionFlags say.
  uint16_t MatchMonitorRow(CAccessPoint& unit);
  uint16_t MatchCommissionRow(CAccessPoint& unit);
  // Rows whose mask has the bit hand it to their units (automatic modes); a row whose mask lacks it
  // takes back the bit's mask its unit still holds, unless the unit's update runs.
  void CopyMonitorFlags();
  void CopyCommissionFlags();
  bool MonitorRowsDiffer() const { return m_MonitorRowsDiffer; }
  bool CommissionRowsDiffer() const { return m_CommissionRowsDiffer; }
  // Zeroes the failure count of every unit whose update mask has the bit (manual-mode radios).
  void ResetFailures(uint16_t bit);
  // The LED control byte for one commissioned unit after its comparison.
  void SetUnitLed(CAccessPoint& unit, bool noRecord);
  // The document is about to free every unit record (Clear All, an import): every running update
  // ends (its unit's update flags cleared while the unit still lives), the queue empties, the wait
  // timers stop and the rows go. The number of updates that were running.
  int UnitsRemoved();
  // The window goes while updates run: they end as UnitsRemoved ends them, the rows stay.
  int EndAllUpdates();

  // ---- texts of the list ----
  static bool ShownInView(const DeviceMgmtRow& row, int view);
  std::string CellText(const DeviceMgmtRow& row, int column) const;
  std::string TxPowerCellText(const DeviceMgmtRow& row) const;
  static std::string PlanCellText(const MgmtPlanRecord& record, int column);
  // True when the first text belongs after the second in the column's order.
  static bool CompareItems(const std::string& first, const std::string& second, int column);

  // ---- updates ----
  // 0x407: an automatic request (failure limit first). `raisedAt` is RequestStamp as the request
  // was raised; the overload without it is a request raised now.
  void RequestUnitUpdate(CAccessPoint& unit, uint32_t raisedAt);
  void RequestUnitUpdate(CAccessPoint& unit) { RequestUnitUpdate(unit, RequestStamp(unit)); }
  // What an update request raised now carries: the number of the unit's updates ended so far.
  uint32_t RequestStamp(const CAccessPoint& unit) const;
  void StartDeviceUpdate(CAccessPoint& unit);
  void FinishRowUpdate(DeviceMgmtRow& row, int result, const std::string& text);
  // The row leaves the queue; then 0 a queued unit was started, 1 none could be (the units left
  // are being updated), 2 the queue is empty.
  int StartNextDevice(DeviceMgmtRow& row);
  // Queues the rows in order for a manual batch; the number queued. Nothing is queued while a batch
  // runs: its queue is its own until it ends.
  size_t QueueRows(const std::vector<DeviceMgmtRow*>& rows);
  // Starts the batch of the queued rows: the first max_ftp of them, and each one that ends starts
  // the next. The batch runs until its queue is empty.
  void StartManualUpdates();
  // Removes the rows not yet started; the number removed. The batch goes on until its running rows
  // end (at once when none runs).
  int CancelPending();
  // A transfer's outcome for a unit the caller found listed.
  void OnTransferDone(CAccessPoint* unit, int kind);
  void OnTransferFailed(CAccessPoint* unit, int kind);
  // A timer fired: the end of a unit's wait (true when the id was one).
  bool OnWaitTimer(int id);
  size_t QueueLength() const;
  // A manual batch runs: from its start until its queue is empty.
  bool IsUpdateRunning() const { return m_UpdateRunning; }
  // Busy while anything of device management runs: a manual batch, a unit's update (its engine) or
  // a transfer queued for it.
  bool IsBusy() const;
  // The number of units whose update runs.
  int RunningUpdates() const;
  // Neither automatic mode is on and nothing is busy.
  bool IsIdle() const;

  // ---- the schedule (local wall-clock time in FILETIME form) ----
  static int64_t ToFileTime(std::time_t localSeconds);
  static std::time_t FromFileTime(int64_t fileTime);
  // Entering scheduled mode: a time already past becomes now plus 6 hours.
  static int64_t AdvanceSchedule(int64_t scheduled, std::time_t now);
  // A time chosen in the pickers: a past one becomes now plus 30 minutes (`past` set).
  static int64_t CheckScheduleChoice(int64_t chosen, std::time_t now, bool& past);
  static std::string FormatSchedule(int64_t fileTime);

  // IUnitUpdateOwner
  void WriteUpdateLog(const std::string& text) override { m_Host.WriteLog(text, true); }
  bool QueueFirmware(CAccessPoint& unit, const std::string& path, const std::string& password) override {
    return m_Host.QueueFirmware(unit, path, password);
  }
  bool QueueConfig(const ConfigTransferRequest& request, std::string& error) override {
    return m_Host.QueueConfig(request, error);
  }
  bool QueueOverrides(const ConfigTransferRequest& request, std::string& error) override {
    return m_Host.QueueOverrides(request, error);
  }
  int AllocTempIp(CAccessPoint& unit) override { return m_Host.AllocTempIp(unit); }

 private:
  DeviceMgmtRow& FindOrAddRow(CAccessPoint& unit);
  void CopyUnit(DeviceMgmtRow& row, CAccessPoint& unit, bool clearNotes);
  void CompareMonitor(DeviceMgmtRow& row, CAccessPoint& unit);
  void CompareCommission(DeviceMgmtRow& row, CAccessPoint& unit);
  // The row's last comparison decides the unit's update mask for the automatic mode of `bit`
  // (0x100 monitoring, 0x200 commissioning).
  void HandMaskToUnit(const DeviceMgmtRow& row, CAccessPoint& unit, uint16_t bit);
  void CopyFlags(uint16_t bit);
  void LogUnit(const CAccessPoint& unit, const std::string& text);
  void RemoveFromQueue(DeviceMgmtRow& row);
  bool IsQueued(const DeviceMgmtRow& row) const;
  void EndEngine(DeviceMgmtRow& row);
  // The batch's queue ran empty: it ends and the window is told.
  void EndBatch();

  CLumoraDoc& m_Doc;
  IDeviceMgmtHost& m_Host;
  DeviceMgmtOptions m_Options;
  std::deque<std::unique_ptr<DeviceMgmtRow>> m_Rows;
  // The row of each unit by the unit's handle: every refresh looks up all units, a walk per unit
  // is quadratic at a large site. Rows go only all together (UnitsRemoved), with the index.
  std::unordered_map<uint32_t, DeviceMgmtRow*> m_RowOfUnit;
  std::deque<DeviceMgmtRow*> m_Queue;
  bool m_MonitorRowsDiffer = false;
  bool m_CommissionRowsDiffer = false;
  bool m_UpdateRunning = false;
};
