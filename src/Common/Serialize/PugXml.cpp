// The in-place XML DOM parser: one pass, no recursion (nesting depth is bounded by memory only),
// every node and array of a tree carved from one arena that is dropped as a whole.
// It stays one file: it does one job, and the parser's hot loop (the scanner, its character
// classes and the arena it fills) reads better whole than spread over files.
#include "Common/Serialize/PugXml.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pug {

// A large archive's tree is mostly these records, and a parse mostly costs the memory it fills:
// a field more is felt on every import.
static_assert(sizeof(xml_attribute_record) == 2 * sizeof(char*));
static_assert(sizeof(xml_node_record) <= 5 * sizeof(void*) + 2 * sizeof(uint32_t) + alignof(void*));

namespace {

// Character classes of the parser.
constexpr uint8_t kClassSpace = 1;     // bytes 1 to 32
constexpr uint8_t kClassName = 2;      // letters, digits, "-", ".", ":", "_" and bytes of 128 and above
constexpr uint8_t kClassTagStop = 4;   // name characters, ">", "/" and the terminating zero

struct CharTable {
  uint8_t bits[256] = {};
  constexpr CharTable() {
    for (int c = 1; c <= 32; ++c) bits[c] |= kClassSpace;
    for (int c = 0; c < 256; ++c) {
      // Bytes of 128 and above are taken as name characters so that UTF-8 names stay whole.
      bool name = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.' || c == ':' || c == '_' || c >= 128;
      if (name) bits[c] |= kClassName | kClassTagStop;
    }
    bits[static_cast<unsigned char>('>')] |= kClassTagStop;
    bits[static_cast<unsigned char>('/')] |= kClassTagStop;
    bits[0] |= kClassTagStop;
  }
};
constexpr CharTable kChars;

inline bool IsSpace(char c) { return kChars.bits[static_cast<unsigned char>(c)] & kClassSpace; }
inline bool IsName(char c) { return kChars.bits[static_cast<unsigned char>(c)] & kClassName; }
inline bool IsTagStop(char c) { return kChars.bits[static_cast<unsigned char>(c)] & kClassTagStop; }

// Texts are first searched this far for "<" and "&" together; longer ones by the C library's search.
constexpr size_t kShortText = 64;

// The first `a` or `b` in [p, end), or `end`; 16 bytes at a time where the processor allows.
inline char* FindEither(char* p, char* end, char a, char b) {
#if defined(__SSE2__)
  const __m128i wantA = _mm_set1_epi8(a);
  const __m128i wantB = _mm_set1_epi8(b);
  while (end - p >= 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, wantA), _mm_cmpeq_epi8(block, wantB)));
    if (hits) return p + __builtin_ctz(static_cast<unsigned>(hits));
    p += 16;
  }
#endif
  while (p < end && *p != a && *p != b) ++p;
  return p;
}

constexpr uint32_t kMaxCodePoint = 0x10FFFF;

int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  }
  return -1;
}

