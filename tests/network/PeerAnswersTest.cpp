// The PC's answers to the units' discovery, event and ping requests, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "network/EventSource.h"
#include "network/PeerAnswers.h"
#include "protocol/HexFixture.h"
#include "protocol/InfoMessage.h"

namespace {

const uint8_t kAdapterMacBytes[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Half(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// ---------------------------------------------------------------------------------------------
// This computer's info message

CLocalPeerInfo LabPc() {
  CLocalPeerInfo info;
  info.mac = CMacAddr(kAdapterMacBytes);
  info.address = CIpAddr(0xC0A8010Au);  // 192.168.1.10
  info.netmask = CIpAddr(0xFFFFFF00u);
  info.gateway = CIpAddr(0xC0A80101u);
  info.hostName = "lab-pc";
  info.programVersion = {2, 5, 0, 17};
  info.bootIdentity = 0x01D9A1B2C3D4E5F6ull;
  return info;
}

TEST(DiscoveryAnswer, NinetyFiveBytesAboutTheAnsweringAdapter) {
  const std::vector<uint8_t> expected = HexBytes(
      "78563412 | 01 01 | 001a2b3c4d5e | c0a8010a | ffffff00 | 2003 |"
      "6c61622d7063 {27} | c0a80101 | 0000 | 02050011 | 08060000 | 01000000 | {4} |"
      "f6e5d4c3b2a1d901 | {10}");
  ASSERT_EQ(expected.size(), kInfoUtilitySize);
  EXPECT_EQ(ToHex(BuildDiscoveryAnswer(LabPc())), ToHex(expected));
}

// The answer is written and the units' messages are read by one layout: the decoder reads back
// every field the PC filled.
TEST(DiscoveryAnswer, ReadsBackThroughTheInfoDecoder) {
  CLocalPeerInfo pc = LabPc();
  pc.osVersionCode = 27;
  const std::vector<uint8_t> bytes = BuildDiscoveryAnswer(pc);
  const InfoDecodeResult decoded = DecodeInfoMessage(bytes);
  ASSERT_TRUE(decoded.Ok());
  const InfoMessage& m = decoded.message;
  EXPECT_EQ(m.level, kInfoLevelUtility);
  EXPECT_EQ(m.basic.mac, pc.mac);
  EXPECT_EQ(m.basic.ip, pc.address);
  EXPECT_EQ(m.basic.mask, pc.netmask);
  EXPECT_EQ(m.basic.gateway, pc.gateway);
  EXPECT_EQ(m.basic.port, 800);
  EXPECT_EQ(m.basic.name, "lab-pc");
  ASSERT_TRUE(m.hasUtility);
  EXPECT_EQ(m.utility.serverVersion, pc.programVersion);
  EXPECT_EQ(m.utility.featureMask, kLocalFeatureMask);
  EXPECT_EQ(m.utility.bootver, (std::array<uint8_t, 2>{1, 27}));
  EXPECT_EQ(m.utility.bootIdentity, pc.bootIdentity);
}

TEST(DiscoveryAnswer, OsVersionCodeSitsInTheSecondByte) {
  CLocalPeerInfo info = LabPc();
  info.osVersionCode = 27;
  const std::vector<uint8_t> bytes = BuildDiscoveryAnswer(info);
  EXPECT_EQ(Word(bytes, 69), 27u * 256 + 1);
}

TEST(DiscoveryAnswer, HostNameAlwaysKeepsItsTerminator) {
  const struct {
    size_t length;
    size_t kept;
  } cases[] = {{0, 0}, {1, 1}, {31, 31}, {32, 32}, {33, 32}, {300, 32}};
  for (const auto& c : cases) {
    CLocalPeerInfo info = LabPc();
    info.hostName = std::string(c.length, 'n');
    const std::vector<uint8_t> bytes = BuildDiscoveryAnswer(info);
    ASSERT_EQ(bytes.size(), kInfoUtilitySize);
    const std::string field(bytes.begin() + 22, bytes.begin() + 55);
    EXPECT_EQ(field, std::string(c.kept, 'n') + std::string(33 - c.kept, '\0')) << c.length;
    EXPECT_EQ(ToHex({bytes.begin() + 55, bytes.begin() + 59}), "c0a80101") << c.length;
  }
}

// ---------------------------------------------------------------------------------------------
// The event answer

// A memory event log with the read rules of the program's own: whole records, oldest first, from
// the first at or above the start; limits of 0 mean none; an empty log changes nothing.
class CFakeEventLog : public IEventSource {
 public:
  void Add(uint32_t sequence, uint8_t words = 1) {
    std::vector<uint8_t> r(20 + 4 * words, 0);
    r[2] = 0x55;
    r[3] = words;
    r[4] = 21;  // the program's start
    for (int i = 0; i < 4; ++i) r[8 + i] = static_cast<uint8_t>(sequence >> (8 * i));
    r[12] = 1;
    r[16] = 5;
    for (size_t i = 20; i < r.size(); ++i) r[i] = static_cast<uint8_t>(i);
    uint16_t sum = 0;
    for (size_t i = 2; i < r.size(); ++i) sum = static_cast<uint16_t>(sum + r[i]);
    r[0] = static_cast<uint8_t>(sum);
    r[1] = static_cast<uint8_t>(sum >> 8);
    m_records.push_back({sequence, r});
  }

  std::vector<uint8_t> Bytes(size_t first, size_t count) const {
    std::vector<uint8_t> out;
    for (size_t i = first; i < first + count; ++i) {
      out.insert(out.end(), m_records[i].bytes.begin(), m_records[i].bytes.end());
    }
    return out;
  }

  bool Read(uint8_t* dest, uint32_t& byteLimit, uint32_t& countLimit, uint32_t& startSeq,
            uint32_t& lastSeq) override {
    ++reads;
    const bool result = DoRead(dest, byteLimit, countLimit, startSeq, lastSeq);
    if (dest == nullptr && afterMeasure) afterMeasure();
    return result;
  }

  int reads = 0;
  std::function<void()> afterMeasure;  // runs right after a measuring read

 private:
  struct Record {
    uint32_t sequence;
    std::vector<uint8_t> bytes;
  };

  bool DoRead(uint8_t* dest, uint32_t& byteLimit, uint32_t& countLimit, uint32_t& startSeq,
              uint32_t& lastSeq) {
    if (m_records.empty()) return false;
    size_t i = 0;
    while (i < m_records.size() && m_records[i].sequence < startSeq) ++i;
    if (i == m_records.size()) {
      const uint32_t newest = m_records.back().sequence;
      if (startSeq > newest) startSeq = lastSeq = newest;
      byteLimit = countLimit = 0;
      return false;
    }
    startSeq = m_records[i].sequence;
    lastSeq = 0;
    uint32_t bytes = 0;
    uint32_t count = 0;
    bool more = false;
    for (; i < m_records.size(); ++i) {
      const std::vector<uint8_t>& r = m_records[i].bytes;
      if (countLimit != 0 && count == countLimit) {
        more = true;
        break;
      }
      if (byteLimit != 0 && bytes + r.size() > byteLimit) {
        more = true;
        break;
      }
      if (dest != nullptr) std::copy(r.begin(), r.end(), dest + bytes);
      bytes += static_cast<uint32_t>(r.size());
      ++count;
      lastSeq = m_records[i].sequence;
    }
    byteLimit = bytes;
    countLimit = count;
    return more;
  }

  std::vector<Record> m_records;
};

// A unit's event request: handle 0x01020304, the given byte limit and first sequence, t1, marker.
std::vector<uint8_t> EventRequest(uint32_t byteLimit, uint32_t firstSeq,
                                  const char* marker = "fffffeff") {
  std::vector<uint8_t> r = HexBytes(
      std::string("78563412 | 03 07 | 0000 | 04030201 | 00000000 | 0000 | 2c00 | {4} | {4} |"
                  "00000000 | 67452301 | efcdab89 | {16} |") +
      marker + "| {4}");
  for (int i = 0; i < 4; ++i) {
    r[20 + i] = static_cast<uint8_t>(byteLimit >> (8 * i));
    r[24 + i] = static_cast<uint8_t>(firstSeq >> (8 * i));
  }
  return r;
}

constexpr int64_t kReceived = 123456780;  // 12 s 345678 us after start-up
constexpr int64_t kTransmit = 125000000;  // 12 s 500000 us
const std::function<int64_t()> kNow = [] { return kTransmit; };

TEST(EventAnswer, TwoRecordsByteForByte) {
  CFakeEventLog log;
  log.Add(0);
  log.Add(1);
  const auto answer = BuildEventAnswer(EventRequest(0, 0), kReceived, kNow, &log);
  ASSERT_TRUE(answer);
  std::vector<uint8_t> expected = HexBytes(
      "78563412 | 01 07 | 0000 | 04030201 | 00000000 | 0200 | 5c00 | 30000000 | 00000000 |"
      "01000000 | 67452301 | efcdab89 | 0c000000 | 4e460500 | 0c000000 | 20a10700 |"
      "fffffeff | {4}");
  const std::vector<uint8_t> records = log.Bytes(0, 2);
  expected.insert(expected.end(), records.begin(), records.end());
  EXPECT_EQ(ToHex(*answer), ToHex(expected));
}

TEST(EventAnswer, ByteLimitsStartAndContinuation) {
  const struct {
    const char* name;
    uint32_t records;   // sequence numbers 0 to records - 1, 24 bytes each
    uint32_t limit;     // the request's byte limit
    uint32_t start;     // the request's first sequence
    uint16_t status;
    uint32_t count;
    uint32_t first;
    uint32_t last;
  } cases[] = {
      {"limit 0 serves 65460 bytes, more left", 3000, 0, 0, 9, 2727, 0, 2726},
      {"a limit above 65460 serves 65460", 3000, 0x7FFFFFFF, 0, 9, 2727, 0, 2726},
      {"everything fits", 3, 0, 0, 0, 3, 0, 2},
      {"two of three fit", 3, 48, 0, 9, 2, 0, 1},
      {"the limit exactly", 3, 72, 0, 0, 3, 0, 2},
      {"not even one fits", 3, 10, 0, 9, 0, 0, 0},
      {"from the second record", 3, 0, 1, 0, 2, 1, 2},
      {"past the newest record", 3, 0, 5, 0, 0, 2, 2},
      {"empty log", 0, 0, 7, 0, 0, 7, 0},
  };
  for (const auto& c : cases) {
    CFakeEventLog log;
    for (uint32_t s = 0; s < c.records; ++s) log.Add(s);
    const auto answer = BuildEventAnswer(EventRequest(c.limit, c.start), kReceived, kNow, &log);
    ASSERT_TRUE(answer) << c.name;
    const std::vector<uint8_t>& a = *answer;
    const uint32_t bytes = 24 * c.count;
    ASSERT_EQ(a.size(), 64 + bytes) << c.name;
    EXPECT_EQ(a[4], 1) << c.name;
    EXPECT_EQ(Half(a, 6), c.status) << c.name;
    EXPECT_EQ(Word(a, 8), 0x01020304u) << c.name;
    EXPECT_EQ(Half(a, 16), c.count) << c.name;
    EXPECT_EQ(Half(a, 18), bytes + 44) << c.name;
    EXPECT_EQ(Word(a, 20), bytes) << c.name;
    EXPECT_EQ(Word(a, 24), c.first) << c.name;
    EXPECT_EQ(Word(a, 28), c.last) << c.name;
    EXPECT_EQ(Word(a, 56), 0xFFFEFFFFu) << c.name;
    if (c.count != 0) {
      EXPECT_EQ(std::vector<uint8_t>(a.begin() + 64, a.end()), log.Bytes(c.first, c.count))
          << c.name;
    }
  }
}

TEST(EventAnswer, RecordsLoggedWhileAnsweringDoNotOverrunTheAnswer) {
  CFakeEventLog log;
  log.Add(0);
  log.Add(1, 4);
  log.afterMeasure = [&log] {
    log.Add(2);
    log.Add(3);
    log.afterMeasure = nullptr;
  };
  const auto answer = BuildEventAnswer(EventRequest(0, 0), kReceived, kNow, &log);
  ASSERT_TRUE(answer);
  EXPECT_EQ(log.reads, 2);
  ASSERT_EQ(answer->size(), 64u + 24 + 36);
  EXPECT_EQ(Half(*answer, 6), 9);  // the two new records are left for the next request
  EXPECT_EQ(Half(*answer, 16), 2);
  EXPECT_EQ(Word(*answer, 28), 1u);
}

TEST(EventAnswer, ZeroMarkerGetsTheRequestBackWithTimesOnly) {
  CFakeEventLog log;
  log.Add(0);
  std::vector<uint8_t> request = EventRequest(100, 3, "00000000");
  request[16] = 0x42;  // a flag word the answer leaves alone
  const auto answer = BuildEventAnswer(request, kReceived, kNow, &log);
  ASSERT_TRUE(answer);
  std::vector<uint8_t> expected = request;
  expected[4] = 1;
  const std::vector<uint8_t> times = HexBytes("0c000000 4e460500 0c000000 20a10700");
  std::copy(times.begin(), times.end(), expected.begin() + 40);
  EXPECT_EQ(ToHex(*answer), ToHex(expected));
  EXPECT_EQ(log.reads, 0);
}

TEST(EventAnswer, WithoutALogTheAnswerCarriesNoRecords) {
  const auto answer = BuildEventAnswer(EventRequest(0, 4), kReceived, kNow, nullptr);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->size(), 64u);
  EXPECT_EQ(Half(*answer, 6), 0);
  EXPECT_EQ(Half(*answer, 16), 0);
  EXPECT_EQ(Half(*answer, 18), 44);
  EXPECT_EQ(Word(*answer, 24), 4u);
}

TEST(EventAnswer, ShortRequestIsDroppedAndLongOneAnsweredFromItsHead) {
  CFakeEventLog log;
  log.Add(0);
  const std::vector<uint8_t> request = EventRequest(0, 0);
  for (size_t size : {0, 20, 63}) {
    EXPECT_FALSE(BuildEventAnswer(std::span(request.data(), size), kReceived, kNow, &log)) << size;
  }
  EXPECT_EQ(log.reads, 0);
  std::vector<uint8_t> longer = request;
  longer.insert(longer.end(), 10, 0xAA);
  const auto answer = BuildEventAnswer(longer, kReceived, kNow, &log);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->size(), 64u + 24);
  EXPECT_EQ(std::vector<uint8_t>(answer->begin() + 64, answer->end()), log.Bytes(0, 1));
}

// ---------------------------------------------------------------------------------------------
// The ping answer

const char kUnitPing[] =
    "78563412 | 03 08 | 0000 | 0a000000 | 00000000 | 0000 | 1e00 | 07000000 | 03000000 |"
    "0000c0ffee01 | 6162636465666768696a6b6c6d6e6f7071727374757677 61626364656667";

TEST(PingAnswer, RequestComesBackAsReplyWithTheAdapterMac) {
  const auto answer = BuildPingAnswer(HexBytes(kUnitPing), CMacAddr(kAdapterMacBytes));
  ASSERT_TRUE(answer);
  EXPECT_EQ(ToHex(*answer),
            ToHex(HexBytes("78563412 | 01 08 | 0000 | 0a000000 | 00000000 | 0000 | 1e00 |"
                           "07000000 | 03000000 | 001a2b3c4d5e |"
                           "6162636465666768696a6b6c6d6e6f7071727374757677 61626364656667")));
}

TEST(PingAnswer, RequestTooShortForTheMacIsDropped) {
  const std::vector<uint8_t> ping = HexBytes(kUnitPing);
  for (size_t size : {0, 6, 20, 28, 33}) {
    EXPECT_FALSE(BuildPingAnswer(std::span(ping.data(), size), CMacAddr(kAdapterMacBytes)))
        << size;
  }
  const auto bare = BuildPingAnswer(std::span(ping.data(), 34), CMacAddr(kAdapterMacBytes));
  ASSERT_TRUE(bare);
  EXPECT_EQ(ToHex(*bare), ToHex(HexBytes("78563412 | 01 08 | 0000 | 0a000000 | 00000000 | 0000 |"
                                         "1e00 | 07000000 | 03000000 | 001a2b3c4d5e")));
}

}  // namespace
