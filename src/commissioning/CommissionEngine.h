// The commissioning engine: turns a request to commission one unit (from the settings or from its
// plan row) into a transfer of configuration, and firmware where needed, to the unit. It gives an
// unaddressed unit a temporary address first, sends firmware ahead of a configuration the unit's
// software cannot take, and keeps the commissioning log and the result files. It has no window:
// the settings dialog hosts it and feeds it its messages and timers; everything it needs of the
// program goes through ICommissionEnv, so a test drives it with fakes. It runs on the
// user-interface thread, where the document applies the units' replies; what outlives one call
// (a temporary-address assignment, a transfer in flight) names its unit by handle, never by pointer.
//
// Transfers run behind the window: the engine starts one through the environment and hears its
// result later, on the user-interface thread, when the unit may be gone (its result then touches no
// unit). Units are commissioned one at a time, in the order they asked: a unit that asks while
// another's transfer is in flight waits its turn (by handle, logged once with the unit it waits
// behind), and a unit in flight or waiting is not started again. A unit that another tool is
// transferring to (UnitClaims.h) waits until that tool lets it go; the units behind it go on.
// Switching commissioning off or the units going (ForgetUnits) cancels the transfer in flight and
// forgets the units waiting; a transfer that had ended already keeps its result.
//
// The engine is the one owner of settings-based commissioning's counters (the shared options'
// "last_name_cnt" and "last_ip"): a unit's name and address are read from them as its transfer
// starts, and the counters advance when it succeeded, written to the profile at once, so a program
// that is killed does not hand them out again at its next start. When its window goes (the settings
// dialog closing, also for Clear All) the engine retires: it stops, but outlives the window until
// the results of its transfers in flight are in, so a transfer that succeeded in the last moments
// still uses its name and address up. Engines on the same counters take turns: a new engine starts
// nothing while a retired one still waits for a result. The per-unit commissioning dialog does not
// keep copies: its transfers take their turn here, ahead of the units the engine has queued, and
// take their name and address as they start. While that dialog is open the engine starts none of
// its own queued units (the device model asks for none meanwhile either). One transfer at a time
// keeps the counters exact: the next unit reads them only once the one before has used its name and
// address up, or not. Temporary host numbers are not the engine's: they come from the
// document's one counter (ICommissionEnv::TempHosts), which device management draws from too.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "commissioning/AutoCfgOptions.h"
#include "commissioning/CommissionLog.h"
#include "model/ConfigPlan.h"
#include "model/TempHostCounter.h"
#include "model/UnitRef.h"
#include "operations/TransferRequest.h"
#include "operations/TransferTask.h"
#include "operations/UnitClaims.h"

class CAccessPoint;
class CAppOptions;
class IIpAssigner;

// Unit timers: a base plus the unit's index in the document's unit list.
constexpr int kTimerTempIpSettings = 0x2000;  // poll a temporary address, then commission from the settings
constexpr int kTimerFirmwareWait = 0x4000;    // the wait after a firmware upload
constexpr int kTimerTempIpCsv = 0xA000;       // poll a temporary address, then commission from the plan
constexpr int kUnitTimerSpan = 0x2000;        // ids of one base
constexpr int kTimerActiveState = 22;         // tells the main frame the active state once
constexpr uint32_t kTempIpPollMs = 200;
// A radio takes its new address and answers there within seconds, but only when asked: after the
// set-IP request the unit is asked for its info at the new address every second, for up to 30 s.
constexpr uint32_t kTempIpAskEveryMs = 1000;
constexpr uint32_t kTempIpWaitMs = 30000;
constexpr uint32_t kFirmwareWaitMs = 15000;
constexpr uint32_t kActiveStateDelayMs = 200;
// The lowest temporary host number handed out before the counter starts at the top again (on a
// subnet large enough to count down to it).
constexpr uint32_t kLowestTempHost = CTempHostCounter::kLowest;
// Unit control bytes of commissioning.
constexpr uint8_t kControlCommissionStart = 0x48;  // sent just before the unit's FTP session
// Commissioning goes on this long after the unit showed its temporary address (the set-IP request
// itself waits the moment of TempIpSettle.h): a timer, never a pause of the window.
constexpr uint32_t kTempIpShownMs = 200;
// The tools named when a unit is held for one of commissioning's transfers.
constexpr char kToolAutoCommissioning[] = "Auto Commissioning";
constexpr char kToolCommissioningProgress[] = "Commissioning Progress";
// Firmware-first rounds of one unit before it is refused: a unit whose new firmware still cannot
// take the settings must not be sent the firmware for ever.
constexpr int kMaxFirmwareFirstRounds = 3;
// Application error: the adapter's mask leaves no host numbers.
constexpr int kErrMaskUnusable = 223;