int EncodeUtf8(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Decodes the reference that starts at `r` ("&") and ends before `e`; the bytes it stands for go to
// `out` and `used` gets the reference's length. 0 when it is no reference this parser knows.
// Every decoded form is shorter than its reference, so decoding in place never overtakes the reader.
int DecodeReference(const char* r, const char* e, char* out, size_t& used) {
  const char* p = r + 1;
  if (p < e && *p == '#') {
    ++p;
    int base = 10;
    if (p < e && *p == 'x') {
      base = 16;
      ++p;
    }
    const char* digits = p;
    uint32_t cp = 0;
    for (; p < e; ++p) {
      int d = DigitValue(*p, base);
      if (d < 0) break;
      cp = cp * base + d;
      if (cp > kMaxCodePoint) return 0;
    }
    if (p == digits || p >= e || *p != ';') return 0;
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    used = p + 1 - r;
    return EncodeUtf8(cp, out);
  }
  struct Named {
    const char* text;  // without "&"
    size_t length;
    char ch;
  };
  static constexpr Named kNamed[] = {{"amp;", 4, '&'}, {"lt;", 3, '<'}, {"gt;", 3, '>'},
                                     {"quot;", 5, '"'}, {"apos;", 5, '\''}};
  size_t left = e - p;
  for (const Named& n : kNamed) {
    if (left >= n.length && std::memcmp(p, n.text, n.length) == 0) {
      out[0] = n.ch;
      used = n.length + 1;
      return 1;
    }
  }
  return 0;
}

// Decodes every reference in [r, e), where *r is the first "&"; returns the new end.
char* DecodeReferences(char* r, char* e) {
  char* w = r;
  while (r < e) {
    if (*r == '&') {
      char buf[4];
      size_t used = 0;
      int n = DecodeReference(r, e, buf, used);
      if (n > 0) {
        std::memcpy(w, buf, n);
        w += n;
        r += used;
      } else {
        *w++ = *r++;
      }
      continue;
    }
    char* amp = static_cast<char*>(std::memchr(r, '&', e - r));
    char* stop = amp ? amp : e;
    if (w != r) std::memmove(w, r, stop - r);
    w += stop - r;
    r = stop;
  }
  return w;
}

// The first occurrence of `a` followed by `b` (and `c` when given) in [p, end), or null.
char* FindSequence(char* p, char* end, char a, char b, char c = 0) {
  while (p < end) {
    p = static_cast<char*>(std::memchr(p, a, end - p));
    if (!p) return nullptr;
    // The text ends with a zero byte, so looking one or two bytes ahead stays inside it.
    if (p[1] == b && (c == 0 || p[2] == c)) return p;
    ++p;
  }
  return nullptr;
}

bool StartsWith(const char* p, const char* end, const char* word, size_t length) {
  return static_cast<size_t>(end - p) >= length && std::memcmp(p, word, length) == 0;
}

}  // namespace

// Pages of memory handed out front to back; freed all at once.
class xml_arena {
 public:
  xml_arena() = default;
  ~xml_arena() {
    while (m_pages) {
      Page* next = m_pages->next;
      std::free(m_pages);
      m_pages = next;
    }
  }
  xml_arena(const xml_arena&) = delete;
  xml_arena& operator=(const xml_arena&) = delete;

  // Null when no memory could be had.
  void* Allocate(size_t size) {
    size = (size + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<size_t>(m_limit - m_next) < size) return Grow(size);
    void* p = m_next;
    m_next += size;
    return p;
  }

  // Grows the block allocated last from `oldSize` to `newSize` bytes where it lies; false when the
  // page has no room.
  bool ExtendLast(void* block, size_t oldSize, size_t newSize) {
    oldSize = (oldSize + kAlign - 1) & ~(kAlign - 1);
    newSize = (newSize + kAlign - 1) & ~(kAlign - 1);
    char* b = static_cast<char*>(block);
    if (b + oldSize != m_next || static_cast<size_t>(m_limit - b) < newSize) return false;
    m_next = b + newSize;
    return true;
  }

 private:
  // Records hold nothing wider than a pointer; a tighter packing than malloc's keeps the tree small.
  static constexpr size_t kAlign = alignof(void*);
  static constexpr size_t kFirstPage = 16 * 1024;   // enough for a small options file
  static constexpr size_t kLargestPage = 1 << 20;   // pages double up to this size
  struct Page {
    Page* next;
  };

  void* Grow(size_t size) {
    size_t pageSize = std::max(size, m_pageSize);
    m_pageSize = std::min(m_pageSize * 2, kLargestPage);
    Page* page = static_cast<Page*>(std::malloc(sizeof(Page) + pageSize));
    if (!page) return nullptr;
    page->next = m_pages;
    m_pages = page;
    char* data = reinterpret_cast<char*>(page + 1);
    m_next = data + size;
    m_limit = data + pageSize;
    return data;
  }

  Page* m_pages = nullptr;
  char* m_next = nullptr;
  char* m_limit = nullptr;
  size_t m_pageSize = kFirstPage;
};

namespace {

// One parse of one text. Children of every open node wait in `pending` (the open nodes' runs lie
// one after the other, the innermost last) and get an array of the exact size when the node closes;
// while a node is open its child_count holds where its run starts.
class ParseRun {
 public:
  ParseRun(xml_arena& arena, unsigned long mask, char* end, std::vector<xml_node_record*>& pending)
      : m_arena(arena), m_mask(mask), m_end(end), m_pending(pending) {}

  char* Run(xml_node_record* root, char* s);

