// Template definitions read from their records.
#include "model/SettingDef.h"

#include <utility>

#include "protocol/WireBytes.h"

CSettingDef::CSettingDef(std::span<const uint8_t> record)
    : m_id(wire::Get16(record.data(), kTemplateRecordIdOffset)),
      m_type(wire::Get16(record.data(), kTemplateRecordTypeOffset)),
      m_attr(wire::Get32(record.data(), kTemplateRecordAttrOffset)) {
  const size_t nameLength = record[kTemplateRecordNameLengthOffset];
  m_name.assign(reinterpret_cast<const char*>(record.data() + kTemplateRecordNameOffset), nameLength);
  if (m_type != kSettingEnum) return;
  // Count and text length follow the name; the text must lie inside the record.
  const size_t countAt = kTemplateRecordNameOffset + nameLength;
  if (countAt + 2 > record.size()) return;
  const uint8_t count = record[countAt];
  const size_t textLength = record[countAt + 1];
  if (countAt + 2 + textLength > record.size()) return;
  ParseEnumNames(std::string(reinterpret_cast<const char*>(record.data() + countAt + 2), textLength),
                 count);
}

CSettingDef::CSettingDef(uint16_t id, uint16_t type, uint32_t attr, std::string name)
    : m_id(id), m_type(type), m_attr(attr), m_name(std::move(name)) {}

void CSettingDef::ParseEnumNames(const std::string& text, uint8_t count) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (names.size() == count) {
    m_enumNames = std::move(names);
    m_enumCount = count;
  } else {
    m_enumNames.clear();
    m_enumCount = 0;
  }
}
