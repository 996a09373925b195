// What image files say about the unit they are for: the platform numbers of their headers and the
// network modes of configuration files. The document's plan checks and the image tool share them.
#pragma once

#include <cstdint>

// Target platforms of image files (a unit's hardware class).
constexpr uint32_t kPlatformWmx2 = 8;
constexpr uint32_t kPlatformDobk = 11;
// Modes of configuration files (0 is "unknown": a mode the file check does not accept).
constexpr uint32_t kFileModeClient = 1;
constexpr uint32_t kFileModeAp = 2;
constexpr uint32_t kFileModeApAlt = 6;
constexpr uint32_t kFileModeClientAlt = 7;
