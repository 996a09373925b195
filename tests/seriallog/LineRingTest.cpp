// The console text ring: capacity, wrapping, long lines, peeks and drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "seriallog/LineRing.h"

namespace {

constexpr uint32_t kRing = 2'097'152;

std::string Read(CLineRing& ring, uint32_t size = 512) {
  char buffer[1024];
  const uint32_t n = ring.ReadLine(buffer, size);
  return std::string(buffer, n);
}
std::string Peek(CLineRing& ring, uint32_t size = 512) {
  char buffer[1024];
  const uint32_t n = ring.PeekLine(buffer, size);
  return std::string(buffer, n);
}

TEST(LineRing, EmptyRingHasNothingToGive) {
  CLineRing ring(kRing);
  EXPECT_EQ(ring.Available(), 0u);
  EXPECT_EQ(ring.FreeSpace(), kRing - 1);
  EXPECT_EQ(Read(ring), "");
  EXPECT_EQ(Peek(ring), "");
  EXPECT_FALSE(ring.SkipLine());
}

TEST(LineRing, FullRingDropsOldLinesOrRefusesWithoutOne) {
  CLineRing ring(kRing);
  std::string block(kRing - 1, 'x');
  block[9] = '\n';  // one line of ten bytes at the front
  EXPECT_EQ(ring.Append(block.data(), static_cast<uint32_t>(block.size())), kRing - 1);
  EXPECT_EQ(ring.FreeSpace(), 0u);
  // One byte more needs the first line dropped.
  EXPECT_EQ(ring.Append("y", 1), 1u);
  EXPECT_EQ(ring.Available(), kRing - 1 - 10 + 1);
  uint64_t bytes = 0;
  EXPECT_EQ(ring.TakeDroppedLines(bytes), 1u);
  EXPECT_EQ(bytes, 10u);
  EXPECT_EQ(ring.TakeDroppedLines(bytes), 0u);  // told once
  // No line feed is left to drop: every further block is refused.
  std::string more(20, 'z');
  EXPECT_EQ(ring.Append(more.data(), 20), 0u);
  EXPECT_EQ(ring.Available(), kRing - 10);
}

TEST(LineRing, LineAcrossTheEndIsReadWhole) {
  CLineRing ring(64);
  const std::string filler(50, 'a');
  ring.Append((filler + "\n").data(), 51);
  EXPECT_EQ(Read(ring), filler + "\n");
  const std::string wrapping = "0123456789abcdefghij-wraps\n";
  ASSERT_EQ(ring.Append(wrapping.data(), static_cast<uint32_t>(wrapping.size())), wrapping.size());
  EXPECT_EQ(Peek(ring), wrapping);
  EXPECT_EQ(Read(ring), wrapping);
  EXPECT_EQ(ring.Available(), 0u);
}

TEST(LineRing, LongLineComesInPieces) {
  CLineRing ring(kRing);
  std::string line(599, 'q');
  line += '\n';
  ring.Append(line.data(), 600);
  EXPECT_EQ(Read(ring).size(), 511u);
  const std::string rest = Read(ring);
  EXPECT_EQ(rest.size(), 89u);
  EXPECT_EQ(rest.back(), '\n');
}

// Each piece says whether it continues a line: by both cursors, for a line that fits a read, one
// whose line feed is all that is left after a full piece, and lines of several pieces; a drop of
// the examined lines, or of a whole line, carries the answer along.
TEST(LineRing, EachPieceTellsWhetherItContinuesALine) {
  const struct Case {
    uint32_t length;                // bytes before the line feed
    std::vector<uint32_t> pieces;   // what each read returns
  } cases[] = {
      {510, {511}}, {511, {511, 1}}, {512, {511, 2}}, {1021, {511, 511}}, {1022, {511, 511, 1}}, {1533, {511, 511, 511, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text = std::string(c.length, 'l') + "\nnext\n";
    for (const bool peek : {false, true}) {
      CLineRing ring(kRing);
      ring.Append(text.data(), static_cast<uint32_t>(text.size()));
      std::string joined;
      for (size_t i = 0; i < c.pieces.size(); ++i) {
        EXPECT_EQ(peek ? ring.PeekInLine() : ring.ReadInLine(), i > 0) << i;
        const std::string piece = peek ? Peek(ring) : Read(ring);
        EXPECT_EQ(piece.size(), c.pieces[i]) << i;
        joined += piece;
      }
      EXPECT_EQ(joined, text.substr(0, c.length + 1));
      EXPECT_FALSE(peek ? ring.PeekInLine() : ring.ReadInLine());
      EXPECT_EQ(peek ? Peek(ring) : Read(ring), "next\n");
    }
  }
  CLineRing ring(kRing);
  const std::string text = std::string(600, 'l') + "\nnext\n";
  ring.Append(text.data(), static_cast<uint32_t>(text.size()));
  EXPECT_EQ(Peek(ring).size(), 511u);
  EXPECT_TRUE(ring.PeekInLine());
  EXPECT_FALSE(ring.ReadInLine());
  ring.DropPeeked();
  EXPECT_TRUE(ring.ReadInLine());
  EXPECT_TRUE(ring.SkipLine());  // the rest of the long line
  EXPECT_FALSE(ring.ReadInLine());
  EXPECT_FALSE(ring.PeekInLine());
  EXPECT_EQ(Peek(ring), "next\n");
}

TEST(LineRing, PeeksKeepLinesUntilDroppedOrRead) {
  CLineRing ring(kRing);
  const std::string text = "one\ntwo\nthree\nfour\n";
  ring.Append(text.data(), static_cast<uint32_t>(text.size()));
  EXPECT_EQ(Peek(ring), "one\n");
  EXPECT_EQ(Peek(ring), "two\n");
  EXPECT_EQ(Peek(ring), "three\n");
  EXPECT_EQ(ring.PeekedBytes(), 14u);
  EXPECT_EQ(Read(ring), "one\n");  // reading starts where it stood
  EXPECT_EQ(ring.DropPeeked(), 10u);
  EXPECT_EQ(Read(ring), "four\n");
  // Reading past the peek cursor drags it along.
  ring.Append("five\nsix\n", 9);
  EXPECT_EQ(Read(ring), "five\n");
  EXPECT_EQ(Peek(ring), "six\n");
}

TEST(LineRing, DroppingPeekedLinesMovesThePeekCursor) {
  CLineRing ring(32);
  ring.Append("aaaaaaaaa\nbbbbbbbbb\n", 20);
  EXPECT_EQ(Peek(ring), "aaaaaaaaa\n");
  // 20 more bytes need the first line dropped: the peek cursor that stood in it follows the read
  // cursor, so the dropped line is never examined again and the next one is not skipped.
  ring.Append("ccccccccc\nddddddddd\n", 20);
  EXPECT_EQ(ring.PeekedBytes(), 0u);
  EXPECT_EQ(Peek(ring), "bbbbbbbbb\n");
  EXPECT_EQ(Read(ring), "bbbbbbbbb\n");
}

TEST(LineRing, APieceIsTakenWithoutALineFeedAcrossTheEndAndWithNulBytes) {
  CLineRing ring(32);
  ring.Append("aaaaaaaaaaaaaaaaaaaa\n", 21);
  EXPECT_EQ(Peek(ring), std::string(20, 'a') + "\n");
  EXPECT_EQ(Read(ring), std::string(20, 'a') + "\n");
  const std::string text("no\0end-across-the-wrap", 23);  // wraps at offset 32
  ASSERT_EQ(ring.Append(text.data(), 23), 23u);
  EXPECT_EQ(Read(ring), "");  // no line feed: no line
  char buffer[16];
  EXPECT_EQ(ring.ReadPiece(buffer, 11), 10u);
  EXPECT_EQ(std::string(buffer, 10), text.substr(0, 10));
  EXPECT_EQ(ring.ReadPiece(buffer, sizeof(buffer)), 13u);
  EXPECT_EQ(std::string(buffer, 13), text.substr(10));
  EXPECT_EQ(ring.Available(), 0u);
  EXPECT_EQ(ring.PeekedBytes(), 0u);
  EXPECT_EQ(ring.ReadPiece(buffer, sizeof(buffer)), 0u);
}

}  // namespace
