// The transfer pool and the process-wide work list of transfers.
#include "operations/TransferPool.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <set>

#include "operations/TransferEngine.h"
#include "operations/TransferTask.h"

CTransferPool::~CTransferPool() { Close(); }

bool CTransferPool::Open(int maximum, int minimum) {
  if (maximum < 1 || minimum < 0 || minimum > maximum) return false;
  JoinEndedReleases(false);
  std::lock_guard<std::mutex> guard(m_Lock);
  if (m_Core) return false;
  m_Core = std::make_shared<Core>();
  m_Core->maximum = static_cast<size_t>(maximum);
  for (int i = 0; i < minimum; ++i) m_Threads.emplace_back(&CTransferPool::Worker, m_Core);
  return true;
}

bool CTransferPool::Submit(std::function<void()> job) {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (!m_Core) return false;
  Core& core = *m_Core;
  std::lock_guard<std::mutex> coreGuard(core.lock);
  if (core.closing) return false;
  core.jobs.push_back(std::move(job));
  // A new thread only when every thread is busy with jobs queued before this one.
  if (core.idle < core.jobs.size() && m_Threads.size() < core.maximum) {
    m_Threads.emplace_back(&CTransferPool::Worker, m_Core);
  }
  core.wake.notify_one();
  return true;
}

void CTransferPool::Release() {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (!m_Core) return;
  {
    std::lock_guard<std::mutex> coreGuard(m_Core->lock);
    m_Core->closing = true;
    m_Core->wake.notify_all();
  }
  // The workers empty the queue before they end, so nothing queued is dropped.
  m_Released.push_back({std::move(m_Core), std::move(m_Threads)});
  m_Core.reset();
  m_Threads.clear();
}

void CTransferPool::Close() {
  Release();
  JoinEndedReleases(true);
}

void CTransferPool::JoinEndedReleases(bool all) {
  std::vector<Released> ended;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    for (auto it = m_Released.begin(); it != m_Released.end();) {
      bool done = all;
      if (!done) {
        std::lock_guard<std::mutex> coreGuard(it->core->lock);
        done = it->core->running == 0;
      }
      if (done) {
        ended.push_back(std::move(*it));
        it = m_Released.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Released& r : ended) {
    for (std::thread& thread : r.threads) thread.join();
  }
}

bool CTransferPool::IsOpen() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_Core != nullptr;
}

size_t CTransferPool::ThreadCount() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_Threads.size();
}

size_t CTransferPool::ReleasedThreadsRunning() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  size_t running = 0;
  for (const Released& r : m_Released) {
    std::lock_guard<std::mutex> coreGuard(r.core->lock);
    running += r.core->running;
  }
  return running;
}

