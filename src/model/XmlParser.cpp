// The reader of an exported device archive.
#include "model/XmlParser.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "Common/Serialize/XmlWellFormed.h"

namespace {
// The parser's growth step for its node arrays, as every reader of the program uses it.
constexpr long kGrowthStep = 4;
constexpr int kVersionFields = 4;
constexpr uint32_t kMaxVersionField = 255;

// The first element child of `parent` named `name`, or null.
pug::xml_node_record* FindChildElement(pug::xml_node_record* parent, const char* name) {
  if (parent == nullptr) return nullptr;
  const pug::xml_node found = pug::xml_node(parent).FindElement(name);
  return found.IsEmpty() ? nullptr : found.GetSecondMember();
}

std::string TextOf(const pug::xml_node_record* element) {
  if (element == nullptr || element->child_count == 0) return std::string();
  const pug::xml_node_record* first = element->children[0];
  return first->value != nullptr ? std::string(first->value) : std::string();
}
}  // namespace

bool ParseAppVersion(const std::string& text, uint32_t& version) {
  uint32_t value = 0;
  size_t i = 0;
  for (int field = 0; field < kVersionFields; ++field) {
    if (field > 0) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
    const size_t start = i;
    uint32_t number = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 4) {
      number = number * 10 + static_cast<uint32_t>(text[i] - '0');
      ++i;
    }
    if (i == start || number > kMaxVersionField) return false;
    value = value << 8 | number;
  }
  if (i != text.size()) return false;
  version = value;
  return true;
}

CXmlParser::CXmlParser(char* text, size_t length)
    : pug::xml_parser(pug::kParseDefault, true, kGrowthStep) {
  // The parser reads up to the first zero byte: a zero inside the file would silently drop all
  // that follows it, so such a file is not a valid archive.
  if (std::memchr(text, 0, length) != nullptr) return;
  // Judged on the text as it came, before the parse cuts it into pieces.
  m_cutShort = !IsRootClosedAtEnd(std::string_view(text, length));
  parse(text, pug::kParseProgram);
  pug::xml_node_record* root = document().GetSecondMember();
  if (root->type != pug::node_document) return;
  for (uint32_t i = 0; i < root->child_count; ++i) {
    const pug::xml_node_record* top = root->children[i];
    if (top->type != pug::node_element) continue;
    m_rootName = top->name != nullptr ? top->name : "";
    for (uint32_t j = 0; j < top->child_count; ++j) {
      const pug::xml_node_record* child = top->children[j];
      if (child->type == pug::node_element && child->name != nullptr) m_rootChildren.emplace_back(child->name);
    }
    break;
  }

  pug::xml_node_record* system = FindChildElement(root, "System");
  pug::xml_node_record* version = FindChildElement(system, "AppVersion");
  if (version == nullptr || version->child_count != 1) return;
  if (!ParseAppVersion(TextOf(version), m_appVersion)) return;
  m_valid = true;

  m_interfaces.Reset(FindChildElement(root, "Interfaces"), "Interface");
  m_units.Reset(FindChildElement(root, "AccessPoints"), "AP");
  m_documents.Reset(FindChildElement(root, "Documents"), "Document");
}

CXmlParser::~CXmlParser() = default;

bool CXmlParser::HasRootChild(const char* name) const {
  for (const std::string& child : m_rootChildren) {
    if (child == name) return true;
  }
  return false;
}

std::string DeviceArchiveProblem(const CXmlParser& parser) {
  static constexpr const char* kRoot = "Archive";
  if (parser.GetRootName() != kRoot) {
    return "it is a file of another kind: its root element is \"" + parser.GetRootName() + "\", not \"" + kRoot +
           "\".";
  }
  for (const char* list : {"Interfaces", "AccessPoints"}) {
    if (!parser.HasRootChild(list)) {
      return std::string("it has no \"") + list +
             "\" list, so it is not an exported network (a settings file or a table export, for instance).";
    }
  }
  return std::string();
}

bool CXmlParser::StepList(XmlReadCursor& cursor, std::string& name) {
  m_levels.clear();
  if (!cursor.IsValid() || !cursor.NextElement()) {
    // A list that has ended leaves no element to walk.
    m_list = nullptr;
    return false;
  }
  name = cursor.m_element->name != nullptr ? cursor.m_element->name : "";
  m_list = &cursor;
  return true;
}

XmlReadCursor* CXmlParser::Current() { return m_levels.empty() ? m_list : &m_levels.back().cursor; }

bool CXmlParser::NextInterface(std::string& name) { return StepList(m_interfaces, name); }
bool CXmlParser::NextAccessPoint(std::string& name) { return StepList(m_units, name); }
bool CXmlParser::NextDocument(std::string& name) { return StepList(m_documents, name); }

bool CXmlParser::NextValue(std::string& name, std::string& text) {
  XmlReadCursor* current = Current();
  if (current == nullptr) return false;
  if (!current->NextValue()) {
    // The last value of an entered element: back on the element that holds it.
    if (!m_levels.empty() && m_levels.back().entered) m_levels.pop_back();
    return false;
  }
  const pug::xml_node_record* value = current->m_value;
  name = value->name != nullptr ? value->name : "";
  text = TextOf(value);
  return true;
}

bool CXmlParser::NextChild(std::string& name) {
  XmlReadCursor* current = Current();
  if (current == nullptr) return false;
  if (m_levels.empty() || m_levels.back().entered) {
    // Not running: start over with the children of the value element last read.
    pug::xml_node_record* value = current->m_value;
    if (value == nullptr || value->type != pug::node_element) return false;
    m_levels.emplace_back();
    m_levels.back().cursor.Reset(value, nullptr);
  }
  XmlReadCursor& children = m_levels.back().cursor;
  while (children.NextElement()) {
    if (children.m_element->type != pug::node_element) continue;
    name = children.m_element->name != nullptr ? children.m_element->name : "";
    return true;
  }
  // Back on the element whose value held the children.
  m_levels.pop_back();
  return false;
}

bool CXmlParser::EnterValue() {
  XmlReadCursor* current = Current();
  if (current == nullptr) return false;
  pug::xml_node_record* value = current->m_value;
  if (value == nullptr || value->type != pug::node_element) return false;
  // A cursor that stands on the value element itself: its values are the element's children.
  Level level;
  level.entered = true;
  level.cursor.Reset(value, nullptr);
  level.cursor.m_element = value;
  m_levels.push_back(std::move(level));
  return true;
}
