// What the single tools tell the main frame about themselves.
#include "app/FrameTools.h"

#include <array>
#include <cstddef>

namespace {
std::array<CFrameToolOps, static_cast<size_t>(EFrameTool::kCount)>& Tools() {
  static std::array<CFrameToolOps, static_cast<size_t>(EFrameTool::kCount)> tools;
  return tools;
}
}  // namespace

void RegisterFrameTool(EFrameTool tool, CFrameToolOps ops) { Tools()[static_cast<size_t>(tool)] = std::move(ops); }

const CFrameToolOps& FrameToolOps(EFrameTool tool) { return Tools()[static_cast<size_t>(tool)]; }

QWidget* FindFrameTool(EFrameTool tool, CAccessPoint* unit) {
  const CFrameToolOps& ops = FrameToolOps(tool);
  return ops.m_Find ? ops.m_Find(unit) : nullptr;
}

bool IsFrameToolBusy(EFrameTool tool, QWidget* dialog) {
  const CFrameToolOps& ops = FrameToolOps(tool);
  return dialog != nullptr && ops.m_IsBusy && ops.m_IsBusy(dialog);
}
