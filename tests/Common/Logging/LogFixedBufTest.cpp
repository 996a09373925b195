// The event memory log: record sizes, eviction, wrapping, reading with limits and resuming, and
// which items it stores.
#include "Common/Logging/LogFixedBuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Common/Base/ProgramClock.h"
#include "Common/Logging/EventRecordHead.h"
#include "Common/Logging/LogItem.h"
#include "Common/Logging/Logging.h"

namespace {

constexpr uint32_t kRingSize = 0x8000;  // the size the application gives its ring
constexpr size_t kText100Record = 124;  // 20 + 4 * ((100 + 4) / 4)

void AppendText(CLogFixedBuf& ring, const std::string& text, uint32_t flags = LogFlags(kLogInfo, kAreaSystem)) {
  MakeLogItem(item);
  item.m_Flags = flags;
  item.m_pszMsg = text.c_str();
  item.m_MsgLen = static_cast<uint32_t>(text.size());
  ring.Append(item);
}

struct ReadResult {
  bool more = false;
  uint32_t bytes = 0, count = 0, start = 0, last = 0;
  std::vector<uint8_t> data;
  std::vector<uint32_t> seqs;  // sequence numbers of the records copied
};

ReadResult ReadRing(CLogFixedBuf& ring, uint32_t start, uint32_t byteLimit = 0, uint32_t countLimit = 0,
                    bool copy = true) {
  ReadResult r;
  r.data.assign(ring.IsOpen() ? ring.Bytes().size() : kRingSize, 0xEE);
  r.bytes = byteLimit;
  r.count = countLimit;
  r.start = start;
  r.last = 0x5A5A5A5A;
  r.more = ring.Read(copy ? r.data.data() : nullptr, r.bytes, r.count, r.start, r.last);
  r.data.resize(copy ? r.bytes : 0);
  for (size_t at = 0; at + kEventRecordHeadSize <= r.data.size();) {
    const EventRecordHead h = EventRecordHead::Read(&r.data[at]);
    EXPECT_EQ(h.m_Marker, kEventMarkerValid);
    EXPECT_EQ(h.m_Checksum, EventRecordChecksum(&r.data[at], h.Size()));
    r.seqs.push_back(h.m_Sequence);
    at += h.Size();
  }
  return r;
}

// The program clock's time of day in microseconds.
uint64_t TimeOfDayUs() {
  uint32_t seconds = 0, microseconds = 0;
  GetTimeOfDay(seconds, microseconds);
  return uint64_t{seconds} * 1'000'000 + microseconds;
}

std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
  std::vector<uint32_t> v;
  for (uint32_t s = first; s <= last; ++s) v.push_back(s);
  return v;
}

class LogFixedBufTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_Ring.Open()); }
  CLogFixedBuf m_Ring{kRingSize};
};

TEST_F(LogFixedBufTest, RecordSizes) {
  struct Case {
    size_t textLen;
    std::optional<size_t> recordSize;  // nothing: dropped
  } cases[] = {{0, 24}, {3, 24}, {4, 28}, {5, 28}, {8, 32}, {1019, 1040}, {1020, std::nullopt}, {5000, std::nullopt}};
  for (const auto& c : cases) {
    CLogFixedBuf ring(kRingSize);
    ASSERT_TRUE(ring.Open());
    const std::string text(c.textLen, 'x');
    const uint64_t before = TimeOfDayUs();
    AppendText(ring, text);
    const uint64_t after = TimeOfDayUs();
    const ReadResult r = ReadRing(ring, 0);
    if (!c.recordSize) {
      EXPECT_EQ(ring.GetCount(), 0u) << c.textLen;
      continue;
    }
    ASSERT_EQ(r.bytes, *c.recordSize) << c.textLen;
    const EventRecordHead h = EventRecordHead::Read(r.data.data());
    EXPECT_EQ(h.m_Type, 0);
    // Stamped with the program clock's time of day while the item was appended.
    EXPECT_LT(h.m_Microseconds, 1'000'000u);
    const uint64_t stamped = uint64_t{h.m_Seconds} * 1'000'000 + h.m_Microseconds;
    EXPECT_GE(stamped, before) << c.textLen;
    EXPECT_LE(stamped, after) << c.textLen;
    EXPECT_EQ(h.m_Reserved, 0);
    EXPECT_EQ(h.m_Words, (c.textLen + 4) / 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.data[kEventRecordHeadSize]), c.textLen), text);
    for (size_t i = kEventRecordHeadSize + c.textLen; i < r.bytes; ++i) EXPECT_EQ(r.data[i], 0) << i;
  }
  // A text of 5 characters: the text, its terminator and two zero bytes.
  AppendText(m_Ring, "hello");
  const ReadResult r = ReadRing(m_Ring, 0);
  ASSERT_EQ(r.bytes, 28u);
  const uint8_t data[8] = {'h', 'e', 'l', 'l', 'o', 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(&r.data[20], data, 8));
  EXPECT_EQ(EventRecordHead::Read(r.data.data()).m_Sequence, 0u);
}

