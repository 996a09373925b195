// Registration of the ping tools with the application's tool registry.
#include "inspect/PingTool.h"

#include "app/ToolRegistry.h"
#include "inspect/PingDlg.h"
#include "inspect/PingResults.h"
#include "ui/OperationKinds.h"

void RegisterPingTools(CToolRegistry& registry) {
  CDocHooks hooks;
  // Where the document applies the unit's replies: each ping reply of a unit whose results a ping
  // dialog attached.
  hooks.m_PingResponse = &DeliverPingResponse;
  registry.AddDocHooks(std::move(hooks));
  registry.AddDialog(kOpPing, [](const std::vector<CAccessPoint*>& units) { return new CPingDlg(units); });
}
