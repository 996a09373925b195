// The flags words of the level and area pairs the program logs with, named once: kLog<area><level>.
#pragma once

#include <cstdint>

#include "Common/Logging/LogItem.h"

// The system helpers: files, registry, options, key material.
constexpr uint32_t kLogSysWarn = LogFlags(kLogWarn, kAreaSystem);
constexpr uint32_t kLogSysError = LogFlags(kLogError, kAreaSystem);

// The network manager, its sockets and adapters.
constexpr uint32_t kLogNetTrace = LogFlags(kLogTrace, kAreaNetwork);
constexpr uint32_t kLogNetEvent = LogFlags(kLogEvent, kAreaNetwork);
constexpr uint32_t kLogNetWarn = LogFlags(kLogWarn, kAreaNetwork);
constexpr uint32_t kLogNetError = LogFlags(kLogError, kAreaNetwork);

// The document and its unit records.
constexpr uint32_t kLogDocInfo = LogFlags(kLogInfo, kAreaDoc);
constexpr uint32_t kLogDocEvent = LogFlags(kLogEvent, kAreaDoc);
constexpr uint32_t kLogDocWarn = LogFlags(kLogWarn, kAreaDoc);
constexpr uint32_t kLogDocError = LogFlags(kLogError, kAreaDoc);

// The application object.
constexpr uint32_t kLogAppEvent = LogFlags(kLogEvent, kAreaApp);

// The units' event tables.
constexpr uint32_t kLogEventTableEvent = LogFlags(kLogEvent, kAreaEventTable);
constexpr uint32_t kLogEventTableWarn = LogFlags(kLogWarn, kAreaEventTable);
constexpr uint32_t kLogEventTableError = LogFlags(kLogError, kAreaEventTable);
