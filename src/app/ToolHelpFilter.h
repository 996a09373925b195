// F1 in any of the program's tool windows opens that window's page of the help (the help's contents
// name the page of each window class); in the main window F1 is the Help menu's.
#pragma once

#include <QObject>

class CToolHelpFilter : public QObject {
  Q_OBJECT
 public:
  // Watches the application's key presses for F1 outside `mainWindow`.
  explicit CToolHelpFilter(QWidget* mainWindow);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* m_pMainWindow;
};
