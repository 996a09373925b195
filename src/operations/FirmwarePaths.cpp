#include "operations/FirmwarePaths.h"

#include <QFileDialog>

#include <utility>

namespace {

ImageFileChooser& Chooser() {
  static ImageFileChooser chooser;
  return chooser;
}

}  // namespace

CRememberedPaths& RememberedPaths() {
  static CRememberedPaths paths;
  return paths;
}

bool ChooseImageFile(QWidget* parent, const std::string& title, std::string& path) {
  if (Chooser()) return Chooser()(parent, title, path);
  QFileDialog dialog(parent, QString::fromStdString(title), QString(), "Image Files (*.img);;AllFiles(*.*) (*)");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setDefaultSuffix("img");
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (!path.empty()) dialog.selectFile(QString::fromStdString(path));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().front().toStdString();
  return true;
}

void SetImageFileChooser(ImageFileChooser chooser) { Chooser() = std::move(chooser); }
