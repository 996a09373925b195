// The per-unit context menus of the resource library, as the list and the topology show them:
// menu 135 for most units, 136 for Train units, each the first pop-up of its menu resource.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class QMenu;
class QWidget;

constexpr int kUnitMenuId = 135;
constexpr int kTrainUnitMenuId = 136;

// The menu's entries with their texts, status prompts and command ids (QAction data); each entry is
// enabled as `enabled` says (every entry when it is empty), and choosing one calls `run` with its
// command. Entries whose command is in `leaveOut` are not shown, nor a separator that would then
// stand at an end or beside another. Null when the resource library has no such menu (logged).
// The caller owns the menu.
QMenu* BuildUnitMenu(QWidget* parent, int menuId, const std::vector<uint32_t>& leaveOut,
                     const std::function<bool(uint32_t command)>& enabled,
                     const std::function<void(uint32_t command)>& run);
// The command ids of the menu in order (separators left out); empty without the menu.
std::vector<uint32_t> UnitMenuCommands(int menuId);