enum class ETempIpKind { kSettings, kCsv };

// The name and address settings-based commissioning gives the next unit, and the counters as they
// stand once that unit has used them up.
struct CounterTake {
  std::string name;             // the generated name; empty when none is generated
  std::string address;          // dotted; empty with DHCP
  CAutoCfgOptions next;         // the counters after this unit
  bool nameGiven = false;       // automatic names (and not OVN)
  bool addressGiven = false;    // static addresses
  // Why no address can be given (the numbering ran out of its subnet, or onto an address no unit can
  // use): the unit is refused instead. Empty when the address can go.
  std::string refusal;
  // Why the generated name cannot go (longer than a unit holds, a character it cannot take): the
  // unit is refused instead of getting it cut. Empty when it can.
  std::string nameRefusal;
  // The addresses the numbering passed over because a unit the list shows as lost holds them, one
  // line each (a unit restarting is briefly lost, and comes back with its address).
  std::vector<std::string> skipped;
};

// What the engine needs of the running program.
class ICommissionEnv {
 public:
  virtual ~ICommissionEnv() = default;
  virtual std::tm Now() = 0;  // local time
  // Runs `run` once, `milliseconds` from now, on the user-interface thread (a timer: nothing waits),
  // while the engine's host lives.
  virtual void After(uint32_t milliseconds, std::function<void()> run) = 0;
  // A message box with caption "Error" and the error icon.
  virtual void ShowError(const std::string& text) = 0;
  virtual void ReportError(int number) = 0;

  // The document's unit list.
  virtual int IndexOfUnit(const CAccessPoint* unit) = 0;  // -1: not in the list
  virtual CAccessPoint* UnitAt(int index) = 0;           // null: none there

  // The number of addresses of the subnet of the adapter through which the unit is reached; 0 when
  // that adapter is missing or not open, -1 when its mask leaves no host numbers.
  virtual int64_t AdapterAddressCount(CAccessPoint& unit) = 0;
  // The PC's open network adapters (address, netmask) in the order the network manager lists them.
  virtual std::vector<std::pair<CIpAddr, CIpAddr>> OpenAdapters() = 0;
  // The program's one counter of temporary host numbers (the document's: device management draws
  // from it too); null without a document.
  virtual CTempHostCounter* TempHosts() = 0;
  // The unit's info request, sent to `address` through the unit's adapter: a unit that took a new
  // address answers there (it announces nothing unasked).
  virtual void AskInfoAt(CAccessPoint& unit, const CIpAddr& address) = 0;

  virtual void SendControlByte(CAccessPoint& unit, uint8_t control) = 0;
  virtual void SendCommissionControl(CAccessPoint& unit, int code) = 0;

  virtual int ChkFWFileVer(std::string& error, const std::string& path, std::string& version) = 0;
  virtual int ChkConfigFileVer(std::string& error, const std::string& path, uint32_t& version) = 0;

  // The transfers run behind the window. Each starts now (the unit's facts are copied now) and
  // calls `done` later on the user-interface thread with 1 (success) or 0 and the result text;
  // `control` (from NewControl) ends it early, with a failure unless the unit had confirmed the
  // image already. The request's claim (and the upload's) holds the unit: it ends just before
  // `done` runs.
  using TransferDone = std::function<void(int ok, const std::string& result)>;
  virtual TransferControlPtr NewControl() = 0;
  virtual void StartTransfer(const ConfigTransferRequest& request, const TransferControlPtr& control,
                             TransferDone done) = 0;
  virtual void StartUpload(CAccessPoint& unit, const std::string& path, const std::string& password,
                           const UnitClaimPtr& claim, const TransferControlPtr& control, TransferDone done) = 0;
  // Runs `run` once (on the user-interface thread, while the host lives) when no transfer of any
  // tool holds the unit of `mac` any more.
  virtual void WhenUnitFree(const CMacAddr& mac, std::function<void()> run) = 0;
  virtual std::unique_ptr<IIpAssigner> CreateAssigner(CAccessPoint& unit) = 0;

