// Reporting of numbered application errors: logs each one, appends it to the error record file in
// the working directory, and shows its text once. Any thread may report; the record, the last
// recorded error and the numbers being shown are shared under one lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "ui/ErrorReport.h"

class CErrorReporter {
 public:
  // What a report reaches outside itself; tests put their own in.
  struct SHooks {
    std::function<std::string(int number)> m_LoadText;  // the number's text in the resource library
    std::function<void(QWidget* owner, const std::string& text)> m_ShowOwned;  // a box owned by a window
    std::function<void(const std::string& text)> m_QueueToFrame;  // to the main frame; none while it is missing
    std::function<bool()> m_IsUiThread;
    std::function<uint32_t()> m_Now;  // the error's time: low half of the program clock's elapsed count
    std::function<std::string()> m_LocalTime;  // the local date and time, "yyyy-mm-dd hh:mm:ss"
  };

  static constexpr size_t kMaxComputerName = 15;  // as many characters as the record's name takes

  CErrorReporter();
  ~CErrorReporter();
  CErrorReporter(const CErrorReporter&) = delete;
  CErrorReporter& operator=(const CErrorReporter&) = delete;

  void SetHooks(SHooks hooks);
  void Report(const ErrorReport& report);
  // Opens the record for appending and writes its head; true when it opened.
  bool OpenErrorRecord();
  // Writes the normal end of the session and closes the record, when it is open.
  void CloseErrorRecord();
  bool IsRecordOpen() const;

  // "log - <computer name> <yymm>.txt".
  static std::string RecordFileName();
  // The local date and time now, "yyyy-mm-dd hh:mm:ss".
  static std::string LocalTimeText();

 private:
  bool OpenLocked();

  mutable std::mutex m_Mutex;
  SHooks m_Hooks;
  std::FILE* m_pRecord = nullptr;
  // The last error written to the record.
  uint32_t m_LastTime = 0;
  int m_LastNumber = 0;
  int m_LastWinError = 0;
  std::set<int> m_Showing;
};

// The program's one reporter.
CErrorReporter& AppErrorReporter();
