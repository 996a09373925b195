// Captures what the code under test logs, through the real logging service: a fresh service with one
// recording appender for the lifetime of the object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/Logging/LogItem.h"

class CLogging;
class CCaptureApndr;

class CLogCapture {
 public:
  struct SItem {
    uint32_t m_Flags;
    std::string m_Text;
  };

  // Starts a service of its own. A test program runs without a service between tests, so there is
  // none to stand in for; finding one is reported as a test failure.
  CLogCapture();
  // Stops the service: the program is left without one, as before.
  ~CLogCapture();
  CLogCapture(const CLogCapture&) = delete;
  CLogCapture& operator=(const CLogCapture&) = delete;

  // The items written so far, oldest first (a copy: other threads may still be logging).
  std::vector<SItem> Items() const;
  void Clear();
  // How often the service was asked to hand what it holds to its destinations.
  int Flushes() const;
  // True when an item at `level` (an ELogLevel) carries exactly `text` (a line feed in `text` matches
  // the blank the service writes in its place).
  bool Logged(uint32_t level, std::string text) const;
  bool LoggedError(const std::string& text) const { return Logged(kLogError, text); }
  // The texts of the items at `level`.
  std::vector<std::string> TextsAt(uint32_t level) const;

 private:
  std::unique_ptr<CLogging> m_Log;
  CCaptureApndr* m_Apndr = nullptr;  // owned by m_Log
};

// True when some captured item's text contains `text`. Line feeds in `text` match the blanks the
// logging service writes in their place.
bool LogContains(const CLogCapture& capture, std::string text);
