// One decoded setting of a unit: its definition, its value in the slot of its type, the value's
// text, and what a comparison with another unit marked on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "model/SettingDef.h"

// Settings record: {16-bit id, 16-bit attribute word, 16-bit length}, then the value.
constexpr uint8_t kSettingMarkAdded = 0x80;  // or-ed into the tag on a setting the other set lacks

class CSettingNode {
 public:
  CSettingNode() = default;
  CSettingNode(const CSettingNode&) = delete;
  CSettingNode& operator=(const CSettingNode&) = delete;

  // Takes the record (head and every byte after it that the caller has) and its definition: stores
  // the attribute word and the value, forms the text and returns the bytes of value consumed after
  // the head. Without a matching definition the id becomes 0, the text names the unknown id and the
  // record's own length is consumed. A type outside 1..10 consumes nothing. Nothing is read beyond
  // `record`: a value that runs past it, or past the record's own length, is refused (kRefused).
  size_t Decode(std::span<const uint8_t> record, std::shared_ptr<CSettingDef> def);
  static constexpr size_t kRefused = static_cast<size_t>(-1);

  // Same id, then a group is equal to anything; then the same type and the same value.
  bool IsEqual(const CSettingNode& other) const;

  uint16_t GetId() const { return m_id; }
  uint32_t GetLevel() const { return m_def ? m_def->GetLevel() : 0; }
  uint16_t GetType() const { return m_def ? m_def->GetType() : 0; }
  uint16_t GetAttr() const { return m_attr; }
  bool IsGroup() const { return m_def && m_def->IsGroup(); }
  bool IsUnitSpecific() const { return m_def && m_def->IsUnitSpecific(); }
  bool IsListRow() const { return m_def && (m_def->GetAttr() & kSettingListFlag) != 0; }
  const CSettingDef* GetDef() const { return m_def.get(); }
  const std::string& GetName() const;
  const std::string& GetText() const { return m_text; }
  const std::string& GetOtherText() const { return m_otherText; }
  uint8_t GetMark() const { return m_mark; }
  CSettingNode* GetParent() const { return m_parent; }

  // Value slots.
  uint8_t GetU8() const { return m_u8; }
  uint16_t GetU16() const { return m_u16; }
  int32_t GetS32() const { return m_s32; }
  int8_t GetS8() const { return m_s8; }
  int32_t GetS32b() const { return m_s32b; }
  const std::string& GetString() const { return m_string; }
  uint8_t GetEnumIndex() const { return m_enum; }
  const std::array<uint8_t, 6>& GetMac() const { return m_mac; }
  const std::array<uint8_t, 4>& GetIp() const { return m_ip; }

 private:
  friend class CDeviceSettings;

  CSettingNode* m_parent = nullptr;  // owned by the same set
  std::string m_text;
  std::string m_otherText;
  std::shared_ptr<CSettingDef> m_def;
  uint16_t m_id = 0;
  uint16_t m_attr = 0;
  uint8_t m_mark = 0;

  uint8_t m_u8 = 0;
  uint16_t m_u16 = 0;
  int32_t m_s32 = 0;
  int8_t m_s8 = 0;
  int32_t m_s32b = 0;
  std::string m_string;
  uint8_t m_enum = 0;
  std::array<uint8_t, 6> m_mac{};
  std::array<uint8_t, 4> m_ip{};
};
