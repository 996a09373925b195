// The acceptance test's rules: which command is enabled where for which selection, and what each
// must show then (its window, the refusal named for a unit without the capability, the outside
// program it starts), from the command table of the windows and tools.
#include <algorithm>
#include <string>
#include <vector>

#include "AcceptanceLab.h"
#include "model/AccessPoint.h"
#include "model/LumoraDoc.h"
#include "operations/UnitLaunch.h"
#include "ui/CommandIds.h"

namespace {

// The tables of the operation kinds 5 to 8 and the event log, with the refusal a unit gets that
// does not keep one.
struct STable {
  int m_Kind;
  const char* m_Window;
  const char* m_Refusal;
};
constexpr STable kTables[] = {
    {kOpClientTable, "CClientDlg", "does not report an address table"},
    {kOpNodeTable, "CNodeDlg", "does not report an address table"},
    {kOpScanTable, "CScanTableDlg", "does not report a scan list"},
    {kOpPortTable, "CPortTableDlg", "does not report a port table"},
    {kOpEventLog, "CEventTableDlg", "does not keep an event log"},
};
const STable& TableOf(int kind) {
  for (const STable& t : kTables) {
    if (t.m_Kind == kind) return t;
  }
  return kTables[0];
}
// The tools of one unit that the dispatcher refuses, by name, to a unit without the capability.
struct SUnitTool {
  uint32_t m_Command;
  const char* m_Window;
  int m_Kind;
  const char* m_Refusal;
};
constexpr SUnitTool kUnitTools[] = {
    {kCmdPing, "CPingDlg", kOpPing, "does not answer ping"},
    {kCmdSniffing, "CSniffDlg", kOpSniffing, "does not support packet sniffing"},
    {kCmdEventLogging, "CLogEventsDlg", kOpEventLogging, "does not keep an event log"},
};
constexpr int kAllTablesKinds[] = {kOpClientTable, kOpNodeTable, kOpScanTable, kOpPortTable};
constexpr int kTablesForAll = 2;  // "all tables" is enabled for a unit that keeps this many

// The windows of the commands that open one window of their own, and the kind of its tool.
struct SToolWindow {
  uint32_t m_Command;
  const char* m_Window;
  bool m_UnitData;
};
const SToolWindow kToolWindows[] = {
    {kCmdSetIp, "CAssignDlg", true},
    {kCmdProperties, "CProps", true},
    {kCmdConfigUpdate, "CUpdCfg", true},
    {kCmdSettingsViewer, "CViewConfigDlg", false},
    {kCmdSerialLogging, "CSerialLogDlg", false},
    {kCmdForeignAp, "CForeignAPDlg", false},
    {kCmdAutoCommissioning, "CAutoCfgSettings", false},
    {kCmdCommissioningProgress, "CAutoCfgUpdate", true},
    {kCmdDeviceManagement, "CConfigMgmt", false},
    {kCmdProductionDevice, "CProdDeviceDlg", false},
};

}  // namespace

bool AcceptanceLabTest::Enables(EWhere where, uint32_t command, const std::vector<CAccessPoint*>& selection) const {
  const int kind = FindOperationKind(command);
  const bool list = where == EWhere::kList;
  if (selection.empty()) {
    // The list: the tools that need no unit, and the production tools (no rule of their own).
    if (list) {
      for (uint32_t c : {kCmdSerialLogging, kCmdSettingsViewer, kCmdForeignAp, kCmdAutoCommissioning,
                         kCmdDeviceManagement, kCmdProductionTest, kCmdProductionDevice}) {
        if (c == command) return true;
      }
      return false;
    }
    // The topology: the tools that need no unit; a command that would do nothing is not offered.
    for (int k : {kOpSerialLogging, kOpSettingsViewer, kOpForeignAp, kOpAutoCommissioning, kOpDeviceManagement}) {
      if (k == kind) return true;
    }
    return command == kCmdProductionDevice;
  }
  if (selection.size() > 1) return command != kCmdCommissioningProgress;
  const CAccessPoint& unit = *selection.front();
  // A unit's menu does not offer the commissioning progress (only a train unit's menu in a train
  // topology would).
  if (command == kCmdCommissioningProgress && where != EWhere::kTopology) return false;
  // The topology's context menu asks the unit for every entry of an operation kind.
  if (where == EWhere::kTopologyMenu && kind != kNoOperationKind) return unit.CanSend(static_cast<uint32_t>(kind));
  switch (command) {
    case kCmdAllTables: {
      int tables = 0;
      for (int k : kAllTablesKinds) tables += unit.CanSend(static_cast<uint32_t>(k)) ? 1 : 0;
      return tables >= kTablesForAll;
    }
    case kCmdEventLogging:
      return unit.CanSend(kOpEventLog);
    case kCmdCommissioningProgress:
      return !list && m_pApp->Document()->GetCommissioningFlags().autoCommissioningActive && unit.IsUncommissioned();
    case kCmdPing:
      if (list) return !unit.IsLocalInterface();
      break;
    case kCmdSettingsViewer:
      if (list) return true;
      break;
    default:
      break;
  }
  return kind == kNoOperationKind || unit.CanSend(static_cast<uint32_t>(kind));
}

