// The program's printer, made on first use.
#include "views/AppPrinter.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {
std::unique_ptr<QPrinter>& AppPrinterSlot() {
  static std::unique_ptr<QPrinter> printer;
  return printer;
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
