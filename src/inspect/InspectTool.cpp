// Registers the unit tables, packet sniffing and the sniffer's replies.
#include "inspect/InspectTool.h"

#include "app/ToolRegistry.h"
#include "inspect/NodeDlg.h"
#include "inspect/PortTableDlg.h"
#include "inspect/ScanTableDlg.h"
#include "inspect/SniffDlg.h"
#include "model/AccessPoint.h"
#include "network/MsgBuf.h"

void RegisterInspectTool(CToolRegistry& registry) {
  registry.AddDialog(kOpClientTable, [](const std::vector<CAccessPoint*>& units) { return new CClientDlg(units); });
  registry.AddDialog(kOpNodeTable, [](const std::vector<CAccessPoint*>& units) { return new CNodeDlg(units); });
  registry.AddDialog(kOpScanTable, [](const std::vector<CAccessPoint*>& units) { return new CScanTableDlg(units); });
  registry.AddDialog(kOpPortTable, [](const std::vector<CAccessPoint*>& units) { return new CPortTableDlg(units); });
  registry.AddDialog(kOpSniffing, [](const std::vector<CAccessPoint*>& units) { return new CSniffDlg(units); });
  CDocHooks hooks;
  // On the polling thread: the unit's buffer takes the reply under its own lock; the document then
  // tells the open sniffing tool.
  hooks.m_SniffReply = [](CAccessPoint& unit, const CMsgBuf& msg) { unit.GetSniffState().OnReply(msg.Bytes()); };
  registry.AddDocHooks(std::move(hooks));
}
