// The tools that exist once in the program (auto-commissioning, foreign-AP detection, serial
// logging, device management, the settings viewer) and the unit properties dialogs, as the main
// frame needs to see them: each tool registers with the tool registry (CToolRegistry::AddFrameTool)
// how its open dialog is found in the open-dialog registry and what the frame may ask of it. A tool
// that has not registered is never open, so the frame's checks apply from the day the tool arrives.
#pragma once

#include <functional>

class CAccessPoint;
class QWidget;

enum class EFrameTool {
  kAutoCommissioning,  // the auto-commissioning settings dialog
  kForeignAp,          // foreign-AP detection
  kSerialLogging,
  kDeviceManagement,
  kSettingsViewer,
  kProperties,  // a unit's properties dialog (looked up per unit, not under this computer's entry)
  kCount,
};

struct CFrameToolOps {
  // The tool's open dialog registered for the unit (this computer's entry for the single tools).
  std::function<QWidget*(CAccessPoint* unit)> m_Find;
  // Foreign-AP detection: detecting; serial logging: logging; device management: not idle.
  std::function<bool(QWidget* dialog)> m_IsBusy;
  // Device management: copies its settings into the application options and saves them.
  std::function<void(QWidget* dialog)> m_SaveOptions;
  // Serial logging: its OK action, which closes it.
  std::function<void(QWidget* dialog)> m_Ok;
  // Device management: the program closes with the technician's consent; cancels and closes at once.
  std::function<void(QWidget* dialog)> m_CloseForShutdown;
  // Settings viewer: fetch the settings again at once.
  std::function<void(QWidget* dialog)> m_RestartRetrieval;
  // Auto-commissioning, foreign-AP detection: the work the tool runs ends as its own Disable or
  // Stop ends it (the close-dialogs command then closes the window by its own close).
  std::function<void(QWidget* dialog)> m_EndWork;
};

// What is registered for the tool (empty operations when nothing is).
const CFrameToolOps& FrameToolOps(EFrameTool tool);
// The tool's open dialog for the unit, or null.
QWidget* FindFrameTool(EFrameTool tool, CAccessPoint* unit);
// Whether the open dialog of the tool reports itself busy (false when the tool cannot tell).
bool IsFrameToolBusy(EFrameTool tool, QWidget* dialog);
