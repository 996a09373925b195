// The capturing service of the tests.
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include "Common/Logging/LogApndr.h"
#include "Common/Logging/Logging.h"

// Keeps the flags and text of every item and counts the flushes; accepts every level and area.
class CCaptureApndr : public CLogApndr {
 public:
  bool IsOpen() override { return true; }
  void WriteText(const char*) override {}
  void WriteBuffer(const std::vector<uint8_t>&) override {}
  bool Open() override { return true; }
  void Flush() override { ++m_Flushes; }  // under the service's lock
  void WriteItem(const CLogItem& item) override {
    // The service holds its lock around every write.
    m_Items.push_back({item.m_Flags, std::string(item.m_pszMsg ? item.m_pszMsg : "", item.m_MsgLen)});
  }
  void Close() override {}

  std::vector<CLogCapture::SItem> m_Items;
  int m_Flushes = 0;
};

CLogCapture::CLogCapture() {
  EXPECT_EQ(CLogging::Instance(), nullptr) << "a logging service is already running";
  m_Log = std::make_unique<CLogging>();
  m_Apndr = new CCaptureApndr;
  m_Log->AddAppender(m_Apndr);
}

CLogCapture::~CLogCapture() = default;

std::vector<CLogCapture::SItem> CLogCapture::Items() const {
  platform::CLockGuard guard(m_Log->Lock());
  return m_Apndr->m_Items;
}

int CLogCapture::Flushes() const {
  platform::CLockGuard guard(m_Log->Lock());
  return m_Apndr->m_Flushes;
}

void CLogCapture::Clear() {
  platform::CLockGuard guard(m_Log->Lock());
  m_Apndr->m_Items.clear();
}

bool CLogCapture::Logged(uint32_t level, std::string text) const {
  // The service writes a line feed of the text as a blank.
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  for (const SItem& item : Items()) {
    if (item.m_Text == text && (item.m_Flags & kLogLevelMask) == LogFlags(level, 0)) return true;
  }
  return false;
}

std::vector<std::string> CLogCapture::TextsAt(uint32_t level) const {
  std::vector<std::string> texts;
  for (const SItem& item : Items()) {
    if ((item.m_Flags & kLogLevelMask) == LogFlags(level, 0)) texts.push_back(item.m_Text);
  }
  return texts;
}

bool LogContains(const CLogCapture& capture, std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  for (const CLogCapture::SItem& item : capture.Items()) {
    if (item.m_Text.find(text) != std::string::npos) return true;
  }
  return false;
}
