// The offscreen application the operations' dialog tests show their windows in, made on first use.
#pragma once

#include <QApplication>
#include <QCoreApplication>

namespace operations_test {

inline QApplication& Gui() {
  static int argc = 1;
  static char name[] = "test_operations";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
  return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

}  // namespace operations_test
