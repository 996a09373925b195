// The serial logging tool, registered with the application.
#include "seriallog/SerialLogTool.h"

#include "app/ToolRegistry.h"
#include "seriallog/SerialLogDlg.h"

void RegisterSerialLogTool(CToolRegistry& registry) {
  registry.AddDialog(
      kOpSerialLogging, [](const std::vector<CAccessPoint*>& units) { return new CSerialLogDlg(units); },
      // Asked for again (perhaps hidden while logging): shown once more.
      [](CBaseDlg& open) {
        open.show();
        open.raise();
        open.activateWindow();
      });
  CFrameToolOps ops;
  ops.m_Find = [](CAccessPoint*) -> QWidget* { return CSerialLogDlg::Instance(); };
  ops.m_IsBusy = [](QWidget* dialog) {
    auto* serialLog = qobject_cast<CSerialLogDlg*>(dialog);
    return serialLog != nullptr && serialLog->IsLogging();
  };
  ops.m_Ok = [](QWidget* dialog) {
    if (auto* serialLog = qobject_cast<CSerialLogDlg*>(dialog)) serialLog->OnOK();
  };
  registry.AddFrameTool(EFrameTool::kSerialLogging, std::move(ops));
  CDocHooks hooks;
  hooks.m_IsSerialLoggingActive = [] { return CSerialLogDlg::IsLoggingActive(); };
  registry.AddDocHooks(std::move(hooks));
}
