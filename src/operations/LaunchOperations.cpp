#include "operations/LaunchOperations.h"

#include "app/MainFrame.h"
#include "app/ToolRegistry.h"
#include "operations/UnitLaunch.h"
#include "ui/OperationKinds.h"

void RegisterLaunchOperations(CToolRegistry& registry) {
  registry.AddOperation(kOpWebPage, EToolScope::kAllUnits, [](const std::vector<CAccessPoint*>& units, QPoint) {
    return OpenUnitWebPage(units, CMainFrame::Instance()) > 0;
  });
  registry.AddOperation(kOpTelnet, EToolScope::kAllUnits, [](const std::vector<CAccessPoint*>& units, QPoint) {
    return LaunchTelnet(units, CMainFrame::Instance()) > 0;
  });
}
