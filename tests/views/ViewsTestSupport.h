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
#include "app/OperationDispatcher.h"
#include "model/AccessPoint.h"
#include "platform/Profile.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/AppOptions.h"
#include "ui/ClientMode.h"
#include "ui/UiHost.h"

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
    SetAppMessageBox([this](const std::string& text, const std::string&, EBoxIcon icon) {
      m_Texts.push_back(text);
      m_Icons.push_back(icon);
    });
  }
  ~CBoxRecorder() { SetAppMessageBox(nullptr); }
  std::vector<std::string> m_Texts;
  std::vector<EBoxIcon> m_Icons;
};

// The host of a test without frame or application object: operations reach the real dispatcher,
// and every other answer is what the views get without a frame (lost units shown, utilities not)
// or without an application object (default options, the Vardent mode, no images or network).
class CViewsUiHost : public IUiHost {
 public:
  CViewsUiHost() { SetUiHost(this); }
  ~CViewsUiHost() override { SetUiHost(nullptr); }
  CViewsUiHost(const CViewsUiHost&) = delete;
  CViewsUiHost& operator=(const CViewsUiHost&) = delete;

  QWidget* MainWindow() const override { return nullptr; }
  void QueueMessage(const std::string&) override {}
  bool GetAutoSize() const override { return m_AutoSize; }
  bool IsDeviceShown(const CAccessPoint* unit) const override {
    return unit != nullptr && unit->IsLost() && !unit->IsUtility();
  }
  bool GetFilterUtilities() const override { return false; }
  bool DispatchOperation(int kind, std::vector<CAccessPoint*> units, QPoint point) override {
    return OperationDispatcher(kind, std::move(units), point);
  }
  const CAppOptions& Options() const override { return m_Options; }
  int ClientMode() const override { return kClientModeVardent; }
  const CImages* Images(int) const override { return nullptr; }
  CNetwork* NetworkManager() const override { return nullptr; }
  bool HasAppInfo() const override { return false; }
  std::string VersionText() const override { return {}; }
  void WriteAppInfo(ITreeOut&) const override {}
  void OpenProductionDevice(CAccessPoint* unit) override { m_ProductionDevice.push_back(unit); }

  // The units the production device record was opened for.
  std::vector<CAccessPoint*> m_ProductionDevice;
  // The frame's auto-size option.
  bool m_AutoSize = false;

 private:
  CAppOptions m_Options;
};
