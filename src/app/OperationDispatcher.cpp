// The operation dispatcher and the opening of tool dialogs.
#include "app/OperationDispatcher.h"

#include <QWidget>

#include <memory>
#include <string>
#include <typeinfo>

#include "Common/Logging/Logging.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/ToolRegistry.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "ui/ErrorReport.h"
#include "ui/OperationKinds.h"
#include "ui/ResCont.h"
#include "views/AuthDlg.h"
#include "views/BaseDlg.h"
#include "views/OpenDialogRegistry.h"

namespace {

constexpr int kDefaultCascadeOffset = 60;  // the options' default, used while there are none
constexpr int kErrorNobodyAsked = 182;      // no unit of the tool can do its operation

// Shifts of new tool windows, in cascade offsets, by kind: the four unit tables step apart.
constexpr int kCascadeSteps[kOperationKindCount] = {0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0,
                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

CLumoraDoc* Document() {
  CApp* app = CApp::Instance();
  return app != nullptr ? app->Document() : nullptr;
}

// The document's entry 0 (this computer), under which the single tools are registered.
CAccessPoint* FirstEntry() {
  CLumoraDoc* doc = Document();
  return doc != nullptr ? doc->GetAccessPoint(0) : nullptr;
}

QWidget* MainWindow() { return CMainFrame::Instance(); }

void Restore(QWidget* open) {
  open->setWindowState(open->windowState() & ~Qt::WindowMinimized);
  open->show();
  open->raise();
  open->activateWindow();
}

// The data-type text of the kind with the unit's display name in it.
std::string RefusalText(int textId, const std::string& displayName) {
  std::string text = LoadResString(textId);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, displayName);
  return text;
}

// The tool the dispatcher opened for the kind that is registered under `key`, or null.
QWidget* FindOpenTool(CAccessPoint* key, int kind) {
  return FindOpenDialogWhere(key, [kind](QWidget& dialog) {
    const auto* tool = qobject_cast<const CBaseDlg*>(&dialog);
    return tool != nullptr && tool->GetOpenedKind() == kind;
  });
}

void Report(int code, const std::string& text) {
  ReportAppError(ErrorReport{code, text.empty() ? nullptr : text.c_str(), 0, MainWindow()});
}

bool NotBuilt(int kind, const std::vector<CAccessPoint*>& units) {
  LOG_PRINTF(LogFlags(kLogInfo, kAreaApp), "Operation %d (%s) for %u unit(s): the tool is not built yet.\n", kind,
             OperationKindName(kind), static_cast<unsigned>(units.size()));
  if (kind < 0 || kind >= kOperationKindCount || kind == kOpNone15 || kind == kOpNone18) return false;
  // The commissioning of one unit runs only beside an open commissioning settings tool.
  if (kind == kOpCommissioningProgress) return false;
  // The list opens device management hidden at start-up (and after clearing) with no units: that
  // is no request of the user's, so it gets no notice.
  if (kind == kOpDeviceManagement && units.empty()) return false;
  NoticeToolNotBuilt(OperationKindName(kind));
  return false;
}

// Runs the registered tool: once for each unit when it is per unit, else once for the selection.
bool RunTool(int kind, const COperationTool& tool, const std::vector<CAccessPoint*>& units, QPoint point) {
  LOG_PRINTF(LogFlags(kLogInfo, kAreaApp), "Operation %d (%s) for %u unit(s).\n", kind, OperationKindName(kind),
             static_cast<unsigned>(units.size()));
  if (tool.m_Scope == EToolScope::kAllUnits) return tool.m_Open(units, point);
  bool ran = false;
  for (CAccessPoint* unit : units) {
    if (unit != nullptr && tool.m_Open({unit}, point)) ran = true;
  }
  return ran;
}

bool OpenDialogTool(int kind, const CDialogTool& tool, const std::vector<CAccessPoint*>& selection, QPoint point) {
  const std::vector<CAccessPoint*> units = IsSingleToolKind(kind) ? AllDocumentUnits() : selection;
  LOG_PRINTF(LogFlags(kLogInfo, kAreaApp), "Operation %d (%s) for %u unit(s).\n", kind, OperationKindName(kind),
             static_cast<unsigned>(units.size()));
  if (units.empty()) {
    // A tool serves at least one unit: with none, nobody could be asked.
    Report(kErrorNobodyAsked, std::string());
    return false;
  }
  if (kind == kOpSniffing && !CheckSniffAuthentication(units, point)) return false;
  const ToolDialogFactory& make = tool.m_Make;
  return OpenToolDialog(kind, units, point, [&make, &units] { return make(units); }, tool.m_OnReuse);
}

}  // namespace

int CascadeStepOf(int kind) { return kind >= 0 && kind < kOperationKindCount ? kCascadeSteps[kind] : 0; }

bool IsSingleToolKind(int kind) {
  return kind == kOpSerialLogging || kind == kOpSettingsViewer || kind == kOpForeignAp ||
         kind == kOpAutoCommissioning || kind == kOpDeviceManagement;
}

