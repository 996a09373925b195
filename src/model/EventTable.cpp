// The event table and its rows.
#include "model/EventTable.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Common/Base/ProgramClock.h"
#include "Common/Logging/EventRecordHead.h"
#include "Common/Logging/Logging.h"
#include "Common/Base/TreeOut.h"
#include "Common/System/MacAddr.h"
#include "model/AccessPoint.h"
#include "model/DeviceIn.h"
#include "model/HostHistory.h"
#include "model/HostIntf.h"
#include "model/TimeMachine.h"
#include "protocol/EventLog.h"
#include "protocol/MsgCatalogue.h"
#include "protocol/TableReplies.h"
#include "protocol/WireBytes.h"

namespace {
constexpr uint32_t kEventResponseReceived = 26;  // "Received an event log response (events %d - %d) from %M."
constexpr size_t kEventAssignBytes = kEventRecordHeadSize + 1;  // the head and the first data byte

const uint32_t kEventLogFlags = LogFlags(kLogEvent, kAreaEventTable);
const uint32_t kEventWarnFlags = LogFlags(kLogWarn, kAreaEventTable);
const uint32_t kEventErrorFlags = LogFlags(kLogError, kAreaEventTable);

CMacAddr OwnerMac(const CAccessPoint* owner) {
  const CHostIntf* first = owner != nullptr ? owner->GetFirstInterface() : nullptr;
  return first != nullptr ? first->GetMac() : CMacAddr();
}

size_t RecordSize(const uint8_t* record) { return EventRecordSizeFromWords(record[kEventOffWords]); }
}  // namespace

// --- rows ---

void CEventEntry::Read(IDeviceIn& in) {
  std::string name;
  std::string text;
  while (in.NextValue(name, text)) {
  }
}

std::span<const uint8_t> CEventEntry::GetRecord() const {
  if (m_record == nullptr) return {};
  return {m_record, RecordSize(m_record)};
}

uint32_t CEventEntry::GetType() const { return m_record != nullptr ? wire::Get16(m_record, kEventOffType) : 0; }

uint32_t CEventEntry::GetSequence() const {
  return m_record != nullptr ? wire::Get32(m_record, kEventOffSequence) : 0;
}

uint64_t CEventEntry::GetHostTime() const {
  if (m_record == nullptr) return 0;
  return (static_cast<uint64_t>(wire::Get32(m_record, kEventOffSeconds)) << 32) |
         wire::Get32(m_record, kEventOffMicroseconds);
}

void CEventEntry::Write(ITreeOut& out) const {
  if (m_record == nullptr) return;
  out.BeginNode(kNodeName, -1);
  out.Value("ID", std::to_string(wire::Get32(m_record, kEventOffType)).c_str());
  out.Value("SeqNum", std::to_string(wire::Get32(m_record, kEventOffSequence)).c_str());
  out.Value("TimeHigh", std::to_string(wire::Get32(m_record, kEventOffSeconds)).c_str());
  out.Value("TimeLow", std::to_string(wire::Get32(m_record, kEventOffMicroseconds)).c_str());
  out.Buffer("Data", m_record + kEventRecordHeadSize, RecordSize(m_record) - kEventRecordHeadSize);
  out.EndNode(-1);
}

void CEventEntry::Assign(const CEventEntry& other) {
  if (m_record == nullptr || other.m_record == nullptr || m_record == other.m_record) return;
  // A record without data words has no byte past its head to take or to give.
  const size_t bytes = std::min({kEventAssignBytes, RecordSize(m_record), RecordSize(other.m_record)});
  std::memcpy(m_record, other.m_record, bytes);
}

// --- table ---

void CEventTable::Clear() {
  m_typeCounts.fill(0);
}

CEventEntry* CEventTable::NewEntry(IDeviceIn& in) {
  CEventEntry ignored(m_owner);
  ignored.Read(in);
  return nullptr;
}

void CEventTable::NoteEpochStart(size_t epochIndex, size_t rowsBefore) {
  // An epoch's rows begin where its first reply's rows began; epochs that brought no rows of
  // their own begin (and end) at the same place.
  if (epochIndex < m_firstEpochStart + m_epochStarts.size()) return;
  // Starts are kept for the epochs a clock history keeps: a host whose boot identity keeps
  // changing would otherwise add a slot for every epoch it ever had.
  const size_t first = epochIndex + 1 > kMaxClockEpochs ? epochIndex + 1 - kMaxClockEpochs : 0;
  if (first > m_firstEpochStart) {
    const size_t drop = std::min(first - m_firstEpochStart, m_epochStarts.size());
    m_epochStarts.erase(m_epochStarts.begin(), m_epochStarts.begin() + static_cast<std::ptrdiff_t>(drop));
    m_firstEpochStart = first;
  }
  m_epochStarts.resize(epochIndex - m_firstEpochStart + 1, static_cast<uint32_t>(rowsBefore));
}

