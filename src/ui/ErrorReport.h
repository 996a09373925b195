// One reported error: an error number (a string of the resource library), an
// optional text shown instead, the system's error code and an owner window.
#pragma once

#include <string>

class QWidget;

// A log file stopped taking lines (told once, until it takes them again). The logs' own number: a
// box of another file error (147, which several windows report) that waits for the technician does
// not hide it.
constexpr int kErrorLogFileFailing = 202;

struct ErrorReport {
  int m_Number = 0;
  const char* m_Text = nullptr;
  int m_WinError = 0;
  QWidget* m_Owner = nullptr;
  // Reports of this number wait as one box while one is waiting, whatever each names: for reports
  // that outside traffic can raise for ever new names (a unit failing validation per new MAC).
  bool m_OneBoxWaiting = false;
};

// Reports through the program's error reporter; usable where the application object is not at hand.
void ReportAppError(const ErrorReport& report);
// Reports error `number` about a file that could not be written or read: the number's text, then
// which file, and why (`error`, an errno value; 0 for no reason known).
void ReportFileError(int number, const std::string& path, int error, QWidget* owner);
