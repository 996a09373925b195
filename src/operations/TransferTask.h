// Transfers run behind the window: a control that ends a running transfer and tells how far it got,
// the threads that run single transfers for the update dialogs, and what ends them all (Clear All,
// an import, the program's end).
//
//   TransferControlPtr control = NewTransferControl(dialog);   // on the user-interface thread
//   UnitClaimPtr claim = ClaimUnitTransfer(...);               // UnitClaims.h: the unit is free
//   RunTransferTask(dialog, claim, [control, facts] { return Work(facts, control); },   // a thread of its own
//                   [](int result) { ... });                   // back on the user-interface thread
//   control->Cancel();                                         // ends it within kInetCancelPollMs
//   CancelTransfers(dialog);   CancelAllTransfers();
//
// The work never touches a live unit record or a widget: it gets value copies and reports through
// queued calls. Nothing here waits on the user-interface thread; the threads end by themselves once
// cancelled, and the program's end waits for them (a cancelled transfer ends within a poll period).
#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "operations/UnitClaims.h"

class CTransferControl {
 public:
  explicit CTransferControl(const QObject* owner) : m_Owner(owner) {}
  // Ends the transfer early; a cancel that comes once it has ended changes nothing.
  void Cancel() {
    int running = kRunning;
    m_State.compare_exchange_strong(running, kCancelled);
  }
  // Cancelled before it ended.
  bool IsCancelled() const { return m_State.load() == kCancelled; }
  // The transfer has ended (the thread that ran it says so); cancelling it then changes nothing.
  void MarkEnded() {
    m_Ended.store(true);
    int running = kRunning;
    m_State.compare_exchange_strong(running, kFinished);
  }
  bool HasEnded() const { return m_Ended.load(); }
  // The window the transfer runs for (compared only, never used); null once it has disowned it.
  const QObject* Owner() const { return m_Owner.load(); }
  void Disown() { m_Owner.store(nullptr); }

 private:
  enum : int { kRunning, kCancelled, kFinished };
  std::atomic<const QObject*> m_Owner;
  std::atomic<int> m_State{kRunning};
  std::atomic<bool> m_Ended{false};
};
using TransferControlPtr = std::shared_ptr<CTransferControl>;

// A control for a transfer on behalf of `owner` (may be null), known to the cancel calls below while
// it lives. Any thread.
TransferControlPtr NewTransferControl(const QObject* owner);
// Cancels every transfer made for `owner`; the number cancelled that were still running or queued.
size_t CancelTransfers(const QObject* owner);
// Cancels every transfer of the program.
size_t CancelAllTransfers();
// Transfers for `owner` that have not ended (queued in the pool or running).
size_t PendingTransfers(const QObject* owner);
// The window `owner` goes and leaves its transfers running: they are nobody's from now on, so a
// window made later at the same address neither counts nor cancels them (CancelAllTransfers still
// does).
void DisownTransfers(const QObject* owner);

// What becomes of a transfer's result that is handed over as the program ends, after the windows'
// last turn (see DeliverEndResults).
enum class EEndResult {
  kDropped,    // it goes with the windows: nobody is left to be told
  kDelivered,  // it counts beyond this run (a name or address used up): it is still applied
};

// Runs `work` on a thread of its own, then `done` with its result on the user-interface thread while
// `receiver` lives (nothing when it went first). `claim` holds the unit the work transfers to: it
// ends just before `done` runs (also when nothing runs it), so `done` may start the unit's next
// transfer. False, and nothing runs, without a claim that holds its unit. Call on the user-interface
// thread.
bool RunTransferTask(QObject* receiver, const UnitClaimPtr& claim, std::function<int()> work,
                     std::function<void(int result)> done, EEndResult atEnd = EEndResult::kDropped);
// Hands `call` over to run on the user-interface thread while `receiver` lives, after everything
// handed over before it. Any thread; the hand-over is a queue under a lock of ours, taken by a timer
// of the user-interface thread while work may still hand over (BeginWindowWork/EndWindowWork) or the
// queue holds calls.
void PostToWindow(const QPointer<QObject>& receiver, std::function<void()> call);
// Hands `call` over to run on the user-interface thread after everything handed over before it,
// whichever window lives (the call looks for what it needs). Any thread.
void PostToWindowThread(std::function<void()> call);
// Work on another thread that may hand calls over: begun on the user-interface thread before the
// thread starts, ended by the thread after its last hand-over.
void BeginWindowWork();
void EndWindowWork();
// Runs what was handed over so far (the user-interface thread; tests).
void TakeWindowMail();

// Cancels every transfer and waits for the threads that run them: the program's end (before its main
// window goes; at the latest as the application object goes) and tests.
void EndAllTransferThreads();
// The program's end, once EndAllTransferThreads has joined the threads: the results of transfers
// started with EEndResult::kDelivered that were handed over and not yet taken are run now, in the
// order they came (the user-interface thread, before the windows and their engines go); whatever
// else waits stays dropped.
void DeliverEndResults();
// Threads of RunTransferTask still running.
size_t RunningTransferTasks();
