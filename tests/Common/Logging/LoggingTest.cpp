// The logging service: items, the filter, the one formatting pass, flushing, threads, level names
// and the session stamp.
#include "Common/Logging/Logging.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "Common/Base/ProgramClock.h"
#include "Common/Logging/LogApndr.h"
#include "LogTestSupport.h"

namespace {

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Log = std::make_unique<CLogging>();
    m_Apndr = new CRecordingApndr;
    m_Log->AddAppender(m_Apndr);
  }
  std::unique_ptr<CLogging> m_Log;
  CRecordingApndr* m_Apndr = nullptr;  // owned by the service
};

TEST(LoggingNoService, NothingIsWrittenAndItemsKeepOnlyTheirOrigin) {
  ASSERT_EQ(CLogging::Instance(), nullptr);
  const uint64_t before = GetTimeMs();
  MakeLogItem(item);
  const uint64_t after = GetTimeMs();
  EXPECT_EQ(LogPrintf(&item, LogFlags(kLogError, kAreaSystem), "x"), 0);
  EXPECT_EQ(item.m_Line, __LINE__ - 3);
  EXPECT_EQ(item.m_ThreadId, platform::CurrentThreadId());
  EXPECT_TRUE(TimeBetween(item.m_Time, before, after)) << item.m_Time << " " << before << " " << after;
  EXPECT_EQ(item.m_Component, 0u);
  EXPECT_EQ(item.m_FileLen, 0u);
}

TEST(LoggingNoAppender, FilteredWithoutFormatting) {
  CLogging log;
  MakeLogItem(item);
  // Formatting this would read the bytes at address 1: the filter must come first.
  EXPECT_NE(LogPrintf(&item, LogFlags(kLogError, kAreaSystem), "%M", reinterpret_cast<const void*>(1)), 0);
  EXPECT_EQ(item.m_pszMsg, nullptr);

  auto* refusing = new CRecordingApndr(false);
  log.AddAppender(refusing);
  MakeLogItem(item2);
  EXPECT_NE(LogPrintf(&item2, LogFlags(kLogInfo, kAreaDoc), "%M", reinterpret_cast<const void*>(1)), 0);
  EXPECT_TRUE(refusing->m_Calls.empty());
}

// An appender that takes the levels from `lowest` up, as an appender with a level check would.
class CLevelApndr : public CRecordingApndr {
 public:
  explicit CLevelApndr(uint32_t lowest) : m_Lowest(lowest) {}
  bool Accepts(uint32_t flags) override { return ((flags & kLogLevelMask) >> 23) >= m_Lowest; }
  uint32_t m_Lowest;
};

TEST(LoggingCallSite, ALineNobodyTakesBuildsNothingAndATakenLineIsWrittenAsBefore) {
  // No service at all: nothing happens, and the arguments are never read.
  LOG_PRINTF(LogFlags(kLogTrace, kAreaNetwork), "%M", reinterpret_cast<const void*>(1));
  EXPECT_FALSE(LogWanted(LogFlags(kLogFatal, kAreaSystem)));

  CLogging log;
  auto* apndr = new CLevelApndr(kLogEvent);
  apndr->Configure(CApndrCfg());
  log.AddAppender(apndr);
  EXPECT_FALSE(LogWanted(LogFlags(kLogTrace, kAreaNetwork)));
  EXPECT_TRUE(LogWanted(LogFlags(kLogWarn, kAreaNetwork)));

  // Refused: formatting would read the bytes at address 1, and no item registers the thread.
  LOG_PRINTF(LogFlags(kLogTrace, kAreaNetwork), "Reply type %u from %M", 1u, reinterpret_cast<const void*>(1));
  EXPECT_TRUE(apndr->m_Calls.empty());
  EXPECT_TRUE(apndr->m_Written.empty());
  EXPECT_EQ(log.GetThreadInfo(platform::CurrentThreadId()), nullptr);

  // Taken: the same text and the same line as a call of LogPrintf with its own item.
  LOG_PRINTF(LogFlags(kLogWarn, kAreaNetwork), "Reply type %u from %I, %u bytes.\n", 1u, 0x0100007Fu, 244u);
  ASSERT_EQ(apndr->m_Calls, std::vector<std::string>{"W:Reply type 1 from 127.0.0.1, 244 bytes. "});
  MakeLogItem(item);
  LogPrintf(&item, LogFlags(kLogWarn, kAreaNetwork), "Reply type %u from %I, %u bytes.\n", 1u, 0x0100007Fu, 244u);
  ASSERT_EQ(apndr->m_Calls.size(), 2u);
  EXPECT_EQ(apndr->m_Calls[1], apndr->m_Calls[0]);
  // One blank of indent: depth 0 against a thread record that holds no depth (-1).
  EXPECT_EQ(apndr->m_Written, " Reply type 1 from 127.0.0.1, 244 bytes. \n Reply type 1 from 127.0.0.1, 244 bytes. \n");
  EXPECT_NE(log.GetThreadInfo(platform::CurrentThreadId()), nullptr);

  // From another thread the line carries that thread's id, as before.
  uint32_t other = 0;
  std::thread t([&other] {
    other = platform::CurrentThreadId();
    LOG_PRINTF(LogFlags(kLogError, kAreaNetwork), "late");
  });
  t.join();
  char tag[16];
  std::snprintf(tag, sizeof tag, "(0x%08x)", other);
  EXPECT_EQ(apndr->m_Written.substr(apndr->m_Written.rfind('(')), std::string(tag) + " late\n");
}