  virtual std::optional<AutoCfgCsvRow> FindPlanRow(const CMacAddr& mac) = 0;

  virtual void StartTimer(int id, uint32_t milliseconds) = 0;
  virtual void KillTimer(int id) = 0;
  // Timer 22: the main frame shows whether commissioning is active.
  virtual void TellActiveState() = 0;
};

class CCommissionEngine {
 public:
  // `options` is the shared copy of the "AutoCfg" values; `env` and `log` outlive the engine.
  CCommissionEngine(CAppOptions& options, ICommissionEnv& env, CCommissionLog& log);
  ~CCommissionEngine();

  // The window that hosts `engine` is going: the engine forgets its units (the transfers in flight
  // are cancelled, the queue, assignments and listeners go) and from now on touches neither its
  // environment nor its log. With transfers in flight it is kept until their results are in: a
  // success among them advances (and stores) the counters. Call before the environment and the log
  // go.
  static void Retire(std::shared_ptr<CCommissionEngine> engine);
  bool IsRetired() const { return m_retired; }
  CCommissionEngine(const CCommissionEngine&) = delete;
  CCommissionEngine& operator=(const CCommissionEngine&) = delete;

  // Message 0x404 (and the settings kind's timer): commissioning from the settings.
  void OnStartCommission(CAccessPoint& unit);
  // Message 0x406: commissioning from the unit's plan row.
  void OnCsvCommission(CAccessPoint& unit);
  // 0 when it could not start; `failed` runs (on the user-interface thread) when the transfer it
  // started failed.
  int CommissionFromCsvRow(CAccessPoint& unit, const AutoCfgCsvRow& row, std::function<void()> failed = {});
  // Nonzero when the assignment started.
  int StartTempIpAssign(CAccessPoint& unit, ETempIpKind kind);
  // The next temporary host number (0: none), from the environment's one counter: when it has run
  // down it starts again at the top of the unit's subnet (none without an open adapter; a mask that
  // leaves too few host numbers is reported).
  uint32_t NextTempHostIndex(CAccessPoint& unit);
  bool SetUnitTimer(CAccessPoint& unit, int base, uint32_t milliseconds);
  // The unit and base of a unit timer id; null unit for other ids and units that are gone.
  CAccessPoint* DecodeUnitTimer(int id, int& base);
  // Starts the upload (the unit held by `claim`, taken here when none is given); `then` runs once
  // it is over (at once when none starts: no password).
  void UpdateFirmwareByFtp(CAccessPoint& unit, const std::string& password, const std::string& firmware,
                           std::function<void()> then = {}, UnitClaimPtr claim = nullptr);
  void OnTimer(int id);

  void AddLog(const std::string& text, bool stamp = true) { m_log.AddLog(text, stamp); }

  // ---- the per-unit commissioning dialog ----
  // The dialog is shown (true) or gone: while it is shown the engine starts none of the units it has
  // queued; the dialog's own transfers take their turn first.
  void SetUnitDialogOpen(bool open);
  bool IsUnitDialogOpen() const { return m_dialogsOpen > 0; }
  // The name and address the next unit would get, for the dialog to show: from the counters as they
  // stand, or as they will stand once the transfer under way has used its own up.
  CounterTake ProposeCounters(const CAccessPoint& unit) const;
  // A transfer of the dialog for `unit`: `start` runs at the dialog's turn (at once when nothing is
  // under way) with the name and address the counters give then, and starts the transfer with
  // StartDialogTransfer or StartDialogUpload. A step the engine had queued for the unit gives way
  // to it as it starts (withdrawn before, the step keeps its place). False, with `why` naming the
  // tool, when the unit is under way already (this engine's transfer or another tool's): nothing is
  // queued then. `dropped` runs instead of `start` when the turn never comes (commissioning
  // switched off, the units gone).
  using DialogStart = std::function<void(CAccessPoint& unit, const CounterTake& take)>;
  bool QueueDialogTransfer(CAccessPoint& unit, DialogStart start, std::function<void()> dropped, std::string& why);
  // The dialog's turn is no longer wanted (Cancel while it waits); the unit's own step stays queued.
  void WithdrawDialogTransfer(const CAccessPoint& unit);
  bool IsDialogWaiting(const CAccessPoint& unit) const;
  // Within `start`: the dialog's configuration transfer (on success the counters advance as `take`
  // says, and the base address follows them) and its upload. `then` gets the result; the control
  // (null when nothing started) cancels the transfer.
  using Then = std::function<void(int ok, const std::string& result)>;
  TransferControlPtr StartDialogTransfer(CAccessPoint& unit, ConfigTransferRequest request, const CounterTake& take,
                                         Then then);
  TransferControlPtr StartDialogUpload(CAccessPoint& unit, const std::string& path, const std::string& password,
                                       Then then);

