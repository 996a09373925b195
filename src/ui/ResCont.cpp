// Loading of the resource library and reading of its resources.
#include "ui/ResCont.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QResource>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"

namespace {

std::mutex g_currentMutex;
const CResCont* g_current = nullptr;  // the library LoadResString reads

QString ToQ(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Each container gets its own place among the process's resources, so an old and a new one never mix.
std::string NextRoot() {
  static std::atomic<unsigned> counter{0};
  return "/wmxqv-res" + std::to_string(++counter);
}

std::string Unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
  }
  return out;
}

}  // namespace

CResCont::CResCont() : m_Root(NextRoot()) {}

CResCont::~CResCont() {
  {
    std::lock_guard<std::mutex> guard(g_currentMutex);
    if (g_current == this) g_current = nullptr;
  }
  if (m_Loaded) QResource::unregisterResource(ToQ(m_FileName), ToQ(m_Root));
}

std::string CResCont::DefaultFileName() {
  const QFileInfo exe(QCoreApplication::applicationFilePath());
  return (exe.absolutePath() + "/" + exe.completeBaseName() + ".rcc").toStdString();
}

bool CResCont::Load(const std::string& fileName) {
  m_FileName = fileName.empty() ? DefaultFileName() : fileName;
  m_Loaded = QResource::registerResource(ToQ(m_FileName), ToQ(m_Root));
  if (!m_Loaded) {
    m_FileName.clear();
    AppMessageBox("The resource DLL could not be loaded.", kProgramTitle);
    return false;
  }
  ReadStrings();
  return true;
}

bool CResCont::SetResourceHandle() {
  if (!m_Loaded) return false;
  std::lock_guard<std::mutex> guard(g_currentMutex);
  g_current = this;
  return true;
}

std::string CResCont::HtmlPath(int id) const { return ":" + m_Root + "/html/" + std::to_string(id); }

std::string CResCont::IconPath(int id) const { return ":" + m_Root + "/icons/" + std::to_string(id) + ".png"; }

bool CResCont::LoadHtml(int id, std::string& text) const {
  if (!m_Loaded) return false;
  QFile file(ToQ(HtmlPath(id)));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  const qsizetype zero = bytes.indexOf('\0');
  text.assign(bytes.constData(), static_cast<size_t>(zero < 0 ? bytes.size() : zero));
  return true;
}

bool CResCont::LoadText(const std::string& name, std::string& text) const {
  if (!m_Loaded) return false;
  QFile file(ToQ(":" + m_Root + "/" + name));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  text.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

bool CResCont::HasHtml(int id) const { return m_Loaded && QFile::exists(ToQ(HtmlPath(id))); }

bool CResCont::HasIcon(int id) const { return m_Loaded && QFile::exists(ToQ(IconPath(id))); }

QIcon CResCont::LoadIcon(int id) const {
  if (!HasIcon(id)) return QIcon();
  return QIcon(ToQ(IconPath(id)));
}

bool CResCont::LoadString(int id, std::string& text) const {
  const auto found = m_Strings.find(id);
  if (found == m_Strings.end()) return false;
  text = found->second;
  return true;
}

void CResCont::ReadStrings() {
  m_Strings.clear();
  QFile file(ToQ(":" + m_Root + "/strings/strings.txt"));
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = file.readAll();
  ParseStringTable(std::string(bytes.constData(), static_cast<size_t>(bytes.size())), m_Strings);
}

void ParseStringTable(const std::string& text, std::map<int, std::string>& strings) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t lineEnd = text.find('\n', start);
    std::string line = text.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    start = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) continue;
    char* end = nullptr;
    const long id = std::strtol(line.c_str(), &end, 10);
    // An id past the int range would land on another string's id.
    if (end != line.c_str() + tab || id < INT_MIN || id > INT_MAX) continue;
    strings[static_cast<int>(id)] = Unescape(line.substr(tab + 1));
  }
}

std::string LoadResString(int id) {
  std::lock_guard<std::mutex> guard(g_currentMutex);
  std::string text;
  if (g_current != nullptr) g_current->LoadString(id, text);
  return text;
}

bool LoadResText(const std::string& name, std::string& text) {
  std::lock_guard<std::mutex> guard(g_currentMutex);
  return g_current != nullptr && g_current->LoadText(name, text);
}

QIcon LoadResIcon(int id) {
  std::lock_guard<std::mutex> guard(g_currentMutex);
  return g_current != nullptr ? g_current->LoadIcon(id) : QIcon();
}