std::vector<CAccessPoint*> AllDocumentUnits() {
  std::vector<CAccessPoint*> units;
  CLumoraDoc* doc = Document();
  if (doc == nullptr) return units;
  const size_t count = doc->GetAccessPointCount();
  for (size_t i = 0; i < count; ++i) {
    if (CAccessPoint* unit = doc->GetAccessPoint(i)) units.push_back(unit);
  }
  return units;
}

bool OpenToolDialog(int kind, const std::vector<CAccessPoint*>& units, QPoint point,
                    const std::function<CBaseDlg*()>& make, const std::function<void(CBaseDlg& open)>& onReuse) {
  if (units.empty()) return false;
  const bool single = IsSingleToolKind(kind);
  CAccessPoint* const oneUnit = !single && units.size() == 1 ? units.front() : nullptr;
  const bool lookedFor = single || oneUnit != nullptr;
  CAccessPoint* const key = single ? FirstEntry() : oneUnit;
  const auto reuse = [&](QWidget* open) {
    Restore(open);
    if (single && onReuse) onReuse(*static_cast<CBaseDlg*>(open));
    return false;
  };
  // The open tool is looked for before a new one is built: nothing is made only to be dropped.
  if (lookedFor) {
    if (QWidget* open = FindOpenTool(key, kind)) return reuse(open);
  }
  if (oneUnit != nullptr && !oneUnit->CanSend(static_cast<uint32_t>(kind))) {
    const int textId = GetDataTypeStringId(KindDataTypeOf(kind));
    const std::string name = oneUnit->GetDisplayName();
    LOG_PRINTF(LogFlags(kLogInfo, kAreaApp), "%s cannot do operation %d.\n", name.c_str(), kind);
    Report(textId, RefusalText(textId, name));
    return false;
  }
  std::unique_ptr<CBaseDlg> tool(make());
  if (!tool) return false;
  // One of its class that was registered some other way is brought back all the same; the new
  // one, which never had a window, goes without a trace.
  if (lookedFor) {
    if (QWidget* open = FindOpenDialog(key, typeid(*tool))) return reuse(open);
  }
  if (!tool->RequestData()) {
    LOG_PRINTF(LogFlags(kLogInfo, kAreaApp), "No unit of %u supports operation %d.\n",
               static_cast<unsigned>(units.size()), kind);
    Report(kErrorNobodyAsked, LoadResString(kErrorNobodyAsked));
    return false;
  }
  const std::vector<CAccessPoint*> registeredUnder = single ? std::vector<CAccessPoint*>{FirstEntry()} : units;
  tool->SetOpenedKind(kind);
  if (tool->IsModalTool()) {
    tool->MoveTo(point);
    RegisterOpenDialog(registeredUnder, tool.get());
    tool->DoModal();
    // Its window has gone by now and took it out of the registry; deleting it is ours.
    return true;
  }
  if (!tool->CreateModeless()) return false;
  int offsetX = kDefaultCascadeOffset;
  int offsetY = kDefaultCascadeOffset;
  if (CApp* app = CApp::Instance()) {
    offsetX = app->Options().m_CascadeStepX;
    offsetY = app->Options().m_CascadeStepY;
  }
  const int step = CascadeStepOf(kind);
  QRect rect(point + QPoint(step * offsetX, step * offsetY), tool->size());
  if (const CMainFrame* frame = CMainFrame::Instance()) frame->ClampRectToScreen(rect);
  tool->MoveTo(rect.topLeft());
  tool->show();
  CBaseDlg* shown = tool.release();  // deletes itself once its window goes
  RegisterOpenDialog(registeredUnder, shown);
  shown->RequestLocal();
  return true;
}

bool CheckSniffAuthentication(const std::vector<CAccessPoint*>& units, QPoint point) {
  if (units.empty() || units.front() == nullptr) return false;
  CAccessPoint* unit = units.front();
  // Only a session the unit has confirmed counts: an answer it has not accepted yet is no proof.
  if (unit->GetAuthState().IsAuthenticated()) return true;
  bool accepted = false;
  if (QWidget* open = FindOpenDialog(unit, typeid(CAuthDlg))) {
    Restore(open);
  } else {
    CAuthDlg dialog({unit});
    dialog.MoveTo(point);
    RegisterOpenDialog({unit}, &dialog);
    accepted = dialog.DoModal() == QDialog::Accepted;
  }
  return accepted && unit->GetAuthState().IsAuthenticated();
}

bool OperationDispatcher(int kind, std::vector<CAccessPoint*> units, QPoint point) {
  if (kind == kOpAuthentication) {
    if (units.empty() || units.front() == nullptr) return false;
    const std::vector<CAccessPoint*> one{units.front()};
    return OpenToolDialog(kind, one, point, [&one] { return new CAuthDlg(one); });
  }
  if (const COperationTool* tool = ToolRegistry().Operation(kind)) return RunTool(kind, *tool, units, point);
  if (const CDialogTool* tool = ToolRegistry().Dialog(kind)) return OpenDialogTool(kind, *tool, units, point);
  return NotBuilt(kind, units);
}

void NoticeToolNotBuilt(const std::string& name) {
  if (CMainFrame* frame = CMainFrame::Instance()) frame->QueueMessage("The " + name + " tool is not built yet.");
}
