// A unit's clock history: its recent clock epochs, the last of which is current. A new epoch starts
// when the unit reports another boot identity, when its clock runs backwards, or when its event log
// was reset. No lock of its own: the thread that applies the unit's replies changes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "model/ClockEpoch.h"

class CHost;

// Epochs a history keeps, the current one included: the unit's last restarts, while a host that
// keeps changing its boot identity cannot grow the record (under 1 KB an epoch) without end.
constexpr size_t kMaxClockEpochs = 32;

class CHostHistory {
 public:
  // `owner` names the unit in the log; it may be null (a history of its own in a test).
  explicit CHostHistory(CHost* owner);
  virtual ~CHostHistory() = default;
  CHostHistory(const CHostHistory&) = delete;
  CHostHistory& operator=(const CHostHistory&) = delete;

  // The boot identity of an info message, first word in the low half. The current epoch takes it
  // when it has none; another identity starts a new epoch with it. An unknown identity (0) tells
  // nothing and changes nothing.
  void SetBootIdentity(uint64_t identity);
  void SetBootIdentity(uint32_t first, uint32_t second);
  // The sample of one event reply; a sample that is not later on the unit's clock than the
  // current epoch's newest starts a new epoch (the unit restarted or set its clock back).
  void AddSample(const CTimeSample& sample);
  // The unit's event log was reset: logs it and starts a new, empty epoch.
  void StartEpoch();

  // Epoch indexes count every epoch the unit has had, from 0, and never go back: the event table
  // marks its replies with them. Only the last kMaxClockEpochs are kept; the older ones are
  // dropped, oldest first.
  const CClockEpoch& GetCurrentEpoch() const { return *m_epochs.back(); }
  // The epoch of that index; null once it has been dropped, or when it has not begun yet.
  const CClockEpoch* GetEpoch(size_t index) const;
  // The number of epochs kept (1 to kMaxClockEpochs), not of the epochs so far.
  size_t GetEpochCount() const { return m_epochs.size(); }
  // The index of the oldest kept epoch and of the current one.
  size_t GetFirstEpochIndex() const { return m_droppedEpochs; }
  size_t GetEpochIndex() const { return m_droppedEpochs + m_epochs.size() - 1; }
  // The event sequence number the current epoch expects next; 0 while none is known.
  uint32_t GetNextSequence() const { return m_epochs.back()->nextSequence; }
  void SetLastSequence(uint32_t sequence) { m_epochs.back()->nextSequence = sequence + 1; }

 private:
  CClockEpoch& NewEpoch();

  CHost* m_owner;  // not owned
  // Owned one by one, so that a reference to the current epoch outlives the start of another.
  std::deque<std::unique_ptr<CClockEpoch>> m_epochs;
  size_t m_droppedEpochs = 0;  // epochs dropped from the front: the index of m_epochs.front()
};
