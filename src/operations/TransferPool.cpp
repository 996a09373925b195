// The transfer pool and the process-wide work list of transfers.
#include "operations/TransferPool.h"

#include <cstdio>
#include <memory>

#include "operations/TransferEngine.h"

bool CTransferPool::Open(int maximum, int minimum) {
  if (maximum < 1 || minimum < 0 || minimum > maximum) return false;
  std::lock_guard<std::mutex> guard(m_Lock);
  if (m_Open) return false;
  m_Open = true;
  m_Closing = false;
  m_Maximum = static_cast<size_t>(maximum);
  for (int i = 0; i < minimum; ++i) m_Threads.emplace_back(&CTransferPool::Worker, this);
  return true;
}

bool CTransferPool::Submit(std::function<void()> job) {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (!m_Open || m_Closing) return false;
  m_Jobs.push_back(std::move(job));
  // A new thread only when every thread is busy with jobs queued before this one.
  if (m_Idle < m_Jobs.size() && m_Threads.size() < m_Maximum) m_Threads.emplace_back(&CTransferPool::Worker, this);
  m_Wake.notify_one();
  return true;
}

void CTransferPool::Close() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (!m_Open) return;
    m_Closing = true;
    m_Wake.notify_all();
    threads.swap(m_Threads);
  }
  // The workers empty the queue before they end, so nothing queued is dropped.
  for (std::thread& thread : threads) thread.join();
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Open = false;
  m_Closing = false;
  m_Idle = 0;
}

bool CTransferPool::IsOpen() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_Open && !m_Closing;
}

size_t CTransferPool::ThreadCount() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_Threads.size();
}

void CTransferPool::Worker() {
  std::unique_lock<std::mutex> lock(m_Lock);
  for (;;) {
    ++m_Idle;
    m_Wake.wait(lock, [this] { return !m_Jobs.empty() || m_Closing; });
    --m_Idle;
    if (m_Jobs.empty()) return;  // closing, and nothing left to run
    std::function<void()> job = std::move(m_Jobs.front());
    m_Jobs.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

namespace {

struct ConfigWorkItem {
  int m_Type = kTransferConfiguration;
  ConfigTransferRequest m_Payload;
  int m_Quiet = 0;
  TransferUnitFacts m_Unit;
};

// The work list, first in first out; the queueing thread appends while pool threads take items.
std::mutex g_workLock;
std::deque<std::shared_ptr<ConfigWorkItem>> g_workList;
CTransferPool g_pool;

// One pool run: the oldest item, whichever submit woke this thread.
void TransferWorkCallback() {
  std::shared_ptr<ConfigWorkItem> item;
  {
    std::lock_guard<std::mutex> guard(g_workLock);
    if (g_workList.empty()) return;
    item = g_workList.front();
    g_workList.pop_front();
  }
  std::string result;
  int ok = 0;
  switch (item->m_Type) {
    case kTransferConfiguration:
      ok = TransferConfiguration(item->m_Payload, item->m_Unit, result);
      break;
    case kTransferFirmwareImage:
      ok = UpdateFirmware(item->m_Unit, item->m_Payload.m_FirmwareFile, item->m_Payload.m_Password,
                          item->m_Payload.m_Owner);
      break;
    case kTransferOverrides:
      ok = TransferOverrides(item->m_Payload, item->m_Unit, result);
      break;
    default:
      break;
  }
  PostTransferResult(item->m_Payload.m_Owner, ok == 1, item->m_Payload.m_Unit, item->m_Type);
}

int Queue(std::shared_ptr<ConfigWorkItem> item) {
  if (!g_pool.IsOpen()) return 0;
  {
    std::lock_guard<std::mutex> guard(g_workLock);
    g_workList.push_back(item);
  }
  if (g_pool.Submit(&TransferWorkCallback)) return 1;
  std::lock_guard<std::mutex> guard(g_workLock);
  for (auto it = g_workList.begin(); it != g_workList.end(); ++it) {
    if (*it == item) {
      g_workList.erase(it);
      break;
    }
  }
  return 0;
}

}  // namespace

int InitTransferPool(int maximum, int minimum) {
  if (!g_pool.Open(maximum, minimum)) {
    std::printf("The transfer pool could not be made (%d to %d threads).\n", minimum, maximum);
    return 0;
  }
  return 1;
}

void CloseTransferPool() { g_pool.Close(); }

int QueueConfigTransfer(const ConfigTransferRequest& request, int quiet) {
  auto item = std::make_shared<ConfigWorkItem>();
  item->m_Type = kTransferConfiguration;
  item->m_Payload = request;
  item->m_Quiet = quiet;
  item->m_Unit = TakeUnitFacts(request);
  return Queue(std::move(item));
}

int QueueFirmwareUpdate(CAccessPoint* unit, const std::string& firmwarePath, const std::string& password,
                        const QPointer<QObject>& owner) {
  auto item = std::make_shared<ConfigWorkItem>();
  item->m_Type = kTransferFirmwareImage;
  item->m_Payload.m_Unit = unit;
  item->m_Payload.m_Owner = owner;
  item->m_Payload.m_Password = password;
  item->m_Payload.m_FirmwareFile = firmwarePath;
  item->m_Unit = TakeUnitFacts(unit);
  return Queue(std::move(item));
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