 private:
  xml_node_record* NewNode(xml_node_record* parent, xml_node_type type);
  void Open(xml_node_record* node) { node->child_count = static_cast<uint32_t>(m_pending.size()); }
  void Close(xml_node_record* node);
  char* SkipPast(char* p, char c) {
    char* hit = static_cast<char*>(std::memchr(p, c, m_end - p));
    return hit ? hit + 1 : m_end;
  }
  // Past the next `c` for short runs such as end tags.
  char* SkipPastShort(char* p, char c) {
    while (*p != c && *p) ++p;
    return *p ? p + 1 : m_end;
  }
  // Ends a value that runs over [b, e): decodes references from `amp` (the first "&", or null for
  // none or no decoding), trims when the mask asks, and cuts it with a zero byte. Returns its start.
  char* Finish(char* b, char* e, char* amp, unsigned long trimBit) {
    if (amp) e = DecodeReferences(amp, e);
    if (m_mask & trimBit) return Trim(b, e);
    *e = 0;
    return b;
  }
  char* Trim(char* b, char* e);
  xml_attribute_record* AddAttribute(xml_node_record* element, uint32_t& space, char* name);
  char* ParseElement(xml_node_record*& cur, char* s);
  char* ParsePi(xml_node_record* cur, char* s);
  char* ParseBang(xml_node_record*& cur, char* s);
  char* ParseDoctype(xml_node_record*& cur, char* s);
  char* ParseDeclaration(xml_node_record* cur, char* keyword, char* s, size_t keywordLength);
  char* ParseSection(xml_node_record* cur, char* body, xml_node_type type, bool keep, unsigned long trimBit);

