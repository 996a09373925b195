// The plan tables, handed to the document through the tool registry.
#include "commissioning/CommissioningTool.h"

#include <memory>

#include "app/ToolRegistry.h"
#include "commissioning/AutoCfgCsv.h"
#include "commissioning/CommissionCsv.h"
#include "model/DocHost.h"
#include "model/LumoraDoc.h"

namespace {

// A plan that cannot be written is told over the main window.
void ShowWriteError(const std::string& text, const std::string& caption) {
  if (CLumoraDoc* doc = GetDocument()) doc->GetDocHost().ShowMessageBox(text, caption);
}

}  // namespace

void RegisterCommissioningTool(CToolRegistry& registry) {
  CDocHooks hooks;
  hooks.m_CreateConfigPlan = []() -> std::unique_ptr<IConfigPlan> { return std::make_unique<CAutoCfgCsv>(); };
  hooks.m_CreateMgmtPlan = []() -> std::unique_ptr<IMgmtPlan> {
    return std::make_unique<CCommissionCsv>(&ShowWriteError);
  };
  registry.AddDocHooks(std::move(hooks));
}
