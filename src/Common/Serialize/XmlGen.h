// An XML text generator over an output sink: declaration, nested elements with tab indentation,
// and text elements with the markup characters escaped.
#pragma once

#include <string>
#include <vector>

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n";

// Sink: anything with WriteString(const char*) (the program uses IFile).
template <class Sink>
class CXmlGen {
 public:
  explicit CXmlGen(Sink* sink) : m_pSink(sink) {}
  virtual ~CXmlGen() = default;
  CXmlGen(const CXmlGen&) = delete;
  CXmlGen& operator=(const CXmlGen&) = delete;

  virtual void WriteDeclaration() { m_pSink->WriteString(kXmlDeclaration); }

  // Opens an element. Level -1: below the innermost open element. A level below the current depth
  // first closes elements until that many stay open; a level above it opens at the current depth.
  // Returns the level, for -1 the depth the element was opened at (the root is depth 0).
  virtual int BeginElement(const char* name, int level) {
    if (level == -1) {
      level = Depth();
    } else {
      while (Depth() > (level < 0 ? 0 : level)) CloseOne();
    }
    Indent(-1);
    m_pSink->WriteString("<");
    m_pSink->WriteString(name);
    m_pSink->WriteString(">\n");
    m_Names.emplace_back(name);
    return level;
  }

  // One element holding a text, on its own line.
  virtual void WriteElement(const char* name, const char* text) {
    Indent(-1);
    std::string line;
    line.reserve(64);
    line += '<';
    line += name;
    line += '>';
    AppendEscaped(line, text);
    line += "</";
    line += name;
    line += ">\n";
    m_pSink->WriteString(line.c_str());
  }

  // Level -1 closes the innermost element and returns its depth. Any other level closes the
  // innermost element and goes on until that many stay open (so a level at or above the current
  // depth closes one); returns the level. With nothing open nothing is written.
  virtual int EndElements(int level) {
    if (m_Names.empty()) return level;
    CloseOne();
    if (level == -1) return Depth();
    while (Depth() > (level < 0 ? 0 : level)) CloseOne();
    return level;
  }

  // count < 0: one tab for each open element beyond the first; else that many tabs.
  virtual void Indent(int count) {
    if (count < 0) count = Depth() > 0 ? Depth() - 1 : 0;
    if (count > 0) m_pSink->WriteString(std::string(static_cast<size_t>(count), '\t').c_str());
  }

  int Depth() const { return static_cast<int>(m_Names.size()); }

  // Escapes & < > " and CR (which a reader would otherwise fold into a line end); other bytes,
  // those above 127 included, stay as they are.
  static void AppendEscaped(std::string& out, const char* text) {
    if (text == nullptr) return;
    // A reader takes a line end among nothing but blanks for the layout of an empty element: in a
    // value made only of blanks it is written as a reference, so the value reads back as it is.
    const char* end = text;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    const bool blanksOnly = *end == '\0';
    for (const char* p = text; *p != '\0'; ++p) {
      switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        case '\n':
          if (blanksOnly) {
            out += "&#10;";
          } else {
            out += '\n';
          }
          break;
        default: out += *p; break;
      }
    }
  }

 protected:
  void CloseOne() {
    const std::string name = std::move(m_Names.back());
    m_Names.pop_back();
    Indent(-1);
    m_pSink->WriteString(("</" + name + ">\n").c_str());
  }

  Sink* m_pSink;                   // not owned
  std::vector<std::string> m_Names;  // the open elements, outermost first
};
