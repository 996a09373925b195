// A test's own folder as the working folder, where the error reporter keeps its record, with the
// reporter's hooks pointed at the test: texts "text <n>", every report (shown or queued to the
// frame) kept in a list.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ui/ErrorReporter.h"

namespace operations_test {

// Makes the folder from `pattern` ("/tmp/name.XXXXXX") into `dir`, keeps the working folder in
// `oldDir` and enters `dir`; the reports go to `reports`. False when the folder cannot be made.
inline bool EnterReportFolder(std::string pattern, std::filesystem::path& dir, std::filesystem::path& oldDir,
                              std::vector<std::string>& reports) {
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  dir = pattern;
  oldDir = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  CErrorReporter::SHooks hooks;
  hooks.m_LoadText = [](int number) { return "text " + std::to_string(number); };
  hooks.m_ShowOwned = [&reports](QWidget*, const std::string& text) { reports.push_back(text); };
  hooks.m_QueueToFrame = [&reports](const std::string& text) { reports.push_back(text); };
  hooks.m_IsUiThread = [] { return true; };
  hooks.m_Now = [] { return 0u; };
  AppErrorReporter().SetHooks(hooks);
  return true;
}

// The record closed, the reporter's hooks put back, the working folder back and `dir` gone.
inline void LeaveReportFolder(const std::filesystem::path& dir, const std::filesystem::path& oldDir) {
  AppErrorReporter().CloseErrorRecord();
  AppErrorReporter().SetHooks({});
  std::filesystem::current_path(oldDir);
  std::filesystem::remove_all(dir);
}

}  // namespace operations_test
