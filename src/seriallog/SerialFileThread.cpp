// The sessions' file thread.
#include "seriallog/SerialFileThread.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct CSerialFileThread::SState {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::function<void()>> queue;
  size_t running = 0;
  unsigned exitWaitMs = 0;
  bool stopping = false;
  bool ended = false;
};

CSerialFileThread::CSerialFileThread(unsigned exitWaitMs) : m_pState(std::make_shared<SState>()) {
  m_pState->exitWaitMs = exitWaitMs;
  std::thread([state = m_pState] {
    std::unique_lock<std::mutex> guard(state->lock);
    for (;;) {
      state->changed.wait(guard, [&] { return state->stopping || !state->queue.empty(); });
      if (state->queue.empty()) break;  // stopping, and nothing left to do
      std::function<void()> work = std::move(state->queue.front());
      state->queue.pop_front();
      state->running = 1;
      guard.unlock();
      work();
      work = nullptr;  // what the work held goes before the next is taken
      guard.lock();
      state->running = 0;
    }
    state->ended = true;
    state->changed.notify_all();
  }).detach();
}

CSerialFileThread::~CSerialFileThread() { Finish(); }

void CSerialFileThread::Finish() {
  std::unique_lock<std::mutex> guard(m_pState->lock);
  if (m_pState->stopping) return;  // finished before: done then, or let go
  m_pState->stopping = true;
  m_pState->changed.notify_all();
  m_pState->changed.wait_for(guard, std::chrono::milliseconds(m_pState->exitWaitMs), [&] { return m_pState->ended; });
}

bool CSerialFileThread::Post(std::function<void()> work) {
  std::lock_guard<std::mutex> guard(m_pState->lock);
  if (m_pState->stopping) return false;
  m_pState->queue.push_back(std::move(work));
  m_pState->changed.notify_all();
  return true;
}

size_t CSerialFileThread::Pending() const {
  std::lock_guard<std::mutex> guard(m_pState->lock);
  return m_pState->queue.size() + m_pState->running;
}

CSerialFileThread& CSerialFileThread::Instance() {
  static CSerialFileThread thread;
  static std::once_flag endHook;
  if (QCoreApplication::instance() != nullptr) {
    std::call_once(endHook, [] { qAddPostRoutine([] { Instance().Finish(); }); });
  }
  return thread;
}
