// The commissioning log and result files.
#include "commissioning/CommissionLog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <utility>

#include "Common/Base/InFileStream.h"
#include "model/AccessPoint.h"
#include "model/HostIntf.h"
#include "model/TableText.h"

namespace {

std::string StrFTime(const char* format, const std::tm& time) {
  char buffer[64] = {};
  const size_t n = std::strftime(buffer, sizeof(buffer), format, &time);
  return std::string(buffer, n);
}

}  // namespace

CCommissionLog::CCommissionLog(Clock clock, ShowLine show, OpenFailed openFailed, WriteFailed writeFailed)
    : m_clock(std::move(clock)),
      m_show(std::move(show)),
      m_openFailed(std::move(openFailed)),
      m_writeFailed(std::move(writeFailed)) {}

CCommissionLog::~CCommissionLog() { Close(); }

void CCommissionLog::SetFolder(const std::string& folder) {
  if (folder != m_folder) m_failureTold = false;
  m_folder = folder;
}

std::string CCommissionLog::Folder() const { return m_folder; }

void CCommissionLog::SetComputerName(const std::string& name) { m_computer = name; }

std::string CCommissionLog::FileName() const { return m_fileName; }

int CCommissionLog::Day() const { return m_day; }

std::string CCommissionLog::Stamp(const std::tm& time) { return StrFTime("%D %T: ", time); }

void CCommissionLog::Close() {
  if (m_file != nullptr) std::fclose(m_file);
  m_file = nullptr;
  // What the closed file missed was told for it; a new file starts clean.
  m_writeFailure.Reset();
}

bool CCommissionLog::OpenForDay(const std::tm& now) {
  Close();
  m_fileName = "Commissioning_Log_" + m_computer + "_" + StrFTime("%F", now) + ".txt";
  m_file = std::fopen((m_folder + "/" + m_fileName).c_str(), "ae");
  if (m_file == nullptr) return false;
  m_day = now.tm_yday;
  return true;
}

bool CCommissionLog::Append(const std::string& line) {
  const bool written = std::fseek(m_file, 0, SEEK_END) == 0 && std::fputs((line + "\n").c_str(), m_file) >= 0 &&
                       std::fflush(m_file) == 0 && std::ferror(m_file) == 0;
  // The stream drops what it could not write; the next line starts afresh.
  if (!written) std::clearerr(m_file);
  return written;
}

void CCommissionLog::WriteToFile(const std::string& line, const std::tm& now) {
  SDayLogLine how;
  how.m_Append = [this](const std::string& text) { return Append(text); };
  how.m_Stamp = Stamp(now);
  how.m_ShownIn = "the log view";
  how.m_WorksAgain = [this](const std::string& note) {
    if (m_show) m_show(note);
  };
  how.m_StartsFailing = [this, &now](int error) { TellWriteFailure(now, error); };
  WriteDayLogLine(m_writeFailure, how, line);
}

void CCommissionLog::TellWriteFailure(const std::tm& now, int error) {
  const std::string reason = std::strerror(error);
  const std::string path = m_folder + "/" + m_fileName;
  // Told once, until the file takes lines again: a full disk must not bring a message per line.
  if (m_show) {
    m_show(Stamp(now) + "Unable to write to Log file at location " + path + " (" + reason +
           ")! The lines go on in this log only.");
  }
  if (m_writeFailed) m_writeFailed(path, reason);
}

void CCommissionLog::AddLog(const std::string& text, bool stamp) {
  const std::tm now = m_clock();
  const std::string line = stamp ? Stamp(now) + text : text;
  if (m_show) m_show(line);
  if (m_file == nullptr || m_day != now.tm_yday) {
    if (!OpenForDay(now)) {
      // Told once for the folder; the lines stay in the log view, and every line tries again.
      if (!m_failureTold) {
        m_failureTold = true;
        if (m_openFailed) m_openFailed(m_folder + "/" + m_fileName);
      }
      return;
    }
  }
  WriteToFile(line, now);
}

bool CCommissionLog::MoveTo(const std::string& folder) {
  std::string contents;
  const bool hadFile = m_file != nullptr;
  struct stat was {};
  if (hadFile) {
    const std::string old = m_folder + "/" + m_fileName;
    const bool known = ::fstat(::fileno(m_file), &was) == 0;
    Close();
    if (!known) was = {};
    CInFileStream in(old);
    std::ostringstream all;
    all << in.rdbuf();
    contents = all.str();
  }
  SetFolder(folder);
  // The day's file opens there at once, so a folder that cannot take it is told now.
  if (!OpenForDay(m_clock())) {
    m_failureTold = true;
    return false;
  }
  // The folder it was under another spelling (a trailing slash, a link): the day's file is the one
  // it was, and its lines are in it already.
  struct stat now {};
  if (hadFile && ::fstat(::fileno(m_file), &now) == 0 && was.st_ino != 0 && now.st_dev == was.st_dev &&
      now.st_ino == was.st_ino) {
    return true;
  }
  if (contents.empty()) return true;
  // The day's lines so far come along; a copy the disk does not take is told as any failed line.
  if (std::fputs(contents.c_str(), m_file) < 0 || std::fflush(m_file) != 0 || std::ferror(m_file) != 0) {
    const int error = errno;
    std::clearerr(m_file);
    if (m_writeFailure.Failed(static_cast<uint64_t>(std::count(contents.begin(), contents.end(), '\n')))) {
      TellWriteFailure(m_clock(), error);
    }
  }
  return true;
}

std::string CCommissionLog::ResultFileName(const CAccessPoint& unit) {
  const CHostIntf* first = unit.GetFirstInterface();
  const CMacAddr mac = first != nullptr ? first->GetMac() : CMacAddr();
  return "Prod_Commission_Results_" + FormatMacDotted(mac.Bytes()) + ".txt";
}

int CCommissionLog::WriteCommissionResult(CAccessPoint& unit, int code, const std::string& text) {
  if (code == unit.m_commissionResult) return 1;
  const std::string path = m_folder + "/" + ResultFileName(unit);
  const std::string line = Stamp(m_clock()) + " - " + text + "\n";
  int error = 0;
  std::FILE* file = std::fopen(path.c_str(), "ae");
  if (file == nullptr) {
    error = errno;
  } else {
    const bool written = std::fputs(line.c_str(), file) >= 0 && std::fflush(file) == 0;
    if (!written) error = errno != 0 ? errno : EIO;
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  }
  if (error != 0) {
    // Not marked as written: the unit's next result tries the file again.
    AddLog("Unable to write the result file " + path + " - " + std::strerror(error));
    return 0;
  }
  unit.m_commissionResult = static_cast<uint8_t>(code);
  return 1;
}
