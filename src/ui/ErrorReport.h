// One reported error: an error number (a string of the resource library), an
// optional text shown instead, the system's error code and an owner window.
#pragma once

class QWidget;

struct ErrorReport {
  int m_Number = 0;
  const char* m_Text = nullptr;
  int m_WinError = 0;
  QWidget* m_Owner = nullptr;
};

// Reports through the program's error reporter; usable where the application object is not at hand.
void ReportAppError(const ErrorReport& report);
