// The program's handler of the profile's notices.
#include "ui/ProfileNotices.h"

#include "Common/Logging/Logging.h"
#include "platform/Profile.h"
#include "ui/UiHost.h"

namespace {

void OnProfileNotice(const platform::CProfileNotice& notice) {
  switch (notice.m_Kind) {
    case platform::EProfileNotice::kWriteFailed:
    case platform::EProfileNotice::kDamagedFileLeft:
      LOG_PRINTF(LogFlags(kLogError, kAreaApp), "%s\n", notice.m_Text.c_str());
      // Queued: a write may come from inside other work, and the box waits for the frame's own loop.
      // Without a main window (at the program's end) the log is where it is seen.
      if (IUiHost* host = UiHost()) host->QueueMessage(notice.m_Text);
      break;
    case platform::EProfileNotice::kDamagedFileRepaired:
      LOG_PRINTF(LogFlags(kLogWarn, kAreaApp), "%s\n", notice.m_Text.c_str());
      break;
    case platform::EProfileNotice::kWritesWorkAgain:
      LOG_PRINTF(LogFlags(kLogInfo, kAreaApp), "%s\n", notice.m_Text.c_str());
      break;
  }
}

}  // namespace

void InstallProfileNotices() { platform::SetProfileNoticeHandler(OnProfileNotice); }

void RemoveProfileNotices() { platform::SetProfileNoticeHandler(nullptr); }
