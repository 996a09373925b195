// The file appender.
#include "Common/Logging/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Common/Logging/DetachedProcess.h"
#include "Common/Logging/LogItem.h"
#include "Common/Logging/Logging.h"

namespace {

constexpr size_t kComputerNameMax = 15;  // the computer name in file names is never longer
constexpr size_t kWriteOutBytes = 256 * 1024;  // lines wait for the file up to this much
const char kXmlHead[] =
    "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n"
    "<?xml-stylesheet href='log.xsl' type='text/xsl'?>\n";
const char kViewer[] = "xdg-open";  // the desktop's opener for plain text and markup alike

std::string ComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  std::string result(name);
  if (result.size() > kComputerNameMax) result.resize(kComputerNameMax);
  return result;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

CLogFile::~CLogFile() {
  const bool wasOpen = IsOpen();
  CLogFile::Close();
  if (wasOpen && (m_View || (m_ViewOnError && m_ErrorSeen))) CLogFile::View();
}

std::string CLogFile::DefaultFileName(bool markup) {
  return "log - " + ComputerName() + CLogSession::SessionStamp() + (markup ? ".xml" : ".txt");
}

bool CLogFile::Open() {
  Close();
  m_FileName = m_Dest.empty() ? DefaultFileName(m_Markup == kMarkupXml) : m_Dest;
  m_FullPath = AbsolutePath(m_FileName);
  m_Fd = ::open(m_FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (m_Fd < 0) return false;
  m_Pending.clear();
  m_Pending.reserve(kWriteOutBytes + kWriteOutBytes / 4);
  m_Failure.Reset();
  if (m_Markup == kMarkupXml) {
    m_Pending += kXmlHead;
    m_Pending += '<' + m_SessionElement + ">\n";
  }
  return true;
}

void CLogFile::WriteText(const char* text) {
  if (m_Fd < 0) return;
  m_Pending += text;
  if (m_Pending.size() >= kWriteOutBytes) WriteOut();
}

void CLogFile::Flush() { WriteOut(); }

void CLogFile::WriteOut() {
  if (m_Fd < 0 || m_Pending.empty()) return;
  // After lines were lost, what is written next says so first, in the file's own form.
  size_t noteBytes = 0;
  if (m_Failure.IsFailing()) {
    std::string waiting;
    waiting.swap(m_Pending);
    char text[128];
    std::snprintf(text, sizeof text, "Log lines lost: %llu lines could not be written to this file",
                  static_cast<unsigned long long>(m_Failure.Lost()));
    CLogItem note(__FILE__, __LINE__, platform::CurrentThreadId());
    note.m_Flags = LogFlags(kLogWarn, kAreaSystem);
    note.m_pszMsg = text;
    note.m_MsgLen = static_cast<uint32_t>(std::strlen(text));
    const bool errorSeen = m_ErrorSeen;
    CLogApndr::WriteItem(note);
    m_ErrorSeen = errorSeen;
    noteBytes = m_Pending.size();
    m_Pending += waiting;
  }
  size_t done = 0;
  int error = 0;
  while (done < m_Pending.size()) {
    const ssize_t n = ::write(m_Fd, m_Pending.data() + done, m_Pending.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      error = n < 0 ? errno : EIO;
      break;
    }
  }
  if (error == 0) {
    m_Pending.clear();
    if (const platform::CFileFailure::SNotice again = m_Failure.Written()) {
      std::fprintf(stderr, "The log file %s is written again (%llu lines were lost).\n", m_FullPath.c_str(),
                   static_cast<unsigned long long>(again.m_Lost));
      std::fflush(stderr);
    }
    return;
  }
  // A line cut short by the failing write is taken back, so the note and the lines after it start
  // a line of their own (in markup a cut item would leave the file unreadable).
  size_t kept = done;
  if (done > 0 && m_Pending[done - 1] != '\n') {
    const size_t lineEnd = m_Pending.rfind('\n', done - 1);
    const size_t lineStart = lineEnd == std::string::npos ? 0 : lineEnd + 1;
    const off_t at = ::lseek(m_Fd, 0, SEEK_CUR);
    const off_t back = at - static_cast<off_t>(done - lineStart);
    if (at >= 0 && back >= 0 && ::ftruncate(m_Fd, back) == 0 && ::lseek(m_Fd, back, SEEK_SET) == back) {
      kept = lineStart;
    }
  }
  // What did not reach the file is lost: holding it would hold every later line too, and a disk
  // that stays full would hold them all.
  const size_t lostFrom = std::max(kept, noteBytes);
  const auto lost = static_cast<uint64_t>(
      std::count(m_Pending.begin() + static_cast<std::ptrdiff_t>(lostFrom), m_Pending.end(), '\n'));
  m_Pending.clear();
  if (!m_Failure.Failed(lost)) return;
  std::fprintf(stderr, "The log file %s cannot be written (%s): its lines are lost until it can be written again.\n",
               m_FullPath.c_str(), std::strerror(error));
  std::fflush(stderr);
}

void CLogFile::Close() {
  if (m_Fd < 0) return;
  if (m_Markup == kMarkupXml) m_Pending += "</" + m_SessionElement + ">\n";
  WriteOut();
  ::close(m_Fd);
  m_Fd = -1;
}

void CLogFile::View() {
  if (m_FullPath.empty()) return;
  StartDetachedProcess(kViewer, {m_FullPath}, true);
}
