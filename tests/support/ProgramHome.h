// A scratch home for a real application object in a test.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

// A private home for the program: profile, data, machine-wide settings and a start folder that is
// the working directory. The caller's are back at the end.
class CProgramHome {
 public:
  CProgramHome() {
    char pattern[] = "/tmp/wmxqv-home-XXXXXX";
    m_Root = ::mkdtemp(pattern);
    char cwd[PATH_MAX] = {};
    if (::getcwd(cwd, sizeof cwd) != nullptr) m_OldCwd = cwd;
    for (const char* sub : {"config", "xdg", "data", "docs", "run", "start"}) {
      std::filesystem::create_directories(m_Root + "/" + sub);
    }
    std::filesystem::permissions(m_Root + "/run", std::filesystem::perms::owner_all);
    Set("XDG_CONFIG_HOME", "/config");
    Set("XDG_CONFIG_DIRS", "/xdg");
    Set("XDG_DATA_HOME", "/data");
    Set("XDG_DOCUMENTS_DIR", "/docs");
    Set("XDG_RUNTIME_DIR", "/run");
    Set("WMXQV_COMMON_APPDATA", "/data");
    [[maybe_unused]] int rc = ::chdir((m_Root + "/start").c_str());
  }
  ~CProgramHome() {
    if (!m_OldCwd.empty()) [[maybe_unused]] int rc = ::chdir(m_OldCwd.c_str());
    for (const auto& [name, value] : m_Old) {
      if (value.has_value()) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_Root, ignored);
  }
  CProgramHome(const CProgramHome&) = delete;
  CProgramHome& operator=(const CProgramHome&) = delete;
  std::string Path(const char* name) const { return m_Root + "/" + name; }

 private:
  void Set(const char* name, const char* sub) {
    const char* old = ::getenv(name);
    m_Old.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, (m_Root + sub).c_str(), 1);
  }
  std::string m_Root;
  std::string m_OldCwd;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_Old;
};

}  // namespace support