TEST_F(LogFixedBufTest, StoresEventItemsAsTheirPackedBytes) {
  // An event item carries its packed bytes with a length one short of them.
  const uint8_t packed[10] = {10, 0, 0, 5, 0x00, 0x0a, 0x0b, 0xff, 0x10, 0x01};
  MakeLogItem(item);
  item.m_Flags = LogFlags(kLogEvent, kAreaDoc) | 53;
  item.m_pszMsg = reinterpret_cast<const char*>(packed);
  item.m_MsgLen = sizeof packed - 1;
  m_Ring.WriteItem(item);
  const ReadResult r = ReadRing(m_Ring, 0);
  ASSERT_EQ(r.bytes, 32u);
  EXPECT_EQ(EventRecordHead::Read(r.data.data()).m_Type, 53);
  EXPECT_EQ(EventRecordHead::Read(r.data.data()).m_Words, 3);
  EXPECT_EQ(0, std::memcmp(&r.data[20], packed, sizeof packed));
  EXPECT_EQ(r.data[30], 0);
  EXPECT_EQ(r.data[31], 0);
}

TEST_F(LogFixedBufTest, WrapEvictAndUnwrap) {
  const std::string text100(100, 'a');
  // 264 records of 124 bytes fill 32736 bytes; the 265th no longer fits at the end: the ring
  // wraps and each new record evicts the oldest at the buffer start.
  for (int i = 0; i < 264; ++i) AppendText(m_Ring, text100);
  EXPECT_EQ(m_Ring.GetCount(), 264u);
  for (int i = 0; i < 263; ++i) AppendText(m_Ring, text100);
  EXPECT_EQ(m_Ring.GetCount(), 264u);
  ReadResult r = ReadRing(m_Ring, 0);
  EXPECT_FALSE(r.more);
  EXPECT_EQ(r.seqs, Range(263, 526));
  EXPECT_EQ(r.start, 263u);
  EXPECT_EQ(r.last, 526u);

  // One record of 1040 bytes: the last upper record goes, the tail end is too short, so the ring
  // wraps again and evicts nine records at the start. The upper record stays marked as evicted.
  AppendText(m_Ring, std::string(1019, 'b'));
  EXPECT_EQ(m_Ring.GetCount(), 255u);
  const auto bytes = m_Ring.Bytes();
  const size_t upper = 263 * kText100Record;
  EXPECT_EQ(bytes[upper + kEventOffMarker], kEventMarkerEvicted);
  EXPECT_EQ(EventGetLe32(&bytes[upper + kEventOffSequence]), kEventSeqEvicted);
  r = ReadRing(m_Ring, 0);
  std::vector<uint32_t> expected = Range(273, 526);
  expected.push_back(527);
  EXPECT_EQ(r.seqs, expected);
  EXPECT_EQ(r.bytes, 254 * kText100Record + 1040);
  EXPECT_FALSE(r.more);

  // Counting: every record header in the block is either live (valid marker and checksum) or
  // evicted; the live ones are exactly those counted.
  size_t live = 0;
  for (size_t at = 0; at + kEventRecordHeadSize <= bytes.size(); ++at) {
    const EventRecordHead h = EventRecordHead::Read(&bytes[at]);
    if (h.m_Marker == kEventMarkerValid && at + h.Size() <= bytes.size() &&
        h.m_Checksum == EventRecordChecksum(&bytes[at], h.Size()))
      ++live;
  }
  EXPECT_EQ(live, m_Ring.GetCount());
}

TEST_F(LogFixedBufTest, UnwrapsWhenTheUpperPartIsGone) {
  const std::string text100(100, 'a');
  for (int i = 0; i < 528; ++i) AppendText(m_Ring, text100);
  // The 528th record evicted the last upper record and fitted behind the lower part: unwrapped,
  // oldest at the buffer start.
  EXPECT_EQ(m_Ring.GetCount(), 264u);
  const ReadResult r = ReadRing(m_Ring, 0);
  EXPECT_EQ(r.seqs, Range(264, 527));
  EXPECT_EQ(EventRecordHead::Read(m_Ring.Bytes().data()).m_Sequence, 264u);
  AppendText(m_Ring, text100);  // and wraps again as before
  EXPECT_EQ(ReadRing(m_Ring, 0).seqs, Range(265, 528));
}

