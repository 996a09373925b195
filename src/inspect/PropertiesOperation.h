// The properties operation: a property window for each unit of the selection, of the kind the unit
// calls for, cascaded from the point; a unit whose window of that kind is open gets no second one.
#pragma once

#include <QPoint>

#include <vector>

class CAccessPoint;
class CPropsDlg;
class QWidget;

// The kinds of property window.
enum class EPropsKind { kNone, kAp, kOld, kUtility };

// The kind a unit gets: a utility peer its own (none without an interface), a unit below
// information level 3 the older one, every other unit the full one.
EPropsKind PropsKindOf(const CAccessPoint& unit);
// The open property window of the unit (any kind), or null.
QWidget* FindPropsDialog(CAccessPoint* unit);
// Always 1.
int PropertiesOperation(const std::vector<CAccessPoint*>& units, QPoint point);
