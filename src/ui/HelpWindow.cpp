// The help window and its pages.
#include "ui/HelpWindow.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <typeinfo>

#include "Common/Logging/Logging.h"
#include "ui/AppNames.h"
#include "ui/ResCont.h"

namespace {

constexpr const char* kPageFolder = "help/";
constexpr int kDefaultWidth = 760;
constexpr int kDefaultHeight = 520;
constexpr int kContentsWidth = 200;

QPointer<CHelpWindow>& WindowSlot() {
  static QPointer<CHelpWindow> window;
  return window;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool IsClassName(const std::string& item) {
  if (item.empty() || !(std::isalpha(static_cast<unsigned char>(item[0])) || item[0] == '_')) return false;
  for (char c : item) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

bool ParseKeys(const std::string& field, std::vector<uint32_t>& contexts, std::vector<std::string>& windows) {
  if (field == "-") return true;
  if (field.empty() || field.back() == ',') return false;
  std::stringstream list(field);
  std::string item;
  while (std::getline(list, item, ',')) {
    item = Trim(item);
    if (item.empty()) return false;
    if (IsClassName(item)) {
      windows.push_back(item);
      continue;
    }
    size_t used = 0;
    unsigned long value = 0;
    try {
      value = std::stoul(item, &used, 0);
    } catch (...) {
      return false;
    }
    if (used != item.size() || value > 0xFFFFFFFFul) return false;
    contexts.push_back(static_cast<uint32_t>(value));
  }
  return true;
}

// The window that exists, or a new one over the owner with its contents read; null when the
// contents cannot be read.
CHelpWindow* OpenWindow(QWidget* owner) {
  QPointer<CHelpWindow>& window = WindowSlot();
  if (window.isNull()) window = new CHelpWindow(owner);
  if (!window->LoadContents()) {
    delete window.data();
    return nullptr;
  }
  return window.data();
}

bool Present(CHelpWindow* window, bool shown) {
  if (!shown) return false;
  window->show();
  window->raise();
  window->activateWindow();
  return true;
}

}  // namespace

bool ParseHelpContents(const std::string& text, std::vector<SHelpPage>& pages) {
  pages.clear();
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (Trim(line).empty() || Trim(line)[0] == '#') continue;
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) return false;
    SHelpPage page;
    page.m_File = Trim(line.substr(0, first));
    page.m_Title = Trim(line.substr(second + 1));
    if (page.m_File.empty() || page.m_Title.empty() || page.m_File.find('/') != std::string::npos) return false;
    if (!ParseKeys(Trim(line.substr(first + 1, second - first - 1)), page.m_Contexts, page.m_Windows)) return false;
    pages.push_back(std::move(page));
  }
  return !pages.empty();
}

CHelpWindow::CHelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setWindowTitle(QString(kProgramTitle) + " Help");
  setObjectName("helpWindow");
  auto* splitter = new QSplitter(this);
  m_pContents = new QListWidget(splitter);
  m_pContents->setObjectName("helpContents");
  m_pBrowser = new QTextBrowser(splitter);
  m_pBrowser->setObjectName("helpPage");
  // Links are followed here: to another page of the help, never out of the program.
  m_pBrowser->setOpenLinks(false);
  splitter->addWidget(m_pContents);
  splitter->addWidget(m_pBrowser);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({kContentsWidth, kDefaultWidth - kContentsWidth});
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);
  resize(kDefaultWidth, kDefaultHeight);
  connect(m_pBrowser, &QTextBrowser::anchorClicked, this, &CHelpWindow::OnLink);
  connect(m_pContents, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && static_cast<size_t>(row) < m_Pages.size() && m_Pages[static_cast<size_t>(row)].m_File != m_Current) {
      ShowPage(m_Pages[static_cast<size_t>(row)].m_File);
    }
  });
}

