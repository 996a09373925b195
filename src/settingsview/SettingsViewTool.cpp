// The settings viewer, registered with the application: kind 17 opens the one viewer, and the
// frame finds it under this computer's entry to restart it when settings arrive.
#include "settingsview/SettingsViewTool.h"

#include <typeinfo>

#include "app/ToolRegistry.h"
#include "settingsview/ViewConfigDlg.h"
#include "ui/OperationKinds.h"
#include "views/OpenDialogRegistry.h"

void RegisterSettingsViewTool(CToolRegistry& registry) {
  registry.AddDialog(kOpSettingsViewer,
                     [](const std::vector<CAccessPoint*>& units) { return new CViewConfigDlg(units); });
  CFrameToolOps ops;
  ops.m_Find = [](CAccessPoint* unit) { return FindOpenDialog(unit, typeid(CViewConfigDlg)); };
  ops.m_RestartRetrieval = [](QWidget* dialog) {
    if (auto* viewer = qobject_cast<CViewConfigDlg*>(dialog)) viewer->RestartRetrieval();
  };
  registry.AddFrameTool(EFrameTool::kSettingsViewer, std::move(ops));
}
