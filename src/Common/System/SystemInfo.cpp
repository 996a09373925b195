// System names and named-object scopes.
#include "Common/System/SystemInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "Common/Base/InFileStream.h"
#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"

namespace {

// The longest computer name the naming rules of the network allow.
constexpr size_t kMaxComputerName = 15;
// Scope 3 keeps at most this many characters of each part, as its buffers held.
constexpr size_t kScopePartMax = 63;
// Where the kernel keeps the logon (audit) session of a process.
constexpr char kSessionIdFile[] = "/proc/self/sessionid";

bool ReadHostName(std::string& name) {
  char buffer[256 + 1] = {};
  if (::gethostname(buffer, sizeof(buffer) - 1) != 0) return false;
  name = buffer;
  return !name.empty();
}

std::mutex g_HookMutex;
BrowseForFolderHook g_BrowseHook;

}  // namespace

std::string GetHostName() {
  std::string name;
  if (!ReadHostName(name)) {
    LOG_PRINTF(kLogSysError, "GetComputerNameEx failed.\n");
    return {};
  }
  return name;
}

std::string GetComputerNameString() {
  std::string name;
  if (!ReadHostName(name)) {
    LOG_PRINTF(kLogSysError, "GetComputerName failed.\n");
    return {};
  }
  name = name.substr(0, name.find('.'));
  return name.substr(0, kMaxComputerName);
}

std::string GetUserNameString(uint32_t format) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr || found->pw_name == nullptr || found->pw_name[0] == '\0') {
    LOG_PRINTF(kLogSysError, "GetUserNameEx failed with %x.\n",
               static_cast<unsigned>(error != 0 ? error : ENOENT));
    return {};
  }
  std::string user = found->pw_name;
  if (format != 2) return user;
  std::string domain = GetComputerNameString();
  if (domain.empty()) return {};
  return domain + "\\" + user;
}

void SetBrowseForFolderHook(BrowseForFolderHook hook) {
  std::lock_guard<std::mutex> guard(g_HookMutex);
  g_BrowseHook = std::move(hook);
}

std::string BrowseForFolder(void* owner, const char* title, const char* initialFolder) {
  BrowseForFolderHook hook;
  {
    std::lock_guard<std::mutex> guard(g_HookMutex);
    hook = g_BrowseHook;
  }
  if (!hook) return {};
  return hook(owner, title != nullptr ? title : "", initialFolder != nullptr ? initialFolder : "");
}

std::string MakeScopedName(const char* name, int scope) {
  std::string scoped = name != nullptr ? name : "";
  switch (scope) {
    case 1: {
      const char* session = std::getenv("XDG_SESSION_ID");
      scoped += "-";
      scoped += session != nullptr && session[0] != '\0' ? session : "Win9x";
      break;
    }
    case 2: {
      CInFileStream file(kSessionIdFile);
      unsigned long long id = 0;
      if (!(file >> id)) break;
      char suffix[2 * 8 + 2];
      std::snprintf(suffix, sizeof(suffix), "-%08x%08x", static_cast<unsigned>(id >> 32),
                    static_cast<unsigned>(id & 0xFFFFFFFFu));
      scoped += suffix;
      break;
    }
    case 3: {
      std::string user = GetUserNameString(1);
      if (user.empty()) break;
      scoped += "-" + GetComputerNameString().substr(0, kScopePartMax) + "-" + user.substr(0, kScopePartMax);
      break;
    }
    default:
      break;
  }
  return scoped;
}
