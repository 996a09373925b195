// F1 in the tool windows.
#include "app/ToolHelpFilter.h"

#include <QKeyEvent>
#include <QWidget>

#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/HelpWindow.h"

CToolHelpFilter::CToolHelpFilter(QWidget* mainWindow) : QObject(mainWindow), m_pMainWindow(mainWindow) {}

bool CToolHelpFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || !watched->isWidgetType()) return false;
  QWidget* window = static_cast<QWidget*>(watched)->window();
  if (window == nullptr || window == m_pMainWindow || qobject_cast<CHelpWindow*>(window) != nullptr) return false;
  if (!ShowHelpForWindow(window)) AppMessageBox("Error: Unable to open Help file", kProgramTitle);
  return true;
}
