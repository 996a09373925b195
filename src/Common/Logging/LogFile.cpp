// The file appender.
#include "Common/Logging/LogFile.h"

#include <climits>
#include <unistd.h>

#include "Common/Logging/DetachedProcess.h"
#include "Common/Logging/Logging.h"

namespace {

constexpr size_t kComputerNameMax = 15;  // the computer name in file names is never longer
constexpr std::streamsize kStreamBufferBytes = 256 * 1024;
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
  // The buffer is set before the file is opened, or the stream keeps its own small one.
  if (!m_Buffer) m_Buffer = std::make_unique<char[]>(kStreamBufferBytes);
  m_Stream.rdbuf()->pubsetbuf(m_Buffer.get(), kStreamBufferBytes);
  m_Stream.open(m_FileName, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!m_Stream.is_open()) return false;
  if (m_Markup == kMarkupXml) {
    m_Stream << kXmlHead << '<' << m_SessionElement << ">\n";
  }
  return m_Stream.is_open();
}

void CLogFile::WriteText(const char* text) {
  if (m_Stream.is_open()) m_Stream << text;
}

void CLogFile::Flush() {
  if (m_Stream.is_open()) m_Stream.flush();
}

void CLogFile::Close() {
  if (!m_Stream.is_open()) return;
  if (m_Markup == kMarkupXml) m_Stream << "</" << m_SessionElement << ">\n";
  m_Stream.close();
}

void CLogFile::View() {
  if (m_FullPath.empty()) return;
  StartDetachedProcess(kViewer, {m_FullPath}, true);
}