  xml_arena& m_arena;
  unsigned long m_mask;
  char* m_end;  // the terminating zero of the text
  std::vector<xml_node_record*>& m_pending;
  bool m_stop = false;  // out of memory, or the mask asks to stop after the document type
};

xml_node_record* ParseRun::NewNode(xml_node_record* parent, xml_node_type type) {
  auto* node = static_cast<xml_node_record*>(m_arena.Allocate(sizeof(xml_node_record)));
  if (!node) {
    m_stop = true;
    return nullptr;
  }
  *node = xml_node_record{};
  node->parent = parent;
  node->type = type;
  m_pending.push_back(node);
  return node;
}

void ParseRun::Close(xml_node_record* node) {
  size_t start = node->child_count;
  size_t count = m_pending.size() - start;
  node->child_count = 0;
  if (count > 0) {
    auto* children = static_cast<xml_node_record**>(m_arena.Allocate(count * sizeof(xml_node_record*)));
    if (children) {
      if (count == 1)
        children[0] = m_pending[start];
      else
        std::memcpy(children, m_pending.data() + start, count * sizeof(xml_node_record*));
      node->children = children;
      node->child_count = static_cast<uint32_t>(count);
    } else {
      m_stop = true;
    }
  }
  m_pending.resize(start);
}

char* ParseRun::Trim(char* b, char* e) {
  while (b < e && IsSpace(*b)) ++b;
  while (e > b && IsSpace(e[-1])) --e;
  if (m_mask & kParseNormalize) {
    char* w = b;
    for (char* r = b; r < e;) {
      if (IsSpace(*r)) {
        *w++ = ' ';
        while (r < e && IsSpace(*r)) ++r;
      } else {
        *w++ = *r++;
      }
    }
    e = w;
  }
  *e = 0;
  return b;
}

char* ParseRun::Run(xml_node_record* root, char* s) {
  xml_node_record* cur = root;
  Open(root);
  while (!m_stop) {
    // Content up to the next "<".
    char* lt;
    if (cur->type == node_element) {
      char* t = s;
      bool lineEnd = false;
      while (IsSpace(*t)) lineEnd |= *t++ == '\n';
      if (*t == '<' && t > s && !lineEnd && t[1] == '/' && m_pending.size() == cur->child_count) {
        // Blanks on the line of a leaf element, up to its end tag, are its value (a value made
        // only of blanks reads back as written). A line end there is the layout of an empty node.
        xml_node_record* text = NewNode(cur, node_pcdata);
        if (!text) break;
        text->value = Finish(s, t, nullptr, kParseTrimText);
        lt = t;
      } else if (*t == '<') {
        lt = t;  // white space between tags leaves no trace
      } else if (t == m_end) {
        s = m_end;
        break;
      } else {
        char* amp = nullptr;
        char* limit = std::min(t + kShortText, m_end);
        t = FindEither(t, limit, '<', '&');
        if (t < limit && *t == '<') {
          lt = t;
        } else {
          if (t < limit && *t == '&') amp = t;
          lt = static_cast<char*>(std::memchr(t, '<', m_end - t));
          if (!amp) amp = static_cast<char*>(std::memchr(t, '&', (lt ? lt : m_end) - t));
        }
        char* e = lt ? lt : m_end;
        xml_node_record* text = NewNode(cur, node_pcdata);
        if (!text) {
          s = e;
          break;
        }
        // The text starts right after the start tag: its leading white space is kept.
        text->value = Finish(s, e, amp, kParseTrimText);
        if (!lt) {
          s = m_end;
          break;
        }
      }
    } else if (cur->type == node_doctype) {
      // The internal subset, parsed as markup, runs to its closing bracket.
      char* t = s;
      while (*t && *t != '<' && *t != ']') ++t;
      if (t == m_end) {
        s = m_end;
        break;
      }
      if (*t == ']') {
        Close(cur);
        cur = cur->parent;
        s = SkipPast(t + 1, '>');
        if (m_mask & kParseDtdOnly) break;
        continue;
      }
      lt = t;
    } else {
      // Outside element content everything up to the next "<" is skipped.
      lt = static_cast<char*>(std::memchr(s, '<', m_end - s));
      if (!lt) {
        s = m_end;
        break;
      }
    }
    s = lt + 1;
    char c = *s;
    if (IsName(c)) {
      s = ParseElement(cur, s);
    } else if (c == '/') {
      // An end tag closes the open element whatever name it carries.
      if (cur != root) {
        Close(cur);
        cur = cur->parent;
      }
      s = SkipPastShort(s + 1, '>');
    } else if (c == '?') {
      s = ParsePi(cur, s + 1);
    } else if (c == '!') {
      s = ParseBang(cur, s + 1);
    } else {
      s = SkipPast(s, '>');
    }
  }
  // Elements left open stay in the tree as built.
  while (cur != root) {
    Close(cur);
    cur = cur->parent;
  }
  Close(root);
  return s;
}

char* ParseRun::ParseElement(xml_node_record*& cur, char* s) {
  char* name = s;
  ++s;
  while (IsName(*s)) ++s;
  xml_node_record* element = NewNode(cur, node_element);
  if (!element) return s;
  element->name = name;
  char ch = *s;
  *s = 0;
  if (ch == '>') {
    Open(element);
    cur = element;
    return s + 1;
  }
  if (ch == '/') return SkipPast(s + 1, '>');
  if (ch == 0) return m_end;
  ++s;

  // Attributes: name, optional white space, and after "=" a value in single or double quotes.
  bool open = false;
  uint32_t attributeSpace = 0;  // room in the attribute array, which only this tag grows
  for (;;) {
    while (!IsTagStop(*s)) ++s;
    ch = *s;
    if (ch == '>') {
      open = true;
      ++s;
      break;
    }
    if (ch == '/') {
      s = SkipPastShort(s + 1, '>');
      break;
    }
    if (ch == 0) break;
    xml_attribute_record* attribute = AddAttribute(element, attributeSpace, s);
    if (!attribute) return s;
    ++s;
    while (IsName(*s)) ++s;
    char* nameEnd = s;
    ch = *s;
    char* q = s;
    while (IsSpace(*q)) ++q;
    if (*q == '=') {
      *nameEnd = 0;
      s = q + 1;
      while (IsSpace(*s)) ++s;
      char quote = *s;
      if (quote == '"' || quote == '\'') {
        char* v = s + 1;
        char* p = FindEither(v, m_end, quote, '&');
        char* amp = nullptr;
        if (p < m_end && *p == '&') {
          amp = p;
          p = static_cast<char*>(std::memchr(p, quote, m_end - p));
          if (!p) p = m_end;
        }
        s = p < m_end ? p + 1 : m_end;
        attribute->value = Finish(v, p, amp, kParseTrimAttribute);
      }
      // An unquoted value is no value: its first word becomes the next attribute's name.
    } else if (IsSpace(ch)) {
      *nameEnd = 0;
      s = q;
    } else if (ch == '>' || ch == '/' || ch == 0) {
      *nameEnd = 0;
      if (ch == '>') {
        open = true;
        s = nameEnd + 1;
      } else if (ch == '/') {
        s = SkipPastShort(nameEnd + 1, '>');
      } else {
        s = m_end;
      }
      break;
    } else {
      *nameEnd = 0;  // a stray character after the name becomes its end
      s = nameEnd + 1;
    }
  }
  if (open) {
    Open(element);
    cur = element;
  }
  return s;
}

// The attributes of one start tag lie side by side: nothing else is allocated while it is read, so
// the array starts with room for one and grows where it lies, and a tag costs no more memory than
// its attributes (a large archive is mostly small tags, and a parse mostly costs the memory it
// touches). Only when the page is full does the array move, to room for twice as many, so a tag
// with a huge number of attributes costs linear time and memory, not quadratic.
xml_attribute_record* ParseRun::AddAttribute(xml_node_record* element, uint32_t& space, char* name) {
  constexpr size_t kSize = sizeof(xml_attribute_record);
  constexpr uint32_t kFirstMovedSpace = 8;  // a few attributes more before the next move
  uint32_t count = element->attribute_count;
  if (count == space) {
    if (count > 0 && m_arena.ExtendLast(element->attributes, count * kSize, (count + 1) * kSize)) {
      space = count + 1;
    } else {
      uint32_t moveTo = count == 0 ? 1 : std::max(kFirstMovedSpace, count * 2);
      auto* moved = static_cast<xml_attribute_record*>(m_arena.Allocate(size_t(moveTo) * kSize));
      if (!moved) {
        m_stop = true;
        return nullptr;
      }
      if (count) std::memcpy(moved, element->attributes, count * kSize);
      element->attributes = moved;
      space = moveTo;
    }
  }
  xml_attribute_record* attribute = &element->attributes[count];
  attribute->name = name;
  attribute->value = nullptr;
  element->attribute_count = count + 1;
  return attribute;
}

char* ParseRun::ParsePi(xml_node_record* cur, char* s) {
  if (!(m_mask & kParsePi) || !IsName(*s)) return SkipPast(s, '>');
  char* name = s;
  while (IsName(*s)) ++s;
  char* close = FindSequence(s, m_end, '?', '>');
  char* e = close ? close : m_end;
  char* v = s;
  while (v < e && IsSpace(*v)) ++v;
  if (v == s && v < e) ++v;  // no room for the name's zero byte otherwise
  xml_node_record* pi = NewNode(cur, node_pi);
  if (!pi) return s;
  *s = 0;
  pi->name = name;
  pi->value = Finish(v, e, nullptr, kParseTrimDecl);
  return close ? close + 2 : m_end;
}

char* ParseRun::ParseSection(xml_node_record* cur, char* body, xml_node_type type, bool keep,
                             unsigned long trimBit) {
  char* close = FindSequence(body, m_end, ']', ']', '>');
  char* e = close ? close : m_end;
  if (keep) {
    xml_node_record* node = NewNode(cur, type);
    if (!node) return body;
    node->value = Finish(body, e, nullptr, trimBit);
  }
  return close ? close + 3 : m_end;
}

char* ParseRun::ParseBang(xml_node_record*& cur, char* s) {
  if (s[0] == '-' && s[1] == '-') {
    char* body = s + 2;
    char* close = FindSequence(body, m_end, '-', '-', '>');
    char* e = close ? close : m_end;
    if (m_mask & kParseComments) {
      xml_node_record* comment = NewNode(cur, node_comment);
      if (!comment) return body;
      comment->value = Finish(body, e, nullptr, kParseTrimComment);
    }
    return close ? close + 3 : m_end;
  }
  if (s[0] == '[') {
    if (StartsWith(s, m_end, "[CDATA[", 7))
      return ParseSection(cur, s + 7, node_cdata, m_mask & kParseCdata, kParseTrimCdata);
    if (StartsWith(s, m_end, "[INCLUDE[", 9))
      return ParseSection(cur, s + 9, node_include, m_mask & kParseDoctype, kParseTrimCdata);
    return SkipPast(s, '>');
  }
  if (!IsName(s[0])) return SkipPast(s, '>');
  char* keyword = s;
  while (IsName(*s)) ++s;
  size_t length = s - keyword;
  if (length == 7 && std::memcmp(keyword, "DOCTYPE", 7) == 0) return ParseDoctype(cur, s);
  return ParseDeclaration(cur, keyword, s, length);
}

char* ParseRun::ParseDoctype(xml_node_record*& cur, char* s) {
  // Never expanded: skipped with its internal subset (brackets counted) unless kept as a node.
  char* content = s;
  int depth = 0;
  char* p = s;
  char* bracket = nullptr;
  for (; p < m_end; ++p) {
    if (*p == '[') {
      if (!bracket) bracket = p;
      ++depth;
    } else if (*p == ']') {
      if (depth > 0) --depth;
    } else if (*p == '>' && depth == 0) {
      break;
    }
  }
  char* after = p < m_end ? p + 1 : m_end;
  if (!(m_mask & kParseDoctype)) return after;
  xml_node_record* doctype = NewNode(cur, node_doctype);
  if (!doctype) return s;
  while (IsSpace(*content)) ++content;
  if ((m_mask & kParseDtd) && bracket) {
    // The internal subset becomes the node's children; the main loop closes it at its "]".
    doctype->value = Finish(std::min(content, bracket), bracket, nullptr, kParseTrimDoctype);
    Open(doctype);
    cur = doctype;
    return bracket + 1;
  }
  doctype->value = Finish(std::min(content, p), p, nullptr, kParseTrimDoctype);
  if (m_mask & kParseDtdOnly) m_stop = true;
  return after;
}

char* ParseRun::ParseDeclaration(xml_node_record* cur, char* keyword, char* s, size_t keywordLength) {
  struct Kind {
    const char* keyword;
    size_t length;
    xml_node_type type;
  };
  static constexpr Kind kKinds[] = {{"ATTLIST", 7, node_dtd_attlist},
                                    {"ELEMENT", 7, node_dtd_element},
                                    {"NOTATION", 8, node_dtd_notation}};
  xml_node_type type = node_dtd_entity;  // ENTITY, and every keyword not known
  for (const Kind& k : kKinds) {
    if (keywordLength == k.length && std::memcmp(keyword, k.keyword, k.length) == 0) type = k.type;
  }
  char* close = static_cast<char*>(std::memchr(s, '>', m_end - s));
  char* e = close ? close : m_end;
  xml_node_record* decl = NewNode(cur, type);
  if (!decl) return s;
  char* p = s;
  while (p < e && IsSpace(*p)) ++p;
  char* name = nullptr;
  char* nameEnd = nullptr;
  if (p < e && IsName(*p)) {
    name = p;
    while (p < e && IsName(*p)) ++p;
    nameEnd = p;
  }
  while (p < e && IsSpace(*p)) ++p;
  if (name && p == nameEnd && p < e) ++p;  // no room for the name's zero byte otherwise
  if (name) {
    *nameEnd = 0;
    decl->name = name;
  }
  decl->value = Finish(p, e, nullptr, kParseTrimDecl);
  return close ? close + 1 : m_end;
}

}  // namespace

