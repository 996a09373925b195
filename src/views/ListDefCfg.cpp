// Reading a list layout's definition from its "ListData" text.
#include "views/ListDefCfg.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/Serialize/PugXml.h"
#include "ui/AppMessageBox.h"
#include "ui/AppNames.h"
#include "ui/ResCont.h"

namespace {

constexpr const char* kSectionSuffixes[6] = {"_order", "_size", "_info", "_sortcol", "_sortdir", "_show"};

// A key element's text: its one child's value; false when it has no child.
bool KeyText(const pug::xml_node& key, std::string& text) {
  if (key.ChildCount() == 0) return false;
  text = key.ChildAt(0).ValueText();
  return true;
}

// A decimal number; 0 when the text starts with none, clamped to the 32-bit range.
long ReadDecimal(const std::string& text) {
  errno = 0;
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return value;
}

bool SameNoCase(const char* a, const char* b) { return a != nullptr && ::strcasecmp(a, b) == 0; }

}  // namespace

std::string CListDefCfg::GetHeading(int32_t column) const {
  const size_t c = static_cast<size_t>(column);
  return m_HasHeading[c] ? m_Headings[c] : std::string();
}

void CListDefCfg::ShowErrorV(const char* format, va_list args) {
  char text[kMaxErrorText + 1] = {};
  std::vsnprintf(text, sizeof text, format, args);
  AppMessageBox(text, kProgramTitle);
}

void CListDefCfg::ShowError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ShowErrorV(format, args);
  va_end(args);
}

int CListDefCfg::Load(const CResCont& resources, int resourceId) {
  std::string text;
  if (!resources.LoadHtml(resourceId, text)) {
    ShowError("Unable to load list data from resource #%u.", static_cast<unsigned>(resourceId));
    return 0;
  }
  return LoadText(text, resourceId);
}

void CListDefCfg::ScaleWidths(int digitWidth) {
  if (digitWidth <= 0 || digitWidth == kLayoutDigitWidth) return;
  for (int32_t& width : m_Widths) {
    if (width > 0) width = (width * digitWidth + kLayoutDigitWidth - 1) / kLayoutDigitWidth;
  }
}

int CListDefCfg::LoadText(const std::string& text, int resourceId) {
  OnDefinitionText(text);
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  return Parse(buffer.data(), resourceId);
}