TEST(LoggingThreads, AThreadIsKnownToEveryServiceItLogsWith) {
  // A thread that logged with an earlier service is entered again in the next one's records.
  for (int round = 0; round < 3; ++round) {
    CLogging log;
    log.AddAppender(new CRecordingApndr);
    EXPECT_EQ(log.GetThreadInfo(platform::CurrentThreadId()), nullptr);
    LOG_PRINTF(LogFlags(kLogInfo, kAreaDoc), "round %d", round);
    LOG_PRINTF(LogFlags(kLogInfo, kAreaDoc), "again");
    const CLogThreadInfo* info = log.GetThreadInfo(platform::CurrentThreadId());
    ASSERT_NE(info, nullptr) << round;
    EXPECT_EQ(info->m_LowestDepth, -1);
    // An item with a depth still lowers the thread's recorded depth once the thread is known.
    CLogItem deep(__FILE__, __LINE__, platform::CurrentThreadId());
    deep.m_Depth = 5;
    log.RegisterItem(deep);
    EXPECT_EQ(log.GetThreadInfo(platform::CurrentThreadId())->m_LowestDepth, 5);
    // An item made for another thread id is entered under that id.
    CLogItem foreign(__FILE__, __LINE__, 0xFFFFFFF1u);
    EXPECT_NE(log.GetThreadInfo(0xFFFFFFF1u), nullptr);
  }
}

TEST_F(LoggingTest, ItemCarriesOriginLevelAreaAndText) {
  const uint32_t flags = LogFlags(kLogWarn, kAreaNetwork);
  EXPECT_EQ(flags, 0x6800000u);
  const uint64_t before = GetTimeMs();
  MakeLogItem(item);
  const int line = __LINE__ - 1;
  const uint64_t after = GetTimeMs();
  EXPECT_EQ(item.m_Component, 3u);
  EXPECT_EQ(item.m_pszFile, std::string(__FILE__));
  EXPECT_EQ(item.m_FileLen, std::strlen(__FILE__));
  EXPECT_EQ(item.m_Line, line);
  EXPECT_EQ(item.m_Depth, 0);
  EXPECT_TRUE(TimeBetween(item.m_Time, before, after)) << item.m_Time << " " << before << " " << after;
  EXPECT_EQ(LogPrintf(&item, flags, "port %u down", 800u), reinterpret_cast<intptr_t>(&item));
  ASSERT_EQ(m_Apndr->m_Calls, std::vector<std::string>{"W:port 800 down"});
  EXPECT_EQ(m_Apndr->m_Flags[0], flags);
  EXPECT_EQ(m_Apndr->m_Threads[0], platform::CurrentThreadId());
  EXPECT_EQ(item.m_pszMsg, nullptr);  // the text lived only for the write
  EXPECT_EQ(item.m_MsgLen, 0u);

  const CLogThreadInfo* info = m_Log->GetThreadInfo(platform::CurrentThreadId());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->m_LowestDepth, -1);
  EXPECT_EQ(info->m_pszName, nullptr);
  EXPECT_EQ(m_Log->GetThreadInfo(0xFFFFFFF0u), nullptr);
}

TEST_F(LoggingTest, TextIsBoundedAndOnOneLine) {
  const std::string longText(300, 'y');
  LOG_PRINTF(LogFlags(kLogInfo, kAreaDoc), "%s", longText.c_str());
  LOG_PRINTF(LogFlags(kLogInfo, kAreaDoc), "one\ntwo\n");
  ASSERT_EQ(m_Apndr->m_Calls.size(), 2u);
  EXPECT_EQ(m_Apndr->m_Calls[0], "W:" + std::string(254, 'y'));
  EXPECT_EQ(m_Apndr->m_Calls[1], "W:one two ");
}

TEST_F(LoggingTest, NullFormatOrEmptyText) {
  MakeLogItem(item);
  EXPECT_EQ(LogPrintf(&item, LogFlags(kLogInfo, kAreaDoc), nullptr), 0);
  EXPECT_TRUE(m_Apndr->m_Calls.empty());
  // An empty text is written as an item without text.
  MakeLogItem(item2);
  EXPECT_NE(LogPrintf(&item2, LogFlags(kLogInfo, kAreaDoc), "%s", ""), 0);
  EXPECT_EQ(m_Apndr->m_Calls, std::vector<std::string>{"W:"});
}

