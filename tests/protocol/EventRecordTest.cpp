// Event-record codec: record bytes, checksum, packing, the decoder's refusal of bad input, and the
// rendering of every event type's text.
#include "protocol/EventRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/Base/FormatText.h"
#include "protocol/EventTypeTable.h"

namespace {

const uint8_t kMac[6] = {0x00, 0x0a, 0x0b, 0xff, 0x10, 0x01};
const uint8_t kMac2[6] = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};

uint64_t P(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// An IPv4 address as the 32-bit value that holds its four bytes in network order.
uint64_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

std::vector<uint8_t> Pack(uint32_t type, std::vector<uint64_t> slots, uint32_t seq = 1) {
  std::vector<uint8_t> out(kEventRecordMaxSize);
  CSlotFormatArgs args(slots.data(), slots.size());
  const int n = PackEventRecord(out.data(), out.size(), type, seq, 0, 0, args);
  EXPECT_GT(n, 0) << "type " << type;
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// A record built straight from data bytes, independent of the packer.
std::vector<uint8_t> RecordOf(uint16_t type, const std::vector<uint8_t>& data, uint32_t seq = 1) {
  std::vector<uint8_t> out(kEventRecordMaxSize);
  out.resize(WriteEventRecord(out.data(), type, seq, 0, 0, data.data(), data.size()));
  return out;
}

std::string Render(uint32_t type, std::vector<uint64_t> slots) {
  const auto text = RenderEventText(Pack(type, std::move(slots)));
  EXPECT_TRUE(text.has_value()) << "type " << type;
  return text.value_or("<none>");
}

// The 32-byte record of event 53 ("im": 10.0.0.5 and 00:0a:0b:ff:10:01), sequence 7, time
// 100 s 250000 us: 10 data bytes in 3 words, the last two bytes zero, checksum 0x038f.
const uint8_t kRecord53[32] = {
    0x8f, 0x03, 0x55, 0x03, 0x35, 0x00, 0x00, 0x00,  // checksum, marker, words, type, reserved
    0x07, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00,  // sequence, seconds
    0x90, 0xd0, 0x03, 0x00,                          // microseconds
    0x0a, 0x00, 0x00, 0x05, 0x00, 0x0a, 0x0b, 0xff, 0x10, 0x01, 0x00, 0x00};

TEST(EventRecordBytes, PackedRecordMatchesFixture) {
  std::vector<uint64_t> slots = {Ip(10, 0, 0, 5), P(kMac)};
  CSlotFormatArgs args(slots.data(), slots.size());
  uint8_t out[64] = {};
  ASSERT_EQ(PackEventRecord(out, sizeof out, 53, 7, 100, 250000, args), 32);
  EXPECT_EQ(0, std::memcmp(out, kRecord53, sizeof kRecord53));

  EventRecord rec;
  ASSERT_EQ(ParseEventRecord(kRecord53, rec), EEventRecordStatus::kOk);
  EXPECT_EQ(rec.m_Head.m_Type, 53);
  EXPECT_EQ(rec.m_Head.m_Sequence, 7u);
  EXPECT_EQ(rec.m_Head.m_Seconds, 100u);
  EXPECT_EQ(rec.m_Head.m_Microseconds, 250000u);
  EXPECT_EQ(rec.m_Bytes.size(), 32u);
  EXPECT_EQ(EventRecordSize(kRecord53), 32u);
  EXPECT_EQ(RenderEventText(kRecord53).value_or(""), "The address 10.0.0.5 has been assigned to 00:0a:0b:ff:10:01. ");
}

TEST(EventRecordBytes, ChecksumCoversEveryByteFromOffsetTwo) {
  EXPECT_EQ(EventRecordChecksum(kRecord53), 0x038f);
  EXPECT_TRUE(IsEventRecordValid(kRecord53));
  for (size_t i = 2; i < sizeof kRecord53; ++i) {
    uint8_t copy[32];
    std::memcpy(copy, kRecord53, sizeof copy);
    copy[i] ^= 0x01;
    if (i == kEventOffWords) continue;  // changes the length, covered below
    EXPECT_NE(EventRecordChecksum(copy), 0x038f) << "byte " << i;
    EXPECT_FALSE(IsEventRecordValid(copy)) << "byte " << i;
  }
  // The stored checksum itself is not summed.
  uint8_t copy[32];
  std::memcpy(copy, kRecord53, sizeof copy);
  copy[0] ^= 0xff;
  EXPECT_EQ(EventRecordChecksum(copy), 0x038f);
  EXPECT_FALSE(IsEventRecordValid(copy));
}

TEST(EventRecordDecoder, RefusesBadInput) {
  EventRecord rec;
  uint64_t args[kEventMaxArgs];
  // Every truncation of a good record.
  for (size_t len = 0; len < sizeof kRecord53; ++len) {
    const std::span<const uint8_t> part(kRecord53, len);
    EXPECT_NE(ReadEventRecord(part, rec), EEventRecordStatus::kOk) << len;
    EXPECT_EQ(DecodeEventRecord(args, kEventMaxArgs, part), -1) << len;
    EXPECT_FALSE(RenderEventText(part).has_value()) << len;
    EXPECT_FALSE(IsEventRecordValid(part)) << len;
  }
  EXPECT_EQ(ReadEventRecord(std::span<const uint8_t>(kRecord53, 19), rec), EEventRecordStatus::kTooShort);
  EXPECT_EQ(ReadEventRecord(std::span<const uint8_t>(kRecord53, 31), rec), EEventRecordStatus::kPastEnd);

  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    EEventRecordStatus status;
  } cases[] = {
      {"word count past the bytes", kEventOffWords, 4, EEventRecordStatus::kPastEnd},
      {"word count at its maximum", kEventOffWords, 255, EEventRecordStatus::kPastEnd},
      {"evicted marker", kEventOffMarker, kEventMarkerEvicted, EEventRecordStatus::kBadMarker},
      {"data byte changed", 25, 0x77, EEventRecordStatus::kBadChecksum},
  };
  for (const auto& c : cases) {
    uint8_t copy[32];
    std::memcpy(copy, kRecord53, sizeof copy);
    copy[c.offset] = c.value;
    EXPECT_EQ(ParseEventRecord(copy, rec), c.status) << c.what;
  }
  // A shorter word count is a shorter (here: invalid) record, never a read past it.
  uint8_t copy[32];
  std::memcpy(copy, kRecord53, sizeof copy);
  copy[kEventOffWords] = 2;
  EXPECT_EQ(ParseEventRecord(copy, rec), EEventRecordStatus::kBadChecksum);
  EXPECT_EQ(DecodeEventRecord(args, kEventMaxArgs, copy), -1);  // the MAC runs past 8 data bytes
}

TEST(EventRecordDecoder, RefusesArgumentsThatRunPastTheData) {
  uint64_t args[kEventMaxArgs];
  struct Case {
    const char* what;
    uint16_t type;
    std::vector<uint8_t> data;
  } cases[] = {
      {"text without terminator", 19, {0, 1, 2, 3, 4, 5, 10, 0, 0, 1, 'a', 'b'}},
      {"type past the table", 123, {1, 2, 3, 4}},
      {"sample count past the data", 105, {8, 0, 0, 0, 1, 2, 3, 4}},
      {"too few bytes for the numbers", 14, {10, 0, 0, 1, 1, 0, 0, 0}},
      {"enumeration value cut", 34, {1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto rec = RecordOf(c.type, c.data);
    EXPECT_EQ(DecodeEventRecord(args, kEventMaxArgs, rec), -1) << c.what;
    EXPECT_FALSE(RenderEventText(rec).has_value()) << c.what;
  }
  // More codes than slots.
  const auto rec13 = Pack(13, {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(DecodeEventRecord(args, 7, rec13), -1);
  EXPECT_EQ(DecodeEventRecord(args, 8, rec13), 8);
  args[9] = 0xdead;
  EXPECT_EQ(DecodeEventRecord(args, 10, rec13), 8);
  EXPECT_EQ(args[8], 0u);  // the null slot after the arguments
}

TEST(EventRecordDecoder, DecodesEachKindOfArgument) {
  // Row 74: d e10 s m e11 e12 d d d d d.
  const auto rec = Pack(74, {5, 1, P("plant-net"), P(kMac), 2, 9, 10, 0xFFFFFFC4u, 36, 2, 15});
  uint64_t args[kEventMaxArgs];
  ASSERT_EQ(DecodeEventRecord(args, kEventMaxArgs, rec), 11);
  const uint8_t* data = rec.data() + kEventRecordHeadSize;
  EXPECT_EQ(args[0], 5u);
  EXPECT_STREQ(reinterpret_cast<const char*>(args[1]), "Master");
  EXPECT_EQ(args[2], P(data + 8));
  EXPECT_STREQ(reinterpret_cast<const char*>(args[2]), "plant-net");
  EXPECT_EQ(args[3], P(data + 18));
  EXPECT_STREQ(reinterpret_cast<const char*>(args[4]), "802.11g");
  EXPECT_STREQ(reinterpret_cast<const char*>(args[5]), "error");
  EXPECT_EQ(args[7], 0xFFFFFFC4u);  // zero-extended, never sign-extended

  // b and w are zero-extended from their bytes.
  const auto rec2 = RecordOf(2, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 1, 0, 0, 0, 0xfe, 0, 0, 0, 0, 0});
  ASSERT_EQ(DecodeEventRecord(args, kEventMaxArgs, rec2), 4);
  EXPECT_EQ(args[2], 0xfeu);
}

TEST(EventRecordCodec, ArgSizes) {
  const uint8_t text[] = {'a', 'b', 0, 9};
  const uint8_t counted[] = {3, 1, 2, 0xff};
  const uint8_t samples[] = {2, 0, 0, 0, 7, 8};
  const uint8_t negative[] = {0xff, 0xff, 0, 0};
  const uint8_t eight[8] = {};
  struct Case {
    char code;
    std::span<const uint8_t> at;
    size_t size;
  } cases[] = {
      {'b', eight, 1}, {'w', eight, 2}, {'d', eight, 4}, {'i', eight, 4}, {'I', eight, 4}, {'e', eight, 4},
      {'m', eight, 6}, {'q', eight, 8}, {'V', eight, 8}, {'s', text, 3}, {'t', counted, 4}, {'a', samples, 6},
      {'a', negative, 4}, {'x', eight, 0},
      {'s', std::span<const uint8_t>(text, 2), 0},      // no terminator inside
      {'t', std::span<const uint8_t>(counted, 3), 0},   // count past the end
      {'q', std::span<const uint8_t>(eight, 7), 0},
      {'a', std::span<const uint8_t>(samples, 5), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(EventArgSize(c.code, c.at), c.size) << c.code;
}

TEST(EventRecordCodec, EncodeFailures) {
  uint8_t out[kEventRecordMaxData];
  auto encode = [&](uint32_t type, std::vector<uint64_t> slots, size_t capacity) {
    CSlotFormatArgs args(slots.data(), slots.size());
    return EncodeEventRecord(out, capacity, type, args);
  };
  EXPECT_EQ(encode(53, {Ip(1, 2, 3, 4), P(kMac)}, 10), 10);
  EXPECT_EQ(encode(53, {Ip(1, 2, 3, 4), P(kMac)}, 9), -1);
  EXPECT_EQ(encode(53, {Ip(1, 2, 3, 4), 0}, 64), -1);  // null MAC
  EXPECT_EQ(encode(22, {P("abc")}, 4), 4);
  EXPECT_EQ(encode(22, {P("abc")}, 3), -1);           // no room for the terminator
  EXPECT_EQ(encode(22, {0}, 64), -1);
  EXPECT_EQ(encode(105, {P("\x01\0\0\0\x05")}, 64), -1);  // sample arrays are not packed
  EXPECT_EQ(encode(123, {}, 64), -1);
  EXPECT_EQ(encode(23, {}, 64), 0);
  std::string longName(1100, 'n');
  EXPECT_EQ(encode(19, {P(kMac), Ip(1, 2, 3, 4), P(longName.c_str())}, kEventRecordMaxData), -1);
}

TEST(EventRecordCodec, Reorder) {
  uint64_t args[4] = {10, 20, 30, 40};
  ASSERT_TRUE(ReorderEventArgs(args, 4, "2314"));
  EXPECT_EQ(std::vector<uint64_t>(args, args + 4), (std::vector<uint64_t>{20, 30, 10, 40}));
  ASSERT_TRUE(ReorderEventArgs(args, 4, ""));
  ASSERT_TRUE(ReorderEventArgs(args, 4, "21"));
  EXPECT_EQ(std::vector<uint64_t>(args, args + 4), (std::vector<uint64_t>{30, 20, 10, 40}));
  EXPECT_FALSE(ReorderEventArgs(args, 4, "15"));  // names an argument that is not there
  EXPECT_FALSE(ReorderEventArgs(args, 4, "0"));
  EXPECT_FALSE(ReorderEventArgs(args, 4, std::string(256, '1').c_str()));
  std::vector<uint64_t> many(300, 7);
  many[1] = 8;
  ASSERT_TRUE(ReorderEventArgs(many.data(), many.size(), "21"));
  EXPECT_EQ(many[0], 8u);
  EXPECT_EQ(std::vector<uint64_t>(args, args + 4), (std::vector<uint64_t>{30, 20, 10, 40}));
}

// Sample arguments for every code of a row, as data bytes and as the packer's argument slots.
struct RowArgs {
  std::vector<uint8_t> data;
  std::vector<uint64_t> slots;
  bool packable = true;
};

const char kSampleText[] = "unit-7";
const uint8_t kSampleCounted[] = {3, 0x01, 0x02, 0xff};
const uint8_t kSampleEight[8] = {1, 2, 3, 4, 5, 6, 7, 8};

RowArgs ArgsFor(const char* codes) {
  RowArgs r;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) r.data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    r.slots.push_back(v);
  };
  for (const char* p = codes; *p; ++p) {
    switch (*p) {
      case 'b': r.data.push_back(0x12); r.slots.push_back(0x12); break;
      case 'w': r.data.push_back(0x34); r.data.push_back(0x12); r.slots.push_back(0x1234); break;
      case 'd': put32(1000); break;
      case 'i': case 'I': put32(static_cast<uint32_t>(Ip(192, 168, 1, 20))); break;
      case 'e': {
        const uint32_t table = static_cast<uint32_t>((p[1] - '0') * 10 + (p[2] - '0'));
        p += 2;
        put32(GetEventEnumTable(table)[0].m_Value);
        break;
      }
      case 'm': r.data.insert(r.data.end(), kMac, kMac + 6); r.slots.push_back(P(kMac)); break;
      case 'q': case 'V':
        r.data.insert(r.data.end(), kSampleEight, kSampleEight + 8);
        r.slots.push_back(P(kSampleEight));
        break;
      case 's': r.data.insert(r.data.end(), kSampleText, kSampleText + sizeof kSampleText); r.slots.push_back(P(kSampleText)); break;
      case 't':
        r.data.insert(r.data.end(), kSampleCounted, kSampleCounted + sizeof kSampleCounted);
        r.slots.push_back(P(kSampleCounted));
        break;
      case 'a': {
        const uint8_t block[] = {3, 0, 0, 0, 0x0a, 0x0b, 0x0c};
        r.data.insert(r.data.end(), block, block + sizeof block);
        r.packable = false;
        break;
      }
      default: ADD_FAILURE() << "unknown code " << *p;
    }
  }
  return r;
}

TEST(EventTypeTable, EveryRowPacksAndRenders) {
  for (uint32_t type = 0; type < kEventTypeCount; ++type) {
    SCOPED_TRACE("type " + std::to_string(type));
    const EventTypeRow& row = EventTypeTable[type];
    const RowArgs args = ArgsFor(row.m_pszCodes);
    auto rec = RecordOf(static_cast<uint16_t>(type), args.data.empty() ? std::vector<uint8_t>{0} : args.data);
    if (args.packable) {
      EXPECT_EQ(Pack(type, args.slots), rec);  // the packer writes exactly these bytes
    }
    EXPECT_TRUE(IsEventRecordValid(rec));
    const auto text = RenderEventText(rec);
    ASSERT_TRUE(text.has_value());
    EXPECT_FALSE(text->empty());
    EXPECT_LE(text->size(), kEventTextSize);
    EXPECT_EQ(text->find('\n'), std::string::npos);
    EXPECT_EQ(text->find("error"), std::string::npos) << *text;  // every sample value has a name
    // Bounded output.
    const auto shortText = RenderEventText(rec, 16);
    ASSERT_TRUE(shortText.has_value());
    EXPECT_LE(shortText->size(), 16u);
    EXPECT_EQ(text->substr(0, shortText->size()), *shortText);
  }
}

// The kind of argument each conversion of a format reads, in order (as FormatText walks it).
std::string ConversionKinds(const char* format) {
  std::string kinds;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    while (*p == '-' || *p == '0' || *p == '.') ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (!*p) break;
    switch (*p) {
      case 'd': case 'i': case 'u': case 'w': case 'x': case 'X': case 'b': case 'B': case 'c': case 'I':
        kinds += 'n';
        break;
      case 's': kinds += 's'; break;
      case 'M': case 'm': kinds += 'm'; break;
      case 'T': case 't': kinds += 't'; break;
      case 'V': kinds += 'V'; break;
      case 'a': kinds += 'a'; break;
      default: break;  // copied, takes no argument
    }
  }
  return kinds;
}

// What each argument of a row's codes gives the formatter.
std::string CodeKinds(const char* codes) {
  std::string kinds;
  for (const char* p = codes; *p; ++p) {
    switch (*p) {
      case 'b': case 'w': case 'd': case 'i': case 'I': kinds += 'n'; break;
      case 'e': kinds += 's'; p += 2; break;  // the value's name
      case 'q': kinds += 'q'; break;          // 8 bytes: no conversion reads exactly that
      default: kinds += *p; break;
    }
  }
  return kinds;
}

TEST(EventTypeTable, EveryTextTakesArgumentsOfTheRightKind) {
  for (uint32_t type = 0; type < kEventTypeCount; ++type) {
    SCOPED_TRACE("type " + std::to_string(type));
    const std::string codes = CodeKinds(EventTypeTable[type].m_pszCodes);
    const std::string order = EventRenderOrder(type);
    std::string ordered = codes;
    for (size_t k = 0; k < order.size(); ++k) ordered[k] = codes.at(static_cast<size_t>(order[k] - '1'));
    const std::string wanted = ConversionKinds(EventRenderText(type));
    ASSERT_LE(wanted.size(), ordered.size());
    EXPECT_EQ(ordered.substr(0, wanted.size()), wanted);
  }
}

TEST(EventTypeTable, Rows) {
  EXPECT_EQ(GetEventTypeRow(123), nullptr);
  EXPECT_STREQ(EventTypeTable[0].m_pszText, "%s");
  EXPECT_STREQ(EventTypeTable[9].m_pszText, "Sent DEAUTHENTICATE to %M  - Reason: %s\n");
  EXPECT_STREQ(EventTypeTable[42].m_pszText, "STP: General TBD \n");
  EXPECT_STREQ(EventTypeTable[74].m_pszCodes, "de10sme11e12ddddd");
  EXPECT_STREQ(EventTypeTable[89].m_pszOrder, "213");
  EXPECT_STREQ(EventTypeTable[122].m_pszText, "Name:%s Model:%s ImgVer=%s CfgSig=%x DfltSig=%x\n");
  EXPECT_STREQ(EventEnumName(17, 108), "54 Mb/s");
  EXPECT_STREQ(EventEnumName(17, 151), "MCS23");
  EXPECT_STREQ(EventEnumName(17, 152), "error");
  EXPECT_STREQ(EventEnumName(7, 0), "");
  EXPECT_STREQ(EventEnumName(21, 0), "error");
  EXPECT_STREQ(EventEnumName(0, kEventEnumEnd), "error");
}

TEST(EventRecordRender, Texts) {
  const uint8_t block[] = {3, 0, 0, 0, 0x0a, 0x0b, 0x0c};
  struct Case {
    uint32_t type;
    std::vector<uint64_t> slots;
    const char* text;
  } cases[] = {
      {0, {P("free text\nline")}, "free text line"},
      {1, {}, "The Event Log has been started... "},
      {2, {P(kMac), 1, 2, 13}, "Received Shared Key AUTHENTICATE, seq# 2 from 00:0a:0b:ff:10:01 with status Unsupported Algorithm "},
      {6, {P(kMac), 17}, "Received ASSOCIATE RESP from 00:0a:0b:ff:10:01 with status No More Associations Available "},
      {12, {0xbeef}, "General Error: beef "},
      {13, {1, 2, 3, 4, 5, 6, 7, 0xdeadbeef}, "MON: STATS - 00000001 00000002 00000003 00000004 00000005 00000006 00000007 deadbeef "},
      {14, {Ip(10, 0, 0, 5), 1, 2, 3, 4}, "Rx'd Event Log Req from 10.0.0.5, Start=1 End=2 NumRec=3 BufSz=4 "},
      {31, {P(kMac), 5, 0xFFFFFFC4u, 7, 2}, "Rx Beacon from 00:0a:0b:ff:10:01 root=05 rssi=-60 cost=7 hop=2 "},
      {36, {80, 3, 8, 32, 0, 0, 64, 0}, "STP: Rx Topology Change BPDU on port [3]  -Root Port -Forwarding -Agreement "},
      {61, {3, P(kMac2)}, "IGMP: Deleting Port 3 from Mcast 01:00:5e:00:00:01. "},
      {74, {5, 1, P("plant-net"), P(kMac), 2, 9, 10, 0xFFFFFFC4u, 36, 2, 15},
       "SCANTBL:[5] Master  ssid=plant-net  bss=00:0a:0b:ff:10:01  802.11g  error  cost=10 rssi=-60 chnl=36 hops=2 age=15 sec. "},
      {89, {P(kMac), 2, 0}, "Received Response FT Action from 00:0a:0b:ff:10:01 with status Success "},
      {94, {P(kMac), 0xFFFFFFC9u, 108, 1, 120, 80, 3, 3600, 149},
       "Parent: 00:0a:0b:ff:10:01  rssi= -55,  rate=54 Mb/s   40MHz  tx: 120 pkts/s  rx: 80 pkts/s  retries=3%  link time=3600 sec. Channel=149  "},
      {99, {P("North"), P(kMac), 129, P(kMac2)}, "Unit: North (00:0a:0b:ff:10:01) is in Bridging Client mode - Code Version: 01:00:5e:00:00:01  "},
      {100, {40, 25, 15, 0xFFFFFFA1u}, "CHANNEL: Utilization:(Busy:40% Rx:25% Tx:15%) Noise:-95 dBm "},
      {102, {30, P(kMac), 108, 10, 96, 5, 135, 1, 2, 0, 4, 0, 11, 0, 22, 0, 12, 9},
       "Tx Rate changes to 00:0a:0b:ff:10:01 in last 30 sec - 54 Mb/s(10) 48 Mb/s(5) MCS7(1) 1 Mb/s(0) 2 Mb/s(0) 5.5 Mb/s(0) 11 Mb/s(0) 6 Mb/s(9) "},
      {114, {Ip(172, 16, 0, 1), 1}, "Log In from 172.16.0.1 Locked out for 1 minute "},
      {122, {P("n"), P("WMX2"), P("1.2"), 0xabc, 0}, "Name:n Model:WMX2 ImgVer=1.2 CfgSig=abc DfltSig=0 "},
  };
  for (const auto& c : cases) EXPECT_EQ(Render(c.type, c.slots), c.text) << "type " << c.type;

  // A sample array as a unit lays it out: signed 16-bit count, two unused bytes, the samples.
  EXPECT_EQ(RenderEventText(RecordOf(105, std::vector<uint8_t>(block, block + sizeof block))).value_or(""),
            "Timing Samples:0a 0b 0c ");
  // A record without data shows its row's text as it stands.
  auto bare = RecordOf(4, {});
  ASSERT_EQ(bare.size(), kEventRecordHeadSize);
  EXPECT_EQ(RenderEventText(bare).value_or(""), "Received ASSOCIATE REQ from %M ");
  // A free-text record without a terminator ends with its data.
  EXPECT_EQ(RenderEventText(RecordOf(0, {'a', 'b', 'c', 'd'})).value_or(""), "abcd");
}

// The fuzzing seeds are real records: walk each file as an event reply carries them.
TEST(EventRecordSeeds, DecodeAndRender) {
  struct Seed {
    const char* file;
    std::vector<uint16_t> types;  // of the valid records, in order
    size_t invalid;               // records that fail the check (evicted, bad checksum)
    bool cutAtEnd;
  } seeds[] = {
      {"address_assigned.bin", {53}, 0, false},
      {"unit_reply.bin", {74, 2, 0, 36, 105, 102}, 0, false},
      {"own_log.bin", {21, 19, 68, 4}, 1, false},
      {"bad_checksum_then_cut.bin", {}, 1, true},
  };
  for (const auto& seed : seeds) {
    SCOPED_TRACE(seed.file);
    std::ifstream in(std::string(WMXQV_SOURCE_DIR) + "/tests/fuzz/corpus/event/" + seed.file, std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::span<const uint8_t> rest(bytes);
    std::vector<uint16_t> types;
    size_t invalid = 0;
    EventRecord rec;
    while (ReadEventRecord(rest, rec) == EEventRecordStatus::kOk) {
      if (IsEventRecordValid(rec.m_Bytes)) {
        types.push_back(rec.m_Head.m_Type);
        EXPECT_TRUE(RenderEventText(rec.m_Bytes).has_value()) << rec.m_Head.m_Type;
      } else {
        ++invalid;
      }
      rest = rest.subspan(rec.m_Bytes.size());
    }
    EXPECT_EQ(types, seed.types);
    EXPECT_EQ(invalid, seed.invalid);
    EXPECT_EQ(!rest.empty(), seed.cutAtEnd);
  }
}

}  // namespace
