// The folder picker behind BrowseForFolder: the chosen folder, an empty text on cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <string>

#include "Common/System/SystemInfo.h"
#include "ui/FolderPicker.h"

namespace {

// Acts on the folder dialog once it is open.
void WhenDialogOpens(std::function<void(QFileDialog&)> act) {
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    act(*dialog);
  });
}

// QFileDialog makes its accept protected; the dialog's OK is QDialog's.
void Accept(QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); }

TEST(FolderPicker, BrowseForFolderOpensTheDialogAtTheInitialFolder) {
  SetBrowseForFolderHook(nullptr);
  QTemporaryDir dir;
  const std::string initial = QDir(dir.path()).canonicalPath().toStdString();
  EXPECT_EQ(BrowseForFolder(nullptr, "Log folder", initial.c_str()), "");  // no picker yet
  InstallFolderPicker();

  QString title;
  bool foldersOnly = false;
  WhenDialogOpens([&](QFileDialog& dialog) {
    title = dialog.windowTitle();
    foldersOnly = dialog.fileMode() == QFileDialog::Directory && dialog.testOption(QFileDialog::ShowDirsOnly);
    Accept(dialog);
  });
  EXPECT_EQ(BrowseForFolder(nullptr, "Log folder", initial.c_str()), initial);
  EXPECT_EQ(title, "Log folder");
  EXPECT_TRUE(foldersOnly);

  QDir(dir.path()).mkdir("sub");
  WhenDialogOpens([&](QFileDialog& dialog) {
    dialog.setDirectory(dir.path() + "/sub");
    Accept(dialog);
  });
  EXPECT_EQ(BrowseForFolder(nullptr, "Log folder", initial.c_str()), initial + "/sub");

  WhenDialogOpens([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_EQ(BrowseForFolder(nullptr, "Log folder", initial.c_str()), "");
  SetBrowseForFolderHook(nullptr);
}

}  // namespace
