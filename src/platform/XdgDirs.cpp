// Freedesktop base folders.
#include "platform/XdgDirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  std::string path(value);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return "/";
}

std::string ConfigHomeFolder() {
  std::string path = AbsoluteEnv("XDG_CONFIG_HOME");
  return path.empty() ? HomeFolder() + "/.config" : path;
}

std::string FirstConfigDirFolder() {
  if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) {
    std::string list(dirs);
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      std::string entry = list.substr(start, end - start);
      while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
      if (!entry.empty() && entry[0] == '/') return entry;
      start = end + 1;
    }
  }
  return "/etc/xdg";
}

std::string DataHomeFolder() {
  std::string path = AbsoluteEnv("XDG_DATA_HOME");
  return path.empty() ? HomeFolder() + "/.local/share" : path;
}

std::string RuntimeFolder() {
  std::string path = AbsoluteEnv("XDG_RUNTIME_DIR");
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return path;
}

bool MakeFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), mode)) return false;
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