// Varied record sizes in a small ring and in the application's ring: after every append the ring
// reads back as the newest records, consecutive, valid, within the capacity.
TEST(LogFixedBuf, StaysConsistentWithVariedSizes) {
  for (uint32_t capacity : {2100u, 5000u, kRingSize}) {
    CLogFixedBuf ring(capacity);
    ASSERT_TRUE(ring.Open());
    uint32_t seed = 12345;
    for (uint32_t n = 0; n < 1500; ++n) {
      seed = seed * 1103515245u + 12345u;
      const size_t len = (seed >> 8) % 5 == 0 ? (seed >> 12) % 1020 : (seed >> 12) % 60;
      AppendText(ring, std::string(len, static_cast<char>('a' + n % 26)));
      ReadResult r = ReadRing(ring, 0);
      ASSERT_FALSE(r.more);
      ASSERT_EQ(r.seqs.size(), ring.GetCount()) << capacity << " " << n;
      ASSERT_FALSE(r.seqs.empty());
      ASSERT_EQ(r.seqs.back(), n);
      ASSERT_EQ(r.seqs, Range(n + 1 - ring.GetCount(), n)) << capacity << " " << n;
      ASSERT_LE(r.bytes, capacity);
    }
  }
}

TEST_F(LogFixedBufTest, ReadLimitsAndResume) {
  for (int i = 0; i < 10; ++i) AppendText(m_Ring, "r" + std::to_string(i));  // 24 bytes each

  // An empty ring changes nothing.
  CLogFixedBuf empty(kRingSize);
  ASSERT_TRUE(empty.Open());
  uint32_t bytes = 7, count = 8, start = 9, last = 10;
  EXPECT_FALSE(empty.Read(nullptr, bytes, count, start, last));
  EXPECT_EQ(std::vector<uint32_t>({bytes, count, start, last}), std::vector<uint32_t>({7, 8, 9, 10}));

  struct Case {
    const char* what;
    uint32_t start, byteLimit, countLimit;
    bool more;
    std::vector<uint32_t> seqs;
    uint32_t startOut, lastOut;
  } cases[] = {
      {"all", 0, 0, 0, false, Range(0, 9), 0, 9},
      {"count limit 1", 0, 0, 1, true, {0}, 0, 0},
      {"count limit reaching the end", 7, 0, 3, false, Range(7, 9), 7, 9},
      {"from the middle", 4, 0, 0, false, Range(4, 9), 4, 9},
      {"byte limit of two records", 2, 48, 0, true, {2, 3}, 2, 3},
      {"byte limit between records", 2, 71, 0, true, {2, 3}, 2, 3},
      {"byte limit below one record", 2, 23, 0, true, {}, 2, 0},
      {"both limits", 0, 100, 2, true, {0, 1}, 0, 1},
      {"start above the newest", 50, 0, 0, false, {}, 9, 9},
      {"start just above the newest", 10, 0, 0, false, {}, 9, 9},
  };
  for (const auto& c : cases) {
    for (bool copy : {true, false}) {
      const ReadResult r = ReadRing(m_Ring, c.start, c.byteLimit, c.countLimit, copy);
      EXPECT_EQ(r.more, c.more) << c.what;
      if (copy) {
        EXPECT_EQ(r.seqs, c.seqs) << c.what;
      }
      EXPECT_EQ(r.count, c.seqs.size()) << c.what;
      EXPECT_EQ(r.bytes, 24 * c.seqs.size()) << c.what;  // measured alike without a destination
      EXPECT_EQ(r.start, c.startOut) << c.what;
      EXPECT_EQ(r.last, c.lastOut) << c.what;
    }
  }
  // With exactly one record held, a count limit of 1 leaves nothing behind.
  CLogFixedBuf one(kRingSize);
  ASSERT_TRUE(one.Open());
  AppendText(one, "only");
  EXPECT_FALSE(ReadRing(one, 0, 0, 1).more);
}

