// The one entry point through which the views run an operation kind on the selected units, and the
// protocol by which a tool dialog is opened for them. The authentication dialog is the
// application's own; every other kind runs the tool registered for it in the tool registry, and a
// kind that no tool registered answers that its tool is not built yet.
#pragma once

#include <QPoint>

#include <functional>
#include <string>
#include <vector>

class CAccessPoint;
class CBaseDlg;

// Runs the operation of the kind for the units (possibly none), placing a tool's window at the
// point; true when an operation ran or a new tool dialog was shown, false when nothing new was
// opened (no tool, an open one brought back, a refusal).
bool OperationDispatcher(int kind, std::vector<CAccessPoint*> units, QPoint point);

// Opens the tool dialog that `make` builds for the operation kind (the client list opens with the
// node list's descriptor, so the kind is the caller's). A tool the program keeps one of (kinds 16,
// 17, 19, 20, 22) that is open already, or a tool of one unit open for that unit (opened for the
// same kind, or of the same exact class), is restored and focused instead (`onReuse` then runs for
// a single tool); the open one is looked for before anything is built. For one unit that cannot do
// the kind, the kind's data-type text names the unit in an error report; when no unit could be
// asked, error 182. Otherwise a modal tool is placed, registered, run and deleted; a modeless one
// asks its radios, makes its window, is placed by the kind's cascade step (within the screen),
// shown and registered, and then asks this computer. A tool built and then dropped never had a
// window and leaves everything as it was. True when a new tool was shown.
bool OpenToolDialog(int kind, const std::vector<CAccessPoint*>& units, QPoint point,
                    const std::function<CBaseDlg*()>& make,
                    const std::function<void(CBaseDlg& open)>& onReuse = {});

// Sniffing needs an authenticated session with the first unit: a unit the program has already
// authenticated passes; otherwise the authentication dialog runs (or an open one comes to the
// front) and the unit passes only once it has confirmed the password. True when it passed.
bool CheckSniffAuthentication(const std::vector<CAccessPoint*>& units, QPoint point);

// The units a single tool serves: the document's whole unit list (empty without a document).
std::vector<CAccessPoint*> AllDocumentUnits();
// The step, in cascade offsets, by which a new tool of the kind is moved from the asked point: 1 to
// 4 for the four unit tables, so that the tables opened together do not cover each other.
int CascadeStepOf(int kind);
// True for the kinds the program keeps one tool of, registered under the document's entry 0.
bool IsSingleToolKind(int kind);

// Tells the user that a tool the program does not have yet was asked for ("The <name> tool is not
// built yet.").
void NoticeToolNotBuilt(const std::string& name);
