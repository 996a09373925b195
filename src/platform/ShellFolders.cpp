// Well-known folders.
#include "platform/ShellFolders.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/XdgDirs.h"

namespace platform {
namespace {

constexpr char kSystemDataFolder[] = "/var/lib";
constexpr unsigned kDocumentsMode = 0755;  // as the desktop's own user folders are made

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

const std::string& CapturedStart() {
  static const std::string start = CurrentDirectory();
  return start;
}

// Captures the start directory before main runs, whatever changes the working directory later.
[[maybe_unused]] const bool s_startCaptured = !CapturedStart().empty();

}  // namespace

std::string StartDirectory() { return CapturedStart(); }

std::string UserAppDataFolder() { return DataHomeFolder(); }

std::string DocumentsFolder() {
  std::string path = AbsoluteEnv("XDG_DOCUMENTS_DIR");
  return path.empty() ? HomeFolder() + "/Documents" : path;
}

std::string ReadyDocumentsFolder() {
  const std::string documents = DocumentsFolder();
  return MakeFolders(documents, kDocumentsMode) ? documents : HomeFolder();
}

std::string CommonAppDataFolder() {
  std::string path = AbsoluteEnv("WMXQV_COMMON_APPDATA");
  if (!path.empty()) return path;
  if (::access(kSystemDataFolder, W_OK) == 0) return kSystemDataFolder;
  return UserAppDataFolder();
}

}  // namespace platform
