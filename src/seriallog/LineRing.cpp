// The console text ring.
#include "seriallog/LineRing.h"

#include <cstring>

CLineRing::CLineRing(uint32_t capacity) : m_Capacity(capacity < 2 ? 2 : capacity), m_Buffer(m_Capacity, 0) {}

uint32_t CLineRing::Available() const { return Span(m_Read, m_Write); }
uint32_t CLineRing::FreeSpace() const { return m_Capacity - 1 - Available(); }
uint32_t CLineRing::PeekedBytes() const { return Span(m_Read, m_Peek); }
uint32_t CLineRing::UnpeekedBytes() const { return Span(m_Peek, m_Write); }

uint32_t CLineRing::FindLineFeed(uint32_t from, uint32_t count) const {
  const uint32_t first = count < m_Capacity - from ? count : m_Capacity - from;
  if (const void* hit = std::memchr(&m_Buffer[from], '\n', first)) {
    return static_cast<uint32_t>(static_cast<const char*>(hit) - &m_Buffer[from]);
  }
  if (first < count) {
    if (const void* hit = std::memchr(m_Buffer.data(), '\n', count - first)) {
      return first + static_cast<uint32_t>(static_cast<const char*>(hit) - m_Buffer.data());
    }
  }
  return count;
}

uint32_t CLineRing::Append(const char* data, uint32_t n) {
  if (n == 0) return 0;
  if (n > m_Capacity - 1) return 0;
  while (n > FreeSpace()) {
    const uint32_t before = Available();
    if (!SkipLine()) return 0;
    ++m_DroppedLines;
    m_DroppedBytes += before - Available();
  }
  const uint32_t first = n < m_Capacity - m_Write ? n : m_Capacity - m_Write;
  std::memcpy(&m_Buffer[m_Write], data, first);
  if (first < n) std::memcpy(m_Buffer.data(), data + first, n - first);
  m_Write = (m_Write + n) % m_Capacity;
  return n;
}

uint32_t CLineRing::TakeDroppedLines(uint64_t& bytes) {
  const uint32_t lines = m_DroppedLines;
  bytes = m_DroppedBytes;
  m_DroppedLines = 0;
  m_DroppedBytes = 0;
  return lines;
}

bool CLineRing::SkipLine() {
  const uint32_t available = Available();
  if (available == 0) return false;
  const uint32_t at = FindLineFeed(m_Read, available);
  if (at == available) return false;
  const uint32_t dropped = at + 1;
  const bool peekInSpan = PeekedBytes() < dropped;
  m_Read = (m_Read + dropped) % m_Capacity;
  m_ReadInLine = false;
  if (peekInSpan) PeekFollowsRead();
  return true;
}

uint32_t CLineRing::CopyLine(uint32_t& cursor, bool& inLine, uint32_t count, char* buffer, uint32_t size) {
  if (buffer == nullptr || size < 2 || count == 0) return 0;
  const uint32_t at = FindLineFeed(cursor, count);
  if (at == count) return 0;
  return CopyBytes(cursor, inLine, at + 1, buffer, size);
}

uint32_t CLineRing::CopyBytes(uint32_t& cursor, bool& inLine, uint32_t n, char* buffer, uint32_t size) {
  if (n > size - 1) n = size - 1;
  const uint32_t first = n < m_Capacity - cursor ? n : m_Capacity - cursor;
  std::memcpy(buffer, &m_Buffer[cursor], first);
  if (first < n) std::memcpy(buffer + first, m_Buffer.data(), n - first);
  buffer[n] = '\0';
  cursor = (cursor + n) % m_Capacity;
  if (n > 0) inLine = buffer[n - 1] != '\n';
  return n;
}

uint32_t CLineRing::ReadLine(char* buffer, uint32_t size) {
  const uint32_t peeked = PeekedBytes();
  const uint32_t n = CopyLine(m_Read, m_ReadInLine, Available(), buffer, size);
  if (n > 0 && peeked < n) PeekFollowsRead();
  return n;
}

uint32_t CLineRing::PeekLine(char* buffer, uint32_t size) {
  return CopyLine(m_Peek, m_PeekInLine, UnpeekedBytes(), buffer, size);
}

uint32_t CLineRing::ReadPiece(char* buffer, uint32_t size) {
  if (buffer == nullptr || size < 2) return 0;
  const uint32_t peeked = PeekedBytes();
  const uint32_t n = CopyBytes(m_Read, m_ReadInLine, Available(), buffer, size);
  if (n > 0 && peeked < n) PeekFollowsRead();
  return n;
}

uint32_t CLineRing::DropPeeked() {
  const uint32_t n = PeekedBytes();
  m_Read = m_Peek;
  m_ReadInLine = m_PeekInLine;
  return n;
}
