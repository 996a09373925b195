// A fixed pool of worker threads serving readiness of many sockets through one epoll set: each
// watched descriptor's handler runs on one worker at a time, and once a descriptor is removed its
// handler has finished and never runs again, so its owner may then release what the handler uses.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class CEpollWorkers {
 public:
  // Called with the epoll events that became ready.
  using Handler = std::function<void(uint32_t events)>;

  explicit CEpollWorkers(unsigned threads);
  // Stops the workers and waits for them.
  ~CEpollWorkers();
  CEpollWorkers(const CEpollWorkers&) = delete;
  CEpollWorkers& operator=(const CEpollWorkers&) = delete;

  // Twice the processors, as many as can wait on slow consoles while others write files.
  static unsigned DefaultWorkerCount();

  // False when the epoll set or the wake-up descriptor could not be made.
  bool IsOpen() const { return m_Epoll >= 0 && m_Wake >= 0; }
  unsigned WorkerCount() const { return static_cast<unsigned>(m_Threads.size()); }

  // Watches `fd` for `events` (EPOLLIN, EPOLLOUT ...); an id for Modify and Remove, 0 on failure.
  uint64_t Add(int fd, uint32_t events, Handler handler);
  // Changes the events watched for.
  bool Modify(uint64_t id, uint32_t events);
  // Stops watching. Waits while the handler runs on another worker; from inside the handler it
  // returns at once, and the handler is not called again.
  void Remove(uint64_t id);
  // Ends the workers; true when all ended within `timeoutMs` (the rest are detached then).
  bool Stop(unsigned timeoutMs = 5000);

 private:
  struct Entry {
    int fd = -1;
    uint32_t events = 0;
    Handler handler;
    std::recursive_mutex running;
    bool removed = false;
  };
  void Run();
  bool Arm(uint64_t id, Entry& entry, int op);

  int m_Epoll = -1;
  int m_Wake = -1;
  std::mutex m_Lock;
  std::map<uint64_t, std::shared_ptr<Entry>> m_Entries;
  uint64_t m_NextId = 1;
  std::vector<std::thread> m_Threads;
  bool m_Stopped = false;
  std::atomic<size_t> m_Finished{0};  // workers that have ended
};

}  // namespace platform
