// The production test window: sorts the three selected units into master, unit under test and
// reference, prepares the session (log, options, calibration, device record), shows what the three
// radios report of each other, and is the bench on which the test run works: its requests, timers,
// unit readings and iperf3 runs (on a thread of their own, so the window keeps working; that thread
// gets the argument vector only and reports its end through the event queue).
// Everything here runs on the user-interface thread, which owns the unit records. The window keeps
// handles to its three units, never the records: Clear All or an import may free them while it is
// open, and then the test ends and the window closes before they go.
#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/UnitRef.h"
#include "prodtest/Iperf3.h"
#include "prodtest/ProdCalibrationDlg.h"
#include "prodtest/ProdRecord.h"
#include "prodtest/ProdTestAnalysis.h"
#include "prodtest/ProdTestOptions.h"
#include "prodtest/ProdTestRun.h"
#include "prodtest/SessionLog.h"
#include "ui/UiQueue.h"

class CAccessPoint;
class CAddrEntry;
class CAppOptions;
class CProdTestLink;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTimer;
class QTreeWidget;

// The file picker of the window's choose commands: the chosen path, or "" on cancel. Tests put
// their own in place; null restores the program's own.
using ProdFilePicker = std::function<std::string(QWidget* owner, const std::string& title, const std::string& initial,
                                                 const std::string& filter)>;
void SetProdFilePicker(ProdFilePicker picker);
std::string PickProdFile(QWidget* owner, const std::string& title, const std::string& initial,
                         const std::string& filter);

// The link that the document's production-test hooks reach; the open test attaches to it.
const std::shared_ptr<CProdTestLink>& ProdTestLinkInstance();

class CProdTestDlg : public QDialog, private IProdTestBench, private IProdCalibrationHost {
  Q_OBJECT
 public:
  static constexpr int kIdLog = 1155;
  static constexpr int kIdUnitList = 1154;
  static constexpr int kIdLogPath = 1164;
  static constexpr int kIdSaveLog = 1012;
  static constexpr int kIdChannel = 1139;
  static constexpr int kIdStart = 1161;
  static constexpr int kIdStop = 1162;
  static constexpr int kIdSetChannel = 1163;
  static constexpr int kIdRecordFile = 1165;
  static constexpr int kIdCalibrate = 1166;
  static constexpr int kIdSettings = 1167;
  static constexpr int kIdHistory = 1168;
  static constexpr int kIdChooseLog = 1007;
  static constexpr int kIdSaveLogNow = 1008;
  static constexpr int kIdAddNote = 1009;
  static constexpr int kIdClose = 1156;
  static constexpr unsigned kTestPollMs = 1000;  // the application polls this fast while a test is open
  static constexpr int kColumnCount = 11;

  // `options`: the application options the dialog reads and changes (null: the application's own).
  CProdTestDlg(const std::vector<CAccessPoint*>& units, QWidget* parent = nullptr, CAppOptions* options = nullptr);
  ~CProdTestDlg() override;

  // The test window that is open (one at a time: it is modal), or null.
  static CProdTestDlg* OpenInstance();

  // Start-up; false when the dialog ended during it (it is not to be shown then).
  bool OnInitDialog();
  // Start-up, then the modal loop; the dialog's result.
  int DoModal();

  // Commands.
  void OnStartTest();
  void OnStopTest();
  void OnSetChannel();
  void OnChooseRecordFile();
  void OnCalibrate();
  void OnSettings();
  void OnShowHistory();
  void OnClose();
  void OnOK();
  void OnChooseLogFile();
  bool OnSaveLog();
  void OnAddNote();
  void OnToggleSaveLog();
  void OnTimer(int id);

  // The document is about to free its unit records: iperf3 and the run end, the units are let go
  // of, the session log is saved as Close saves it, and the window (and a calibration window open
  // over it) closes.
  void OnUnitsRemoved();

  // The document's events for the three units, handed on by the link.
  void OnUnitUpdate(EProdUnit unit);
  void OnPingResponse(EProdUnit unit, uint32_t sequence);
  void OnChannelChanged(EProdUnit unit, uint16_t status);

  bool LoadDeviceRecord();
  bool IsCalibrationValid() const;
  void PrintCalibration();
  void UpdateStartButton();
  void RefreshUnitList();
  bool SaveSessionLog();
  bool AutoSaveLog();

