// The CSV tree writer's fields.
#include "Common/Serialize/CsvOutDoc.h"

#include "Common/Base/CsvField.h"

namespace {
constexpr char kFieldSeparator = ',';
constexpr char kFieldQuote = '\'';
}  // namespace

std::string CCsvOutDoc::FieldText(std::string_view text) const {
  if (text.find_first_of(",\r\n") != std::string_view::npos) return QuoteCsvField(text, kFieldSeparator);
  std::string field;
  field.reserve(text.size() + 2);
  field.push_back(kFieldQuote);
  field.append(text);
  field.push_back(kFieldQuote);
  return field;
}
