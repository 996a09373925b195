// The foreign-AP detection dialog opens for kind 19; the main frame finds it and asks whether it
// detects.
#include "foreignap/ForeignApTool.h"

#include <typeinfo>

#include "app/ToolRegistry.h"
#include "foreignap/ForeignAPDlg.h"
#include "views/OpenDialogRegistry.h"

namespace {

// The frame asks under the document's entry 0 (this computer), where every single tool is registered.
QWidget* FindForeignAp(CAccessPoint* unit) { return FindOpenDialog(unit, typeid(CForeignAPDlg)); }

}  // namespace

void RegisterForeignApTool(CToolRegistry& registry) {
  registry.AddDialog(kOpForeignAp, [](const std::vector<CAccessPoint*>& units) { return new CForeignAPDlg(units); });
  CFrameToolOps ops;
  ops.m_Find = &FindForeignAp;
  ops.m_IsBusy = [](QWidget* dialog) {
    const auto* tool = dynamic_cast<const CForeignAPDlg*>(dialog);
    return tool != nullptr && tool->IsActive();
  };
  // Close dialogs: detection that runs stops as Stop stops it (its lamp reset) before the window
  // closes.
  ops.m_EndWork = [](QWidget* dialog) {
    auto* tool = dynamic_cast<CForeignAPDlg*>(dialog);
    if (tool != nullptr && tool->IsActive()) tool->OnStop();
  };
  registry.AddFrameTool(EFrameTool::kForeignAp, std::move(ops));
}
