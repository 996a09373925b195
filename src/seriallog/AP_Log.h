// The logging session of one unit's serial console, reached over telnet: drives the unit through
// the session handshake, maps the unit's microsecond stamps onto the PC's clock, writes every
// console line stamped into hourly files, and tells its owner (through the watchdog's result) when
// to send a check character, repeat the escape, resynchronise or reconnect. It touches no socket
// and no window: sends go through a link interface, texts through a host, time through a clock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "model/UnitRef.h"
#include "seriallog/LineRing.h"
#include "seriallog/SerialLogFile.h"

class CAccessPoint;
class ISerialClock;
class ISerialLogHost;
class ITelnetLink;

enum SerialLogState : int {
  kLogNotLogging = 0,
  kLogInitializing = 1,
  kLogConnecting = 2,
  kLogConnectedWaiting = 3,
  kLogCheckingStart = 4,
  kLogWaitingBacklog = 5,
  kLogWaitingDrift = 6,  // a name only: never entered
  kLogSynced = 7,
  kLogStopping = 8,
  kLogResyncing = 9,
  kLogReconnecting = 10,
  kLogFailed = 11,
  kLogNoRx = 12,
  kLogFailedStopped = 13,
};

enum WatchdogAction : int {
  kWatchNothing = 0,    // synchronised and receiving
  kWatchWaiting = 1,    // nothing yet
  kWatchSendChar = 2,   // send the check character
  kWatchReconnect = 3,
  kWatchResync = 4,
  kWatchEscape = 5,     // send the startup escape again
};

// Progress of the link; phases 2 and 8 change behaviour.
enum LinkPhase : int {
  kPhaseNone = 0,
  kPhaseConnecting = 1,
  kPhaseInitialSent = 2,
  kPhaseEscapeSent = 3,
  kPhaseSessionFound = 4,
  kPhaseEscapeAgain = 5,
  kPhaseSendFailed = 7,
  kPhaseReconnecting = 8,
};

// The state name as stored and shown ("Intializing" as the unit lists have always shown it).
const char* SerialLogStateName(int state);

// Calendar fields of a wall-clock time in microseconds since 1601-01-01, read as they stand (no
// time-zone conversion).
struct CSerialTime {
  int year = 1601;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int microsecond = 0;  // inside the millisecond
};
CSerialTime SerialTimeFromMicros(uint64_t micros);
// "yyyy/MM/dd-HH:mm:ss.mmmuuu", 26 characters.
std::string FormatLineStamp(const CSerialTime& t);
// A unit name as it may stand in a file name: separators, control characters and ".." replaced.
std::string SafeFileNamePart(const std::string& name);

constexpr uint32_t kLineRingSize = 2'097'152;  // 2 MB of console text per session
constexpr uint32_t kLineBufSize = 512;         // the sessions read lines of at most 511 bytes
constexpr int kSessionNumberLimit = 32768;     // the unit reads the session number as 0..32767
constexpr int kNoRxPollLimit = 10;             // the dialog's no-receive limit in seconds
constexpr int kErrorSerialLogFile = 147;       // "a console line found no log file"

class CAP_Log : public std::enable_shared_from_this<CAP_Log> {
 public:
  // Identity and clock correction of the unit: a value copy taken on the user-interface thread,
  // which owns the unit records; the workers read only this copy.
  struct UnitInfo {
    std::string name;
    std::string ip;
    double driftFactor = 0.0;
    uint32_t timestampRate = 18'775'000;
  };

  // What waits to be written to a session's files at most, in bytes of text: beyond it, console
  // lines and log texts are dropped (and counted in the log) until the files have caught up. Twice
  // the line ring: a whole ring of backlog fits with room to spare, and fifty sessions on a disk
  // that stopped answering hold a few hundred megabytes at the very most.
  static constexpr size_t kMaxQueuedBytes = 2 * size_t{kLineRingSize};

