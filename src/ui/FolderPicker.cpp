// The folder dialog behind BrowseForFolder.
#include "ui/FolderPicker.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMetaObject>
#include <QThread>

#include "Common/Base/HandOff.h"
#include "Common/System/SystemInfo.h"

namespace {

std::string RunFolderDialog(QWidget* owner, const std::string& title, const std::string& initial) {
  QFileDialog dialog(owner, QString::fromStdString(title), QString::fromStdString(initial));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? std::string() : chosen.front().toStdString();
}

}  // namespace

std::string PickFolder(QWidget* owner, const std::string& title, const std::string& initial) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return {};
  if (QThread::currentThread() == app->thread()) return RunFolderDialog(owner, title, initial);
  // Windows live on the user-interface thread only.
  std::string chosen;
  QMetaObject::invokeMethod(
      app, HandOff([&] {
        chosen = RunFolderDialog(owner, title, initial);
        WMX_HAPPENS_BEFORE(&chosen);  // read by the waiting thread once the call returns
      }),
      Qt::BlockingQueuedConnection);
  WMX_HAPPENS_AFTER(&chosen);
  return chosen;
}

void InstallFolderPicker() {
  SetBrowseForFolderHook([](void* owner, const std::string& title, const std::string& initial) {
    return PickFolder(static_cast<QWidget*>(owner), title, initial);
  });
}
