// A unit's event log: the records of its event replies, checked for validity and sequence, each
// with its time moved from the unit's clock onto the PC's through the unit's clock history. The
// rows point into the replies, which the table keeps for its whole life. The PC's own entry uses
// the same table for the replies it builds from its own event log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "model/EventEntry.h"
#include "model/Table.h"

constexpr size_t kEventTypeCount = 123;  // event types 0 to 122 have a row of their own
// A sequence number this close below 2^32 that is followed by a smaller one has wrapped around.
constexpr uint32_t kEventSequenceWrapZone = 0xFFFFFC01;

// What one reply left for the unit record to do.
struct EventReplyOutcome {
  bool taken = false;       // the reply was long enough to be looked at
  uint16_t status = 0;      // its status after processing: 0 once a bad record ended it
  size_t accepted = 0;      // rows added
  bool requestAgain = false;  // ask the unit again, from requestFrom
  uint32_t requestFrom = 0;
};

class CEventTable : public CTable<CEventEntry> {
 public:
  using ReplyBuffer = std::shared_ptr<std::vector<uint8_t>>;
  // The interface that an event record is about, or null; the unit names it (by a MAC argument
  // or a ping session).
  using PeerResolver = std::function<CHostIntf*(CAccessPoint& unit, std::span<const uint8_t> record)>;

  explicit CEventTable(CAccessPoint* owner) : CTable(owner) {}

  // Takes one event reply (a copy is kept). Call after the reply's clock sample went into the
  // owner's clock history. Logs what it finds; see EventReplyOutcome for what the caller does.
  EventReplyOutcome ProcessResponse(std::span<const uint8_t> reply);

  // Rows enter only through ProcessResponse: a row handed in here is dropped.
  void Insert(CEventEntry* row) override { delete row; }
  // Zeroes the per-type counts; rows and replies stay.
  void Clear() override;
  // Reads past the archive element and keeps nothing.
  CEventEntry* NewEntry(IDeviceIn& in) override;

  void SetPeerResolver(PeerResolver resolver) { m_peerResolver = std::move(resolver); }

  size_t GetTotalBytes() const { return m_totalBytes; }
  size_t GetReplyCount() const { return m_replies.size(); }
  // Row index at which each clock epoch's rows begin: slot i is the epoch of index
  // GetFirstEpochStart() + i. Only the newest kMaxClockEpochs epochs, those a clock history keeps,
  // have one.
  const std::vector<uint32_t>& GetEpochStarts() const { return m_epochStarts; }
  size_t GetFirstEpochStart() const { return m_firstEpochStart; }
  uint16_t GetTypeCount(uint32_t type) const { return type < kEventTypeCount ? m_typeCounts[type] : 0; }
  uint32_t GetFirstSequence() const { return m_firstSequence; }

 private:
  void NoteEpochStart(size_t epochIndex, size_t rowsBefore);

  std::vector<ReplyBuffer> m_replies;
  size_t m_totalBytes = 0;
  std::vector<uint32_t> m_epochStarts;
  size_t m_firstEpochStart = 0;  // the epoch index of m_epochStarts[0]
  std::array<uint16_t, kEventTypeCount> m_typeCounts{};
  uint32_t m_firstSequence = 0;
  PeerResolver m_peerResolver;
};
