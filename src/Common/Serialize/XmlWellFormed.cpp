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

}  // namespace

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
    if (rest.substr(0, 4) == "<!--") {
      end = Find(text, "-->", lt + 4);
      if (end == std::string_view::npos) return false;
      at = end + 3;
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      if (open.empty()) return false;
      end = Find(text, "]]>", lt + 9);
      if (end == std::string_view::npos) return false;
      at = end + 3;
    } else if (rest.substr(0, 2) == "<?") {
      end = Find(text, "?>", lt + 2);
      if (end == std::string_view::npos) return false;
      at = end + 2;
    } else if (rest.substr(0, 2) == "<!") {
      if (!open.empty() || rootSeen) return false;  // a document type stands before the root
      end = text.find('>', lt + 2);
      const size_t subset = text.find('[', lt + 2);
      if (subset != std::string_view::npos && subset < end) end = Find(text, "]>", subset);
      if (end == std::string_view::npos) return false;
      at = text.find('>', end) + 1;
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