int CListDefCfg::Parse(char* text, int resourceId) {
  const unsigned res = static_cast<unsigned>(resourceId);
  pug::xml_parser parser(pug::kParseProgram);
  if (parser.parse(text) == nullptr || parser.document().IsEmpty()) {
    ShowError("Invalid data (res=%u): no docnode.", res);
    return 0;
  }
  const pug::xml_node list = parser.document().FindElement("ListData");
  if (list.IsEmpty()) {
    ShowError("Invalid data (res=%u): no listnode.", res);
    return 0;
  }
  const pug::xml_attribute_record* view = list.FindAttribute("view");
  if (view == nullptr || view->value == nullptr) {
    ShowError("Invalid data (res=%u): no view attribute.", res);
    return 0;
  }

  const pug::xml_attribute_record* ver = list.FindAttribute("ver");
  m_Version = ver != nullptr && ver->value != nullptr ? static_cast<int32_t>(ReadDecimal(ver->value)) : -1;
  const pug::xml_attribute_record* images = list.FindAttribute("images");
  m_Images = images != nullptr && SameNoCase(images->value, "yes") ? 1 : 0;
  m_ViewName = view->value;
  for (size_t s = 0; s < 6; ++s) m_Sections[s] = m_ViewName + kSectionSuffixes[s];

  pug::pointer_array columns;
  list.FindAllElements("Col", columns);
  m_ColumnCount = static_cast<int32_t>(columns.GetCount());
  m_SortColumnCount = 0;
  const size_t count = static_cast<size_t>(m_ColumnCount);
  m_Headings.assign(count, std::string());
  m_HasHeading.assign(count, false);
  m_Alignments.assign(count, -1);
  m_Widths.assign(count, -1);
  m_nDisplayOrder.assign(count, -1);
  m_Shown.assign(count, 1);
  m_nSortCol.assign(count, -1);
  m_SortDirections.assign(count, 0);

  std::vector<int> positionsPerColumn(count, 0);
  for (unsigned c = 0; c < columns.GetCount(); ++c) {
    const pug::xml_node col(columns.At(c));
    for (unsigned k = 0; k < col.ChildCount(); ++k) {
      const pug::xml_node key = col.ChildAt(k);
      const pug::xml_node_record* record = key.GetSecondMember();
      if (record->type != pug::node_element || record->name == nullptr) continue;
      std::string value;
      if (!KeyText(key, value)) continue;
      const char* name = record->name;
      if (SameNoCase(name, "Heading")) {
        m_Headings[c] = value;
        m_HasHeading[c] = true;
      } else if (SameNoCase(name, "Alignment")) {
        if (SameNoCase(value.c_str(), "left")) {
          m_Alignments[c] = kColumnLeft;
        } else if (SameNoCase(value.c_str(), "center") || SameNoCase(value.c_str(), "centre")) {
          m_Alignments[c] = kColumnCenter;
        } else if (SameNoCase(value.c_str(), "right")) {
          m_Alignments[c] = kColumnRight;
        }
      } else if (SameNoCase(name, "Width")) {
        m_Widths[c] = static_cast<int32_t>(ReadDecimal(value));
      } else if (SameNoCase(name, "Pos")) {
        const long p = ReadDecimal(value);
        if (p < 0 || p >= m_ColumnCount) {
          ShowError("Invalid Pos element value (Col: #%u).", c);
          return 0;
        }
        if (m_nDisplayOrder[static_cast<size_t>(p)] != -1) {
          ShowError("More than one field was specified for pos %i.", static_cast<int>(p));
          return 0;
        }
        m_nDisplayOrder[static_cast<size_t>(p)] = static_cast<int32_t>(c);
        ++positionsPerColumn[c];
      } else if (SameNoCase(name, "SortPos")) {
        const long s = ReadDecimal(value);
        if (s < 0 || s >= m_ColumnCount) {
          ShowError("Invalid SortPos element value (Col: #%u).", c);
          return 0;
        }
        if (m_nSortCol[static_cast<size_t>(s)] != -1) {
          ShowError("More than one field was specified for pos %i.", static_cast<int>(s));
          return 0;
        }
        m_nSortCol[static_cast<size_t>(s)] = static_cast<int32_t>(c);
        ++m_SortColumnCount;
      } else if (std::strcmp(name, "Hide") == 0) {
        // Spelled exactly: "hide" or "HIDE" are other, ignored elements.
        m_Shown[c] = ReadDecimal(value) != 0 ? 0 : 1;
      }
      // "SortType" and every other element: accepted and ignored.
    }
  }

  for (size_t p = 0; p < count; ++p) {
    if (m_nDisplayOrder[p] == -1) {
      ShowError("No field was specified for pos %u.\n", static_cast<unsigned>(p));
      return 0;
    }
  }
  for (size_t c = 0; c < count; ++c) {
    if (positionsPerColumn[c] != 1) {
      ShowError("Invalid Pos element data (Col: #%u).", static_cast<unsigned>(c));
      return 0;
    }
  }
  const size_t sortCount = static_cast<size_t>(m_SortColumnCount);
  for (size_t k = 0; k < sortCount && k < count; ++k) {
    if (m_nSortCol[k] == -1) {
      ShowError("The sort data is mis-ordered (c=%u).", static_cast<unsigned>(k));
      return 0;
    }
  }
  for (size_t k = sortCount; k < count; ++k) {
    if (m_nSortCol[k] != -1) {
      ShowError("The sort data is mis-ordered2 (c=%u).", static_cast<unsigned>(k));
      return 0;
    }
  }
  return 1;
}
