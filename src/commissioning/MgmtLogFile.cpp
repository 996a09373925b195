// The day's device-management log file.
#include "commissioning/MgmtLogFile.h"

#include "commissioning/DayLogLine.h"
#include "platform/LocalTime.h"

std::string CMgmtLogFile::FileName(const std::string& pcName, std::time_t now) {
  std::tm local{};
  platform::LocalTimeOf(now, local);
  char date[32];
  std::strftime(date, sizeof date, "%F", &local);
  return "Device_Mgmt_Log_" + pcName + "_" + date + ".txt";
}

bool CMgmtLogFile::IsCurrent(std::time_t now) const {
  if (m_File == nullptr) return false;
  std::tm local{};
  platform::LocalTimeOf(now, local);
  return local.tm_yday == m_DayOfYear && local.tm_year == m_Year;
}

bool CMgmtLogFile::Open(const std::string& folder, const std::string& pcName, std::time_t now, std::string& path) {
  if (IsCurrent(now)) return true;
  Close();
  // The computer's name is the only outside part of the name: keep it to one path component.
  std::string name = pcName;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  path = folder + "/" + FileName(name, now);
  m_File = std::fopen(path.c_str(), "ae");
  if (m_File == nullptr) return false;
  // A new file: what the one before missed is no longer its news.
  m_Failure.Reset();
  std::tm local{};
  platform::LocalTimeOf(now, local);
  m_DayOfYear = local.tm_yday;
  m_Year = local.tm_year;
  m_Path = path;
  return true;
}

bool CMgmtLogFile::Write(const std::string& line) {
  if (m_File == nullptr) return false;
  const bool written = std::fputs(line.c_str(), m_File) >= 0 && std::fputc('\n', m_File) != EOF &&
                       std::fflush(m_File) == 0 && std::ferror(m_File) == 0;
  // The stream drops what it could not write; the next line starts afresh.
  if (!written) std::clearerr(m_File);
  return written;
}

void CMgmtLogFile::AddLine(const std::string& line, const std::string& stamp) {
  SDayLogLine how;
  how.m_Append = [this](const std::string& text) { return Write(text); };
  how.m_Stamp = stamp;
  how.m_ShownIn = "the log window";
  how.m_WorksAgain = m_Notices.m_WorksAgain;
  how.m_StartsFailing = [this](int error) {
    if (m_Notices.m_StartsFailing) m_Notices.m_StartsFailing(m_Path, error);
  };
  WriteDayLogLine(m_Failure, how, line);
}

void CMgmtLogFile::Close() {
  m_Failure.Reset();
  if (m_File != nullptr) std::fclose(m_File);
  m_File = nullptr;
  m_DayOfYear = -1;
  m_Year = -1;
}
