// A private profile and working directory for one test, the message boxes it shows, and what it
// logs through the real logging service.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Common/Logging/LogApndr.h"
#include "Common/Logging/Logging.h"
#include "app/AppMessageBox.h"
#include "app/AppNames.h"
#include "platform/Profile.h"

// Profile below a scratch $XDG_CONFIG_HOME, the program's profile key, and a scratch working
// directory; everything goes again at the end.
class CViewsScratch {
 public:
  CViewsScratch() {
    // In memory where there is such a folder: the profile store syncs every value it writes.
    char pattern[] = "/dev/shm/wmxqv-views-XXXXXX";
    if (!std::filesystem::is_directory("/dev/shm")) std::strcpy(pattern, "/tmp/wmxqv-views-XXXXXX");
    m_Root = ::mkdtemp(pattern);
    char cwd[PATH_MAX] = {};
    if (::getcwd(cwd, sizeof cwd) != nullptr) m_OldCwd = cwd;
    std::filesystem::create_directories(m_Root + "/config");
    std::filesystem::create_directories(m_Root + "/work");
    ::setenv("XDG_CONFIG_HOME", (m_Root + "/config").c_str(), 1);
    platform::SetProfileRegistryKey(kCompanyName);
    platform::SetProfileAppName(kProgramTitle);
    [[maybe_unused]] int rc = ::chdir((m_Root + "/work").c_str());
  }
  ~CViewsScratch() {
    if (!m_OldCwd.empty()) [[maybe_unused]] int rc = ::chdir(m_OldCwd.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(m_Root, ignored);
  }
  CViewsScratch(const CViewsScratch&) = delete;
  CViewsScratch& operator=(const CViewsScratch&) = delete;

  std::string Work() const { return m_Root + "/work"; }
  std::string Profile() const { return m_Root + "/config/" + kCompanyName + "/" + kProgramTitle + ".ini"; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string m_Root;
  std::string m_OldCwd;
};

// Takes every message box of the application's hook instead of showing it.
class CBoxRecorder {
 public:
  CBoxRecorder() {
    SetAppMessageBox([this](const std::string& text, const std::string&) { m_Texts.push_back(text); });
  }
  ~CBoxRecorder() { SetAppMessageBox(nullptr); }
  std::vector<std::string> m_Texts;
};

