// The application object's error reporting, through the program's one reporter.
#include "app/App.h"
#include "ui/ErrorReporter.h"

void CApp::ReportError(const ErrorReport& report) { AppErrorReporter().Report(report); }

// Only a start that completed ends the record "normally"; a failed start's error is its last entry.
void CApp::CloseErrorRecord() { AppErrorReporter().CloseErrorRecord(m_bStarted); }
