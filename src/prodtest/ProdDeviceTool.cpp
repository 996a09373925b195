// The device record dialog opens modally from the frame's command, for one unit or none.
#include "prodtest/ProdDeviceTool.h"

#include "app/ToolRegistry.h"
#include "prodtest/ProdDeviceDlg.h"

void RegisterProdDeviceTool(CToolRegistry& registry) {
  CFrameCommands commands;
  commands.m_ProductionDevice = [](QWidget* parent, CAccessPoint* unit) {
    CProdDeviceDlg dialog(unit, parent);
    dialog.DoModal();
  };
  registry.AddFrameCommands(std::move(commands));
}
