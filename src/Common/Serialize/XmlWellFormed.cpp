// Tag balance over the raw text; names are compared as written.
#include "Common/Serialize/XmlWellFormed.h"

#include <string>
#include <vector>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameChar(char c) { return !IsSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != 0; }

// Where `end` starts at or after `from`, or npos.
size_t Find(std::string_view text, std::string_view end, size_t from) { return text.find(end, from); }

// The end of a start tag from just after its name: the '>' outside quoted attribute values, or npos.
size_t EndOfStartTag(std::string_view text, size_t at) {
  char quote = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '<') {
      return std::string_view::npos;
    } else if (c == '>') {
      return at;
    }
  }
  return std::string_view::npos;
}

// Markup that is not an element: a comment, a declaration or processing instruction, a document
// type (a CDATA section is content, not one of these).
enum class EMisc { kNone, kComment, kInstruction, kDoctype };

// The kind of such markup at `lt` (a '<') and where it ends: the position after it, npos when it is
// never closed.
EMisc MiscAt(std::string_view text, size_t lt, size_t& after) {
  const std::string_view rest = text.substr(lt);
  size_t end;
  if (rest.substr(0, 4) == "<!--") {
    end = Find(text, "-->", lt + 4);
    after = end == std::string_view::npos ? end : end + 3;
    return EMisc::kComment;
  }
  if (rest.substr(0, 2) == "<?") {
    end = Find(text, "?>", lt + 2);
    after = end == std::string_view::npos ? end : end + 2;
    return EMisc::kInstruction;
  }
  if (rest.substr(0, 2) == "<!" && rest.substr(0, 9) != "<![CDATA[") {
    end = text.find('>', lt + 2);
    const size_t subset = text.find('[', lt + 2);
    if (subset != std::string_view::npos && subset < end) end = Find(text, "]>", subset);
    after = end == std::string_view::npos ? end : text.find('>', end) + 1;
    return EMisc::kDoctype;
  }
  return EMisc::kNone;
}

// Where the root element's start tag begins ('<'), past the declaration, processing instructions,
// comments and a document type before it; npos when there is none.
size_t RootStart(std::string_view text) {
  size_t at = 0;
  for (;;) {
    at = text.find('<', at);
    if (at == std::string_view::npos || at + 1 >= text.size()) return std::string_view::npos;
    size_t after = 0;
    if (MiscAt(text, at, after) == EMisc::kNone) return IsNameChar(text[at + 1]) ? at : std::string_view::npos;
    if (after == std::string_view::npos) return after;
    at = after;
  }
}

// The text without the white space, comments and processing instructions at its end.
std::string_view WithoutTrailingMisc(std::string_view text) {
  for (;;) {
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    size_t open = std::string_view::npos;
    if (text.ends_with("-->")) {
      open = text.rfind("<!--");
    } else if (text.ends_with("?>")) {
      open = text.rfind("<?");
    }
    if (open == std::string_view::npos) return text;
    text = text.substr(0, open);
  }
}

}  // namespace

bool IsRootClosedAtEnd(std::string_view text) {
  const size_t start = RootStart(text);
  if (start == std::string_view::npos) return false;
  size_t nameEnd = start + 1;
  while (nameEnd < text.size() && IsNameChar(text[nameEnd])) ++nameEnd;
  const std::string_view name = text.substr(start + 1, nameEnd - start - 1);
  const size_t tagEnd = EndOfStartTag(text, nameEnd);
  if (tagEnd == std::string_view::npos) return false;
  const std::string_view body = WithoutTrailingMisc(text);
  if (text[tagEnd - 1] == '/') return body.size() == tagEnd + 1;  // an empty root: nothing after it
  if (body.empty() || body.back() != '>') return false;
  const size_t close = body.rfind("</");
  if (close == std::string_view::npos || close <= tagEnd) return false;
  std::string_view tail = body.substr(close + 2, body.size() - close - 3);
  while (!tail.empty() && IsSpace(tail.back())) tail.remove_suffix(1);
  return tail == name;
}

bool IsWholeXmlDocument(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  std::vector<std::string_view> open;
  bool rootSeen = false;
  size_t at = 0;
  while (at < text.size()) {
    const size_t lt = text.find('<', at);
    // Outside the root only white space may stand between the markup.
    const size_t textEnd = lt == std::string_view::npos ? text.size() : lt;
    if (open.empty()) {
      for (size_t i = at; i < textEnd; ++i) {
        if (!IsSpace(text[i])) return false;
      }
    }
    if (lt == std::string_view::npos) break;
    const std::string_view rest = text.substr(lt);
    size_t end;
    size_t after = 0;
    if (const EMisc misc = MiscAt(text, lt, after); misc != EMisc::kNone) {
      if (after == std::string_view::npos) return false;
      if (misc == EMisc::kDoctype && (!open.empty() || rootSeen)) return false;  // it stands before the root
      at = after;
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      if (open.empty()) return false;
      end = Find(text, "]]>", lt + 9);
      if (end == std::string_view::npos) return false;
      at = end + 3;
    } else if (rest.substr(0, 2) == "</") {
      size_t nameEnd = lt + 2;
      while (nameEnd < text.size() && IsNameChar(text[nameEnd])) ++nameEnd;
      const std::string_view name = text.substr(lt + 2, nameEnd - lt - 2);
      if (open.empty() || open.back() != name) return false;
      open.pop_back();
      end = text.find('>', nameEnd);
      if (end == std::string_view::npos) return false;
      for (size_t i = nameEnd; i < end; ++i) {
        if (!IsSpace(text[i])) return false;
      }
      at = end + 1;
    } else {
      size_t nameEnd = lt + 1;
      while (nameEnd < text.size() && IsNameChar(text[nameEnd])) ++nameEnd;
      if (nameEnd == lt + 1) return false;
      if (open.empty() && rootSeen) return false;  // a second root
      end = EndOfStartTag(text, nameEnd);
      if (end == std::string_view::npos) return false;
      if (text[end - 1] != '/') open.push_back(text.substr(lt + 1, nameEnd - lt - 1));
      rootSeen = true;
      at = end + 1;
    }
  }
  return rootSeen && open.empty();
}
