// The epoll worker pool.
#include "platform/EpollWorkers.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

namespace platform {

namespace {
constexpr uint64_t kWakeId = 0;  // the stop signal's entry in the epoll set
}  // namespace

CEpollWorkers::CEpollWorkers(unsigned threads) {
  m_Epoll = ::epoll_create1(EPOLL_CLOEXEC);
  m_Wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (!IsOpen()) return;
  epoll_event wake{};
  wake.events = EPOLLIN;  // level-triggered: one signal wakes every worker
  wake.data.u64 = kWakeId;
  ::epoll_ctl(m_Epoll, EPOLL_CTL_ADD, m_Wake, &wake);
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) m_Threads.emplace_back([this] { Run(); });
}

CEpollWorkers::~CEpollWorkers() {
  Stop();
  for (std::thread& thread : m_Threads) {
    if (thread.joinable()) thread.join();
  }
  if (m_Epoll >= 0) ::close(m_Epoll);
  if (m_Wake >= 0) ::close(m_Wake);
}

unsigned CEpollWorkers::DefaultWorkerCount() {
  const unsigned processors = std::thread::hardware_concurrency();
  return 2 * (processors == 0 ? 1 : processors);
}

bool CEpollWorkers::Arm(uint64_t id, Entry& entry, int op) {
  epoll_event event{};
  // One shot: a ready descriptor goes to one worker, and is armed again when its handler is done.
  event.events = entry.events | EPOLLONESHOT;
  event.data.u64 = id;
  return ::epoll_ctl(m_Epoll, op, entry.fd, &event) == 0;
}

uint64_t CEpollWorkers::Add(int fd, uint32_t events, Handler handler) {
  if (!IsOpen() || fd < 0 || !handler) return 0;
  auto entry = std::make_shared<Entry>();
  entry->fd = fd;
  entry->events = events;
  entry->handler = std::move(handler);
  std::lock_guard<std::mutex> guard(m_Lock);
  if (m_Stopped) return 0;
  const uint64_t id = m_NextId++;
  m_Entries[id] = entry;
  if (!Arm(id, *entry, EPOLL_CTL_ADD)) {
    m_Entries.erase(id);
    return 0;
  }
  return id;
}

bool CEpollWorkers::Modify(uint64_t id, uint32_t events) {
  std::lock_guard<std::mutex> guard(m_Lock);
  auto it = m_Entries.find(id);
  if (it == m_Entries.end()) return false;
  it->second->events = events;
  return Arm(id, *it->second, EPOLL_CTL_MOD);
}

void CEpollWorkers::Remove(uint64_t id) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    auto it = m_Entries.find(id);
    if (it == m_Entries.end()) return;
    entry = it->second;
    m_Entries.erase(it);
    ::epoll_ctl(m_Epoll, EPOLL_CTL_DEL, entry->fd, nullptr);
  }
  // Waits for a handler still running elsewhere (recursive: the handler itself may remove).
  std::lock_guard<std::recursive_mutex> running(entry->running);
  entry->removed = true;
}

void CEpollWorkers::Run() {
  struct Finished {
    std::atomic<size_t>& count;
    ~Finished() { ++count; }
  } finished{m_Finished};
  for (;;) {
    epoll_event event{};
    const int n = ::epoll_wait(m_Epoll, &event, 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (event.data.u64 == kWakeId) return;
    std::shared_ptr<Entry> entry;
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      if (m_Stopped) return;
      auto it = m_Entries.find(event.data.u64);
      if (it == m_Entries.end()) continue;  // removed after it became ready
      entry = it->second;
    }
    std::lock_guard<std::recursive_mutex> running(entry->running);
    if (entry->removed) continue;
    entry->handler(event.events);
    if (entry->removed) continue;
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Entries.count(event.data.u64) != 0) Arm(event.data.u64, *entry, EPOLL_CTL_MOD);
  }
}

bool CEpollWorkers::Stop(unsigned timeoutMs) {
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Stopped) return true;
    m_Stopped = true;
  }
  if (m_Wake >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_Wake, &one, sizeof(one));
  }
  // Waits for the workers to end; the ones that do not end in time are joined by the destructor.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (m_Finished.load() < m_Threads.size() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (m_Finished.load() < m_Threads.size()) return false;
  for (std::thread& thread : m_Threads) {
    if (thread.joinable()) thread.join();
  }
  m_Threads.clear();
  return true;
}

}  // namespace platform
