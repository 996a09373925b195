// The small in-place XML DOM parser behind every XML text the program reads: it cuts the text into
// a tree of nodes by writing zero bytes into it and pointing the nodes at the pieces. No validation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pug {

enum xml_node_type : uint8_t {
  node_null = 0,       // the empty node of a handle; never made by the parser
  node_document = 1,   // the root of every tree, once per parse
  node_element = 2,
  node_pcdata = 3,     // text inside an element
  node_cdata = 4,
  node_comment = 5,
  node_pi = 6,         // processing instruction
  node_include = 7,    // INCLUDE section
  node_doctype = 8,
  node_dtd_entity = 9,
  node_dtd_attlist = 10,
  node_dtd_element = 11,
  node_dtd_notation = 12,
};

// Bits of the option mask.
constexpr unsigned long kParsePi = 0x2;           // keep processing instructions as nodes
constexpr unsigned long kParseDoctype = 0x4;      // keep the document type and INCLUDE sections
constexpr unsigned long kParseComments = 0x8;     // keep comments
constexpr unsigned long kParseCdata = 0x10;       // keep CDATA sections
constexpr unsigned long kParseTrimText = 0x40;
constexpr unsigned long kParseTrimAttribute = 0x80;
constexpr unsigned long kParseTrimCdata = 0x100;  // also INCLUDE content
constexpr unsigned long kParseTrimDecl = 0x200;
constexpr unsigned long kParseTrimDoctype = 0x400;
constexpr unsigned long kParseTrimComment = 0x800;
constexpr unsigned long kParseNormalize = 0x1000;  // trimming also collapses inner white space runs
constexpr unsigned long kParseDtd = 0x2000;        // the internal subset is parsed as markup (with 0x4)
constexpr unsigned long kParseDtdOnly = 0x4000;    // stop after the document type (with 0x4)
constexpr unsigned long kParseDefault = 0xFFFF;
constexpr unsigned long kParseNoSet = 0x80000000;  // parse(): keep the mask already set
// The one mask the program reads with: elements, attributes, text and CDATA sections.
constexpr unsigned long kParseProgram = kParseCdata;

// Records are laid out pointers first and hold nothing the reader does not use, so that a tree of a
// large archive stays small: memory for the nodes, not the scanning, is what a parse mostly costs.
// Every name and value points into the parsed text.
struct xml_attribute_record {
  char* name;
  char* value;  // null for an attribute written without a value
};

struct xml_node_record {
  xml_node_record* parent;  // the document node is its own parent
  char* name;
  xml_attribute_record* attributes;
  xml_node_record** children;  // in document order
  char* value;  // text, CDATA, comment, declaration and document-type content
  uint32_t attribute_count;
  uint32_t child_count;
  xml_node_type type;
};

// Wildcard match, case-sensitive: "*" any run, "?" any one character, "[...]" a set with ranges
// ("a-z") and "!" for the complement; both texts must be present.
bool NameMatches(const char* pattern, const char* name);

// The parser's character classes: white space is every byte from 1 to 32; a name character is a
// letter, a digit, "-", ".", ":", "_" or a byte of 128 and above.
bool IsWhiteSpaceByte(char c);
bool IsNameByte(char c);

// A growable array of node pointers that collects search results.
class pointer_array {
 public:
  explicit pointer_array(unsigned growby = 4);
  ~pointer_array();
  pointer_array(const pointer_array&) = delete;
  pointer_array& operator=(const pointer_array&) = delete;

  xml_node_record*& operator[](unsigned index) { return m_data[index]; }
  // The element, or null past the count.
  xml_node_record* At(unsigned index) const { return index < m_count ? m_data[index] : nullptr; }
  // Appends; the new element's index, or -1 when the array could not grow.
  long PushBack(xml_node_record* node);
  unsigned GetCount() const { return m_count; }

 private:
  unsigned m_count = 0;
  unsigned m_space = 0;
  xml_node_record** m_data = nullptr;
  unsigned m_growby;
};

// A handle on a node. An empty handle points at its own all-zero node, so it can be asked anything.
class xml_node {
 public:
  xml_node();
  explicit xml_node(xml_node_record* node);
  xml_node(const xml_node& other);
  xml_node& operator=(const xml_node& other);
  virtual ~xml_node() = default;

  bool IsEmpty() const { return m_node->type == node_null; }
  unsigned ChildCount() const { return m_node->child_count; }
  // A handle on the child, or an empty handle past the last one.
  xml_node ChildAt(unsigned index) const;
  bool HasValue() const { return m_node->value != nullptr; }
  std::string ValueText() const { return HasValue() ? std::string(m_node->value) : std::string(); }
  bool ChildNameIs(const char* pattern, unsigned index) const;
  // First descendant (depth-first, document order) whose name matches; empty handle when none.
  xml_node FindElement(const char* pattern) const;
  // Appends every matching descendant in the same order, descending into matches too.
  void FindAllElements(const char* pattern, pointer_array& found) const;
  // First attribute whose name matches (and whose value matches `valuePattern` when given).
  xml_attribute_record* FindAttribute(const char* pattern, const char* valuePattern = nullptr) const;
  // The node record behind the handle (the embedded empty one for an empty handle).
  xml_node_record* GetSecondMember() const { return m_node; }

 private:
  void Attach(xml_node_record* node);

  xml_node_record* m_node;
  xml_node_record m_empty;
};

class xml_arena;

class xml_parser {
 public:
  // `growby` is accepted for the callers' sake: the parser gives every array its exact size.
  explicit xml_parser(unsigned long optmsk = kParseDefault, bool autdel = true, long growby = 4);
  virtual ~xml_parser();
  xml_parser(const xml_parser&) = delete;
  xml_parser& operator=(const xml_parser&) = delete;

  // Frees any previous tree and parses the zero-terminated `text` in place (it must stay alive and
  // unchanged as long as the tree). Returns where parsing stopped; null for a null text.
  char* parse(char* text, unsigned long optmsk = kParseNoSet);
  // A handle on the document node (empty before the first parse).
  xml_node document() const { return xml_node(m_root); }
  unsigned long GetOptions() const { return m_optmsk; }

 private:
  void Free();

  xml_node_record* m_root = nullptr;
  bool m_autdel;
  unsigned long m_optmsk;
  xml_arena* m_arena = nullptr;  // holds every node, attribute and array of the tree
  // Scratch kept between parses: the children of the elements still open.
  std::vector<xml_node_record*> m_pendingChildren;
};

}  // namespace pug
