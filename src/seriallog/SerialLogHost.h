// What a logging session needs of its surroundings: where its log texts and error reports go, and
// the clocks it reads. The dialog serves it in the program; tests serve it with a fake and a clock
// they set by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CAP_Log;

class ISerialLogHost {
 public:
  virtual ~ISerialLogHost() = default;
  // A text about the session for the log view (called on worker threads too: the host hands it to
  // the user-interface thread).
  virtual void LogUnitText(CAP_Log* session, const std::string& text) = 0;
  // An error by its number (147: a console line found no log file).
  virtual void ReportError(int errorId) = 0;
  // The same about the file or folder at `path`, so the report can name it; the number alone
  // unless the host shows more.
  virtual void ReportError(int errorId, const std::string& path) {
    (void)path;
    ReportError(errorId);
  }
  // Takes the session's file work (opening, writing and closing its files, making its folders) to
  // run on a thread of the host's, in the order handed over, so that neither a socket worker nor
  // the window waits for a disk. False: the caller does the work itself, at once.
  virtual bool RunFileWork(const std::function<void()>& work) {
    (void)work;
    return false;
  }
};

class ISerialClock {
 public:
  virtual ~ISerialClock() = default;
  // Whole seconds on a clock that never steps (not the wall clock): the sessions' timers measure
  // silence and back-off with it, so setting the PC's clock neither stalls nor hurries them.
  virtual int64_t Now() = 0;
  // The PC's local wall-clock time in microseconds since 1601-01-01.
  virtual uint64_t LocalMicros() = 0;
};

// The program's clock.
ISerialClock& SystemSerialClock();
