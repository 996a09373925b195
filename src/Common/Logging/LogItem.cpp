// One log item: who logged (file, line, thread), when, and the text once formatted.
#include "Common/Logging/LogItem.h"

#include <cstring>

#include "Common/Base/ProgramClock.h"
#include "Common/Logging/Logging.h"
#include "platform/Assert.h"

CLogItem::CLogItem(const char* file, int line, uint32_t threadId)
    : m_pszFile(file), m_Line(line), m_ThreadId(threadId), m_Time(static_cast<uint32_t>(GetTimeMs())) {
  CLogging* log = CLogging::Instance();
  if (log == nullptr) return;
  m_FileLen = file != nullptr ? static_cast<uint32_t>(std::strlen(file)) : 0;
  if (!(m_FileLen < kLogMaxFileLen)) platform::AssertFailed("m_FileLen < 0x1000", __FILE__, __LINE__);
  m_Component = kLogComponent;
  m_Depth = 0;
  m_Flags = 0;
  m_pszMsg = nullptr;
  m_MsgLen = 0;
  log->RegisterItem(*this);
}

namespace {
void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
}  // namespace

void CLogItem::GetHead(uint8_t (&head)[kLogItemHeadSize]) const {
  const uint32_t fields[kLogItemHeadSize / 4] = {
      m_Component, Low32(m_pszFile), m_FileLen, static_cast<uint32_t>(m_Line), m_ThreadId,
      m_Time,      static_cast<uint32_t>(m_Depth), m_Flags, Low32(m_pszMsg), m_MsgLen};
  for (size_t i = 0; i < kLogItemHeadSize / 4; ++i) PutLe32(head + 4 * i, fields[i]);
}
