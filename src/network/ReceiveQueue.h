// The queue between the thread that receives datagrams and the polling thread that dispatches them.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

#include "network/MsgBuf.h"

// Messages the queue holds at most. Three discovery windows of 3,000 units with their answers fit
// several times over; past it a flood would only grow memory and the delay of every real reply.
constexpr size_t kReceiveQueueCapacity = 32768;

class CReceiveQueue {
 public:
  explicit CReceiveQueue(size_t capacity = kReceiveQueueCapacity) : m_capacity(capacity) {}

  // Appends at the tail; a full queue drops its oldest message first (the newest are the ones
  // still worth answering). Gives the number of queued messages.
  int Push(MsgBufPtr msg);
  // Removes the head into `msg`; gives the number left, or -1 (and `msg` reset) when it was empty.
  int Pop(MsgBufPtr& msg);
  // Releases every queued message.
  void Clear();
  size_t Size() const;
  // Messages dropped because the queue was full, since it was made.
  uint64_t Dropped() const;

 private:
  // The network lock: held for the list operation only, never while anything else is locked.
  mutable std::mutex m_lock;
  std::deque<MsgBufPtr> m_messages;
  size_t m_capacity;
  uint64_t m_dropped = 0;
  // Drops not yet logged; the log says them at most once a second.
  uint64_t m_unlogged = 0;
  std::chrono::steady_clock::time_point m_lastLog{};
};