bool IsWhiteSpaceByte(char c) { return IsSpace(c); }
bool IsNameByte(char c) { return IsName(c); }

bool NameMatches(const char* pattern, const char* name) {
  if (!pattern || !name) return false;
  // Greedy match with one point of return: the last "*" seen.
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  const char* p = pattern;
  const char* n = name;
  while (*n) {
    bool matched = false;
    const char* next = p;
    if (*p == '*') {
      starPattern = ++p;
      starName = n;
      continue;
    }
    if (*p == '?') {
      matched = true;
      next = p + 1;
    } else if (*p == '[') {
      const char* q = p + 1;
      bool negate = *q == '!';
      if (negate) ++q;
      // A "]" right after the opening (or after "!") belongs to the set.
      const char* setEnd = *q ? std::strchr(q + 1, ']') : nullptr;
      if (setEnd) {
        bool in = false;
        unsigned char ch = static_cast<unsigned char>(*n);
        for (const char* r = q; r < setEnd; ++r) {
          if (r + 2 < setEnd && r[1] == '-') {
            if (ch >= static_cast<unsigned char>(r[0]) && ch <= static_cast<unsigned char>(r[2])) in = true;
            r += 2;
          } else if (static_cast<unsigned char>(*r) == ch) {
            in = true;
          }
        }
        matched = in != negate;
        next = setEnd + 1;
      } else {
        matched = *n == '[';  // an unclosed "[" stands for itself
        next = p + 1;
      }
    } else if (*p && *p == *n) {
      matched = true;
      next = p + 1;
    }
    if (matched) {
      p = next;
      ++n;
    } else if (starPattern) {
      p = starPattern;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

pointer_array::pointer_array(unsigned growby) : m_growby(growby ? growby : 1) {
  m_data = static_cast<xml_node_record**>(std::malloc(m_growby * sizeof(xml_node_record*)));
  if (m_data) m_space = m_growby;
}

pointer_array::~pointer_array() { std::free(m_data); }

long pointer_array::PushBack(xml_node_record* node) {
  if (!m_data) return -1;
  if (m_count == m_space) {
    // Growing by at least the current size keeps long result lists linear.
    unsigned space = m_space + std::max(m_growby, m_space);
    auto* data = static_cast<xml_node_record**>(std::realloc(m_data, space * sizeof(xml_node_record*)));
    if (!data) return -1;
    m_data = data;
    m_space = space;
  }
  m_data[m_count] = node;
  return m_count++;
}

xml_node::xml_node() : m_node(&m_empty), m_empty{} { m_empty.parent = &m_empty; }

xml_node::xml_node(xml_node_record* node) : m_node(&m_empty), m_empty{} {
  m_empty.parent = &m_empty;
  Attach(node);
}

xml_node::xml_node(const xml_node& other) : m_node(&m_empty), m_empty{} {
  m_empty.parent = &m_empty;
  Attach(other.m_node);
}

xml_node& xml_node::operator=(const xml_node& other) {
  if (this != &other) Attach(other.m_node);
  return *this;
}

void xml_node::Attach(xml_node_record* node) {
  m_node = node && node->type != node_null ? node : &m_empty;
}

xml_node xml_node::ChildAt(unsigned index) const {
  return index < m_node->child_count ? xml_node(m_node->children[index]) : xml_node();
}

bool xml_node::ChildNameIs(const char* pattern, unsigned index) const {
  return index < m_node->child_count && NameMatches(pattern, m_node->children[index]->name);
}

namespace {

// Walks the descendants of `start` depth-first in document order without recursion; `visit` answers
// whether to stop (true) and whether to look below the node it was given.
template <typename Visit>
xml_node_record* WalkDescendants(xml_node_record* start, Visit visit) {
  struct Frame {
    xml_node_record* node;
    uint32_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({start, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.node->child_count) {
      stack.pop_back();
      continue;
    }
    xml_node_record* child = top.node->children[top.next++];
    bool descend = true;
    if (visit(child, descend)) return child;
    if (descend && child->child_count > 0) stack.push_back({child, 0});
  }
  return nullptr;
}

}  // namespace

xml_node xml_node::FindElement(const char* pattern) const {
  if (!pattern || IsEmpty()) return xml_node();
  xml_node_record* found = WalkDescendants(m_node, [pattern](xml_node_record* node, bool& descend) {
    return NameMatches(pattern, node->name);
  });
  return xml_node(found);
}

void xml_node::FindAllElements(const char* pattern, pointer_array& found) const {
  if (!pattern || IsEmpty()) return;
  WalkDescendants(m_node, [pattern, &found](xml_node_record* node, bool& descend) {
    if (NameMatches(pattern, node->name)) found.PushBack(node);
    return false;
  });
}

xml_attribute_record* xml_node::FindAttribute(const char* pattern, const char* valuePattern) const {
  if (!pattern) return nullptr;
  for (uint32_t i = 0; i < m_node->attribute_count; ++i) {
    xml_attribute_record& attribute = m_node->attributes[i];
    if (!NameMatches(pattern, attribute.name)) continue;
    if (valuePattern && !NameMatches(valuePattern, attribute.value)) return nullptr;
    return &attribute;
  }
  return nullptr;
}

xml_parser::xml_parser(unsigned long optmsk, bool autdel, long growby)
    : m_autdel(autdel), m_optmsk(optmsk) {}

xml_parser::~xml_parser() {
  if (m_autdel) Free();
}

void xml_parser::Free() {
  delete m_arena;
  m_arena = nullptr;
  m_root = nullptr;
}

char* xml_parser::parse(char* text, unsigned long optmsk) {
  if (!text) return nullptr;
  Free();
  if (optmsk != kParseNoSet) m_optmsk = optmsk;
  m_arena = new xml_arena();
  m_root = static_cast<xml_node_record*>(m_arena->Allocate(sizeof(xml_node_record)));
  if (!m_root) return text;
  *m_root = xml_node_record{};
  m_root->parent = m_root;
  m_root->type = node_document;
  m_pendingChildren.clear();
  ParseRun run(*m_arena, m_optmsk, text + std::strlen(text), m_pendingChildren);
  return run.Run(m_root, text);
}

}  // namespace pug
