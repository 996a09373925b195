// The serial logging tool: lists the radio units, starts one logging session per checked unit with
// paced connects, shows each unit's state, keeps a coloured log view (also written to a session
// text file and saved as RTF at the end), runs the sessions' watchdog and hourly resync, and stops
// every session on request. The workers of the epoll pool serve every session's socket and the file
// thread writes every session's files and the session text file; the window waits for neither. A
// session's log is shared with its link's callbacks and the file thread, so whichever lets it go
// last frees it; they reach the dialog only through a relay that the dialog's end detaches. The
// dialog, its rows and its sessions name units by handle, never by record: a unit can be freed
// while the dialog lives.
// There is one dialog at a time: while it logs, closing it (by any command) only hides it, and
// asking for the tool again shows that same dialog.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/UnitRef.h"
#include "seriallog/AP_Log.h"
#include "seriallog/SerialLogHost.h"
#include "seriallog/SessionTextFile.h"
#include "ui/UiQueue.h"
#include "views/BaseDlg.h"

class CSerialLogRelay;
class CTcpTelnetLink;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTextEdit;

class CSerialLogDlg : public CBaseDlg, public ISerialLogHost {
  Q_OBJECT
 public:
  static constexpr int kIdUnitList = 1195;
  static constexpr int kIdOutputDir = 1192;
  static constexpr int kIdSelectFolder = 1193;
  static constexpr int kIdChoiceList = 1188;
  static constexpr int kIdAutoInclusion = 1190;
  static constexpr int kIdAutoLabel = 1191;
  static constexpr int kIdStartTime = 1189;
  static constexpr int kIdElapsed = 1194;
  static constexpr int kIdStart = 1125;
  static constexpr int kIdStop = 1126;
  static constexpr int kIdLogView = 1155;
  static constexpr int kTimerClock = 25;
  static constexpr int kTimerResync = 26;
  static constexpr int kTimerWatchdog = 28;
  static constexpr int kTimerPacedConnect = 30;
  static constexpr int kTimerStop = 31;
  static constexpr int kTimerAutoInclude = 32;
  static constexpr int kClockMs = 2000;
  static constexpr int kResyncMs = 3'600'000;
  static constexpr int kWatchdogMs = 10'000;
  static constexpr int kPacedConnectMs = 8008;  // one connect every 8 s keeps the units' consoles calm
  static constexpr int kStopTickMs = 1;
  static constexpr int kAutoIncludeMs = 15'000;
  static constexpr const char* kTitle = "Serial Logging Dialog ";
  // The log view keeps this many lines (the session text file keeps them all).
  static constexpr int kMaxLogViewLines = 5000;
  // Texts of the workers and the file thread that may wait for the window at most: many screens of
  // the log view, so only a flood of texts while the window is busy drops some (counted in the log)
  // instead of piling them up.
  static constexpr int kMaxQueuedTexts = 2000;

  explicit CSerialLogDlg(const std::vector<CAccessPoint*>& units, QWidget* parent = nullptr);
  ~CSerialLogDlg() override;

  // The open dialog (shown or hidden), or null.
  static CSerialLogDlg* Instance();
  // Asked for again: the dialog is shown and brought forward, and is back among the open dialogs
  // if a "close all" took it out while it went on logging.
  void Reopen();
  // The folder used when the option names none: the system's temporary folder, as the option's
  // own default.
  static std::string DefaultOutputDir();
  // Whether a logging run is active (any thread: the status log reads it).
  static bool IsLoggingActive();
  // Tests connect to a port of their own on loopback; 0 restores the telnet port.
  static void SetConnectPort(int port);
  // Lab tests with many units pace their connects faster; 0 restores the program's pace.
  static void SetPacedConnectMs(int ms);
  // Tests make the sockets' opening fail at `step` ("socket", "keepalive" or "addr") with `error`,
  // as a process out of descriptors or a name that does not resolve would; an empty step ends it.
  static void SetOpenFault(const std::string& step, int error);
  // File work of the sessions queued or under way on the file thread (tests wait for none before
  // they read the files).
  static size_t PendingFileWork();

  // The dialog asks its units nothing through the device protocol.
  bool RequestData() override { return true; }
  int RequestLocal() override { return GetUnitCount(); }
  void RequestUnit(size_t) override {}
  void OnNotify(CAccessPoint*) override {}
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  // While logging the window only hides, whoever ends it: the sessions go on.
  void done(int result) override;
  void OnTimerEvent(int timerId) override;
  // The units are about to be freed: every session ends at once (files closed, units' session
  // pointers cleared), the rows and the known units go.
  void OnUnitsRemoved() override;
  // The same, then the dialog closes as with OK (its session log saved): the tool registration's
  // removal hook, which also reaches a hidden dialog that "close all" took out of the registry.
  void CloseForUnitsRemoved();

  void OnStart();
  void OnStop();
  void OnSelectFolder();
  void OnAutoSsidChange(int row);
  bool IsLogging() const { return m_bLogging; }

  // ISerialLogHost: any thread.
  void LogUnitText(CAP_Log* session, const std::string& text) override;
  void ReportError(int errorId) override;
  // Shown in a box once per logging run (a failing folder fails for every session); the later
  // reports go to the log view. Shown from the dialog's queue, never inside the routine that met
  // the error: the box's event loop runs the dialog's timers and the workers' reports.
  void ReportError(int errorId, const std::string& path) override;
  void LogAllText(const std::string& text);

