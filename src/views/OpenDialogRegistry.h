// Every tool dialog opened for units, while its window exists: the one open dialog of a class
// for a unit, the dialogs to tell about a unit's new data, and those to close when units are
// cleared. Keyed by the unit for a single-unit dialog, by null for one opened for several.
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <typeinfo>
#include <vector>

class CAccessPoint;
class QWidget;

// Enters the dialog under the only unit of the list, or under null for several (or none).
void RegisterOpenDialog(const std::vector<CAccessPoint*>& units, QWidget* dialog);
// The first dialog registered for exactly this unit whose exact class is `dialogClass`.
QWidget* FindOpenDialog(CAccessPoint* unit, const std::type_info& dialogClass);
template <class T>
T* FindOpenDialog(CAccessPoint* unit) {
  return static_cast<T*>(FindOpenDialog(unit, typeid(T)));
}
// The first dialog registered for exactly this unit that `match` takes.
QWidget* FindOpenDialogWhere(CAccessPoint* unit, const std::function<bool(QWidget& dialog)>& match);
// Erases the first entry holding the dialog; nothing when there is none.
void UnregisterOpenDialog(QWidget* dialog);
size_t OpenDialogCount();
// Every registered dialog in registry order (a copy: closing one unregisters it).
std::vector<QWidget*> OpenDialogsInOrder();
// Ends a registered dialog as a dialog with result 0 (a modal one returns from its run) and lets
// its window go, which takes it out of the registry; a modeless tool then deletes itself.
void CloseOpenDialog(QWidget* dialog);
// Tells the open dialogs about new data of `unit` (of `kind`): a tool dialog (CBaseDlg) registered
// for the unit, or registered for several units and serving it, hears of the kinds it takes; another
// dialog registered for the unit that refreshes itself (IUnitRefresh, the properties dialogs) hears
// of every kind. With null: the same for every unit of the document's notification queue, in
// queue order.
void DispatchApNotification(CAccessPoint* unit, uint8_t kind);
// Whether DispatchApNotification would tell any open dialog of some unit's data of `kind`: a
// dialog that takes no unit's data (device management, for one) hears of none.
bool AnyOpenDialogTakes(uint8_t kind);

// A window that holds unit records: before the document frees its records (Clear All, an
// import) it ends whatever runs for them and forgets them, so that neither it nor its destructor
// touches a freed record. The tool dialogs (CBaseDlg) are such windows.
class IUnitHolder {
 public:
  virtual ~IUnitHolder() = default;
  virtual void OnUnitsRemoved() = 0;
};
// Tells every registered dialog that holds units (IUnitHolder) that the records are going.
void TellUnitsRemoved();
