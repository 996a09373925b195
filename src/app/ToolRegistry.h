// Where the tool libraries plug into the application. At start-up, before the application builds
// the document, each tool library registers what it brings: the operation kinds it opens, the
// single tools the main frame looks at, and the document-host hooks it serves. Whatever no tool
// registered keeps the application's default: its kind says the tool is not built yet, its frame
// tool is never open, its hook does what the document host does by default.
// The registry is filled before the document and the polling thread exist (tests refill it between
// cases), so it is read without a lock.
#pragma once

#include <QPoint>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FrameTools.h"
#include "ui/OperationKinds.h"

class CAccessPoint;
class CBaseDlg;
class CMsgBuf;
class QWidget;
class IConfigPlan;
class IIpAssigner;
class IMgmtPlan;
struct StatusLogSettings;

// Whether an operation kind opens one tool for each selected unit or one tool for all of them.
enum class EToolScope { kPerUnit, kAllUnits };

// Opens the tool for the units (one unit when the kind is per unit; the selection, possibly empty,
// when it is for all), placing its window at the point; true when the tool ran. A dialog tool
// usually opens through OpenToolDialog.
using ToolOpener = std::function<bool(const std::vector<CAccessPoint*>& units, QPoint point)>;

struct COperationTool {
  EToolScope m_Scope = EToolScope::kAllUnits;
  ToolOpener m_Open;
};

// Builds the tool dialog of a kind for its units: the selection for a unit tool, the document's
// whole unit list for a tool the program keeps one of (kinds 16, 17, 19, 20 and 22). The
// dispatcher does the rest: reuse, the capability check, placing, registering and showing.
using ToolDialogFactory = std::function<CBaseDlg*(const std::vector<CAccessPoint*>& units)>;

struct CDialogTool {
  ToolDialogFactory m_Make;
  // The open dialog asked for again (single tools only; may be empty).
  std::function<void(CBaseDlg& open)> m_OnReuse;
};

// The document-host hooks a tool may serve, with the meaning of the IDocHost members of the same
// names. The document calls them on the model's thread, where replies are applied; a hook opens no
// modal box and waits for nothing.
struct CDocHooks {
  // production test
  std::function<void(CAccessPoint& unit)> m_ProdTestUnitUpdate;
  std::function<void(CAccessPoint& unit, int64_t receiveTime, uint32_t sequence)> m_ProdTestPingResponse;
  std::function<void(CAccessPoint& unit, uint16_t status)> m_ProdTestChannelChanged;
  // ping and sniffing
  std::function<void(CAccessPoint& unit, int64_t receiveTime, uint32_t session, uint32_t sequence)> m_PingResponse;
  std::function<void(CAccessPoint& unit, const CMsgBuf& msg)> m_SniffReply;
  // settings viewer
  std::function<void()> m_RestartSettingsRetrieval;
  // image checks
  std::function<int(std::string& error, const std::string& path, std::string& version, uint32_t& platform)>
      m_ChkFWFileVer;
  std::function<int(std::string& error, const std::string& path, uint32_t& mode, uint32_t& platform)>
      m_ChkConfigFile;
  std::function<int(std::string& error, const std::string& path, uint32_t& version)> m_ChkConfigFileVer;
  // plan tables and temporary addresses
  std::function<std::unique_ptr<IConfigPlan>()> m_CreateConfigPlan;
  std::function<std::unique_ptr<IMgmtPlan>()> m_CreateMgmtPlan;
  std::function<std::unique_ptr<IIpAssigner>(CAccessPoint& unit)> m_CreateIpAssigner;
  // auto-commissioning
  std::function<bool()> m_IsAutoCommissioningDialogOpen;
  std::function<bool()> m_IsTemporaryIpOptionOn;
  std::function<void(CAccessPoint& unit)> m_PostCommissionFromPlan;
  std::function<void(CAccessPoint& unit)> m_PostCommissionFromSettings;
  std::function<void(const std::string& line)> m_AddCommissioningLog;
  std::function<void(CAccessPoint& unit)> m_MatchCommissionRow;
  // Auto-commissioning is switched on now (its window exists and is active); the option word keeps
  // the active bit for the next opening, so the status log asks the tool instead.
  std::function<bool()> m_IsAutoCommissioningActive;
  // device management
  std::function<bool()> m_IsDeviceManagementDialogOpen;
  std::function<bool()> m_IsLedNotificationOn;
  std::function<void(CAccessPoint& unit)> m_MatchMonitorRow;
  std::function<void(CAccessPoint& unit)> m_PostDeviceManagementRequest;
  std::function<void(const std::string& line)> m_WriteDeviceManagementLog;
  // The device-management values of the status log (operating modes, plan in use, LED flag) as the
  // tool holds them now; false, with `settings` untouched, while no such tool exists.
  std::function<bool(StatusLogSettings& settings)> m_ReadDeviceManagementStatus;
  // serial logging: a logging run is active (any thread)
  std::function<bool()> m_IsSerialLoggingActive;
};

