// The one entry point through which the views run an operation kind on the selected units, and the
// protocol by which a tool dialog is opened for them. The authentication dialog is the
// application's own; every other kind runs the tool registered for it in the tool registry, and a
// kind that no tool registered answers that its tool is not built yet.
#pragma once

#include <QPoint>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

class CAccessPoint;
class CBaseDlg;

// Runs the operation of the kind for the units (possibly none), placing a tool's window at the
// point; true when an operation ran.
bool OperationDispatcher(int kind, std::vector<CAccessPoint*> units, QPoint point);

// Opens the tool that `make` builds for the units. A tool for one unit that is already open (same
// exact class) is brought to the front instead. Otherwise the new tool marks the units that support
// its operation (none: the user is told, nothing opens); a modal tool is placed, registered, run
// and deleted; a modeless one asks its radios, makes its window, is placed, shown and registered,
// and then asks this computer. True when a tool was shown.
bool OpenToolDialog(const std::type_info& toolClass, const std::vector<CAccessPoint*>& units, QPoint point,
                    const std::function<CBaseDlg*()>& make);
// Tells the user that a tool the program does not have yet was asked for ("The <name> tool is not
// built yet.").
void NoticeToolNotBuilt(const std::string& name);
