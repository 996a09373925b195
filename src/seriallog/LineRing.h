// The circular buffer of a console's received text, from which whole lines are taken: examined
// (peeked) while the session protocol runs, consumed once they can be stamped or dumped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CLineRing {
 public:
  explicit CLineRing(uint32_t capacity);

  // Bytes from the read cursor to the write position.
  uint32_t Available() const;
  // Capacity - 1 - Available: one byte stays free so a full ring is told from an empty one.
  uint32_t FreeSpace() const;
  // Bytes examined by peeks but not consumed, and bytes not yet examined.
  uint32_t PeekedBytes() const;
  uint32_t UnpeekedBytes() const;
  uint32_t Capacity() const { return m_Capacity; }

  // Stores the n bytes, dropping whole old lines until they fit; n, or 0 when nothing was stored
  // (the stored data holds no line to drop).
  uint32_t Append(const char* data, uint32_t n);
  // The whole old lines Append dropped to make room since the last call, their bytes in `bytes`.
  uint32_t TakeDroppedLines(uint64_t& bytes);
  // Drops the oldest line; false when the ring holds no complete line.
  bool SkipLine();
  // Copies the next line from the read cursor (consumed) or the peek cursor (examined only), at
  // most size - 1 bytes, followed by a terminating zero; a longer line comes in pieces. The number
  // of bytes copied, 0 when no complete line is there.
  uint32_t ReadLine(char* buffer, uint32_t size);
  uint32_t PeekLine(char* buffer, uint32_t size);
  // Consumes everything examined so far; their byte count.
  uint32_t DropPeeked();
  // Whether the next line from the read (peek) cursor continues a line whose first piece was
  // taken already: a line longer than a read comes in pieces, and only the first starts it.
  bool ReadInLine() const { return m_ReadInLine; }
  bool PeekInLine() const { return m_PeekInLine; }
  // Copies and consumes up to size - 1 bytes from the read cursor whether or not a line feed ends
  // them, followed by a terminating zero: how a line too long for the ring is taken out in pieces.
  // The number of bytes copied.
  uint32_t ReadPiece(char* buffer, uint32_t size);

 private:
  uint32_t Span(uint32_t from, uint32_t to) const { return to >= from ? to - from : m_Capacity - from + to; }
  // Offset of the first line feed in [from, from + count) (wrapping), or count when none.
  uint32_t FindLineFeed(uint32_t from, uint32_t count) const;
  uint32_t CopyLine(uint32_t& cursor, bool& inLine, uint32_t count, char* buffer, uint32_t size);
  // Copies min(n, size - 1) bytes from `cursor` (n at most what is stored there) and advances it;
  // `inLine` tells whether the copy stopped inside a line.
  uint32_t CopyBytes(uint32_t& cursor, bool& inLine, uint32_t n, char* buffer, uint32_t size);
  // The read cursor moved past the peek cursor: the peek cursor goes along.
  void PeekFollowsRead() {
    m_Peek = m_Read;
    m_PeekInLine = m_ReadInLine;
  }

  uint32_t m_Read = 0;
  uint32_t m_Write = 0;
  uint32_t m_Peek = 0;
  bool m_ReadInLine = false;
  bool m_PeekInLine = false;
  uint32_t m_Capacity;
  std::vector<char> m_Buffer;
  uint32_t m_DroppedLines = 0;
  uint64_t m_DroppedBytes = 0;
};
