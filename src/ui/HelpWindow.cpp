// The help window and its pages.
#include "ui/HelpWindow.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>

#include <sstream>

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

bool ParseContexts(const std::string& field, std::vector<uint32_t>& contexts) {
  if (field == "-") return true;
  if (field.empty() || field.back() == ',') return false;
  std::stringstream list(field);
  std::string item;
  while (std::getline(list, item, ',')) {
    item = Trim(item);
    if (item.empty()) return false;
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
    if (!ParseContexts(Trim(line.substr(first + 1, second - first - 1)), page.m_Contexts)) return false;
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

CHelpWindow* HelpWindow() { return WindowSlot().data(); }
