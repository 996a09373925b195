// The application object's error reporting, through the program's one reporter.
#include "app/App.h"
#include "ui/ErrorReporter.h"

void CApp::ReportError(const ErrorReport& report) { AppErrorReporter().Report(report); }

void CApp::CloseErrorRecord() { AppErrorReporter().CloseErrorRecord(); }
