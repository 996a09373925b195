// The per-unit context menus.
#include "views/UnitMenu.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

#include "Common/Logging/Logging.h"
#include "ui/MenuResource.h"

namespace {

// The entries of the menu's first pop-up; empty (logged) when the library has none.
std::vector<SMenuItem> FirstPopup(int menuId) {
  std::vector<SMenuItem> menu;
  if (!LoadMenuResource(menuId, menu) || menu.empty() || menu.front().m_Items.empty()) {
    LOG_PRINTF(LogFlags(kLogError, kAreaGui), "The resource library has no menu %d.\n", menuId);
    return {};
  }
  return menu.front().m_Items;
}

}  // namespace

QMenu* BuildUnitMenu(QWidget* parent, int menuId, const std::vector<uint32_t>& leaveOut,
                     const std::function<bool(uint32_t command)>& enabled,
                     const std::function<void(uint32_t command)>& run) {
  const std::vector<SMenuItem> items = FirstPopup(menuId);
  if (items.empty()) return nullptr;
  auto* menu = new QMenu(parent);
  // The tips of the entries show in the status bar while the pointer is on them.
  menu->setToolTipsVisible(false);
  bool separatorDue = false;
  for (const SMenuItem& item : items) {
    if (item.m_Id == 0) {
      separatorDue = !menu->isEmpty();
      continue;
    }
    const auto command = static_cast<uint32_t>(item.m_Id);
    if (std::find(leaveOut.begin(), leaveOut.end(), command) != leaveOut.end()) continue;
    if (separatorDue) menu->addSeparator();
    separatorDue = false;
    QAction* action = menu->addAction(QString::fromStdString(item.m_Text));
    action->setData(command);
    action->setStatusTip(QString::fromStdString(CommandPrompt(item.m_Id)));
    action->setEnabled(!enabled || enabled(command));
    if (run) QObject::connect(action, &QAction::triggered, menu, [run, command] { run(command); });
  }
  return menu;
}

std::vector<uint32_t> UnitMenuCommands(int menuId) {
  std::vector<uint32_t> commands;
  for (const SMenuItem& item : FirstPopup(menuId)) {
    if (item.m_Id != 0) commands.push_back(static_cast<uint32_t>(item.m_Id));
  }
  return commands;
}
