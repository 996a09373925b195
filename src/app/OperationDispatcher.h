// The one entry point through which the views run an operation kind on the selected units. The
// tools themselves are not part of this program yet: every kind answers that its tool is not built.
#pragma once

#include <QPoint>

#include <string>
#include <vector>

class CAccessPoint;

// Runs the operation of the kind for the units (possibly none), placing a tool's window at the
// point; true when an operation ran.
bool OperationDispatcher(int kind, std::vector<CAccessPoint*> units, QPoint point);
// Tells the user that a tool the program does not have yet was asked for ("The <name> tool is not
// built yet.").
void NoticeToolNotBuilt(const std::string& name);
