// The operation dispatcher and the opening of tool dialogs.
#include "app/OperationDispatcher.h"

#include <QWidget>

#include <memory>
#include <string>

#include "Common/Logging/Logging.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/ToolRegistry.h"
#include "ui/OperationKinds.h"
#include "ui/ResCont.h"
#include "views/AuthDlg.h"
#include "views/BaseDlg.h"
#include "views/OpenDialogRegistry.h"

namespace {

constexpr int kDefaultCascadeStep = 60;
constexpr int kMaxCascade = 32;  // more tools than this on one spot stack up on the last place

void Tell(const std::string& text) {
  if (CMainFrame* frame = CMainFrame::Instance()) frame->QueueMessage(text);
}

// The point, moved down and right by the cascade step while a shown tool already sits there.
QPoint Cascade(QPoint point) {
  int stepX = kDefaultCascadeStep;
  int stepY = kDefaultCascadeStep;
  if (CApp* app = CApp::Instance()) {
    stepX = app->Options().m_CascadeStepX;
    stepY = app->Options().m_CascadeStepY;
  }
  for (int i = 0; i < kMaxCascade; ++i) {
    bool taken = false;
    for (const QWidget* open : OpenDialogsInOrder()) {
      if (open != nullptr && open->isVisible() && open->pos() == point) taken = true;
    }
    if (!taken) break;
    point += QPoint(stepX, stepY);
  }
  return point;
}

bool NotBuilt(int kind, const std::vector<CAccessPoint*>& units) {
  LOG_PRINTF(LogFlags(kLogInfo, kAreaApp), "Operation %d (%s) for %u unit(s): the tool is not built yet.\n", kind,
             OperationKindName(kind), static_cast<unsigned>(units.size()));
  if (kind < 0 || kind >= kOperationKindCount || kind == kOpNone15 || kind == kOpNone18) return false;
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

}  // namespace

bool OpenToolDialog(const std::type_info& toolClass, const std::vector<CAccessPoint*>& units, QPoint point,
                    const std::function<CBaseDlg*()>& make) {
  if (units.empty()) return false;
  if (units.size() == 1) {
    if (QWidget* open = FindOpenDialog(units.front(), toolClass)) {
      open->show();
      open->raise();
      open->activateWindow();
      return true;
    }
  }
  std::unique_ptr<CBaseDlg> tool(make());
  if (!tool) return false;
  if (!tool->RequestData()) {
    const int textId = GetDataTypeStringId(static_cast<uint32_t>(tool->GetDataType()));
    const std::string text = textId != 0 ? LoadResString(textId) : std::string();
    LOG_PRINTF(LogFlags(kLogInfo, kAreaApp), "No unit of %u supports the operation.\n",
               static_cast<unsigned>(units.size()));
    if (!text.empty()) Tell(text);
    return false;
  }
  const QPoint at = Cascade(point);
  if (tool->IsModalTool()) {
    tool->MoveTo(at);
    RegisterOpenDialog(units, tool.get());
    tool->DoModal();
    // Its window has gone by now and took it out of the registry; deleting it is ours.
    return true;
  }
  if (!tool->CreateModeless()) return false;
  tool->MoveTo(at);
  tool->show();
  CBaseDlg* shown = tool.release();  // deletes itself once its window goes
  RegisterOpenDialog(units, shown);
  shown->RequestLocal();
  return true;
}

bool OperationDispatcher(int kind, std::vector<CAccessPoint*> units, QPoint point) {
  if (kind == kOpAuthentication) {
    if (units.empty() || units.front() == nullptr) return false;
    const std::vector<CAccessPoint*> one{units.front()};
    return OpenToolDialog(typeid(CAuthDlg), one, point, [&one] { return new CAuthDlg(one); });
  }
  if (const COperationTool* tool = ToolRegistry().Operation(kind)) return RunTool(kind, *tool, units, point);
  return NotBuilt(kind, units);
}

void NoticeToolNotBuilt(const std::string& name) {
  if (CMainFrame* frame = CMainFrame::Instance()) frame->QueueMessage("The " + name + " tool is not built yet.");
}
