// The transfers' controls and the threads that run single transfers.
#include "operations/TransferTask.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"

namespace {

// How often the window's thread takes what the transfer threads handed over.
constexpr int kMailboxTakeMs = 15;

// The hand-over from the transfer threads to the window's thread: a queue under our own lock, taken
// by a timer of the window's thread, so that no thread but the window's ever calls into Qt and every
// hand-over is a lock the sanitizers see. g_mailLock guards the queue and the count of work that may
// still post; it is held only to move entries in and out, never while one runs.
struct CMail {
  QPointer<QObject> receiver;
  std::function<void()> call;
  bool always = false;  // runs whatever window lives
  bool deliverAtEnd = false;  // run by DeliverEndResults when still waiting at the program's end
};
std::mutex g_mailLock;
std::deque<CMail> g_mail;
size_t g_workThatMayPost = 0;

bool OnWindowThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// The window thread's side: a timer that runs while work may post or mail waits.
class CMailboxPump : public QObject {
 public:
  CMailboxPump() {
    m_Timer.setInterval(kMailboxTakeMs);
    QObject::connect(&m_Timer, &QTimer::timeout, this, [this] { Take(); });
  }
  void Wake() {
    if (!m_Timer.isActive()) m_Timer.start();
  }
  void Take() {
    // One at a time in the order handed over: a call that turns the event loop (a message box) lets
    // the next ones run there, still in order.
    for (;;) {
      CMail mail;
      {
        std::lock_guard<std::mutex> guard(g_mailLock);
        if (g_mail.empty()) {
          if (g_workThatMayPost == 0) m_Timer.stop();
          return;
        }
        mail = std::move(g_mail.front());
        g_mail.pop_front();
      }
      if (mail.always || !mail.receiver.isNull()) mail.call();
    }
  }

 private:
  QTimer m_Timer;
};
CMailboxPump* g_pump = nullptr;  // the window's thread only

// Makes (on the window's thread) the pump and wakes it.
void WakePump() {
  if (!OnWindowThread()) return;
  if (g_pump == nullptr) g_pump = new CMailboxPump;
  g_pump->Wake();
}

void HandOver(CMail mail) {
  {
    std::lock_guard<std::mutex> guard(g_mailLock);
    g_mail.push_back(std::move(mail));
  }
  WakePump();
}

// Lock order: g_controlsLock and g_threadsLock are never held together, and neither is held while a
// transfer runs, a call is posted or a thread is joined.
std::mutex g_controlsLock;
std::vector<std::weak_ptr<CTransferControl>> g_controls;

struct CTaskThread {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
};
std::mutex g_threadsLock;
// The threads; at the process's end (without an application object to run the end hook) whatever is
// left is cancelled and waited for, so no thread outlives what it uses.
struct CTaskThreads {
  std::list<CTaskThread> list;
  ~CTaskThreads();
};
CTaskThreads g_taskThreads;
std::list<CTaskThread>& g_threads = g_taskThreads.list;
std::once_flag g_endHook;

// The controls still alive and running, pruning the others.
std::vector<TransferControlPtr> LiveControls() {
  std::vector<TransferControlPtr> live;
  std::lock_guard<std::mutex> guard(g_controlsLock);
  std::erase_if(g_controls, [&](const std::weak_ptr<CTransferControl>& weak) {
    TransferControlPtr control = weak.lock();
    if (!control || control->HasEnded()) return true;
    live.push_back(std::move(control));
    return false;
  });
  return live;
}

size_t CancelWhere(const std::function<bool(const CTransferControl&)>& match) {
  size_t cancelled = 0;
  for (const TransferControlPtr& control : LiveControls()) {
    if (!match(*control)) continue;
    if (!control->IsCancelled()) ++cancelled;
    control->Cancel();
  }
  return cancelled;
}

// The threads that have finished, taken out of the list to be joined (they are done: no wait).
std::list<CTaskThread> TakeFinished() {
  std::list<CTaskThread> done;
  std::lock_guard<std::mutex> guard(g_threadsLock);
  for (auto it = g_threads.begin(); it != g_threads.end();) {
    if (it->finished->load()) {
      done.splice(done.end(), g_threads, it++);
    } else {
      ++it;
    }
  }
  return done;
}

void JoinAll(std::list<CTaskThread>& threads) {
  for (CTaskThread& t : threads) {
    if (t.thread.joinable()) t.thread.join();
  }
}

void InstallEndHook() {
  // Before the application object goes: the last queued results are dropped, no thread is left.
  std::call_once(g_endHook, [] { qAddPostRoutine(&EndAllTransferThreads); });
}

}  // namespace

