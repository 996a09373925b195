// The path of a received message until the model's thread takes it: the queue that the socket
// reader fills and the polling thread empties, and the inbox of replies that the polling thread
// hands over to the model's thread. One lock and one bound for both, so a model's thread that lags
// behind holds no more memory than a polling thread that does.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "network/MsgBuf.h"

// Messages the path holds at most, queued and handed over together. Three discovery windows of
// 3,000 units with their answers fit several times over; past it a flood would only grow memory
// and the delay of every real reply.
constexpr size_t kReceiveQueueCapacity = 32768;

class CReceiveQueue {
 public:
  explicit CReceiveQueue(size_t capacity = kReceiveQueueCapacity) : m_capacity(capacity) {}

  // Appends at the tail of the queue; a full path drops its oldest message first, the inbox's
  // before the queue's (the newest are the ones still worth answering). Gives the number queued.
  int Push(MsgBufPtr msg);
  // Removes the head into `msg`; gives the number left, or -1 (and `msg` reset) when it was empty.
  int Pop(MsgBufPtr& msg);
  // Appends up to `max` messages from the head of the queue to `out`; gives how many.
  size_t PopBatch(std::vector<MsgBufPtr>& out, size_t max);
  // Appends the replies to the inbox, oldest first; beyond the bound the path's oldest go. Gives
  // whether the inbox was empty before and holds a reply now.
  bool HandOver(std::vector<MsgBufPtr>&& replies);
  // Appends up to `max` replies from the head of the inbox to `out`; gives whether more are left.
  bool TakeHandedOver(std::vector<MsgBufPtr>& out, size_t max);
  // Releases every queued message and every reply handed over.
  void Clear();
  size_t Size() const;
  size_t HandedOverCount() const;
  size_t Capacity() const { return m_capacity; }
  // Messages dropped because the path was full, since it was made.
  uint64_t Dropped() const;

 private:
  using Clock = std::chrono::steady_clock;
  // Moves the path's oldest messages into `released` until it holds no more than the bound, and
  // counts them in the second of drops under way. Under the lock.
  void TrimLocked(size_t room, std::vector<MsgBufPtr>& released);
  // The drops of a second that is over (or, with `now` forced, of the one under way), to be
  // logged once the lock is released; 0 when none are due. Under the lock.
  uint64_t DueDropsLocked(bool now = false);
  void LogDrops(uint64_t count) const;

  // The network lock: held for the list operations only, never while anything else is locked.
  mutable std::mutex m_lock;
  std::deque<MsgBufPtr> m_messages;
  std::deque<MsgBufPtr> m_inbox;
  size_t m_capacity;
  uint64_t m_dropped = 0;
  // Drops not yet logged, and when the first of them came: one line a second says how many the
  // second dropped.
  uint64_t m_unlogged = 0;
  Clock::time_point m_firstUnlogged{};
};