// The tools that the main frame's own commands open, each a modal dialog.
struct CFrameCommands {
  // The export, given the frame's export file name; true, with the name of the archive it wrote
  // in `exportFile`, when it wrote one.
  std::function<bool(QWidget* parent, std::string& exportFile)> m_Export;
  // The production device record dialog for the unit (null: none, as from the topology).
  std::function<void(QWidget* parent, CAccessPoint* unit)> m_ProductionDevice;
  // The remote-scan settings.
  std::function<void(QWidget* parent)> m_RemoteScan;
  // The production test for the three units the list picked (master, unit under test, reference).
  std::function<void(QWidget* parent, const std::vector<CAccessPoint*>& units)> m_ProductionTest;
};

class CToolRegistry {
 public:
  // The kind (0 to 22) opens through `open`; replaces what was registered for it. False for a kind
  // outside the range or an empty opener.
  bool AddOperation(int kind, EToolScope scope, ToolOpener open);
  // The kind opens the dialog that `make` builds; replaces what was registered for it. False for a
  // kind outside the range or an empty factory.
  bool AddDialog(int kind, ToolDialogFactory make, std::function<void(CBaseDlg& open)> onReuse = {});
  // Replaces what is registered for the frame tool; empty operations unregister it.
  void AddFrameTool(EFrameTool tool, CFrameToolOps ops);
  // Takes the hooks the tool serves (those set); each replaces what an earlier tool registered.
  void AddDocHooks(CDocHooks hooks);
  // Takes the frame commands the tool opens (those set).
  void AddFrameCommands(CFrameCommands commands);
  // Adds a call made before the document frees its records (Clear All, an import): the tool ends
  // the sessions and lets go of every unit it holds outside its dialogs. Every tool's call runs,
  // in the order they were added.
  void AddUnitsRemovingHook(std::function<void()> hook);
  void NotifyUnitsRemoving() const;
  // Adds a call made as the program ends, before the main window and the document go: the tool
  // ends its work on other threads and waits for them, so that nothing they still report reaches a
  // window that is being destroyed. Every tool's call runs, in the order they were added.
  void AddProgramEndHook(std::function<void()> hook);
  void NotifyProgramEnding() const;

  // The tool registered for the kind, or null.
  const COperationTool* Operation(int kind) const;
  // The dialog tool registered for the kind, or null.
  const CDialogTool* Dialog(int kind) const;
  const CFrameToolOps& FrameTool(EFrameTool tool) const;
  const CDocHooks& DocHooks() const { return m_Hooks; }
  const CFrameCommands& FrameCommands() const { return m_Commands; }

  // Forgets every registration.
  void Clear();

 private:
  std::array<COperationTool, kOperationKindCount> m_Operations;
  std::array<CDialogTool, kOperationKindCount> m_Dialogs;
  std::array<CFrameToolOps, static_cast<size_t>(EFrameTool::kCount)> m_FrameTools;
  CDocHooks m_Hooks;
  CFrameCommands m_Commands;
  std::vector<std::function<void()>> m_RemovalHooks;
  std::vector<std::function<void()>> m_EndHooks;
};

// The program's one registry.
CToolRegistry& ToolRegistry();
