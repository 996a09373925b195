// The logging service: the filter, the one formatting pass per item and the hand-over to appenders.
#include "Common/Logging/Logging.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "Common/Base/FormatText.h"
#include "Common/Logging/LogApndr.h"
#include "platform/Assert.h"
#include "platform/LocalTime.h"

namespace {

std::atomic<CLogging*> g_pLogging{nullptr};
std::atomic<uint64_t> g_LoggingSerial{0};

// The service (by its serial) and the thread id this thread last registered with: a thread is
// entered in a service's thread map once, after that its record only changes for a nonzero depth.
struct CRegistered {
  uint64_t serial = 0;
  uint32_t threadId = 0;
};
thread_local CRegistered t_Registered;

constexpr size_t kItemTextLimit = 254;  // the longest text an item carries; the buffer adds the zero

const char* const kLevelNames[8] = {"vloud", "loud", "info", "trace", "event", "warn", "error", "fatal"};

std::once_flag g_StampOnce;
char g_SessionStamp[CLogSession::kStampSize] = {};

void MakeSessionStamp() {
  std::call_once(g_StampOnce, [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    platform::LocalTimeOf(now, local);
    CLogSession::FormatStamp(local, g_SessionStamp);
  });
}

}  // namespace

CLogSession::CLogSession() { MakeSessionStamp(); }

CLogSession::~CLogSession() = default;

const char* CLogSession::SessionStamp() {
  MakeSessionStamp();
  return g_SessionStamp;
}

void CLogSession::FormatStamp(const std::tm& local, char (&out)[kStampSize]) {
  std::snprintf(out, kStampSize, "%02u%02u%02u %02u%02u%02u", static_cast<unsigned>(local.tm_year - 100),
                static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday),
                static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                static_cast<unsigned>(local.tm_sec));
}

CLogging::CLogging() : m_CreatingThread(platform::CurrentThreadId()), m_Serial(++g_LoggingSerial) {
  g_pLogging.store(this);
}

CLogging::~CLogging() {
  {
    platform::CLockGuard guard(m_Lock);
    for (CLogApndr* appender : m_Appenders) delete appender;
    m_Appenders.clear();
  }
  CLogging* self = this;
  g_pLogging.compare_exchange_strong(self, nullptr);
}

CLogging* CLogging::Instance() { return g_pLogging.load(); }

void CLogging::RegisterItem(CLogItem& item) {
  // Every line of a busy thread came here for the lock and a map lookup that changed nothing.
  CRegistered& known = t_Registered;
  if (item.m_Depth == 0 && known.serial == m_Serial && known.threadId == item.m_ThreadId) return;
  platform::CLockGuard guard(m_Lock);
  known.serial = m_Serial;
  known.threadId = item.m_ThreadId;
  CLogThreadInfo& info = m_Threads[item.m_ThreadId];
  if (item.m_Depth != 0 && (info.m_LowestDepth < 0 || item.m_Depth < info.m_LowestDepth)) {
    info.m_LowestDepth = item.m_Depth;
  }
}

const CLogThreadInfo* CLogging::GetThreadInfo(uint32_t threadId) {
  platform::CLockGuard guard(m_Lock);
  auto it = m_Threads.find(threadId);
  return it == m_Threads.end() ? nullptr : &it->second;
}

bool CLogging::IsFiltered(const CLogItem& item) const { return IsFiltered(item.m_Flags); }

bool CLogging::IsFiltered(uint32_t flags) const {
  // The list is complete before other threads log, so it is read without the lock.
  for (CLogApndr* appender : m_Appenders) {
    if (appender->Accepts(flags)) return false;
  }
  return true;
}

void CLogging::AddAppender(CLogApndr* appender) {
  if (appender == nullptr) platform::AssertFailed("pLap", __FILE__, __LINE__);
  platform::CLockGuard guard(m_Lock);
  m_Appenders.push_back(appender);
}

bool CLogging::AddAppenderFromCfg(const CApndrCfg& cfg) {
  CLogApndr* appender = CreateAppender(cfg);
  if (appender == nullptr) return false;
  appender->Configure(cfg);
  if (!appender->Open()) {
    delete appender;
    return false;
  }
  AddAppender(appender);
  return true;
}

void CLogging::Write(CLogItem& item) {
  platform::CLockGuard guard(m_Lock);
  const uint32_t flags = item.m_Flags;
  for (CLogApndr* appender : m_Appenders) {
    if (!appender->Accepts(flags)) continue;
    if ((flags & kLogFlushFlag) != 0) {
      appender->Flush();
      if (flags != kLogFlushFlag) appender->WriteItem(item);  // exactly the flush bit: flush only
    } else {
      appender->WriteItem(item);
    }
  }
}

void CLogging::FlushAll() {
  platform::CLockGuard guard(m_Lock);
  for (CLogApndr* appender : m_Appenders) appender->Flush();
}

intptr_t LogPrintf(CLogItem* item, uint32_t flags, const char* format, ...) {
  CLogging* log = CLogging::Instance();
  if (log == nullptr) return 0;
  if (item->m_pszMsg != nullptr) platform::AssertFailed("0 == m_pszMsg", __FILE__, __LINE__);
  item->m_Flags = flags;
  const intptr_t done = reinterpret_cast<intptr_t>(item);
  if (log->IsFiltered(*item)) return done;
  if (format == nullptr) return 0;

  char text[kItemTextLimit + 1];
  va_list args;
  va_start(args, format);
  const int len = FormatText(text, kItemTextLimit, format, args);
  va_end(args);
  if (len >= 1) {
    text[len] = '\0';
    for (int i = 0; i < len; ++i) {
      if (text[i] == '\n') text[i] = ' ';
    }
    item->m_pszMsg = text;
    item->m_MsgLen = static_cast<uint32_t>(len);
  }

  if (CLogging::Instance() == nullptr) platform::AssertFailed("pLog", __FILE__, __LINE__);
  log->Write(*item);
  item->m_pszMsg = nullptr;
  item->m_MsgLen = 0;
  return done;
}

bool LogWanted(uint32_t flags) {
  const CLogging* log = CLogging::Instance();
  return log != nullptr && !log->IsFiltered(flags);
}

int32_t LogLevelFromName(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < 8; ++i) {
    const char* a = kLevelNames[i];
    const char* b = name;
    while (*a != '\0' && std::tolower(static_cast<unsigned char>(*b)) == *a) {
      ++a;
      ++b;
    }
    if (*a == '\0' && *b == '\0') return i << 23;
  }
  return -1;
}

const char* LogLevelName(uint32_t flags) { return kLevelNames[(flags & kLogLevelMask) >> 23]; }
