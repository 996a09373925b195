// The resource library: a Qt binary resource file beside the program that holds the default
// options, the client-mode markers, the list layouts, the string table and the icons.
//
// Inside the file: "html/<id>" text resources, "icons/<id>.png" icons and "strings/strings.txt",
// one "<id><TAB><text>" line per string with \n, \t and \\ standing for a line end, a tab and a
// backslash ('#' starts a comment line).
#pragma once

#include <map>
#include <string>

#include <QIcon>

class CResCont {
 public:
  CResCont();
  virtual ~CResCont();
  CResCont(const CResCont&) = delete;
  CResCont& operator=(const CResCont&) = delete;

  // Registers the file (an empty name means DefaultFileName). On failure the name is emptied and
  // "The resource DLL could not be loaded." is shown. Returns whether loaded.
  virtual bool Load(const std::string& fileName);
  // The icon of the id at its own size; a null icon when the library has none.
  virtual QIcon LoadIcon(int id) const;

  // Makes this library the one that LoadResString reads; returns whether it is loaded.
  bool SetResourceHandle();
  // The text resource of the id up to its first zero byte; false when missing.
  bool LoadHtml(int id, std::string& text) const;
  bool HasHtml(int id) const;
  // The string of the id from the string table; false when the table has none.
  bool LoadString(int id, std::string& text) const;
  bool HasIcon(int id) const;
  // A text file of the library by its path inside it ("help/popups.txt"); false when missing.
  bool LoadText(const std::string& name, std::string& text) const;

  bool IsLoaded() const { return m_Loaded; }
  const std::string& GetFileName() const { return m_FileName; }

  // The program's folder and base name with ".rcc".
  static std::string DefaultFileName();

 private:
  std::string HtmlPath(int id) const;
  std::string IconPath(int id) const;
  void ReadStrings();

  std::string m_FileName;
  std::string m_Root;  // where the file's contents appear among the process's resources
  bool m_Loaded = false;
  std::map<int, std::string> m_Strings;
};

// The lines of a string table ("<id><TAB><text>", see above) into `strings`; lines of any other form
// are skipped.
void ParseStringTable(const std::string& text, std::map<int, std::string>& strings);

// The string of the id from the library made current by CResCont::SetResourceHandle; empty when
// there is none.
std::string LoadResString(int id);
// A text file of that library by its path inside it; false when there is none.
bool LoadResText(const std::string& name, std::string& text);
// An icon of that library by its id; a null icon when there is none.
QIcon LoadResIcon(int id);
