// Tags counted over the raw text the way the program's parser reads them.
#include "Common/Serialize/XmlWellFormed.h"

#include "Common/Serialize/PugXml.h"

namespace {

constexpr size_t kNone = std::string_view::npos;

// What the parser makes of the markup at a '<'.
enum class EMarkup {
  kStartTag,     // an element that stays open
  kEmptyTag,     // an element closed by the "/" of its start tag
  kEndTag,       // closes the open element, whatever name it carries
  kComment,
  kInstruction,  // a processing instruction or the XML declaration
  kCdata,
  kDeclaration,  // a document type, an INCLUDE section or another "<!" declaration
  kStray,        // a '<' that starts nothing: the parser skips from it to the next '>'; the count
                 // reads on after it, as text, so a stray '<' alone never makes a root look open
};

struct SMarkup {
  EMarkup m_Kind;
  size_t m_After;  // the position after the markup; kNone when the text ends inside it
};

// The position after the first `end` at or after `from`, or kNone.
size_t After(std::string_view text, std::string_view end, size_t from) {
  const size_t at = text.find(end, from);
  return at == kNone ? kNone : at + end.size();
}

// A start tag from its name's first byte: attributes are names, and after "=" (white space allowed
// around it) a value in single or double quotes; outside such a value the tag ends at ">", or at "/"
// which closes the element at once. Any other byte in a tag is passed over.
SMarkup StartTag(std::string_view text, size_t at) {
  const auto isName = [&](size_t i) { return i < text.size() && pug::IsNameByte(text[i]); };
  const auto isSpace = [&](size_t i) { return i < text.size() && pug::IsWhiteSpaceByte(text[i]); };
  while (isName(at)) ++at;
  for (;;) {
    while (at < text.size() && !isName(at) && text[at] != '>' && text[at] != '/' && text[at] != '\0') ++at;
    if (at >= text.size() || text[at] == '\0') return {EMarkup::kStartTag, kNone};
    if (text[at] == '>') return {EMarkup::kStartTag, at + 1};
    if (text[at] == '/') return {EMarkup::kEmptyTag, After(text, ">", at + 1)};
    while (isName(at)) ++at;  // an attribute's name
    size_t next = at;
    while (isSpace(next)) ++next;
    if (next >= text.size() || text[next] != '=') continue;
    for (++next; isSpace(next);) ++next;
    if (next < text.size() && (text[next] == '"' || text[next] == '\'')) {
      const size_t close = text.find(text[next], next + 1);
      if (close == kNone) return {EMarkup::kStartTag, kNone};
      next = close + 1;
    }
    at = next;
  }
}

// The document type with its internal subset: brackets are counted up to the ">" outside them.
size_t AfterDoctype(std::string_view text, size_t at) {
  int depth = 0;
  for (; at < text.size(); ++at) {
    if (text[at] == '[') {
      ++depth;
    } else if (text[at] == ']') {
      if (depth > 0) --depth;
    } else if (text[at] == '>' && depth == 0) {
      return at + 1;
    }
  }
  return kNone;
}

SMarkup MarkupAt(std::string_view text, size_t lt) {
  const std::string_view rest = text.substr(lt + 1);
  if (rest.empty()) return {EMarkup::kStray, kNone};
  if (pug::IsNameByte(rest[0])) return StartTag(text, lt + 1);
  if (rest[0] == '/') return {EMarkup::kEndTag, After(text, ">", lt + 2)};
  if (rest[0] == '?') return {EMarkup::kInstruction, After(text, ">", lt + 2)};
  if (rest[0] != '!') return {EMarkup::kStray, lt + 1};
  if (rest.starts_with("!--")) return {EMarkup::kComment, After(text, "-->", lt + 4)};
  if (rest.starts_with("![CDATA[")) return {EMarkup::kCdata, After(text, "]]>", lt + 9)};
  if (rest.starts_with("![INCLUDE[")) return {EMarkup::kDeclaration, After(text, "]]>", lt + 11)};
  if (rest.starts_with("!DOCTYPE") && !(rest.size() > 8 && pug::IsNameByte(rest[8]))) {
    return {EMarkup::kDeclaration, AfterDoctype(text, lt + 9)};
  }
  return {EMarkup::kDeclaration, After(text, ">", lt + 2)};
}

struct SRootRead {
  bool m_bClosed = false;  // the depth came back to 0 and only white space, comments and
                           // processing instructions follow
  bool m_bWhole = false;   // closed, and besides nothing is lost or left over: no text, CDATA,
                           // second root or stray end tag outside the root, no stray '<', no
                           // declaration but before the root
};

SRootRead ReadRoot(std::string_view text) {
  size_t depth = 0;
  bool rootSeen = false;
  bool closed = false;
  bool clean = true;  // nothing so far that makes the document less than whole
  for (size_t at = 0; at < text.size();) {
    const size_t lt = text.find('<', at);
    const size_t textEnd = lt == kNone ? text.size() : lt;
    if (depth == 0) {
      for (size_t i = at; i < textEnd; ++i) {
        if (!pug::IsWhiteSpaceByte(text[i])) closed = clean = false;
      }
    }
    if (lt == kNone) break;
    const SMarkup markup = MarkupAt(text, lt);
    if (markup.m_After == kNone) return {};  // cut inside the markup
    switch (markup.m_Kind) {
      case EMarkup::kStartTag:
        if (depth == 0 && rootSeen) clean = false;  // a second root
        rootSeen = true;
        ++depth;
        closed = false;
        break;
      case EMarkup::kEmptyTag:
        if (depth == 0) {
          if (rootSeen) clean = false;
          rootSeen = true;
          closed = true;
        }
        break;
      case EMarkup::kEndTag:
        if (depth > 0) {
          closed = --depth == 0;
        } else {
          closed = clean = false;  // nothing open for it to close
        }
        break;
      case EMarkup::kComment:
      case EMarkup::kInstruction:
        break;
      case EMarkup::kCdata:
        if (depth == 0) closed = clean = false;
        break;
      case EMarkup::kDeclaration:
        if (depth > 0 || rootSeen) closed = clean = false;
        break;
      case EMarkup::kStray:
        clean = false;  // the text up to the next '>' is lost to the reader
        if (depth == 0) closed = false;
        break;
    }
    at = markup.m_After;
  }
  return {closed, closed && clean};
}

}  // namespace

bool IsRootClosedAtEnd(std::string_view text) { return ReadRoot(text).m_bClosed; }

bool IsWholeXmlDocument(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  return ReadRoot(text).m_bWhole;
}
