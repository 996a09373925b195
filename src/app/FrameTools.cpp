// What the single tools tell the main frame about themselves, as the tool registry holds it.
#include "app/FrameTools.h"

#include "app/ToolRegistry.h"

const CFrameToolOps& FrameToolOps(EFrameTool tool) { return ToolRegistry().FrameTool(tool); }

QWidget* FindFrameTool(EFrameTool tool, CAccessPoint* unit) {
  const CFrameToolOps& ops = FrameToolOps(tool);
  return ops.m_Find ? ops.m_Find(unit) : nullptr;
}

bool IsFrameToolBusy(EFrameTool tool, QWidget* dialog) {
  const CFrameToolOps& ops = FrameToolOps(tool);
  return dialog != nullptr && ops.m_IsBusy && ops.m_IsBusy(dialog);
}