SExpected AcceptanceLabTest::Expect(EWhere where, uint32_t command, const std::vector<CAccessPoint*>& selection) const {
  SExpected e;
  e.m_Enabled = Enables(where, command, selection);
  const CAccessPoint* unit = selection.size() == 1 ? selection.front() : nullptr;
  const int kind = FindOperationKind(command);
  const auto can = [unit](int k) { return unit == nullptr || unit->CanSend(static_cast<uint32_t>(k)); };
  const auto table = [&](int k) {
    const STable& t = TableOf(k);
    if (can(k)) {
      e.m_Windows.push_back({t.m_Window, k, true});
    } else {
      e.m_Refusals.push_back(t.m_Refusal);
    }
  };
  const auto window = [&](const char* windowClass, int k, bool unitData, const char* refusal) {
    if (can(k)) {
      e.m_Windows.push_back({windowClass, k, unitData});
    } else {
      e.m_Refusals.push_back(refusal);
    }
  };
  switch (command) {
    case kCmdWebPage:
      e.m_Program = kBrowserProgram;
      e.m_ProgramKind = kOpWebPage;
      return e;
    case kCmdTelnetConsole:
      e.m_Program = kTerminalProgram;
      e.m_ProgramKind = kOpTelnet;
      return e;
    case kCmdClientTable:
    case kCmdNodeTable:
    case kCmdScanTable:
    case kCmdPortTable:
    case kCmdEventLog:
      table(kind);
      return e;
    case kCmdAllTables:
      for (int k : kAllTablesKinds) table(k);
      return e;
    case kCmdProductionTest: {
      // The topology has no production test of its own: a node's entry opens its tables.
      if (where != EWhere::kList) {
        for (int k : kAllTablesKinds) table(k);
        return e;
      }
      std::vector<const CAccessPoint*> extended;
      if (selection.empty()) {
        for (const SLabUnit& lab : kUnits) {
          if (Unit(lab.m_Name)->HasExtendedInfo()) extended.push_back(Unit(lab.m_Name));
        }
      } else {
        for (const CAccessPoint* u : selection) {
          if (u->HasExtendedInfo()) extended.push_back(u);
        }
      }
      if (extended.size() == 3 && selection.size() == 3) {
        e.m_Windows.push_back({"CProdTestDlg", kNoOperationKind, false});
      } else {
        e.m_Refusals.push_back("3 units must be selected");
      }
      return e;
    }
    case kCmdPing:
    case kCmdSniffing:
    case kCmdEventLogging:
      for (const SUnitTool& tool : kUnitTools) {
        if (tool.m_Command == command) window(tool.m_Window, tool.m_Kind, true, tool.m_Refusal);
      }
      // A unit not yet authenticated asks for its password before it is sniffed.
      if (command == kCmdSniffing) e.m_Optional.push_back("CAuthDlg");
      return e;
    case kCmdFirmwareUpdate:
      // Several units share one window that lists them all.
      if (selection.size() > 1) {
        e.m_Windows.push_back({"CUpdFwMulti", kOpFirmwareUpdate, false});
        return e;
      }
      // A train unit gets its image by TFTP first, then the same dialog as every unit.
      if (unit != nullptr && unit->IsTrain()) e.m_Windows.push_back({"CUpdTrainDlg", kOpFirmwareUpdate, true});
      e.m_Windows.push_back({"CUpdfwDlg", kOpFirmwareUpdate, true});
      return e;
    default:
      break;
  }
  // Several units share one window, when they are all of one mode (network type) and product.
  if (command == kCmdConfigUpdate && selection.size() > 1) {
    const CAccessPoint& first = *selection.front();
    const auto capable = [](const CAccessPoint* u) { return u->CanSend(kOpConfigUpdate); };
    if (!std::all_of(selection.begin(), selection.end(),
                     [&](const CAccessPoint* u) { return !capable(u) || u->m_mode == first.m_mode; })) {
      e.m_Refusals.push_back("A mix of Network Types have been selected");
    } else if (!std::all_of(selection.begin(), selection.end(),
                            [&](const CAccessPoint* u) { return !capable(u) || u->m_product == first.m_product; })) {
      e.m_Refusals.push_back("A mix of Product Types have been selected");
    } else {
      e.m_Windows.push_back({"CUpdCfgMulti", kOpConfigUpdate, false});
    }
    return e;
  }
  for (const SToolWindow& tool : kToolWindows) {
    if (tool.m_Command == command) e.m_Windows.push_back({tool.m_Window, kind, tool.m_UnitData});
  }
  // The commissioning progress refuses to commission while the settings name no configuration file
  // for the unit's role (the lab's settings name none).
  if (command == kCmdCommissioningProgress) {
    e.m_Refusals.push_back("Cannot continue, please set a file in the Settings");
  }
  // Device management names the channels of the units' country, and says so when it finds none
  // (the basic unit and the PC report no product to read a country from).
  if (command == kCmdDeviceManagement) e.m_Notices.push_back("Was not able to retrieve the Channel List");
  return e;
}