  // What the windows show: the unit whose transfer is under way and how many wait ("" when none).
  std::string UnderWayText() const;
  // `changed` runs whenever a transfer starts or ends, a unit starts waiting or the waiting ones are
  // forgotten (the windows show UnderWayText and fresh proposals); one listener per key.
  void SetChangeListener(const void* key, std::function<void()> changed);

  size_t AssignmentCount() const { return m_assignments.size(); }
  // Transfers started whose result has not come back.
  size_t TransfersInFlight() const { return m_transfers.size(); }
  bool IsTransferring(const CAccessPoint& unit) const;
  // Units waiting for their turn.
  size_t UnitsWaiting() const;
  // "name (MAC)" of the unit whose transfer is under way ("" when none is).
  std::string UnderWayLabel() const;
  bool IsWaiting(const CAccessPoint& unit) const;
  // Commissioning was switched off, or the units are going (Clear All, an import): every unit
  // starts afresh, the assignments in progress end (their timers are the host's to stop) and the
  // transfers in flight are cancelled.
  void ForgetUnits();

 private:
  struct Assignment {
    uint64_t id = 0;
    CUnitRef unit;
    std::unique_ptr<IIpAssigner> assigner;
    CIpAddr address;     // the address the set-IP request gave (0.0.0.0: none went out)
    uint32_t polls = 0;  // polls since the request
  };
  // A transfer in flight: its unit, its control and the claim that holds the unit.
  struct Transfer {
    uint64_t id = 0;
    CUnitRef unit;
    TransferControlPtr control;
    UnitClaimPtr claim;
    std::string label;                 // "name (MAC)", taken as it started
    std::optional<CounterTake> take;   // the name and address it gives, while it may use them up
    bool running = false;              // started (not the moment before the start byte)
    bool movesBase = false;            // a success also moves the base address on (the dialog's)
  };
  // A unit's commissioning step (or the dialog's transfer) that waits for its turn.
  struct Waiting {
    CUnitRef unit;
    std::function<void(CAccessPoint& unit)> run;
    bool dialog = false;
    std::function<void()> dropped;     // the dialog's, when its turn never comes
    bool watching = false;             // waits for another tool to let the unit go
    bool toldHeld = false;             // the log said which tool holds it
  };
  // Registers a transfer of `unit` held by `claim` and gives the callback that ends it: a success
  // uses `take` up (CommitCounters), also once the engine retired; `then` runs with the result while
  // the engine lives and has not retired (the unit may be gone by then).
  std::pair<TransferControlPtr, ICommissionEnv::TransferDone> BeginTransfer(CAccessPoint& unit, UnitClaimPtr claim,
                                                                            Then then,
                                                                            std::optional<CounterTake> take = {},
                                                                            bool movesBase = false);
  // Why the row's own values cannot go to the unit (its ConfigFile, UnitName and, on a static row,
  // IPAddr), naming the field; empty when they can.
  std::string RowValueProblem(CAccessPoint& unit, const AutoCfgCsvRow& row);
  // True when `run` is not for now: the unit is under way already (nothing happens), or another
  // unit's transfer is in flight, the dialog is open or another tool holds the unit (`run` waits
  // its turn; the reason is logged once).
  bool WaitTurn(CAccessPoint& unit, std::function<void(CAccessPoint& unit)> run);
  // Runs the waiting steps in turn while no transfer is in flight.
  void RunWaiting();
  // The tool of another transfer that holds the unit ("" when none does).
  std::string HolderElsewhere(const CAccessPoint& unit) const;
  void WatchUntilFree(Waiting& waiting, CAccessPoint& unit);
  // Keeps the per-unit counts of m_waiting in step as `w` joins (+1) or leaves (-1) it: a burst of
  // thousands of units asking at once must not cost a scan of the queue per unit.
  void NoteWaiting(const Waiting& w, int delta);
  // Takes the entries `drop` picks out of m_waiting, keeping the counts in step.
  template <typename Pred>
  void EraseWaiting(Pred drop) {
    std::erase_if(m_waiting, [&](const Waiting& w) {
      if (!drop(w)) return false;
      NoteWaiting(w, -1);
      return true;
    });
  }
  // The counters' next name and address for `unit`, from `base` (the shared counters, or those a
  // transfer under way leaves). The addresses stay in the subnet of the base address under
  // NumberingMask and never wrap past 255.255.255.255.
  CounterTake TakeFrom(const CAutoCfgOptions& base, const CAccessPoint& unit) const;
  // The one netmask the numbering judges every unit's next address by: that of the first open
  // adapter whose subnet, under a usable mask, holds the base address ("ip_address"). 0.0.0.0 when
  // none does: only the rules without a subnet apply then.
  CIpAddr NumberingMask() const;
  // The counters as `take` leaves them, in the shared options and in the profile.
  void CommitCounters(const CounterTake& take, bool movesBase);
  // The engines on the same counters besides this one, retired ones included.
  std::vector<CCommissionEngine*> Others() const;
  // Another engine on the same counters has a transfer in flight.
  bool OtherInFlight() const;
  // The other engines go on once a transfer has ended.
  void WakeOthers();
  void Changed();
  void CsvAfterTempIp(CAccessPoint& unit);
  void Refuse(CAccessPoint& unit, const std::string& text, bool box);
  void RefuseNoAddress(const std::string& text);
  // The top host number of the unit's subnet for the counter to start again from (0: none). A mask
  // of one address is reported always, a subnet without host numbers only when `hostAsked`.
  uint32_t TempHostTop(CAccessPoint& unit, bool hostAsked);
  // A commissioning step starts the unset counter at the top (reporting an unusable mask early).
  void StartTempHostsAtTop(CAccessPoint& unit);
  void PollAssignment(CAccessPoint& unit, int base, int id);
  void ProceedAfterTempIp(CAccessPoint& unit, int base);

