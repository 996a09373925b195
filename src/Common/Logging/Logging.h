// The process-wide logging service: formats an item's text once and hands it to every appender.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <memory>

#include "Common/Logging/LogItem.h"
#include "platform/Thread.h"

class CLogApndr;
class CApndrCfg;

struct CLogThreadInfo {
  int32_t m_LowestDepth = -1;
  const char* m_pszName = nullptr;  // never set in this program
};

class CLogSession {
 public:
  CLogSession();
  virtual ~CLogSession();
  // "yymmdd hhmmss" of the first session's creation, local time; kept for the whole process.
  static const char* SessionStamp();
  static constexpr size_t kStampSize = 31;  // "yymmdd hhmmss" with room for any year
  // Formats a local time the way the session stamp shows it.
  static void FormatStamp(const std::tm& local, char (&out)[kStampSize]);

 protected:
  platform::CRecursiveLock m_Lock;
  std::map<uint32_t, CLogThreadInfo> m_Threads;
};

class CLogging : public CLogSession {
 public:
  // Becomes the one instance; the constructing thread counts as the creating thread until
  // SetCreatingThread says otherwise.
  CLogging();
  // Deletes every appender and clears the instance.
  ~CLogging() override;

  static CLogging* Instance();

  void RegisterItem(CLogItem& item);
  const CLogThreadInfo* GetThreadInfo(uint32_t threadId);
  bool IsCreatingThread(uint32_t threadId) const { return threadId == m_CreatingThread; }
  void SetCreatingThread(uint32_t threadId) { m_CreatingThread = threadId; }
  bool IsFiltered(const CLogItem& item) const;
  // The same answer from the flags alone, before any item exists.
  bool IsFiltered(uint32_t flags) const;
  void AddAppender(CLogApndr* appender);
  // Creates, configures and opens an appender; keeps it when it opens. False when none was added.
  bool AddAppenderFromCfg(const CApndrCfg& cfg);
  void Write(CLogItem& item);
  // Hands what every appender holds to its destination (a log file's buffer to the file).
  void FlushAll();
  platform::CRecursiveLock& Lock() { return m_Lock; }
  const std::list<CLogApndr*>& Appenders() const { return m_Appenders; }

 private:
  std::list<CLogApndr*> m_Appenders;  // owned
  uint32_t m_CreatingThread = 0;
  const uint64_t m_Serial;  // tells this service from an earlier one at the same address
};

// Formats and writes one item; see the service for the return value (0: no service, or no format).
// The format has this program's own conversions (%I, %M, %t, %a ...), see FormatText.
intptr_t LogPrintf(CLogItem* item, uint32_t flags, const char* format, ...);
// Whether an item with these flags would be written anywhere: false without a service or when
// no appender accepts them. Lets a call site skip building and formatting a line nobody takes.
bool LogWanted(uint32_t flags);
// Level index of a level name (any case) shifted left by 23; -1 for anything else.
int32_t LogLevelFromName(const char* name);
// Level name of bits 23-25 of a flags word.
const char* LogLevelName(uint32_t flags);

// One-line text logging at the call site. A line no appender takes costs the filter only: no
// item, no lock, no clock read, no formatting.
#define LOG_PRINTF(flags, ...)                   \
  do {                                           \
    const uint32_t _lf = (flags);                \
    if (LogWanted(_lf)) {                        \
      MakeLogItem(_li);                          \
      LogPrintf(&_li, _lf, __VA_ARGS__);         \
    }                                            \
  } while (0)