  // `unit` may be null (tests give the identity with SetUnitInfo). The session keeps a handle to
  // it, never the record: the record may be freed while the session lives.
  CAP_Log(CAccessPoint* unit, ISerialLogHost& host, ISerialClock& clock);
  virtual ~CAP_Log();
  CAP_Log(const CAP_Log&) = delete;
  CAP_Log& operator=(const CAP_Log&) = delete;

  // Every operation below takes the session's lock, so a worker and the user-interface thread
  // each see the session whole. What an operation writes to the files, logs and reports is queued
  // and carried out after the lock is let go, in the order the operations made it: by the thread
  // the host names for file work (a session owned by a shared pointer), or else by the thread that
  // ended the operation. The files themselves (which one is open, its hour, the day folder, the
  // temporary file) belong to the thread carrying out the queue: opening a file, making a folder
  // or moving the temporary file never holds the lock, so a slow disk holds up neither the other
  // thread nor the window.

  void SetLink(ITelnetLink* link);
  void SetUnitInfo(const UnitInfo& info);
  // Reads the identity from the unit again, while it lives (user-interface thread).
  void RefreshUnitInfo();
  UnitInfo GetUnitInfo() const;

  // Files prepared, a new ring, the handshake's references cleared.
  void StartLogging(const std::string& baseDirectory);
  // The connection is up: sends the initial bytes.
  void OnConnected();
  void SendStartupEscape();
  void SendEscape();
  // The check character (one space); 0 or the send error.
  int SendChar();
  // A queued send has gone: after the initial bytes the startup escape follows.
  void OnSendComplete();
  // A block of received console text (NUL bytes are text like any other).
  void OnReceive(const char* data, size_t n);
  WatchdogAction CheckTimeouts(int noReceiveLimit);
  void StartResync();

  void ChangeState(int state);  // logs "Status -> %s"
  void SetState(int state);     // silently
  int GetState() const;
  int GetPrevState() const;
  // Whether the session checks for its start or awaits its backlog, or failed (or was stopped)
  // while it did: the lines the handshake examined then wait in the ring, for a dump.
  bool WaitsForBacklog() const;
  // The unit while its record lives (user-interface thread), else null.
  CAccessPoint* GetUnit() const { return m_Unit.Get(); }
  const CUnitRef& GetUnitRef() const { return m_Unit; }
  const char* GetStateName() const { return SerialLogStateName(GetState()); }
  int GetLinkPhase() const;
  void SetLinkPhase(int phase);
  int GetRetryCount() const;
  int GetSessionNumber() const;
  int GetResyncStage() const;

  // Files (dialog's reconnect and stop).
  void DumpBacklog();
  void WriteReconnectMarker();
  // Closes the files (the hourly file stays open in a reconnect unless `all`) and releases the ring.
  void CloseFiles(bool all = false);

  // What tests look at (as the queued file work has left them).
  std::string GetHourlyFileName() const;
  std::string GetDayFolder() const;
  std::string GetTempFileName() const;
  bool HasRing() const;
  uint64_t GetBase() const;
  // Bytes of text waiting to be written, those being written included.
  size_t GetQueuedBytes() const;

 protected:
  class COperation;
  // Work left for after the lock, carried out in order by one thread at a time.
  struct SEffect {
    enum class EKind {
      kLog,          // `text` for the log view
      kStart,        // the files' part of a start: base folder `text`, today `micros`; `keep` in a reconnect
      kLine,         // `text` for the hourly file, as `write` says
      kOpenFirst,    // the first file after a backlog, for the base time `micros`
      kOpenForDump,  // the file a backlog dump goes to, for the PC's time `micros`
      kTempBegin,    // the temporary file, made when there is none, and `text` for it
      kTemp,         // `text` for the temporary file
      kCutMarker,    // the marker and log text of a line cut at `count` bytes
      kClose,        // closes the files at the PC's time `micros`; `keep`: the hourly file stays open (a reconnect)
    };
    enum class EWrite {
      kIfOpen,    // written when an hourly file is open
      kOrReport,  // the same; without one, error 147
      kStamped,   // a line stamped with its time `micros`, into the file of that hour
    };
    EKind kind = EKind::kLog;
    EWrite write = EWrite::kIfOpen;
    bool keep = false;
    uint64_t micros = 0;
    size_t count = 0;
    std::string text;
  };
  // The files, owned by the thread carrying out the queue.
  struct SFiles {
    std::string baseDir;
    std::string dayFolder;
    int folderDay = 32;    // none yet
    int currentHour = 25;  // none yet
    CSerialTime fileTime;  // the time the open hourly file was opened for
    bool fileOpened = false;  // an hourly file was opened since the start
    int64_t openRetryDue = 0;  // when a folder or hourly file that failed may be tried again
    std::string hourlyName;
    std::unique_ptr<CSerialLogFile> hourly;
    std::string tempName;
    std::unique_ptr<CSerialLogFile> temp;
    bool errorReported = false;
  };

