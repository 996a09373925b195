// One reported error: an error number (a string of the resource library), an
// optional text shown instead, the system's error code and an owner window.
#pragma once

class QWidget;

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