EventReplyOutcome CEventTable::ProcessResponse(std::span<const uint8_t> reply) {
  EventReplyOutcome outcome;
  if (m_owner == nullptr || reply.size() < kEventMsgSize) {
    LOG_PRINTF(kEventErrorFlags, "Event reply refused: %u bytes.\n", static_cast<unsigned>(reply.size()));
    return outcome;
  }
  // The rows will point into this copy, which the table keeps.
  ReplyBuffer buffer = std::make_shared<std::vector<uint8_t>>(reply.begin(), reply.end());
  uint8_t* bytes = buffer->data();
  EventReply decoded;
  DecodeEventReply(*buffer, decoded);
  const EventReplyHead& head = decoded.head;
  outcome.taken = true;
  outcome.status = head.status;

  CHostHistory& history = m_owner->GetClockHistory();
  const CMacAddr mac = OwnerMac(m_owner);
  LOG_EVENT(kEventLogFlags, kEventResponseReceived, head.firstSequence, head.lastSequence, mac.Bytes());

  if (head.count == 0) {
    if (head.firstSequence != head.lastSequence) {
      LOG_PRINTF(kEventErrorFlags, "Received an invalid event response (%u != %u).\n", head.firstSequence,
                 head.lastSequence);
      return outcome;
    }
    const uint32_t next = history.GetNextSequence();
    if (next != 0 && head.firstSequence + 1 != next) {
      LOG_PRINTF(kEventWarnFlags, "Event #'s out of sequence for %m.  Was the host/log reset?.\n",
                 mac.Bytes());
      history.StartEpoch();
      if (!m_owner->IsLocalInterface()) {
        outcome.requestAgain = true;
        outcome.requestFrom = history.GetNextSequence();
      }
    }
    return outcome;
  }

  // Onto the wall clock as it is set now; one reading for the whole reply.
  const CTimeMachine timeMap(history.GetCurrentEpoch(), HighTimeSteadyToCurrent(0));
  std::vector<uint8_t*> accepted;
  uint32_t previous = 0;
  size_t index = 0;
  for (; index < decoded.records.size(); ++index) {
    uint8_t* record = bytes + (decoded.records[index].data() - buffer->data());
    const uint32_t sequence = wire::Get32(record, kEventOffSequence);
    if (previous != 0 && sequence <= previous) {
      if (previous >= kEventSequenceWrapZone) {
        LOG_PRINTF(kEventWarnFlags, "Event sequence #'s have wrapped!\n");
      } else {
        LOG_PRINTF(kEventErrorFlags, "Event sequence number is out-of-order (%d <= %d).\n", sequence,
                   previous);
      }
      break;
    }
    const uint64_t unitTicks =
        UnitTimeToTicks(wire::Get32(record, kEventOffSeconds), wire::Get32(record, kEventOffMicroseconds));
    const uint64_t hostTicks = timeMap.ToHostTime(unitTicks);
    wire::Put32(record, kEventOffSeconds, static_cast<uint32_t>(hostTicks >> 32));
    wire::Put32(record, kEventOffMicroseconds, static_cast<uint32_t>(hostTicks));
    accepted.push_back(record);
    previous = sequence;
  }
  // The walk reached a record that failed the record check.
  if (index == decoded.records.size() && decoded.badRecord) {
    wire::Put16(bytes, offsetof(DeviceMsgHeader, status), 0);
    outcome.status = 0;
    if (index == 0) {
      LOG_PRINTF(kEventErrorFlags, "The first event in the response is invalid.\n");
    } else {
      LOG_PRINTF(kEventErrorFlags,
                 "Invalid Event (#%d of %d in response, prev seq# was %d), try again from next event.\n",
                 static_cast<int>(index + 1), static_cast<int>(head.count), previous);
      wire::Put32(bytes, kEventLastSeqOffset, previous);
      wire::Put16(bytes, offsetof(DeviceMsgHeader, count), static_cast<uint16_t>(accepted.size()));
      outcome.requestAgain = true;
      outcome.requestFrom = previous + 2;  // the bad record is skipped
    }
  }
  if (accepted.empty()) return outcome;

  const size_t rowsBefore = m_rows.size();
  for (uint8_t* record : accepted) {
    CHostIntf* peer = nullptr;
    if (m_peerResolver) peer = m_peerResolver(*m_owner, {record, RecordSize(record)});
    m_rows.push_back(new CEventEntry(m_owner, peer, record));
    const uint32_t type = wire::Get16(record, kEventOffType);
    if (type < kEventTypeCount) ++m_typeCounts[type];
  }
  if (rowsBefore == 0) m_firstSequence = head.firstSequence;
  const size_t epochIndex = history.GetEpochIndex();
  wire::Put32(bytes, offsetof(DeviceMsgHeader, flag), static_cast<uint32_t>(epochIndex));
  NoteEpochStart(epochIndex, rowsBefore);
  m_totalBytes += buffer->size();
  m_replies.push_back(std::move(buffer));
  history.SetLastSequence(previous);
  outcome.accepted = accepted.size();
  return outcome;
}
