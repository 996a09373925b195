// The text tree writer's fields.
#include "Common/Serialize/TxtOutDoc.h"

std::string CTxtOutDoc::FieldText(std::string_view text) const {
  std::string field;
  field.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;  // one line end, one blank
    field.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
  }
  return field;
}