  void Queue(SEffect effect);
  // A queued write of `text` to the hourly file.
  void QueueLine(std::string_view text, SEffect::EWrite write = SEffect::EWrite::kIfOpen, uint64_t micros = 0);
  void QueueTemp(std::string_view text);
  // The count of what was dropped since the last time, queued for the log.
  void QueueDropCount();
  // Hands the queue to the host's file thread, or carries it out here.
  void ScheduleDelivery();
  // Carries out the queue until it is empty (no lock held; one thread at a time).
  void Deliver();
  void Apply(SEffect& effect, std::vector<std::string>& reports);

  // The handshake and the line dispatch. A line is the bytes the ring returned, up to and with its
  // line feed; it may hold NUL bytes.
  void ProcessReceived();
  int ProcessSessionLine(std::string_view line);
  // A line longer than the ring that never ended: what the ring holds goes to the hourly file with
  // a marker, and the ring takes text again.
  void CutLongLine();
  // Time-stamping.
  static bool IsLoggableLine(std::string_view line);
  uint32_t GetStampDelta(uint32_t stamp, std::string_view line);
  // `continued`: the line is a further piece of a line longer than a read (the ring says so).
  int ProcessLine(std::string_view line, bool continued);
  // A further piece of a line shares the fate of the line's start: behind a start that went to the
  // hourly file it is written as it came, dropped behind one that was dropped. It is no console
  // line of its own, so it is neither judged nor stamped, and its line feed ends the line in the
  // file. False for the start of a line.
  bool TakeRestOfLine(std::string_view piece, bool continued);
  void ProcessBacklog();
  // Steps of the handshake's backlog accumulation; true when the step counted as a jump.
  bool AccumulateBacklogStep(uint32_t stamp, std::string_view line);
  uint64_t EstimateMicros() const;
  // The drift correction of unit time, signed: a step back is corrected backwards.
  int64_t DriftOf(int64_t accumulator) const;
  void DumpBacklogToTemp();
  // The lines the ring dropped to make room (a console that says more while the session starts
  // than the ring keeps), counted in the log once their neighbours leave the ring.
  void TellRingDrops();
  int SendBytes(const char* data, size_t n);
  void Log(const std::string& text);