TEST_F(LogFixedBufTest, ResumesAtTheRememberedRecord) {
  const std::string text100(100, 'r');
  for (int i = 0; i < 250; ++i) AppendText(m_Ring, text100);
  // Page through eight records at a time, as a peer asking for the log does.
  std::vector<uint32_t> seen;
  uint32_t start = 0;
  for (;;) {
    const ReadResult r = ReadRing(m_Ring, start, 0, 8);
    seen.insert(seen.end(), r.seqs.begin(), r.seqs.end());
    if (!r.more) break;
    start = r.last + 1;
    // New records arrive and evict old ones between the pages; the ring wraps meanwhile.
    for (int i = 0; i < 5; ++i) AppendText(m_Ring, text100);
  }
  // The reader stayed ahead of the evictions: every record once, up to the newest.
  const ReadResult all = ReadRing(m_Ring, 0);
  EXPECT_EQ(seen, Range(0, all.seqs.back()));
  EXPECT_GT(all.seqs.back(), 600u);  // the ring wrapped more than once meanwhile

  // A start whose records were evicted begins at the oldest live one.
  const ReadResult fromOld = ReadRing(m_Ring, 1);
  EXPECT_EQ(fromOld.start, all.seqs.front());
  EXPECT_EQ(fromOld.seqs, all.seqs);
}

TEST(LogFixedBuf, ForgetsTheRememberedRecordWhenEvicted) {
  CLogFixedBuf ring(2100);
  ASSERT_TRUE(ring.Open());
  for (int i = 0; i < 10; ++i) AppendText(ring, "r" + std::to_string(i));  // 24 bytes each
  EXPECT_EQ(ReadRing(ring, 0, 0, 1).seqs, std::vector<uint32_t>{0});     // stops at record 1
  AppendText(ring, std::string(1019, 'x'));
  // This record evicts everything and lands at the buffer start; where record 1 began, its text
  // now holds what looks like a sequence number 1.
  std::string text(1019, 'y');
  const char fake[4] = {1, 0, 0, 0};
  text.replace(12, 4, fake, 4);
  AppendText(ring, text);
  ASSERT_EQ(ring.GetCount(), 1u);
  const ReadResult r = ReadRing(ring, 1);
  EXPECT_EQ(r.seqs, std::vector<uint32_t>{11});
  EXPECT_EQ(r.start, 11u);
}

TEST(LogFixedBuf, Appender) {
  CLogFixedBuf ring(kRingSize);
  EXPECT_FALSE(ring.IsOpen());
  AppendText(ring, "dropped while closed");
  EXPECT_EQ(ring.GetCount(), 0u);
  uint32_t bytes = 0, count = 0, start = 0, last = 0;
  EXPECT_FALSE(ring.Read(nullptr, bytes, count, start, last));

  CApndrCfg cfg;
  cfg.m_Type = CLogFixedBuf::kApndrType;
  cfg.m_Items = true;
  cfg.m_Level = LogFlags(kLogEvent, 0);
  ring.Configure(cfg);
  ASSERT_TRUE(ring.Open());
  EXPECT_TRUE(ring.IsOpen());
  EXPECT_TRUE(ring.IsRecordSink());
  EXPECT_TRUE(ring.AcceptsRecord(LogFlags(kLogEvent, kAreaDoc)));
  for (uint32_t level = 0; level < 8; ++level)
    EXPECT_EQ(ring.Accepts(LogFlags(level, kAreaNetwork)), level != kLogEvent) << level;

  // Opening again starts empty, with sequence numbers from 0.
  AppendText(ring, "one");
  AppendText(ring, "two");
  ASSERT_TRUE(ring.Open());
  EXPECT_EQ(ring.GetCount(), 0u);
  AppendText(ring, "three");
  EXPECT_EQ(ReadRing(ring, 0).seqs, std::vector<uint32_t>{0});
  ring.Close();
  EXPECT_FALSE(ring.IsOpen());
  EXPECT_TRUE(ring.Bytes().empty());
}

TEST(LogFixedBuf, ThroughTheLoggingService) {
  CLogging logging;
  auto* ring = new CLogFixedBuf(kRingSize);
  ASSERT_TRUE(ring->Open());
  logging.AddAppender(ring);

  LOG_PRINTF(LogFlags(kLogWarn, kAreaNetwork), "link %d down\n", 3);
  LOG_PRINTF(LogFlags(kLogEvent, kAreaDoc), "an event's text is not stored");
  LOG_PRINTF(LogFlags(kLogError, kAreaSystem), "failed: %s", "disk");
  ASSERT_EQ(ring->GetCount(), 2u);
  const ReadResult r = ReadRing(*ring, 0);
  ASSERT_EQ(r.seqs.size(), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&r.data[20]), "link 3 down ");
  EXPECT_EQ(EventRecordHead::Read(r.data.data()).m_Type, 0);
  const size_t second = EventRecordHead::Read(r.data.data()).Size();
  EXPECT_STREQ(reinterpret_cast<const char*>(&r.data[second + 20]), "failed: disk");
}

}  // namespace
