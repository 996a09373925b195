// The receive path with its lock.
#include "network/ReceiveQueue.h"

#include <algorithm>
#include <iterator>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"

namespace {
constexpr std::chrono::seconds kDropLogInterval{1};
}  // namespace

void CReceiveQueue::TrimLocked(size_t room, std::vector<MsgBufPtr>& released) {
  uint64_t dropped = 0;
  while (!m_inbox.empty() && m_inbox.size() + m_messages.size() + room > m_capacity) {
    released.push_back(std::move(m_inbox.front()));
    m_inbox.pop_front();
    ++dropped;
  }
  while (!m_messages.empty() && m_messages.size() + room > m_capacity) {
    released.push_back(std::move(m_messages.front()));
    m_messages.pop_front();
    ++dropped;
  }
  if (dropped == 0) return;
  if (m_unlogged == 0) m_firstUnlogged = Clock::now();
  m_dropped += dropped;
  m_unlogged += dropped;
}

uint64_t CReceiveQueue::DueDropsLocked(bool now) {
  if (m_unlogged == 0) return 0;
  if (!now && Clock::now() - m_firstUnlogged < kDropLogInterval) return 0;
  const uint64_t due = m_unlogged;
  m_unlogged = 0;
  return due;
}

void CReceiveQueue::LogDrops(uint64_t count) const {
  if (count == 0) return;
  LOG_PRINTF(kLogNetWarn, "Receive queue full (%u messages): %u oldest dropped.\n",
             static_cast<unsigned>(m_capacity), static_cast<unsigned>(count));
}

int CReceiveQueue::Push(MsgBufPtr msg) {
  // Logged and released outside the lock: the last reference may free an adapter object.
  std::vector<MsgBufPtr> released;
  uint64_t toLog = 0;
  int size = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_capacity == 0) return 0;
    // A second that is over is told before this message's drop starts the next one.
    toLog = DueDropsLocked();
    TrimLocked(1, released);
    m_messages.push_back(std::move(msg));
    size = static_cast<int>(m_messages.size());
  }
  LogDrops(toLog);
  return size;
}

int CReceiveQueue::Pop(MsgBufPtr& msg) {
  uint64_t toLog = 0;
  int left = -1;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    toLog = DueDropsLocked();
    if (m_messages.empty()) {
      msg.reset();
    } else {
      msg = std::move(m_messages.front());
      m_messages.pop_front();
      left = static_cast<int>(m_messages.size());
    }
  }
  LogDrops(toLog);
  return left;
}

size_t CReceiveQueue::PopBatch(std::vector<MsgBufPtr>& out, size_t max) {
  uint64_t toLog = 0;
  size_t n = 0;
  {
    // A second of drops is told by whichever use of the path comes after it ends, also when no
    // further message is dropped.
    std::lock_guard<std::mutex> guard(m_lock);
    toLog = DueDropsLocked();
    n = std::min(max, m_messages.size());
    out.insert(out.end(), std::make_move_iterator(m_messages.begin()),
               std::make_move_iterator(m_messages.begin() + static_cast<std::ptrdiff_t>(n)));
    m_messages.erase(m_messages.begin(), m_messages.begin() + static_cast<std::ptrdiff_t>(n));
  }
  LogDrops(toLog);
  return n;
}

bool CReceiveQueue::HandOver(std::vector<MsgBufPtr>&& replies) {
  std::vector<MsgBufPtr> released;
  uint64_t toLog = 0;
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const bool wasEmpty = m_inbox.empty();
    m_inbox.insert(m_inbox.end(), std::make_move_iterator(replies.begin()), std::make_move_iterator(replies.end()));
    toLog = DueDropsLocked();
    TrimLocked(0, released);
    first = wasEmpty && !m_inbox.empty();
  }
  replies.clear();
  LogDrops(toLog);
  return first;
}

bool CReceiveQueue::TakeHandedOver(std::vector<MsgBufPtr>& out, size_t max) {
  uint64_t toLog = 0;
  bool more = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    toLog = DueDropsLocked();
    const size_t n = std::min(max, m_inbox.size());
    out.insert(out.end(), std::make_move_iterator(m_inbox.begin()),
               std::make_move_iterator(m_inbox.begin() + static_cast<std::ptrdiff_t>(n)));
    m_inbox.erase(m_inbox.begin(), m_inbox.begin() + static_cast<std::ptrdiff_t>(n));
    more = !m_inbox.empty();
  }
  LogDrops(toLog);
  return more;
}

void CReceiveQueue::Clear() {
  std::deque<MsgBufPtr> messages;
  std::deque<MsgBufPtr> inbox;
  uint64_t toLog = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    messages.swap(m_messages);
    inbox.swap(m_inbox);
    // What the path dropped is told before it starts again, whether its second is over or not.
    toLog = DueDropsLocked(true);
  }
  LogDrops(toLog);
  // The messages are released outside the lock: the last reference may free an adapter object.
}

size_t CReceiveQueue::Size() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_messages.size();
}

size_t CReceiveQueue::HandedOverCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_inbox.size();
}

uint64_t CReceiveQueue::Dropped() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_dropped;
}
