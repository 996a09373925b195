// Scratch folders, recorded message boxes and the test resource libraries for the application tests.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ui/AppMessageBox.h"

// A private home for one test: profile, data, documents and runtime folders, and a start folder
// that becomes the working directory. Everything goes again at the end.
class CScratch {
 public:
  CScratch() {
    // In memory where there is such a folder: the profile store syncs every value it writes.
    char pattern[] = "/dev/shm/wmxqv-app-XXXXXX";
    if (!std::filesystem::is_directory("/dev/shm")) std::strcpy(pattern, "/tmp/wmxqv-app-XXXXXX");
    m_Root = ::mkdtemp(pattern);
    char cwd[PATH_MAX] = {};
    if (::getcwd(cwd, sizeof cwd) != nullptr) m_OldCwd = cwd;
    for (const char* sub : {"config", "data", "docs", "run", "start", "elsewhere"}) {
      std::filesystem::create_directories(m_Root + "/" + sub);
    }
    ::chmod((m_Root + "/run").c_str(), 0700);
    ::setenv("XDG_CONFIG_HOME", (m_Root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_Root + "/data").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (m_Root + "/docs").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (m_Root + "/run").c_str(), 1);
    Chdir(Start());
  }
  ~CScratch() {
    if (!m_OldCwd.empty()) Chdir(m_OldCwd);
    std::error_code ignored;
    std::filesystem::remove_all(m_Root, ignored);
  }
  CScratch(const CScratch&) = delete;
  CScratch& operator=(const CScratch&) = delete;

  std::string Start() const { return m_Root + "/start"; }
  std::string Elsewhere() const { return m_Root + "/elsewhere"; }
  std::string Profile() const {
    return m_Root + "/config/Vardent Technology/Wavimorph Quasar Vane Zurazuz.ini";
  }
  static void Chdir(const std::string& path) { [[maybe_unused]] int rc = ::chdir(path.c_str()); }
  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

 private:
  std::string m_Root;
  std::string m_OldCwd;
};

// Takes every message box instead of showing it.
class CMessageRecorder {
 public:
  CMessageRecorder() {
    SetAppMessageBox([this](const std::string& text, const std::string& caption) {
      m_Boxes.emplace_back(text, caption);
    });
    SetAppAskYesNo([](const std::string&, const std::string&) { return false; });
  }
  ~CMessageRecorder() {
    SetAppMessageBox(nullptr);
    SetAppAskYesNo(nullptr);
  }
  std::vector<std::pair<std::string, std::string>> m_Boxes;  // text, caption
};

inline std::string TestRcc(const char* name) { return std::string(WMXQV_TEST_RCC_DIR) + "/app_" + name + ".rcc"; }
inline std::string ProgramRcc() { return WMXQV_PROGRAM_RCC; }
