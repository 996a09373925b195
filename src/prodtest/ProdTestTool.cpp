// Registration of the production test with the application's tool registry.
#include "prodtest/ProdTestTool.h"

#include "app/ToolRegistry.h"
#include "prodtest/ProdDeviceDlg.h"
#include "prodtest/ProdTestDlg.h"
#include "prodtest/ProdTestLink.h"

void RegisterProdTestTool(CToolRegistry& registry) {
  // Where the document applies a reply, on the user-interface thread: the link only queues the
  // event for the window.
  CDocHooks hooks;
  hooks.m_ProdTestUnitUpdate = [](CAccessPoint& unit) { ProdTestLinkInstance()->UnitUpdate(unit); };
  hooks.m_ProdTestPingResponse = [](CAccessPoint& unit, int64_t /*receiveTime*/, uint32_t sequence) {
    ProdTestLinkInstance()->PingResponse(unit, sequence);
  };
  hooks.m_ProdTestChannelChanged = [](CAccessPoint& unit, uint16_t status) {
    ProdTestLinkInstance()->ChannelChanged(unit, status);
  };
  registry.AddDocHooks(std::move(hooks));
  // Before the records go (Clear All, an import): the open test ends and its window closes.
  registry.AddUnitsRemovingHook([] {
    if (CProdTestDlg* open = CProdTestDlg::OpenInstance()) open->OnUnitsRemoved();
  });

  CFrameCommands commands;
  commands.m_ProductionTest = [](QWidget* parent, const std::vector<CAccessPoint*>& units) {
    CProdTestDlg dialog(units, parent);
    dialog.DoModal();
  };
  // The device record dialog opens modally, for one unit or none.
  commands.m_ProductionDevice = [](QWidget* parent, CAccessPoint* unit) {
    CProdDeviceDlg dialog(unit, parent);
    dialog.DoModal();
  };
  registry.AddFrameCommands(std::move(commands));
}
