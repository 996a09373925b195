// The program's printer, made on first use.
#include "views/AppPrinter.h"

#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Common/Logging/Logging.h"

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

std::string PrintFailureText(const QPrinter& printer, const std::string& what) {
  const std::string file = printer.outputFileName().toStdString();
  if (file.empty()) {
    const std::string name = printer.printerName().toStdString();
    return what + " could not be printed on the printer" + (name.empty() ? std::string() : " " + name) + ".";
  }
  // The print engine keeps no reason: the folder and the file are looked at for one.
  std::string reason = "the file cannot be written";
  const std::filesystem::path path(file);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    reason = "the folder " + folder.string() + " does not exist";
  } else if (::access(folder.c_str(), W_OK) != 0 && !std::filesystem::exists(path, ec)) {
    reason = "the folder " + folder.string() + " cannot be written (" + std::strerror(errno) + ")";
  } else if (std::filesystem::exists(path, ec) && ::access(path.c_str(), W_OK) != 0) {
    reason = std::string("the file cannot be written (") + std::strerror(errno) + ")";
  }
  return what + " could not be printed to the PDF file " + file + ": " + reason + ".";
}

void TellPrintFailure(const QPrinter& printer, const std::string& what) {
  const std::string text = PrintFailureText(printer, what);
  LOG_PRINTF(LogFlags(kLogWarn, kAreaGui), "%s\n", text.c_str());
  AppMessageBox(text, "Print");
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
