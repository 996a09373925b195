// The inspection tools, registered with the application: the unit tables, packet sniffing and the
// sniffer's replies, the export and the remote-scan settings.
#include "inspect/InspectTool.h"

#include "app/App.h"
#include "app/ToolRegistry.h"
#include "inspect/EventTableDlg.h"
#include "inspect/ExportDlg.h"
#include "inspect/LogEventsDlg.h"
#include "inspect/NodeDlg.h"
#include "inspect/PingTool.h"
#include "inspect/PortTableDlg.h"
#include "inspect/PropertiesOperation.h"
#include "inspect/ScanDlg.h"
#include "inspect/ScanTableDlg.h"
#include "inspect/SniffDlg.h"
#include "model/AccessPoint.h"
#include "network/MsgBuf.h"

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

  registry.AddDialog(kOpClientTable, [](const std::vector<CAccessPoint*>& units) { return new CClientDlg(units); });
  registry.AddDialog(kOpNodeTable, [](const std::vector<CAccessPoint*>& units) { return new CNodeDlg(units); });
  registry.AddDialog(kOpScanTable, [](const std::vector<CAccessPoint*>& units) { return new CScanTableDlg(units); });
  registry.AddDialog(kOpPortTable, [](const std::vector<CAccessPoint*>& units) { return new CPortTableDlg(units); });
  registry.AddDialog(kOpSniffing, [](const std::vector<CAccessPoint*>& units) { return new CSniffDlg(units); });
  registry.AddOperation(kOpProperties, EToolScope::kAllUnits, [](const std::vector<CAccessPoint*>& units, QPoint point) {
    return PropertiesOperation(units, point) != 0;
  });
  CFrameToolOps properties;
  properties.m_Find = &FindPropsDialog;
  registry.AddFrameTool(EFrameTool::kProperties, std::move(properties));
  registry.AddDialog(kOpEventLog, [](const std::vector<CAccessPoint*>& units) { return new CEventTableDlg(units); });
  registry.AddDialog(kOpEventLogging, [](const std::vector<CAccessPoint*>& units) { return new CLogEventsDlg(units); });
  CDocHooks hooks;
  // Where the document applies the unit's replies: the unit's buffer takes the reply; the document
  // then tells the open sniffing tool.
  hooks.m_SniffReply = [](CAccessPoint& unit, const CMsgBuf& msg) { unit.GetSniffState().OnReply(msg.Bytes()); };
  registry.AddDocHooks(std::move(hooks));
  RegisterPingTools(registry);
}
