// LogEvent and the event record sink.
#include "protocol/EventLog.h"

#include <atomic>
#include <cstdarg>

#include "Common/Logging/LogApndr.h"
#include "Common/Logging/Logging.h"
#include "Common/Base/FormatText.h"
#include "protocol/EventRecord.h"
#include "protocol/EventTypeTable.h"

namespace {
std::atomic<CLogApndr*> g_recordSink{nullptr};
}  // namespace

void SetEventRecordSink(CLogApndr* sink) { g_recordSink.store(sink); }
CLogApndr* GetEventRecordSink() { return g_recordSink.load(); }

intptr_t LogEvent(CLogItem* item, uint32_t flags, uint32_t type, ...) {
  CLogging* log = CLogging::Instance();
  if (!log || !item || type >= kEventTypeCount) return 0;
  item->m_Flags = (flags & ~kLogEventTypeMask) | (type & kLogEventTypeMask);
  bool written = false;

  va_list args;
  va_start(args, type);
  if (!log->IsFiltered(*item)) {
    uint64_t slots[kEventMaxArgs];
    CVaFormatArgs in(args);
    const int count = EventArgsFromCaller(slots, kEventMaxArgs, type, in);
    // One byte more than the formatter's bound for the terminating zero.
    char text[kEventTextSize + 1];
    const int len = count < 0 ? -1 : FormatEventText(text, kEventTextSize, type, slots, static_cast<size_t>(count));
    if (len >= 0) {
      text[len] = 0;
      item->m_pszMsg = text;
      item->m_MsgLen = static_cast<uint32_t>(len);
      log->Write(*item);
      item->m_pszMsg = nullptr;
      item->m_MsgLen = 0;
      written = true;
    }
  }

  CLogApndr* sink = GetEventRecordSink();
  if (sink && sink->AcceptsRecord(item->m_Flags)) {
    uint8_t packed[kEventRecordMaxData];
    CVaFormatArgs in(args);
    int len = EncodeEventRecord(packed, sizeof packed, type, in);
    // A packing failure stores nothing; an event without arguments still gets one data word.
    if (len >= 0) {
      if (len == 0) packed[len++] = 0;
      // The sink stores the text length plus one bytes, so this stores exactly the packed bytes.
      item->m_pszMsg = reinterpret_cast<const char*>(packed);
      item->m_MsgLen = static_cast<uint32_t>(len - 1);
      {
        platform::CLockGuard guard(log->Lock());
        sink->WriteItem(*item);
      }
      item->m_pszMsg = nullptr;
      item->m_MsgLen = 0;
      written = true;
    }
  }
  va_end(args);
  return written ? reinterpret_cast<intptr_t>(item) : 0;
}
