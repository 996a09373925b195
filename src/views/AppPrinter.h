// The program's printer: the one every print job and page set-up starts from, kept for the whole
// run so that a choice made in the page set-up holds for later jobs.
#pragma once

#include <memory>

class QPrinter;
class QWidget;

// The program's printer. On first use it is the system's default printer; when there is none and
// `askUser` is set, the print dialog lets the user pick one. Null when there is no printer.
QPrinter* GetAppPrinter(bool askUser);
// Replaces the program's printer (the page set-up's choice); null forgets it.
void SetAppPrinter(std::unique_ptr<QPrinter> printer);
// The print set-up: the page set-up dialog on the program's printer (a new one when there is none,
// without a warning); on OK its settings become the program's printer. False on cancel.
bool RunPrintSetup(QWidget* parent);
