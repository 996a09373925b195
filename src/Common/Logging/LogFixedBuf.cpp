// The event memory log: records lie back to back in one block; when the block's end is reached the
// ring wraps and the oldest records are evicted, whole, until the new record fits in one piece.
#include "Common/Logging/LogFixedBuf.h"

#include <cstring>
#include <new>

#include "Common/Base/ProgramClock.h"
#include "Common/Logging/EventRecordHead.h"
#include "Common/Logging/LogItem.h"
#include "Common/Logging/Logging.h"

CLogFixedBuf::CLogFixedBuf(uint32_t capacity) : m_Capacity(capacity) {}

CLogFixedBuf::~CLogFixedBuf() { CLogFixedBuf::Close(); }

bool CLogFixedBuf::IsOpen() { return m_Buffer != nullptr; }

void CLogFixedBuf::Reset() {
  m_WrapMark = kNone;
  m_Oldest = kNone;
  m_Write = 0;
  m_NextSeq = 0;
  m_Held = 0;
  m_Resume = kNone;
}

bool CLogFixedBuf::Open() {
  m_Buffer.reset();
  m_Buffer.reset(new (std::nothrow) uint8_t[m_Capacity]());
  Reset();
  return m_Buffer != nullptr;
}

void CLogFixedBuf::Close() {
  m_Buffer.reset();
  Reset();
}

bool CLogFixedBuf::Accepts(uint32_t flags) { return ((flags & kLogLevelMask) >> 23) != kLogEvent; }

size_t CLogFixedBuf::RecordSize(size_t at) const {
  return EventRecordSizeFromWords(m_Buffer[at + kEventOffWords]);
}

uint32_t CLogFixedBuf::RecordSeq(size_t at) const { return EventGetLe32(&m_Buffer[at + kEventOffSequence]); }

void CLogFixedBuf::Evict(size_t at) {
  m_Buffer[at + kEventOffMarker] = kEventMarkerEvicted;
  EventPutLe32(&m_Buffer[at + kEventOffSequence], kEventSeqEvicted);
  --m_Held;
  if (m_Resume == at) m_Resume = kNone;
}

void CLogFixedBuf::MakeRoom(size_t need) {
  // Wrapped: the free space lies between the newest record's end and the oldest record.
  size_t freeSpace = m_Oldest - m_Write;
  size_t evicted = 0;
  size_t p = m_Oldest;
  while (freeSpace + evicted < need) {
    const size_t size = RecordSize(p);
    Evict(p);
    evicted += size;
    p += size;
    if (p == m_WrapMark) {
      // The whole upper part is gone.
      if (m_Capacity - m_Write >= need) {
        m_WrapMark = kNone;
        m_Oldest = 0;
        return;
      }
      m_WrapMark = m_Write;
      m_Oldest = m_Write = 0;
      p = 0;
      freeSpace = 0;
      evicted = 0;
    }
  }
  m_Oldest = p;
}

void CLogFixedBuf::Append(const CLogItem& item) {
  if (!m_Buffer) return;
  const uint64_t textLen = item.m_MsgLen;
  if (textLen + 1 > kEventRecordMaxData) return;
  const size_t dataLen = static_cast<size_t>(textLen) + 1;
  const size_t need = EventRecordSizeFromWords(static_cast<uint8_t>(EventRecordWordsFor(dataLen)));
  if (need > m_Capacity) return;  // a ring smaller than this record cannot hold it
  const auto type = static_cast<uint16_t>(item.m_Flags & kLogEventTypeMask);

  // A text item is stored with its terminator; an event item's "text" is its packed bytes.
  uint8_t data[kEventRecordMaxData];
  if (type == 0) {
    if (item.m_pszMsg && textLen) std::memcpy(data, item.m_pszMsg, textLen);
    data[textLen] = 0;
  } else {
    if (!item.m_pszMsg) return;
    std::memcpy(data, item.m_pszMsg, dataLen);
  }

  if (m_Oldest == kNone) m_Oldest = m_Write = 0;
  if (m_WrapMark != kNone) {
    MakeRoom(need);
  } else if (m_Capacity - m_Write < need) {
    m_WrapMark = m_Write;
    m_Oldest = m_Write = 0;
    MakeRoom(need);
  }

  uint32_t seconds = 0, microseconds = 0;
  GetTimeOfDay(seconds, microseconds);
  ++m_Held;
  m_Write += WriteEventRecord(&m_Buffer[m_Write], type, m_NextSeq++, seconds, microseconds, data, dataLen);
  if (m_WrapMark != kNone && m_WrapMark < m_Write) m_WrapMark = m_Write;
}

size_t CLogFixedBuf::Next(size_t at) const {
  const size_t p = at + RecordSize(at);
  if (p == m_Write) return kNone;  // the newest record
  if (m_WrapMark != kNone && p == m_WrapMark) return m_Write == 0 ? kNone : 0;
  return p;
}

size_t CLogFixedBuf::Search(uint32_t seq) const {
  if (m_Held == 0 || m_Oldest == kNone) return kNone;
  size_t r = m_Oldest;
  while (r != kNone && RecordSeq(r) < seq) r = Next(r);
  return r;
}

uint32_t CLogFixedBuf::GetCount() {
  CLogging* log = CLogging::Instance();
  if (!log) return m_Held;
  platform::CLockGuard guard(log->Lock());
  return m_Held;
}

bool CLogFixedBuf::Read(uint8_t* dest, uint32_t& byteLimit, uint32_t& countLimit, uint32_t& startSeq,
                        uint32_t& lastSeq) {
  CLogging* log = CLogging::Instance();
  std::unique_lock<platform::CRecursiveLock> guard;
  if (log) guard = std::unique_lock<platform::CRecursiveLock>(log->Lock());

  if (!m_Buffer || m_Held == 0) return false;
  size_t rec = (m_Resume != kNone && RecordSeq(m_Resume) == startSeq) ? m_Resume : Search(startSeq);
  uint32_t bytes = 0;
  uint32_t count = 0;
  bool more = false;
  lastSeq = 0;
  if (rec != kNone) {
    startSeq = RecordSeq(rec);
    for (;;) {
      if (rec == kNone) break;
      if (countLimit && count == countLimit) {
        more = true;
        break;
      }
      const size_t size = RecordSize(rec);
      if (byteLimit && bytes + size > byteLimit) {
        more = true;
        break;
      }
      if (dest) std::memcpy(dest + bytes, &m_Buffer[rec], size);
      bytes += static_cast<uint32_t>(size);
      ++count;
      lastSeq = RecordSeq(rec);
      rec = Next(rec);
    }
    m_Resume = rec;
  } else {
    m_Resume = m_Oldest;
    const uint32_t newest = m_NextSeq - 1;
    if (startSeq > newest) startSeq = lastSeq = newest;
  }
  byteLimit = bytes;
  countLimit = count;
  return more;
}
