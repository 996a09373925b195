// The program-wide registry of open tool dialogs.
#include "views/OpenDialogRegistry.h"

#include <algorithm>
#include <map>

#include <QWidget>

namespace {
// Ordered by unit; equal keys keep their insertion order (multimap insert appends).
std::multimap<CAccessPoint*, QWidget*>& Registry() {
  static std::multimap<CAccessPoint*, QWidget*> registry;
  return registry;
}
}  // namespace

void RegisterOpenDialog(const std::vector<CAccessPoint*>& units, QWidget* dialog) {
  Registry().emplace(units.size() == 1 ? units.front() : nullptr, dialog);
}

QWidget* FindOpenDialog(CAccessPoint* unit, const std::type_info& dialogClass) {
  auto& registry = Registry();
  for (auto it = registry.lower_bound(unit); it != registry.end() && it->first == unit; ++it) {
    if (it->second != nullptr && typeid(*it->second) == dialogClass) return it->second;
  }
  return nullptr;
}

void UnregisterOpenDialog(QWidget* dialog) {
  auto& registry = Registry();
  const auto it = std::find_if(registry.begin(), registry.end(), [dialog](const auto& e) { return e.second == dialog; });
  if (it != registry.end()) registry.erase(it);
}

size_t OpenDialogCount() { return Registry().size(); }

std::vector<QWidget*> OpenDialogsInOrder() {
  std::vector<QWidget*> dialogs;
  for (const auto& entry : Registry()) dialogs.push_back(entry.second);
  return dialogs;
}

// Tool dialogs that take notifications come with the dialog base.
void DispatchApNotification(CAccessPoint*, uint8_t) {}
