// The program's printer, made on first use.
#include "views/AppPrinter.h"

#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/ShellFolders.h"
#include "ui/AppMessageBox.h"

namespace {
std::unique_ptr<QPrinter>& AppPrinterSlot() {
  static std::unique_ptr<QPrinter> printer;
  return printer;
}

ChoosePdfFileFn& ChoosePdfFileSlot() {
  static ChoosePdfFileFn choose;
  return choose;
}

std::string AskPdfFile(QWidget* parent, const std::string& suggested) {
  return QFileDialog::getSaveFileName(parent, "Print to a PDF File", QString::fromStdString(suggested),
                                      "PDF Files (*.pdf)")
      .toStdString();
}
}  // namespace

QPrinter* GetAppPrinter(bool askUser) {
  std::unique_ptr<QPrinter>& printer = AppPrinterSlot();
  if (printer) {
    return printer.get();
  }
  const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
  if (!defaultPrinter.isNull()) {
    printer = std::make_unique<QPrinter>(defaultPrinter, QPrinter::HighResolution);
    return printer.get();
  }
  if (!askUser) {
    return nullptr;
  }
  auto chosen = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrintDialog dialog(chosen.get());
  if (dialog.exec() != QDialog::Accepted) {
    return nullptr;
  }
  printer = std::move(chosen);
  return printer.get();
}

void SetAppPrinter(std::unique_ptr<QPrinter> printer) { AppPrinterSlot() = std::move(printer); }

bool RunPrintSetup(QWidget* parent) {
  QPrinter* printer = GetAppPrinter(false);
  std::unique_ptr<QPrinter> fresh;
  if (printer == nullptr) {
    fresh = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer = fresh.get();
  }
  QPageSetupDialog dialog(printer, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  if (fresh) SetAppPrinter(std::move(fresh));
  return true;
}

bool HasPrinter() { return AppPrinterSlot() != nullptr || !QPrinterInfo::availablePrinters().isEmpty(); }

void SetChoosePdfFile(ChoosePdfFileFn choose) { ChoosePdfFileSlot() = std::move(choose); }

std::unique_ptr<QPrinter> OfferPdfPrinter(QWidget* parent, const std::string& what, const std::string& fileName) {
  if (!AppAskYesNo("No printer is set up on this computer, so " + what + " cannot be printed.\n"
                   "Print " + what + " to a PDF file instead?", "Print")) {
    return nullptr;
  }
  const std::string suggested = platform::DocumentsFolder() + "/" + fileName;
  const ChoosePdfFileFn& choose = ChoosePdfFileSlot();
  std::string path = choose ? choose(parent, suggested) : AskPdfFile(parent, suggested);
  if (path.empty()) return nullptr;
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(path));
  return printer;
}
