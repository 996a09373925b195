// Reporting of numbered application errors: logs each one, appends it to the error record file in
// the working directory, and shows its text once, saying that it was recorded only when it reached
// the record. Any thread may report; the record, the last
// recorded error and the numbers being shown are shared under one lock. Repeats of an error that
// come within a second of its last line in the record are counted and written as one line, so a
// flood of one error grows the record by a line a second.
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
    // To the main frame; while there is none (a start that fails before it is made), to standard error.
    std::function<void(const std::string& text)> m_QueueToFrame;
    // The same with the error's number: a box of a number that already has one waiting is folded
    // into it. Unset, it is m_QueueToFrame when that is set, else the frame's grouped queue.
    std::function<void(int number, const std::string& text)> m_QueueNumbered;
    std::function<bool()> m_IsUiThread;
    std::function<uint32_t()> m_Now;  // the error's time: low half of the program clock's elapsed count
    std::function<std::string()> m_LocalTime;  // the local date and time, "yyyy-mm-dd hh:mm:ss"
    // Milliseconds of a steady clock: what "within a second" is measured on.
    std::function<int64_t()> m_SteadyMs;
  };

  // Repeats of the last error within this time of its last line are written as one counted line.
  static constexpr int64_t kFoldMs = 1000;

  static constexpr size_t kMaxComputerName = 15;  // as many characters as the record's name takes

  CErrorReporter();
  ~CErrorReporter();
  CErrorReporter(const CErrorReporter&) = delete;
  CErrorReporter& operator=(const CErrorReporter&) = delete;

  void SetHooks(SHooks hooks);
  void Report(const ErrorReport& report);
  // Opens the record for appending and writes its head; true when it opened.
  bool OpenErrorRecord();
  // Closes the record, when it is open, after the line of a normal end of the session when
  // `normalEnd` (a start that failed ends the record with its error).
  void CloseErrorRecord(bool normalEnd = true);
  bool IsRecordOpen() const;
  // Writes the count of folded repeats once their second is over; the main window's once-a-second
  // log flush calls it, so the count of a flood's last second needs no further report.
  void FlushFoldedRepeats();

  // "log - <computer name> <yymm>.txt".
  static std::string RecordFileName();
  // A count with a comma every three digits: "9,812".
  static std::string GroupedCount(uint64_t count);
  // The local date and time now, "yyyy-mm-dd hh:mm:ss".
  static std::string LocalTimeText();

 private:
  bool OpenLocked();
  // Writes `text` into the open record and hands it to the disk: false when it did not all get there
  // (a full disk), or, for no text, when the last write did not (under the lock).
  bool PutLocked(const std::string& text);
  // The line of the folded repeats, when there are any, which it then counts as written (under the
  // lock).
  std::string FoldTextLocked();

  mutable std::mutex m_Mutex;
  SHooks m_Hooks;
  std::FILE* m_pRecord = nullptr;
  bool m_bRecordFailing = false;  // the last write to the record did not reach it
  // The last error written to the record (none yet: the first report is never a repeat, whatever
  // its number).
  bool m_HaveLast = false;
  int m_LastNumber = 0;
  int m_LastWinError = 0;
  // When the last line of the last error was written (steady milliseconds), and its repeats since
  // then that were counted but not written: how many, and the time and clock count of the last.
  int64_t m_LastLineMs = 0;
  uint64_t m_Folded = 0;
  std::string m_FoldedWhen;
  uint32_t m_FoldedTime = 0;
  std::set<int> m_Showing;
};

// The program's one reporter.
CErrorReporter& AppErrorReporter();
