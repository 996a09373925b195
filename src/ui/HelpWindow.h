// The program's help: short pages of the resource library shown in a help window of the program,
// with the contents beside them. "help/contents.txt" lists the pages, the contents page first, one
// "<page file>\t<keys, comma separated, or ->\t<title>" line each ('#' starts a comment), where a
// key is a help context id (a number) or the class name of a tool window whose page it is (F1 in
// that window opens it); the pages are "help/<page file>", simple HTML that links to other pages by
// file name. Escape closes the help window.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QListWidget;
class QTextBrowser;

struct SHelpPage {
  std::string m_File;
  std::string m_Title;
  std::vector<uint32_t> m_Contexts;
  std::vector<std::string> m_Windows;  // class names of the tool windows this page describes
};

// The pages of a contents text; false when it lists none or a line is not well formed.
bool ParseHelpContents(const std::string& text, std::vector<SHelpPage>& pages);

class CHelpWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kContentsFile = "help/contents.txt";

  explicit CHelpWindow(QWidget* owner = nullptr);

  // Reads the contents from the current resource library; false when they cannot be read.
  bool LoadContents();
  // Shows a page by file name, the page of a help context (the contents page for a context no
  // page names) or the contents page; false when the page cannot be loaded.
  bool ShowPage(const std::string& file);
  bool ShowContext(uint32_t contextId);
  bool ShowContents();
  // The page of a tool window's class (the contents when no page names the class).
  bool ShowWindowPage(const std::string& windowClass);
  // The page file that names the window class, or "" when none does.
  std::string PageOfWindow(const std::string& windowClass) const;

  const std::vector<SHelpPage>& Pages() const { return m_Pages; }
  const std::string& CurrentPage() const { return m_Current; }
  QTextBrowser* Browser() const { return m_pBrowser; }
  QListWidget* ContentsList() const { return m_pContents; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnLink(const QUrl& url);

  QListWidget* m_pContents = nullptr;
  QTextBrowser* m_pBrowser = nullptr;
  std::vector<SHelpPage> m_Pages;
  std::string m_Current;
};

// The program's help window over `owner` (made on first use; it goes with its owner), brought to
// the front at the contents or at the page of a help context. False when the help cannot be
// loaded from the resource library: the caller says so.
bool ShowHelpContents(QWidget* owner);
bool ShowHelpContext(QWidget* owner, uint32_t contextId);
// The help window over the tool window at the page of its class; false when the help cannot be
// loaded.
bool ShowHelpForWindow(QWidget* window);
// The class name of a window as the help's keys name it ("CPingDlg").
std::string WindowClassName(const QWidget* window);
// The help window while it exists, else null.
CHelpWindow* HelpWindow();