void CTransferPool::Worker(std::shared_ptr<Core> core) {
  std::unique_lock<std::mutex> lock(core->lock);
  ++core->running;
  for (;;) {
    ++core->idle;
    core->wake.wait(lock, [&] { return !core->jobs.empty() || core->closing; });
    --core->idle;
    if (core->jobs.empty()) break;  // closing, and nothing left to run
    std::function<void()> job = std::move(core->jobs.front());
    core->jobs.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
  --core->running;
}

namespace {

struct ConfigWorkItem {
  int m_Type = kTransferConfiguration;
  ConfigTransferRequest m_Payload;
  int m_Quiet = 0;
  TransferUnitFacts m_Unit;
  TransferControlPtr m_Control;
};

// The work list, first in first out; the queueing thread appends while pool threads take items.
// g_workLock also guards g_active (the items queued or running). It is never held while an item runs.
std::mutex g_workLock;
std::deque<std::shared_ptr<ConfigWorkItem>> g_workList;
std::set<std::shared_ptr<ConfigWorkItem>> g_active;
CTransferPool g_pool;
std::once_flag g_endHook;

void Forget(const std::shared_ptr<ConfigWorkItem>& item) {
  std::lock_guard<std::mutex> guard(g_workLock);
  g_active.erase(item);
}

// One pool run: the oldest item, whichever submit woke this thread.
void TransferWorkCallback() {
  std::shared_ptr<ConfigWorkItem> item;
  {
    std::lock_guard<std::mutex> guard(g_workLock);
    if (g_workList.empty()) {
      EndWindowWork();
      return;
    }
    item = g_workList.front();
    g_workList.pop_front();
  }
  std::string result;
  int ok = 0;
  // A cancelled item is not started; it ends as a failure like one that could not be sent.
  if (!item->m_Control->IsCancelled()) {
    switch (item->m_Type) {
      case kTransferConfiguration:
        ok = TransferConfiguration(item->m_Payload, item->m_Unit, result, item->m_Control);
        break;
      case kTransferFirmwareImage:
        ok = UpdateFirmware(item->m_Unit, item->m_Payload.m_FirmwareFile, item->m_Payload.m_Password,
                            item->m_Payload.m_Owner, item->m_Control);
        break;
      case kTransferOverrides:
        ok = TransferOverrides(item->m_Payload, item->m_Unit, result, item->m_Control);
        break;
      default:
        break;
    }
  }
  // The work's result stands: one that noticed its cancel failed, one the unit confirmed succeeded
  // however late a cancel came (a cancel once it ended changes nothing).
  item->m_Control->MarkEnded();
  Forget(item);
  // The unit is free as its owner hears the result (also when the owner went first): the owner may
  // start the unit's next transfer from the result.
  PostToWindowThread([claim = item->m_Payload.m_Claim, owner = item->m_Payload.m_Owner, ok,
                      unit = item->m_Unit.m_Unit, type = item->m_Type] {
    claim->Release();
    if (owner.isNull()) return;
    CTransferResultEvent event(ok == 1, unit, type);
    QCoreApplication::sendEvent(owner.data(), &event);
  });
  EndWindowWork();
}

int Queue(std::shared_ptr<ConfigWorkItem> item) {
  if (!g_pool.IsOpen()) return 0;
  if (!ClaimHolds(item->m_Payload.m_Claim, item->m_Unit.m_Mac)) {
    std::printf("A transfer without a claim on its unit was not queued.\n");
    return 0;
  }
  item->m_Control = NewTransferControl(item->m_Payload.m_Owner.data());
  {
    std::lock_guard<std::mutex> guard(g_workLock);
    g_workList.push_back(item);
    g_active.insert(item);
  }
  BeginWindowWork();  // ended by the pool thread after it handed the result over
  if (g_pool.Submit(&TransferWorkCallback)) return 1;
  EndWindowWork();
  item->m_Control->MarkEnded();
  std::lock_guard<std::mutex> guard(g_workLock);
  g_active.erase(item);
  for (auto it = g_workList.begin(); it != g_workList.end(); ++it) {
    if (*it == item) {
      g_workList.erase(it);
      break;
    }
  }
  return 0;
}

void CancelPoolItems() {
  std::lock_guard<std::mutex> guard(g_workLock);
  for (const auto& item : g_active) item->m_Control->Cancel();
}

}  // namespace

int InitTransferPool(int maximum, int minimum) {
  if (QCoreApplication::instance() != nullptr) {
    std::call_once(g_endHook, [] { qAddPostRoutine(&ShutdownTransferPool); });
  }
  if (!g_pool.Open(maximum, minimum)) {
    std::printf("The transfer pool could not be made (%d to %d threads).\n", minimum, maximum);
    return 0;
  }
  return 1;
}

void CloseTransferPool() {
  // The owner is going: every item already queued still runs to its end on the pool's threads (its
  // results find no owner), and nobody waits for them here.
  g_pool.Release();
}

void ShutdownTransferPool() {
  CancelPoolItems();
  g_pool.Close();
}

int QueueConfigTransfer(const ConfigTransferRequest& request, int quiet) {
  auto item = std::make_shared<ConfigWorkItem>();
  item->m_Type = kTransferConfiguration;
  item->m_Payload = request;
  item->m_Quiet = quiet;
  item->m_Unit = TakeUnitFacts(request);
  return Queue(std::move(item));
}

int QueueFirmwareUpdate(const CUnitRef& unit, const std::string& firmwarePath, const std::string& password,
                        const QPointer<QObject>& owner, const UnitClaimPtr& claim) {
  auto item = std::make_shared<ConfigWorkItem>();
  item->m_Type = kTransferFirmwareImage;
  item->m_Payload.m_Unit = unit;
  item->m_Payload.m_Claim = claim;
  item->m_Payload.m_Owner = owner;
  item->m_Payload.m_Password = password;
  item->m_Payload.m_FirmwareFile = firmwarePath;
  item->m_Unit = TakeUnitFacts(unit.Get());
  item->m_Unit.m_Unit = unit;
  return Queue(std::move(item));
}

int QueueFirmwareUpdate(CAccessPoint* unit, const std::string& firmwarePath, const std::string& password,
                        const QPointer<QObject>& owner, const UnitClaimPtr& claim) {
  return QueueFirmwareUpdate(CUnitRef(unit), firmwarePath, password, owner, claim);
}

int QueueOverrideTransfer(const ConfigTransferRequest& request) {
  auto item = std::make_shared<ConfigWorkItem>();
  item->m_Type = kTransferOverrides;
  item->m_Payload = request;
  item->m_Quiet = 1;
  item->m_Unit = TakeUnitFacts(request);
  return Queue(std::move(item));
}

size_t QueuedTransfers() {
  std::lock_guard<std::mutex> guard(g_workLock);
  return g_workList.size();
}

size_t ActivePoolTransfers() {
  std::lock_guard<std::mutex> guard(g_workLock);
  return g_active.size();
}
