// The serial logging tool, registered with the application.
#include "seriallog/SerialLogTool.h"

#include "app/ToolRegistry.h"
#include "seriallog/SerialLogDlg.h"

void RegisterSerialLogTool(CToolRegistry& registry) {
  registry.AddDialog(
      kOpSerialLogging,
      [](const std::vector<CAccessPoint*>& units) -> CBaseDlg* {
        // The one dialog is found however it was left: shown, hidden while logging, or taken out of
        // the open dialogs by "close all" while it went on logging. No second one is made.
        if (CSerialLogDlg* open = CSerialLogDlg::Instance()) {
          open->Reopen();
          return nullptr;
        }
        return new CSerialLogDlg(units);
      },
      // Asked for again while registered: the same.
      [](CBaseDlg& open) {
        if (auto* serialLog = qobject_cast<CSerialLogDlg*>(&open)) serialLog->Reopen();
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
  // Before the records go, the sessions end and the dialog closes, registered or not.
  registry.AddUnitsRemovingHook([] {
    if (CSerialLogDlg* open = CSerialLogDlg::Instance()) open->CloseForUnitsRemoved();
  });
}
