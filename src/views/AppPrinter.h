// The program's printer: the one every print job and page set-up starts from, kept for the whole
// run so that a choice made in the page set-up holds for later jobs.
#pragma once

#include <functional>
#include <memory>
#include <string>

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

// Whether the computer has a printer set up (one of the system's, or one the program was given).
bool HasPrinter();
// The file that a print job goes to when no printer is set up; "" when the user cancels. The
// default asks with a save-file dialog; tests put their own.
using ChoosePdfFileFn = std::function<std::string(QWidget* parent, const std::string& suggested)>;
void SetChoosePdfFile(ChoosePdfFileFn choose);
// The words for a print job that did not come out: `what` ("The topology") could not be printed,
// to the PDF file the printer writes (with the system's reason, when it can be found) or on the
// printer it names.
std::string PrintFailureText(const QPrinter& printer, const std::string& what);
// Logs the failure and tells the user in a box.
void TellPrintFailure(const QPrinter& printer, const std::string& what);

// Without a printer: says so and asks whether `what` ("the list", "the topology") should go to a
// PDF file instead; on Yes and a chosen file, a printer that writes that file. Null when the user
// declines (the box has told them why nothing is printed).
std::unique_ptr<QPrinter> OfferPdfPrinter(QWidget* parent, const std::string& what, const std::string& fileName);