TEST_F(LoggingTest, FlushBitFlushesFirstAndAloneOnlyFlushes) {
  struct SCase {
    uint32_t flags;
    std::vector<std::string> calls;
  };
  const SCase cases[] = {
      {LogFlags(kLogInfo, kAreaSystem), {"W:t"}},       {LogFlags(kLogInfo, kAreaNetwork), {"W:t"}},
      {LogFlags(kLogInfo, kAreaTopview), {"F", "W:t"}}, {LogFlags(kLogInfo, kAreaGui), {"F", "W:t"}},
      {LogFlags(kLogInfo, kAreaDoc), {"W:t"}},          {LogFlags(kLogInfo, kAreaLayout), {"W:t"}},
      {LogFlags(kLogInfo, kAreaApp), {"F", "W:t"}},     {LogFlags(kLogInfo, kAreaAdapter), {"F", "W:t"}},
      {LogFlags(kLogInfo, kAreaPacket), {"W:t"}},       {LogFlags(kLogEvent, kAreaEventTable), {"F", "W:t"}},
      {0x8000000u, {"F"}},
  };
  auto* refusing = new CRecordingApndr(false);
  m_Log->AddAppender(refusing);
  for (const SCase& c : cases) {
    m_Apndr->m_Calls.clear();
    LOG_PRINTF(c.flags, "t");
    EXPECT_EQ(m_Apndr->m_Calls, c.calls) << std::hex << c.flags;
  }
  EXPECT_TRUE(refusing->m_Calls.empty());
}

TEST_F(LoggingTest, TwoThreadsWriteWholeItems) {
  constexpr unsigned kItems = 400;
  auto worker = [](unsigned who) {
    for (unsigned i = 0; i < kItems; ++i) {
      LOG_PRINTF(LogFlags(kLogInfo, kAreaNetwork), "writer %u item %u %s", who, i, "abcdefghijklmnopqrstuvwxyz");
    }
  };
  std::thread a(worker, 1u);
  std::thread b(worker, 2u);
  a.join();
  b.join();
  EXPECT_FALSE(m_Apndr->m_Overlapped);
  ASSERT_EQ(m_Apndr->m_Calls.size(), 2 * kItems);
  unsigned next[3] = {0, 0, 0};
  for (const std::string& call : m_Apndr->m_Calls) {
    unsigned who = 0, i = 0;
    char tail[64] = {};
    ASSERT_EQ(std::sscanf(call.c_str(), "W:writer %u item %u %63s", &who, &i, tail), 3) << call;
    ASSERT_TRUE(who == 1 || who == 2);
    EXPECT_EQ(i, next[who]++);
    EXPECT_STREQ(tail, "abcdefghijklmnopqrstuvwxyz");
  }
  // Both writers are known to the service by their thread ids.
  std::set<uint32_t> threads(m_Apndr->m_Threads.begin(), m_Apndr->m_Threads.end());
  EXPECT_EQ(threads.size(), 2u);
  for (uint32_t id : threads) EXPECT_NE(m_Log->GetThreadInfo(id), nullptr);
}

TEST(LogLevelNames, FromNameAndBack) {
  struct SCase {
    const char* name;
    int32_t level;
  };
  const SCase cases[] = {
      {"vloud", 0},          {"loud", 0x800000},   {"info", 0x1000000}, {"trace", 0x1800000},
      {"event", 0x2000000},  {"warn", 0x2800000},  {"WARN", 0x2800000}, {"Warn", 0x2800000},
      {"error", 0x3000000},  {"Fatal", 0x3800000}, {"warning", -1},     {"war", -1},
      {"", -1},              {" info", -1},        {nullptr, -1},
  };
  for (const SCase& c : cases) EXPECT_EQ(LogLevelFromName(c.name), c.level) << (c.name ? c.name : "null");
  EXPECT_STREQ(LogLevelName(0x3000000), "error");
  EXPECT_STREQ(LogLevelName(0x12800000), "warn");
  EXPECT_STREQ(LogLevelName(0x2E000000), "event");
  EXPECT_STREQ(LogLevelName(0), "vloud");
}

TEST(LogSessionStamp, FormatAndOncePerProcess) {
  std::tm t{};
  t.tm_year = 125;
  t.tm_mon = 0;
  t.tm_mday = 3;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  char out[CLogSession::kStampSize];
  CLogSession::FormatStamp(t, out);
  EXPECT_STREQ(out, "250103 140509");

  const std::string first = CLogSession::SessionStamp();
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9]{6} [0-9]{6}"))) << first;
  { CLogging another; }
  EXPECT_EQ(first, CLogSession::SessionStamp());
}

TEST(LoggingInstance, ConstructorSetsAndDestructorClears) {
  EXPECT_EQ(CLogging::Instance(), nullptr);
  {
    CLogging log;
    EXPECT_EQ(CLogging::Instance(), &log);
    EXPECT_TRUE(log.IsCreatingThread(platform::CurrentThreadId()));
    log.SetCreatingThread(42);
    EXPECT_FALSE(log.IsCreatingThread(platform::CurrentThreadId()));
  }
  EXPECT_EQ(CLogging::Instance(), nullptr);
}

}  // namespace
