// The receive queue with its lock.
#include "network/ReceiveQueue.h"

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"

namespace {
constexpr std::chrono::seconds kDropLogInterval{1};
}  // namespace

int CReceiveQueue::Push(MsgBufPtr msg) {
  MsgBufPtr dropped;
  uint64_t toLog = 0;
  int size = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_capacity == 0) return 0;
    if (m_messages.size() >= m_capacity) {
      dropped = std::move(m_messages.front());
      m_messages.pop_front();
      ++m_dropped;
      ++m_unlogged;
      const auto now = std::chrono::steady_clock::now();
      if (now - m_lastLog >= kDropLogInterval) {
        m_lastLog = now;
        toLog = m_unlogged;
        m_unlogged = 0;
      }
    }
    m_messages.push_back(std::move(msg));
    size = static_cast<int>(m_messages.size());
  }
  // Logged and released outside the lock: the last reference may free an adapter object.
  if (toLog != 0) {
    LOG_PRINTF(kLogNetWarn, "Receive queue full (%u messages): %u oldest dropped.\n",
               static_cast<unsigned>(m_capacity), static_cast<unsigned>(toLog));
  }
  return size;
}

int CReceiveQueue::Pop(MsgBufPtr& msg) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_messages.empty()) {
    msg.reset();
    return -1;
  }
  msg = std::move(m_messages.front());
  m_messages.pop_front();
  return static_cast<int>(m_messages.size());
}

void CReceiveQueue::Clear() {
  std::deque<MsgBufPtr> released;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    released.swap(m_messages);
  }
  // The messages are released outside the lock: the last reference may free an adapter object.
}

size_t CReceiveQueue::Size() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_messages.size();
}

uint64_t CReceiveQueue::Dropped() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_dropped;
}
