// The well-known folders the program keeps its files in (no trailing slash).
#pragma once

#include <string>

namespace platform {

// The working directory when the program started (captured while static objects are built).
std::string StartDirectory();
// Per-user application data: $XDG_DATA_HOME, else ~/.local/share.
std::string UserAppDataFolder();
// The user's documents: $XDG_DOCUMENTS_DIR, else ~/Documents.
std::string DocumentsFolder();
// The documents folder as a place to save to: made when a fresh account has none yet; the home
// folder when it cannot be made.
std::string ReadyDocumentsFolder();
// Data shared by every user: $WMXQV_COMMON_APPDATA, else /var/lib when this user may write there,
// else the per-user application data.
std::string CommonAppDataFolder();

}  // namespace platform
