// The plain-text message box.
#include "ui/PlainMessageBox.h"

#include <QMessageBox>
#include <QString>

void ShowPlainMessageBox(QWidget* owner, const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}