  // The file work (the thread carrying out the queue only). The openers give whether the hourly
  // file for T is open now; a failed one leaves the file open before it the current one. A
  // temporary file that waits heads whichever hourly file opens first.
  bool OpenLogFile(const CSerialTime& t, std::vector<std::string>& reports);
  bool OpenLogFileMoveTemp(const CSerialTime& t, std::vector<std::string>& reports);
  // Whether a line of time T belongs in another file than the open one: another hour, or a later
  // day at the same hour (a console quiet for a day, a link back after a night).
  bool NeedsOtherFile(const CSerialTime& t) const;
  // The hourly file for a stamped line's time T: opened at a new hour or day, and after a failed
  // open tried again no more than once a minute; meanwhile the lines go to the file before it.
  void FollowHour(const CSerialTime& t, std::vector<std::string>& reports);
  void CheckHourChange(const CSerialTime& t, std::vector<std::string>& reports);
  std::string HourlyName(const CSerialTime& t) const;
  // The day folder for T, made when missing; false when it cannot be made (the day is then not
  // entered, so it is tried again).
  bool EnterDayFolder(const CSerialTime& t);
  bool OpenHourlyIn(const std::string& name, const CSerialTime& t, std::vector<std::string>& reports);
  // No hourly file for the time: reported, and the next try is due in a minute.
  void OpenFailed(const std::string& path, std::vector<std::string>& reports);
  // Error 147 about `path`, once until a log file opens again: a folder that fails fails for
  // every line.
  void ReportFileError(const std::string& path, std::vector<std::string>& reports);
  bool CreateTempFile();
  void WriteHourly(std::string_view text, std::vector<std::string>& reports);
  void WriteTemp(std::string_view text, std::vector<std::string>& reports);
  void CloseHourly();
  // The temporary file's lines written into the open hourly file, behind what it holds; the
  // temporary file is deleted only once every line of it is there. False when there was nothing to
  // place or no file to place it in (it then waits), or the copy failed (it is then kept).
  bool AppendTempToHourly(std::vector<std::string>& reports);
  // Lets the temporary file go without deleting it, and says where it is.
  void KeepTemp(const std::string& why);
  // Shows the file names to the other threads.
  void PublishFiles();
  // A log text from the thread carrying out the queue.
  void Tell(const std::string& text);

  mutable std::recursive_mutex m_Mutex;
  int m_OperationDepth = 0;    // operations running on the thread that holds the lock
  std::deque<SEffect> m_Outbox;
  size_t m_OutboxBytes = 0;    // text in m_Outbox and in the batch being carried out
  bool m_bDelivering = false;  // the queue is being carried out, or handed to the file thread
  bool m_bDropping = false;    // the queue was full: lines are dropped until it has room again
  uint64_t m_DroppedLines = 0;
  uint64_t m_DroppedBytes = 0;
  uint64_t m_DroppedTexts = 0;
  CUnitRef m_Unit;
  ISerialLogHost& m_Host;
  ISerialClock& m_Clock;
  ITelnetLink* m_pLink = nullptr;  // not owned
  UnitInfo m_Info;
  std::unique_ptr<CLineRing> m_pRing;
  std::mt19937 m_Random;
  std::mt19937 m_TempRandom;  // the file thread's own draws of temporary names

  int m_State = kLogNotLogging;
  int m_PrevState = kLogNotLogging;
  int m_LinkPhase = kPhaseNone;
  int m_ResyncStage = 0;
  int m_SessionNumber = 0;
  uint32_t m_ElapsedSeconds = 0;
  int m_BacklogLines = 0;
  bool m_SessionStarted = false;
  int64_t m_LastReceive = 0;
  int64_t m_ConnectTime = 0;
  int64_t m_EscapeTime = 0;
  int64_t m_BacklogStart = 0;
  int m_RetryCount = 0;
  int64_t m_RetryDue = 0;

  // Clock fields. The accumulator is signed: a line stamped before the reference lies before the
  // base, not 2^64 microseconds after it.
  uint32_t m_PrevStamp = 0;
  int64_t m_Accumulator = 0;
  uint64_t m_Base = 0;
  uint64_t m_EscapeMicros = 0;
  double m_DriftFactor = 0.0;
  int m_ConsecutiveJumps = 0;
  bool m_Reboot = false;
  bool m_FirstLine = false;
  bool m_bLineWritten = false;  // the last line taken from the ring was queued for the hourly file

  // The files (the thread carrying out the queue), and their names as shown (under the lock).
  SFiles m_Files;
  std::string m_ShownHourlyName;
  std::string m_ShownDayFolder;
  std::string m_ShownTempName;
};

// Holds the session's lock for one operation; the outermost one, on letting the lock go, carries
// out the outbox unless another thread is already doing so (that one then carries it out too).
class CAP_Log::COperation {
 public:
  explicit COperation(CAP_Log& log);
  ~COperation();
  COperation(const COperation&) = delete;
  COperation& operator=(const COperation&) = delete;

 private:
  CAP_Log& m_Log;
};