  // What tests look at.
  QTableWidget* GetUnitList() const { return m_pList; }
  QCheckBox* GetHeaderCheck() const { return m_pHeaderCheck; }
  QTextEdit* GetLogView() const { return m_pLog; }
  QPushButton* GetStartButton() const { return m_pStart; }
  QPushButton* GetStopButton() const { return m_pStop; }
  QPushButton* GetOkButton() const { return m_pOk; }
  QListWidget* GetChoiceList() const { return m_pChoice; }
  QLineEdit* GetOutputDirEdit() const { return m_pOutputDir; }
  std::string GetLogText() const;
  size_t GetSessionCount() const { return m_Sessions.size(); }
  const std::string& GetOutputDir() const { return m_OutputDir; }
  void SetOutputDir(const std::string& dir);
  std::string GetUnitStatusText(CAccessPoint* unit) const;
  // One run of a timer's work, as its tick does.
  void RunTimer(int timerId) { OnTimerEvent(timerId); }

 protected:
  void OnDestroy() override;

 private:
  struct Session;
  friend class CSerialLogRelay;
  using SessionPtr = std::shared_ptr<Session>;
  // The controls, their layout and their connections (the opening's first step).
  void BuildControls();
  void AppendLog(const std::string& text, uint32_t colour);
  // A text from another thread, for the log view; dropped (and counted) when the window has
  // kMaxQueuedTexts waiting already.
  void PostText(std::string line);
  // The count of texts dropped since the last time, into the log.
  void LogDroppedTexts();
  void ShowError(int errorId, const std::string& path);
  bool InitComm();
  void CleanupComm();
  void StopComm();
  SessionPtr Find(uint64_t id) const;
  SessionPtr AddSession(CAccessPoint* unit);
  // Ends a session that could not even open its socket (its state already "Failed - Stopped"): what
  // waits for its files reaches them first, or the log says where it stays, as at a stop.
  void EndFailedSession(Session& session);
  // Closes every session at once (the stop's work in one go).
  void EndAllSessions();
  bool ConnectUnit(Session& session);
  // Opens the session's socket and starts its connect. False only when the session cannot work at
  // all (no socket, no address); a connect the system refuses at once (no route for a moment) leaves
  // the session "Failed", so the watchdog's retry schedule takes it up as it does a connect that
  // fails later.
  bool OpenSession(Session& session);
  void CloseSocket(Session& session);
  void OnLinkConnected(uint64_t id, uint64_t generation, int error);
  void OnLinkClosed(uint64_t id, uint64_t generation, int error);
  void SetUnitStatus(Session& session, int state);
  void RemoveSession(Session& session);
  void Reconnect(Session& session);
  void Resync(Session* session);
  bool CloseSessions();
  // Connects the session at `index`, logged as the first of a batch or as a paced one; one that
  // cannot be connected at all is removed, and the index then denotes the session after it.
  bool ConnectAt(size_t index, bool first);
  // Connects the session at `index` at once (a start, or units auto inclusion added while no paced
  // connects remain); the sessions after it follow one per tick of timer 30.
  void ConnectFirst(size_t index);
  void PacedConnect();
  void StopPacing();
  void Watchdog();
  void AutoInclude();
  bool AddUnitRow(CAccessPoint* unit, bool checked);
  void UpdateUnitRow(const CUnitRef& unit);
  // The unit of a row while it lives, else null.
  CAccessPoint* UnitOfRow(int row) const;
  void UpdateMainFrameState();
  void SetRowCheck(int row, bool checked);
  void OnItemChanged(int row, int column);
  void OnHeaderCheck(bool checked);
  void SortList(int column, bool ascending);
  void FinishStop();
  bool SaveSessionLog(const std::string& path);
  std::string NowText(const char* format) const;
  int RowOf(const CUnitRef& unit) const;

  std::string m_OutputDir;
  std::string m_SessionLogName;
  // Written on the file thread: the window only hands its lines over.
  std::unique_ptr<CSessionTextFile> m_pSessionText;
  bool m_bLogging = false;
  bool m_bAutoInclusion = false;
  bool m_bErrorShown = false;  // a file error's box of this logging run has been shown
  int m_AutoChoice = 0;
  std::vector<std::string> m_ChoiceTexts;
  std::vector<CUnitRef> m_KnownUnits;
  // The sessions and the units' session pointers belong to the user-interface thread; the
  // workers reach a session only through its own link's callbacks.
  std::vector<SessionPtr> m_Sessions;
  unsigned m_NextPacedConnect = 0;  // while timer 30 runs: the session it connects next
  uint64_t m_NextSessionId = 1;
  std::chrono::steady_clock::time_point m_StartClock;  // the elapsed time shown

  int m_SortColumn = -1;
  bool m_SortAscending = true;
  bool m_bOwnCheckChange = false;

  QTableWidget* m_pList = nullptr;
  QCheckBox* m_pHeaderCheck = nullptr;
  QLineEdit* m_pOutputDir = nullptr;
  QPushButton* m_pSelectFolder = nullptr;
  QListWidget* m_pChoice = nullptr;
  QCheckBox* m_pAutoInclusion = nullptr;
  QLabel* m_pAutoLabel = nullptr;
  QLineEdit* m_pStartTime = nullptr;
  QLineEdit* m_pElapsed = nullptr;
  QPushButton* m_pStart = nullptr;
  QPushButton* m_pStop = nullptr;
  QPushButton* m_pOk = nullptr;
  QTextEdit* m_pLog = nullptr;
  // The sessions' texts, reports and socket events reach the dialog through it (any thread).
  std::shared_ptr<CSerialLogRelay> m_pRelay;
  std::atomic<int> m_QueuedTexts{0};         // texts posted and not yet shown
  std::atomic<uint64_t> m_DroppedTexts{0};  // texts dropped since the count was last logged
  // The other threads' texts and socket events reach this thread through it; its actions not yet
  // run are dropped with it, after the relay has been detached.
  CUiQueue m_UiQueue;
};
