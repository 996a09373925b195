// The browser-window appender.
#include "Common/Logging/LogVezazez.h"

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"

bool CLogVezazez::Open() {
  LOG_PRINTF(kLogSysWarn, "The browser log appender is not available on this system.");
  return false;
}
