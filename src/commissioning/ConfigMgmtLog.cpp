// The device-management dialog's log: the window that keeps the latest lines, the day's file and the
// folder it goes to.
#include "commissioning/ConfigMgmt.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Common/System/SystemInfo.h"
#include "commissioning/ConfigMgmtParts.h"
#include "platform/LocalTime.h"
#include "ui/AppMessageBox.h"
#include "ui/AppOptions.h"

using namespace config_mgmt;

namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultLogFolder = "/tmp";  // where the log goes when its folder is gone
constexpr int kLogTrimChars = 1000;                  // removed from the front of a full log window
constexpr int kLogLimitChars = CConfigMgmt::kLogLimitChars;

}  // namespace

void CConfigMgmt::CheckLogFolder() {
  std::error_code ec;
  if (fs::is_directory(m_OutDir, ec)) return;
  if (!m_OutDir.empty() && fs::create_directories(m_OutDir, ec)) return;
  AppMessageBox("Device Mgmt directory not found! (" + m_OutDir + ")\nResetting to Default (" + kDefaultLogFolder +
                    ")",
                "Warning", EBoxIcon::kWarning);
  m_OutDir = kDefaultLogFolder;
  fs::create_directories(m_OutDir, ec);
}

std::string CConfigMgmt::LogStamp(std::time_t now) {
  std::tm local{};
  platform::LocalTimeOf(now, local);
  char prefix[40];
  std::strftime(prefix, sizeof prefix, "%D %T: ", &local);
  return prefix;
}

void CConfigMgmt::ShowLogLine(const std::string& line) {
  if (m_pLog == nullptr) return;
  const QString shown = Q(line + "\n");
  QTextDocument* document = m_pLog->document();
  const int excess = document->characterCount() + static_cast<int>(shown.size()) - (kLogLimitChars - 100);
  if (excess > 0) {
    // The oldest lines go, whole: at least the first 1000 characters, up to the end of a line.
    QTextCursor cursor(document);
    cursor.setPosition(0);
    const int cut = std::min(std::max(excess, kLogTrimChars), document->characterCount() - 1);
    cursor.setPosition(document->findBlock(cut).position(), QTextCursor::KeepAnchor);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  m_pLog->moveCursor(QTextCursor::End);
  m_pLog->insertPlainText(shown);
}

void CConfigMgmt::WriteLog(const std::string& text, bool timePrefix) {
  const std::time_t now = Now();
  const std::string line = timePrefix ? LogStamp(now) + text : text;
  ShowLogLine(line);
  if (!m_LogFile.IsCurrent(now)) {
    std::string path;
    if (!m_LogFile.Open(m_OutDir, PcName(), now, path)) {
      // Told once per folder, after the call that wrote the line: a box must not open in the middle
      // of an update's step. The lines stay in the window until a file opens.
      if (!m_LogFailed) {
        m_LogFailed = true;
        QMetaObject::invokeMethod(this, [this, path] { OfferLogFolder(path); }, Qt::QueuedConnection);
      }
      return;
    }
    m_LogFailed = false;
  }
  WriteLogFileLine(line, now);
}

void CConfigMgmt::WriteLogFileLine(const std::string& line, std::time_t now) {
  m_LogFile.AddLine(line, LogStamp(now));
}

void CConfigMgmt::TellLogFileFailures() {
  CMgmtLogFile::SNotices notices;
  notices.m_WorksAgain = [this](const std::string& note) { ShowLogLine(note); };
  notices.m_StartsFailing = [this](const std::string& path, int error) {
    // Told once, until writing works again: a full disk must not bring a box for every line.
    const std::string text = "Unable to write to Log file at location " + path + " (" + std::strerror(error) +
                             ")! The lines go on in the log window.";
    ShowLogLine(LogStamp(Now()) + text);
    QMetaObject::invokeMethod(this, [text] { AppMessageBox(text, "Write Error"); }, Qt::QueuedConnection);
  };
  m_LogFile.SetNotices(std::move(notices));
}

void CConfigMgmt::OfferLogFolder(const std::string& path) {
  AppMessageBox("Unable to open Log file at location " + path + "!", "Write Error");
  SelectOutDir();
}

void CConfigMgmt::SelectOutDir() {
  const std::string chosen = BrowseForFolder(this, "Select Folder", m_OutDir.c_str());
  if (chosen.empty()) return;
  m_pOptions->m_MgmtOutDir = chosen;
  m_pOptions->SaveToRegistry();
  if (chosen == m_OutDir) return;
  m_OutDir = chosen;
  m_pOutDir->setText(Q(chosen));
  // The log moves there at once; a folder that fails too is told again.
  m_LogFile.Close();
  m_LogFailed = false;
  std::string path;
  if (m_LogFile.Open(m_OutDir, PcName(), Now(), path)) return;
  m_LogFailed = true;
  QMetaObject::invokeMethod(this, [this, path] { OfferLogFolder(path); }, Qt::QueuedConnection);
}
