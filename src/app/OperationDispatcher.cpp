// The operation dispatcher while the tools are not built.
#include "app/OperationDispatcher.h"

#include <string>

#include "Common/Logging/Logging.h"
#include "app/MainFrame.h"
#include "app/OperationKinds.h"

bool OperationDispatcher(int kind, std::vector<CAccessPoint*> units, QPoint point) {
  LOG_PRINTF(LogFlags(kLogInfo, kAreaApp), "Operation %d (%s) for %u unit(s): the tool is not built yet.\n", kind,
             OperationKindName(kind), static_cast<unsigned>(units.size()));
  if (kind < 0 || kind >= kOperationKindCount || kind == kOpNone15 || kind == kOpNone18) return false;
  // The list opens device management hidden at start-up (and after clearing) with no units: that
  // is no request of the user's, so it gets no notice.
  if (kind == kOpDeviceManagement && units.empty()) return false;
  NoticeToolNotBuilt(OperationKindName(kind));
  return false;
}

void NoticeToolNotBuilt(const std::string& name) {
  if (CMainFrame* frame = CMainFrame::Instance()) frame->QueueMessage("The " + name + " tool is not built yet.");
}
