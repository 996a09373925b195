// The program-wide registry of open tool dialogs.
#include "views/OpenDialogRegistry.h"

#include <algorithm>
#include <map>
#include <utility>

#include <QDialog>
#include <QWidget>

#include "model/AccessPoint.h"
#include "model/NotificationQueue.h"
#include "model/HostIntf.h"
#include "views/BaseDlg.h"
#include "views/UnitRefresh.h"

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

QWidget* FindOpenDialogWhere(CAccessPoint* unit, const std::function<bool(QWidget& dialog)>& match) {
  auto& registry = Registry();
  for (auto it = registry.lower_bound(unit); it != registry.end() && it->first == unit; ++it) {
    if (it->second != nullptr && match(*it->second)) return it->second;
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

void CloseOpenDialog(QWidget* dialog) {
  if (dialog == nullptr) return;
  // A tool dialog's end lets its window go as well.
  if (auto* tool = dynamic_cast<CBaseDlg*>(dialog)) {
    tool->EndDialog(0);
    return;
  }
  if (auto* box = qobject_cast<QDialog*>(dialog)) box->done(0);
  dialog->close();
}

namespace {

bool IsRegistered(CAccessPoint* key, QWidget* dialog) {
  auto& registry = Registry();
  for (auto it = registry.lower_bound(key); it != registry.end() && it->first == key; ++it) {
    if (it->second == dialog) return true;
  }
  return false;
}

void DispatchToUnit(CAccessPoint* unit, uint8_t kind) {
  // The dialogs told may close (and leave the registry) or open others while this runs, so the
  // walk goes over a copy and skips whoever has left in the meantime.
  std::vector<std::pair<CAccessPoint*, QWidget*>> entries;
  for (const auto& entry : Registry()) {
    if (entry.first == unit || entry.first == nullptr) entries.push_back(entry);
  }
  for (const auto& [key, dialog] : entries) {
    if (!IsRegistered(key, dialog)) continue;
    auto* tool = dynamic_cast<CBaseDlg*>(dialog);
    if (key == unit) {
      if (tool != nullptr) {
        if (tool->IsForDataType(kind)) tool->OnNotify(unit);
      } else if (auto* props = dynamic_cast<IUnitRefresh*>(dialog)) {
        props->RefreshUnit();
      }
    } else if (tool != nullptr && tool->ServesUnit(unit) && tool->IsForDataType(kind)) {
      tool->OnNotify(unit);
    }
  }
}

}  // namespace

bool AnyOpenDialogTakes(uint8_t kind) {
  for (const auto& [key, dialog] : Registry()) {
    if (auto* tool = dynamic_cast<CBaseDlg*>(dialog)) {
      if (tool->IsForDataType(kind)) return true;
    } else if (key != nullptr && dynamic_cast<IUnitRefresh*>(dialog) != nullptr) {
      return true;
    }
  }
  return false;
}

void TellUnitsRemoved() {
  for (QWidget* dialog : OpenDialogsInOrder()) {
    if (auto* holder = dynamic_cast<IUnitHolder*>(dialog)) holder->OnUnitsRemoved();
  }
}

void DispatchApNotification(CAccessPoint* unit, uint8_t kind) {
  if (unit != nullptr) {
    DispatchToUnit(unit, kind);
    return;
  }
  // The dialogs are told from a copy of the queue: a dialog told may queue a notification itself.
  for (const DeviceNotification& note : NotificationQueue.Snapshot()) {
    if (note.intf == nullptr) continue;
    if (CAccessPoint* owner = note.intf->GetAccessPoint()) DispatchToUnit(owner, note.kind);
  }
}