  // What tests look at.
  bool IsAborted() const { return m_bAbort; }
  bool IsRecordLoaded() const { return m_bRecordLoaded; }
  bool IsCalibrationOk() const { return m_bCalibrationValid; }
  int GetTestRun() const { return m_TestRun; }
  const std::string& GetRecordPath() const { return m_RecordPath; }
  const std::string& GetLogPath() const { return m_LogPath; }
  const ProdDeviceRecord& GetDeviceRecord() const { return m_Device; }
  // The units while their records live (null once they are gone).
  CAccessPoint* GetMaster() const { return m_Master.Get(); }
  CAccessPoint* GetUut() const { return m_Uut.Get(); }
  CAccessPoint* GetReference() const { return m_Reference.Get(); }
  const CProdTestRun* GetRun() const { return m_Run.get(); }
  const CProdSessionLog& GetSessionLog() const { return m_Log; }
  // The session log as plain text.
  std::string GetLogText() const;
  QTreeWidget* GetUnitList() const { return m_pList; }
  QComboBox* GetChannelBox() const { return m_pChannel; }
  QPushButton* GetButton(int id) const;
  QCheckBox* GetSaveLogBox() const { return m_pSaveLog; }
  // The calibration window while it is open (null otherwise).
  CProdCalibrationDlg* GetCalibrationDlg() const { return m_pCalibration; }
  bool IsIperfRunning() const { return m_Iperf.IsRunning(); }
  // Runs that have ended (Passed, Failed or Error) since the dialog opened, and how the last one did.
  int GetEndedRuns() const { return m_EndedRuns; }
  ProdTestState GetLastEnd() const { return m_LastEnd; }
  void SetSaveLog(bool on);

 protected:
  void reject() override { OnClose(); }
  void accept() override { OnOK(); }

 private:
  // The session log could not be written: a box (now, or once the caller's work is over when
  // `later`) and a red line in the log.
  void ReportLogNotSaved(bool later);
  // The existing session log could not be read at start: the file-error box names it and why.
  void ReportLogNotRead();
  // A device record the test cannot use: a red line, a box, and the dialog ends (at once, or once
  // its start-up is through).
  void EndForRecordProblem(const std::string& text);
  // ---- IProdTestBench ----
  void ChangeChannel(uint8_t channel) override;
  void QueryUnits() override;
  void SendPing(EProdUnit repeater, uint32_t sequence) override;
  void ArmTimer(int id, unsigned ms) override;
  void StopTimer(int id) override;
  ProdUnitView ReadUnit(EProdUnit which) override;
  void StartIperf(const std::vector<std::string>& arguments) override;
  void Log(const ProdLogPiece& piece) override;
  void RunEnded(ProdTestState state) override;
  void ShowWriteError(const std::string& text) override;
  void CalibrationProgress(unsigned channelIndex) override;
  void CalibrationFinished(const std::vector<ProdRssiRecord>& readings) override;
  void CalibrationFailed() override;
  // ---- IProdCalibrationHost ----
  void StartCalibrationRun() override;

  void BuildControls();
  void Log(const std::string& text, EProdLogColour colour = EProdLogColour::kBlack, int size = 0);
  void ShowNewRuns();
  CAccessPoint* Unit(EProdUnit which) const;
  // All three units still live.
  bool UnitsLive() const;
  // Ends the dialog: the link and the units' back references go, iperf3 is killed, the poll
  // interval is put back.
  void Finish(int result);
  void Release();
  void SetRunning(bool running);
  void TakeIperfSettings();
  std::string RecordDir() const;
  void BuildPaths();
  void InsertUnitRow(CAccessPoint* unit, const CAddrEntry* entry);
  void UpdateUnitRow(int row, CAccessPoint* unit, const CAddrEntry* entry);

  CAppOptions* m_pOptions = nullptr;
  // iperf3's end reaches this thread through it; declared before the process, so it outlives the
  // thread the process joins when it goes.
  CUiQueue m_UiQueue;
  CUnitRef m_Master;
  CUnitRef m_Uut;
  CUnitRef m_Reference;
  bool m_bAbort = false;
  bool m_bEndAfterInit = false;  // a record problem ends the dialog once its start-up is through
  bool m_bInitDone = false;
  bool m_bReleased = false;
  bool m_bRunning = false;  // a test run is under way (between Start and its end or Stop)

  CProdTestOptions m_OptionStore;
  ProdTestSettings m_Settings;
  ProdCalibrationBlock m_Calibration;
  bool m_bCalibrationValid = false;
  CProdCalibrationDlg* m_pCalibration = nullptr;  // while the calibration window is open
  std::string m_RecordPath;
  bool m_bRecordLoaded = false;
  ProdDeviceRecord m_Device;
  int m_TestRun = 0;

  std::string m_IperfServer;
  std::string m_IperfExe;
  std::string m_IperfOptions;
  CIperfProcess m_Iperf;
  uint64_t m_IperfGeneration = 0;  // an end reported for an earlier start is dropped

  CProdSessionLog m_Log;
  size_t m_RunsShown = 0;
  std::string m_LogPath;
  bool m_bSaveLog = true;

  bool m_bPollChanged = false;  // the application polls at the test's rate
  std::array<CUnitRef, 2> m_RowUnits{};  // the units of the master's first two entries

  std::unique_ptr<CProdTestRun> m_Run;
  int m_EndedRuns = 0;
  ProdTestState m_LastEnd = ProdTestState::Idle;
  std::shared_ptr<CProdTestLink> m_Link;
  std::map<int, QTimer*> m_Timers;

  QTreeWidget* m_pList = nullptr;
  QTextEdit* m_pLogView = nullptr;
  QLineEdit* m_pLogPath = nullptr;
  QCheckBox* m_pSaveLog = nullptr;
  QComboBox* m_pChannel = nullptr;
  std::map<int, QPushButton*> m_Buttons;
};
