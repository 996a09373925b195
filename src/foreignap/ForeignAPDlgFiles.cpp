// The foreign-AP dialog's files: the whitelist (save, import, export), the settings and colours
// dialogs, and the detection log (its folder and its viewer).
#include "foreignap/ForeignAPDlg.h"

#include <QApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "Common/Logging/DetachedProcess.h"
#include "Common/Logging/Logging.h"
#include "foreignap/FapColorDlg.h"
#include "foreignap/ForAPSettingsDlg.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"
#include "ui/ErrorReport.h"

namespace {

constexpr int kErrorWhitelistWrite = 147;
constexpr int kOpenerPollMs = 100;  // how often the log's opener is looked at until it ends

}  // namespace

// ---- whitelist --------------------------------------------------------------------------------------

int CForeignAPDlg::SaveWhitelist() {
  const int saved = m_Engine.SaveWhitelist(m_WhitelistPath);
  if (saved < 0) ReportAppError(ErrorReport{kErrorWhitelistWrite, nullptr, errno, this});
  return saved;
}

bool CForeignAPDlg::DeleteAllWhitelist() {
  m_Engine.ClearWhitelist();
  const bool saved = SaveWhitelist() >= 0;
  m_Engine.LinkWhitelist();
  RebuildTree(7);
  return saved;
}

EWhitelistImport CForeignAPDlg::ImportWhitelist(std::string& problem) {
  problem.clear();
  const EWhitelistRead read = m_Engine.ImportWhitelist(m_ExportImportPath);
  if (read != EWhitelistRead::kRead) {
    problem = WhitelistReadProblem(read);
    return EWhitelistImport::kRefused;
  }
  const bool saved = SaveWhitelist() >= 0;
  m_Engine.LinkWhitelist();
  RebuildTree(7);
  return saved ? EWhitelistImport::kImported : EWhitelistImport::kImportedNotSaved;
}

int CForeignAPDlg::ExportWhitelist() {
  // The list in use is what is exported: the whitelist file may hold an older list when it could
  // not be read or written.
  errno = 0;
  if (m_Engine.SaveWhitelist(m_ExportImportPath) >= 0) return 0;
  const int error = errno;
  AppMessageBox("Failed to Export WL file, try another filename or direcotry. err(" + std::to_string(error) + ")",
                "Error", EBoxIcon::kError);
  return 2;
}

void CForeignAPDlg::OnSettings() {
  CForAPSettingsDlg dialog(&m_Engine.Options(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  dialog.Apply();
  if (m_pAppOptions != nullptr) {
    m_pAppOptions->m_ForeignApDlgOptions = m_Engine.Options().m_Options;
    m_pAppOptions->m_ForeignApScanPeriod = m_Engine.Options().m_ScanPeriod;
  }
}

void CForeignAPDlg::OnColours() {
  CFapColorDlg dialog(this);
  dialog.exec();
}

// ---- log --------------------------------------------------------------------------------------------

int CForeignAPDlg::OpenLogFile() {
  const std::string name = DetectionLogName(Now());
  while (!m_Log.Open(m_LogFolder, name)) {
    AppMessageBox("Unable to write to the current output directory (" + m_LogFolder +
                      "), please choose another directory before continuing",
                  "Error", EBoxIcon::kError);
    const std::string chosen = m_Services.m_ChooseFolder ? m_Services.m_ChooseFolder(m_LogFolder) : std::string();
    if (chosen.empty()) {
      // The technician gave up: detection runs without a log until another folder is chosen.
      LOG_PRINTF(LogFlags(kLogError, kAreaApp), "No detection log: %s cannot be written.\n", m_LogFolder.c_str());
      RefreshControls();
      return 0;
    }
    m_LogFolder = chosen;
    if (m_pAppOptions != nullptr) m_pAppOptions->m_ForeignApLogDir = chosen;
  }
  RefreshControls();
  return 1;
}

void CForeignAPDlg::WriteLogLine(const std::string& text) { m_Log.WriteLine(text); }

void CForeignAPDlg::LogEvent(int eventId, const CTreeEntry& entry) {
  WriteLogLine(FormatEventLine(eventId, entry, Now()));
}

void CForeignAPDlg::OnChooseLogFolder() {
  const std::string chosen = m_Services.m_ChooseFolder ? m_Services.m_ChooseFolder(m_LogFolder) : std::string();
  if (!chosen.empty()) {
    m_LogFolder = chosen;
    if (m_pAppOptions != nullptr) m_pAppOptions->m_ForeignApLogDir = chosen;
    m_pLogFileText->setText(QString::fromStdString("LogFile : " + chosen));
  }
  if (OpenLogFile() == 1) WriteLogLine(kDetectionLogHeader);
}

void CForeignAPDlg::OnOpenLog() {
  const std::string path = m_Log.GetPath();
  if (path.empty()) {
    AppMessageBox("No detection log is open: choose a log folder first.", "Open Log");
    return;
  }
  const std::string viewer = QStandardPaths::findExecutable(kLogViewerProgram).toStdString();
  if (viewer.empty()) {
    AppMessageBox(LogViewerMissingText(path), "Open Log");
    return;
  }
  // The opener runs from an argument vector, never through a shell. It hands the file to the
  // desktop's viewer and ends; its end is looked for on this thread, not waited for.
  int error = 0;
  const pid_t pid = SpawnChild({viewer, path}, error);
  if (pid == 0) {
    AppMessageBox(LogViewerMissingText(path), "Open Log");
    return;
  }
  // Not the dialog's child: the opener is reaped whenever it ends, also after the dialog went.
  auto* watch = new QTimer(qApp);
  QPointer<CForeignAPDlg> dialog(this);
  connect(watch, &QTimer::timeout, watch, [watch, pid, dialog, path] {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR)) return;
    watch->stop();
    watch->deleteLater();
    const int code = done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0 && dialog != nullptr) AppMessageBox(LogViewerFailedText(path, code), "Open Log");
  });
  watch->start(kOpenerPollMs);
}
