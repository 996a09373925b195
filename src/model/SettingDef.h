// One definition of the settings template: what a setting (or a group of settings) is called, the
// type of its value, where it sits in the tree, and for an enumeration the names of its values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/SettingsLayout.h"

// Value types, shared by the template and the settings blob.
enum ESettingType : uint16_t {
  kSettingU8 = 1,
  kSettingU16 = 2,
  kSettingS32 = 3,
  kSettingS8 = 4,
  kSettingS32b = 5,
  kSettingString = 6,
  kSettingEnum = 7,
  kSettingGroup = 8,
  kSettingMac = 9,
  kSettingIp = 10,
};

// Bits of the attribute word.
constexpr uint32_t kSettingLevelMask = 0x7;        // nesting level, 1 = a top group
constexpr uint32_t kSettingListFlag = 0x10000;     // a list-like group or one of its rows
constexpr uint32_t kSettingUnitSpecific = 0x40000; // differs from unit to unit: compare skips it
constexpr uint16_t kSettingGroupBit = 0x8000;      // a group's id; the rest is its group index


class CSettingDef {
 public:
  // From one whole template record (head and payload, exactly as long as the record says), which
  // the template has checked to hold its name. Enumeration names are kept only when the text lies
  // inside the record and holds exactly the stated number of names.
  explicit CSettingDef(std::span<const uint8_t> record);
  CSettingDef(uint16_t id, uint16_t type, uint32_t attr, std::string name);

  // Splits `text` at every ',' (empty names are skipped, blanks kept); keeps the names only when
  // there are exactly `count` of them, else keeps none and the count becomes 0.
  void ParseEnumNames(const std::string& text, uint8_t count);

  uint16_t GetId() const { return m_id; }
  uint16_t GetType() const { return m_type; }
  uint32_t GetAttr() const { return m_attr; }
  // The settings viewer marks setting 6 as not compared while it shows units of every SSID.
  void SetAttr(uint32_t attr) { m_attr = attr; }
  uint32_t GetLevel() const { return m_attr & kSettingLevelMask; }
  bool IsGroup() const { return m_type == kSettingGroup; }
  bool IsUnitSpecific() const { return (m_attr & kSettingUnitSpecific) != 0; }
  const std::string& GetName() const { return m_name; }
  size_t GetEnumCount() const { return m_enumCount; }
  const std::vector<std::string>& GetEnumNames() const { return m_enumNames; }

 private:
  size_t m_enumCount = 0;
  uint16_t m_id = 0;
  uint16_t m_type = 0;
  uint32_t m_attr = 0;
  std::string m_name;
  std::vector<std::string> m_enumNames;
};