TransferControlPtr NewTransferControl(const QObject* owner) {
  auto control = std::make_shared<CTransferControl>(owner);
  std::lock_guard<std::mutex> guard(g_controlsLock);
  g_controls.push_back(control);
  return control;
}

size_t CancelTransfers(const QObject* owner) {
  return CancelWhere([owner](const CTransferControl& c) { return c.Owner() == owner; });
}

size_t CancelAllTransfers() {
  return CancelWhere([](const CTransferControl&) { return true; });
}

size_t PendingTransfers(const QObject* owner) {
  size_t count = 0;
  for (const TransferControlPtr& control : LiveControls()) count += control->Owner() == owner ? 1 : 0;
  return count;
}

void DisownTransfers(const QObject* owner) {
  if (owner == nullptr) return;
  for (const TransferControlPtr& control : LiveControls()) {
    if (control->Owner() == owner) control->Disown();
  }
}

void PostToWindow(const QPointer<QObject>& receiver, std::function<void()> call) {
  HandOver({receiver, std::move(call)});
}

void PostToWindowThread(std::function<void()> call) { HandOver({QPointer<QObject>(), std::move(call), true}); }

void BeginWindowWork() {
  {
    std::lock_guard<std::mutex> guard(g_mailLock);
    ++g_workThatMayPost;
  }
  WakePump();
}

void EndWindowWork() {
  std::lock_guard<std::mutex> guard(g_mailLock);
  if (g_workThatMayPost > 0) --g_workThatMayPost;
}

void TakeWindowMail() {
  if (OnWindowThread() && g_pump != nullptr) g_pump->Take();
}

bool RunTransferTask(QObject* receiver, const UnitClaimPtr& claim, std::function<int()> work,
                     std::function<void(int result)> done, EEndResult atEnd) {
  if (claim == nullptr || !claim->IsHeld()) {
    LOG_PRINTF(kLogSysError, "A transfer without a claim on its unit was not started.\n");
    return false;
  }
  InstallEndHook();
  std::list<CTaskThread> finished = TakeFinished();
  JoinAll(finished);
  QPointer<QObject> target(receiver);
  CTaskThread entry;
  std::shared_ptr<std::atomic<bool>> flag = entry.finished;
  BeginWindowWork();
  const bool deliverAtEnd = atEnd == EEndResult::kDelivered;
  entry.thread = std::thread([target, claim, flag, deliverAtEnd, work = std::move(work),
                              done = std::move(done)]() mutable {
    const int result = work ? work() : 0;
    // After the status lines the work handed over, in the same queue. The unit is free as its tool
    // hears the result (and also when the window went first).
    HandOver({QPointer<QObject>(),
              [target, claim, done = std::move(done), result] {
                claim->Release();
                if (done && !target.isNull()) done(result);
              },
              true, deliverAtEnd});
    EndWindowWork();
    flag->store(true);
  });
  std::lock_guard<std::mutex> guard(g_threadsLock);
  g_threads.push_back(std::move(entry));
  return true;
}

CTaskThreads::~CTaskThreads() { EndAllTransferThreads(); }

void EndAllTransferThreads() {
  CancelAllTransfers();
  std::list<CTaskThread> all;
  {
    std::lock_guard<std::mutex> guard(g_threadsLock);
    all.swap(g_threads);
  }
  JoinAll(all);
  if (OnWindowThread() && g_pump != nullptr && QCoreApplication::closingDown()) {
    delete g_pump;
    g_pump = nullptr;
  }
}

void DeliverEndResults() {
  if (!OnWindowThread()) return;
  // One at a time, as the pump takes them: a result may hand over more (a freed unit's waiter),
  // which waits with the rest.
  for (;;) {
    CMail mail;
    {
      std::lock_guard<std::mutex> guard(g_mailLock);
      const auto kept = std::find_if(g_mail.begin(), g_mail.end(), [](const CMail& m) { return m.deliverAtEnd; });
      if (kept == g_mail.end()) return;
      mail = std::move(*kept);
      g_mail.erase(kept);
    }
    mail.call();
  }
}

size_t RunningTransferTasks() {
  std::lock_guard<std::mutex> guard(g_threadsLock);
  size_t running = 0;
  for (const CTaskThread& t : g_threads) running += t.finished->load() ? 0 : 1;
  return running;
}