  CAppOptions& m_options;
  ICommissionEnv& m_env;
  CCommissionLog& m_log;
  std::vector<Assignment> m_assignments;
  std::map<CMacAddr, int> m_firmwareRounds;
  std::vector<Transfer> m_transfers;
  std::deque<Waiting> m_waiting;
  // Per unit handle: its own steps and the dialog's transfers in m_waiting.
  struct WaitCounts {
    int own = 0;
    int dialog = 0;
  };
  std::unordered_map<uint32_t, WaitCounts> m_waitingByUnit;
  size_t m_unitsWaiting = 0;  // UnitsWaiting, kept as m_waiting changes
  uint64_t m_nextTransfer = 1;
  uint64_t m_nextAssignment = 1;
  // Counts ForgetUnits: a timer set before it finds its work forgotten.
  uint64_t m_epoch = 0;
  int m_dialogsOpen = 0;  // per-unit dialogs shown
  bool m_countersUnsaved = false;  // the last save of the counters failed (told once until one works)
  std::string m_counterRefusalTold;  // the counters' refusal last shown in a box (each unit still logs it)
  bool m_retired = false;
  std::map<const void*, std::function<void()>> m_listeners;
  // The results that come back hold this weakly: none reaches an engine that is gone.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The unit's MAC as "00:0D:8D:..." (its first interface's).
std::string UnitMacText(const CAccessPoint& unit);
// Sends the unit's info request to `address` through the adapter by which the unit is reached
// (nothing without an open adapter or a network).
void AskUnitInfoAt(CAccessPoint& unit, const CIpAddr& address);