bool CHelpWindow::LoadContents() {
  std::string text;
  std::vector<SHelpPage> pages;
  if (!LoadResText(kContentsFile, text) || !ParseHelpContents(text, pages)) {
    LOG_PRINTF(LogFlags(kLogError, kAreaGui), "The help contents could not be read from the resource file.\n");
    return false;
  }
  m_Pages = std::move(pages);
  const QSignalBlocker quiet(m_pContents);
  m_pContents->clear();
  for (const SHelpPage& page : m_Pages) m_pContents->addItem(QString::fromStdString(page.m_Title));
  return true;
}

bool CHelpWindow::ShowPage(const std::string& file) {
  std::string html;
  if (!LoadResText(kPageFolder + file, html)) {
    LOG_PRINTF(LogFlags(kLogError, kAreaGui), "The help page %s could not be read from the resource file.\n",
               file.c_str());
    return false;
  }
  m_Current = file;
  m_pBrowser->setHtml(QString::fromStdString(html));
  const QSignalBlocker quiet(m_pContents);
  for (size_t row = 0; row < m_Pages.size(); ++row) {
    if (m_Pages[row].m_File == file) m_pContents->setCurrentRow(static_cast<int>(row));
  }
  return true;
}

bool CHelpWindow::ShowContents() { return !m_Pages.empty() && ShowPage(m_Pages.front().m_File); }

bool CHelpWindow::ShowContext(uint32_t contextId) {
  for (const SHelpPage& page : m_Pages) {
    for (uint32_t context : page.m_Contexts) {
      if (context == contextId) return ShowPage(page.m_File);
    }
  }
  LOG_PRINTF(LogFlags(kLogTrace, kAreaGui), "No help page for context %#x; the contents are shown.\n", contextId);
  return ShowContents();
}

std::string CHelpWindow::PageOfWindow(const std::string& windowClass) const {
  for (const SHelpPage& page : m_Pages) {
    for (const std::string& name : page.m_Windows) {
      if (name == windowClass) return page.m_File;
    }
  }
  return {};
}

bool CHelpWindow::ShowWindowPage(const std::string& windowClass) {
  const std::string file = PageOfWindow(windowClass);
  if (!file.empty()) return ShowPage(file);
  LOG_PRINTF(LogFlags(kLogTrace, kAreaGui), "No help page for the window %s; the contents are shown.\n",
             windowClass.c_str());
  return ShowContents();
}

void CHelpWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CHelpWindow::OnLink(const QUrl& url) {
  // Only a page of the help: a link that leads anywhere else is not followed.
  if (!url.scheme().isEmpty() || !url.host().isEmpty()) return;
  const std::string file = url.path().toStdString();
  for (const SHelpPage& page : m_Pages) {
    if (page.m_File == file) {
      ShowPage(file);
      return;
    }
  }
}

bool ShowHelpContents(QWidget* owner) {
  CHelpWindow* window = OpenWindow(owner);
  return window != nullptr && Present(window, window->ShowContents());
}

bool ShowHelpContext(QWidget* owner, uint32_t contextId) {
  CHelpWindow* window = OpenWindow(owner);
  return window != nullptr && Present(window, window->ShowContext(contextId));
}

bool ShowHelpForWindow(QWidget* window) {
  if (window == nullptr) return ShowHelpContents(nullptr);
  // The help stands over the window that asked: over a modal tool the help window must be its
  // child, or the tool's modality would keep it from taking the keyboard and the mouse.
  QPointer<CHelpWindow>& slot = WindowSlot();
  if (!slot.isNull() && slot->parentWidget() != window) {
    const QRect place = slot->geometry();
    slot->setParent(window, Qt::Window);
    slot->setGeometry(place);
  }
  CHelpWindow* help = OpenWindow(window);
  return help != nullptr && Present(help, help->ShowWindowPage(WindowClassName(window)));
}

std::string WindowClassName(const QWidget* window) {
  if (window == nullptr) return {};
  const char* mangled = typeid(*window).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string text = status == 0 && name ? std::string(name.get()) : std::string(mangled);
  // A class in a namespace is named by its last part.
  const size_t colon = text.rfind("::");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

CHelpWindow* HelpWindow() { return WindowSlot().data(); }
