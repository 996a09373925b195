// The transfers' controls and the threads that run single transfers.
#include "operations/TransferTask.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace {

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

void PostToWindow(const QPointer<QObject>& receiver, std::function<void()> call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || receiver.isNull()) return;
  // The receiver is looked at on its own thread only.
  QMetaObject::invokeMethod(app, [receiver, call = std::move(call)] {
    if (!receiver.isNull()) call();
  }, Qt::QueuedConnection);
}

void RunTransferTask(QObject* receiver, std::function<int()> work, std::function<void(int result)> done) {
  InstallEndHook();
  std::list<CTaskThread> finished = TakeFinished();
  JoinAll(finished);
  QPointer<QObject> target(receiver);
  CTaskThread entry;
  std::shared_ptr<std::atomic<bool>> flag = entry.finished;
  entry.thread = std::thread([target, flag, work = std::move(work), done = std::move(done)]() mutable {
    const int result = work ? work() : 0;
    if (done) {
      // Two turns of the queue: the status lines the work posted reach their windows first.
      PostToWindow(target, [target, done = std::move(done), result]() mutable {
        PostToWindow(target, [done = std::move(done), result] { done(result); });
      });
    }
    flag->store(true);
  });
  std::lock_guard<std::mutex> guard(g_threadsLock);
  g_threads.push_back(std::move(entry));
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
}

size_t RunningTransferTasks() {
  std::lock_guard<std::mutex> guard(g_threadsLock);
  size_t running = 0;
  for (const CTaskThread& t : g_threads) running += t.finished->load() ? 0 : 1;
  return running;
}
