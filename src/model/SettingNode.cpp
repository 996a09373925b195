// Decoding, text and comparison of one setting.
#include "model/SettingNode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Common/System/IpAddr.h"
#include "model/UnitText.h"
#include "protocol/WireBytes.h"

namespace {
constexpr char kNoEnumText[] = "No Enum";

std::string Decimal(long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%lld", value);
  return text;
}
}  // namespace

size_t CSettingNode::Decode(std::span<const uint8_t> record, std::shared_ptr<CSettingDef> def) {
  if (record.size() < kSettingRecordHeadSize) return kRefused;
  const uint16_t id = wire::Get16(record.data(), kSettingRecordIdOffset);
  m_attr = wire::Get16(record.data(), kSettingRecordAttrOffset);
  const size_t declared = wire::Get16(record.data(), kSettingRecordLengthOffset);
  // What the record may hold: its own length, and never more than the bytes there are.
  const size_t room = std::min(declared, record.size() - kSettingRecordHeadSize);
  const uint8_t* value = record.data() + kSettingRecordHeadSize;

  if (!def || def->GetId() != id) {
    m_def.reset();
    m_id = 0;
    char text[48];
    std::snprintf(text, sizeof text, "Unknown template ID - 0x%x", id);
    m_text = text;
    return declared <= room ? declared : kRefused;
  }
  m_def = std::move(def);
  m_id = id;
  const uint16_t type = m_def->GetType();
  size_t size = 0;
  switch (type) {
    case kSettingU8: case kSettingS8: case kSettingEnum: size = 1; break;
    case kSettingU16: size = 2; break;
    case kSettingS32: case kSettingS32b: case kSettingIp: size = 4; break;
    case kSettingMac: size = 6; break;
    case kSettingString: size = room >= 1 ? 1 + static_cast<size_t>(value[0]) : 1; break;
    case kSettingGroup: size = 0; break;
    default: m_text.clear(); return 0;
  }
  if (size > room) return kRefused;

  switch (type) {
    case kSettingU8:
      m_u8 = value[0];
      m_text = Decimal(m_u8);
      break;
    case kSettingU16:
      m_u16 = wire::Get16(value, 0);
      m_text = Decimal(m_u16);
      break;
    case kSettingS32:
      m_s32 = static_cast<int32_t>(wire::Get32(value, 0));
      m_text = Decimal(m_s32);
      break;
    case kSettingS8:
      m_s8 = static_cast<int8_t>(value[0]);
      m_text = Decimal(m_s8);
      break;
    case kSettingS32b:
      m_s32b = static_cast<int32_t>(wire::Get32(value, 0));
      m_text = Decimal(m_s32b);
      break;
    case kSettingString: {
      // Units may pad a text with zeros; the text ends at the first.
      const char* chars = reinterpret_cast<const char*>(value + 1);
      m_string.assign(chars, strnlen(chars, size - 1));
      m_text = m_string;
      break;
    }
    case kSettingEnum: {
      m_enum = value[0];
      const auto& names = m_def->GetEnumNames();
      m_text = m_enum < names.size() ? names[m_enum] : kNoEnumText;
      break;
    }
    case kSettingGroup:
      m_text.clear();
      break;
    case kSettingMac:
      std::memcpy(m_mac.data(), value, m_mac.size());
      m_text = FormatMac(m_mac.data());
      break;
    case kSettingIp:
      std::memcpy(m_ip.data(), value, m_ip.size());
      m_text = FormatDottedIp(m_ip.data());
      break;
  }
  return size;
}

bool CSettingNode::IsEqual(const CSettingNode& other) const {
  if (m_id != other.m_id) return false;
  if (IsGroup()) return true;
  if (GetType() != other.GetType()) return false;
  switch (GetType()) {
    case kSettingU8: return m_u8 == other.m_u8;
    case kSettingU16: return m_u16 == other.m_u16;
    case kSettingS32: return m_s32 == other.m_s32;
    case kSettingS8: return m_s8 == other.m_s8;
    case kSettingS32b: return m_s32b == other.m_s32b;
    case kSettingString: return m_string == other.m_string;
    case kSettingEnum: return m_enum == other.m_enum;
    case kSettingMac: return m_mac == other.m_mac;
    case kSettingIp: return m_ip == other.m_ip;
    default: return false;
  }
}

const std::string& CSettingNode::GetName() const {
  static const std::string kNoName;
  return m_def ? m_def->GetName() : kNoName;
}
