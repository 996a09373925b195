// The inspection tools, registered with the application.
#include "inspect/InspectTool.h"

#include "app/App.h"
#include "app/ToolRegistry.h"
#include "inspect/ExportDlg.h"
#include "inspect/ScanDlg.h"

namespace {

bool RunExport(QWidget* parent, std::string& exportFile) {
  CApp* app = CApp::Instance();
  if (app == nullptr) return false;
  CExportDlg dialog(parent, app->Document(), [app](ITreeOut& out) { app->WriteAppInfo(out); });
  dialog.SetFileName(exportFile);
  dialog.OnInitDialog();
  dialog.exec();
  if (!dialog.IsWritten()) return false;
  exportFile = dialog.GetFileName();
  return true;
}

void RunRemoteScan(QWidget* parent) {
  CApp* app = CApp::Instance();
  if (app == nullptr) return;
  CScanDlg dialog(parent, app->Options(), app->Document(), [app] { app->Options().SaveToRegistry(); });
  dialog.OnInitDialog();
  dialog.exec();
}

}  // namespace

void RegisterInspectTool(CToolRegistry& registry) {
  CFrameCommands commands;
  commands.m_Export = &RunExport;
  commands.m_RemoteScan = &RunRemoteScan;
  registry.AddFrameCommands(std::move(commands));
}
