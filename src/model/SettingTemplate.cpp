// The settings template store and the reader of template replies.
#include "model/SettingTemplate.h"

#include <string>

#include "Common/Base/HexText.h"
#include "protocol/DeviceMsgHeader.h"
#include "protocol/WireBytes.h"

std::optional<TemplateReplyHead> DecodeTemplateReplyHead(std::span<const uint8_t> reply) {
  if (reply.size() < kTemplateRecordsOffset) return std::nullopt;
  const uint8_t* p = reply.data();
  if (wire::Get32(p, offsetof(DeviceMsgHeader, magic)) != kDeviceMsgMagic) return std::nullopt;
  TemplateReplyHead head;
  head.recordCount = wire::Get16(p, offsetof(DeviceMsgHeader, count));
  head.payloadLength = wire::Get16(p, offsetof(DeviceMsgHeader, payloadLength));
  head.version = wire::Get32(p, kTemplateVersionOffset);
  head.records = reply.subspan(kTemplateRecordsOffset);
  return head;
}

CSettingTemplate::CSettingTemplate()
    : m_groups(kTemplateGroupSlots), m_settings(kTemplateSettingSlots) {}

void CSettingTemplate::Clear() {
  for (auto& def : m_groups) def.reset();
  for (auto& def : m_settings) def.reset();
  m_version = 0;
}

uint32_t CSettingTemplate::Parse(std::span<const uint8_t> records, uint16_t payloadLength) {
  Clear();
  m_complete = true;
  uint32_t count = 0;
  size_t offset = 0;
  while (offset + kTemplateMinRecordSpan < payloadLength) {
    // The stated payload length only says where to stop; every read stays inside the bytes given.
    if (records.size() - offset < kTemplateRecordHeadSize) {
      m_complete = false;  // the data ended before the stated payload did
      break;
    }
    const size_t length = wire::Get16(records.data() + offset, kTemplateRecordLengthOffset);
    const size_t recordSize = kTemplateRecordHeadSize + length;
    if (records.size() - offset < recordSize || length < 1 ||
        1 + static_cast<size_t>(records[offset + kTemplateRecordNameLengthOffset]) > length) {
      m_complete = false;
      break;
    }
    auto def = std::make_shared<CSettingDef>(records.subspan(offset, recordSize));
    if (def->IsGroup()) {
      AddGroupDef(std::move(def));
    } else {
      AddSettingDef(std::move(def));
    }
    ++count;
    offset += recordSize;
  }
  m_recordCount = count;
  return count;
}

bool CSettingTemplate::ParseReply(std::span<const uint8_t> reply) {
  const std::optional<TemplateReplyHead> head = DecodeTemplateReplyHead(reply);
  if (!head) return false;
  CSettingTemplate next;
  next.Parse(head->records, head->payloadLength);
  if (!next.IsComplete()) return false;
  next.m_version = head->version;
  *this = std::move(next);
  return true;
}

const std::shared_ptr<CSettingDef>& CSettingTemplate::FindShared(uint16_t id) const {
  static const std::shared_ptr<CSettingDef> kNone;
  if ((id & kSettingGroupBit) != 0) {
    const size_t index = id & ~kSettingGroupBit;
    return index < m_groups.size() ? m_groups[index] : kNone;
  }
  return id < m_settings.size() ? m_settings[id] : kNone;
}

void CSettingTemplate::AddGroupDef(std::shared_ptr<CSettingDef> def) {
  const size_t index = def->GetId() & ~kSettingGroupBit;
  if (index < m_groups.size()) m_groups[index] = std::move(def);
}

void CSettingTemplate::AddSettingDef(std::shared_ptr<CSettingDef> def) {
  const size_t id = def->GetId();
  if (id < m_settings.size()) m_settings[id] = std::move(def);
}

bool ParseTemplateText(const char* hex, CSettingTemplate& tmpl, std::vector<uint8_t>* keptBlob) {
  if (hex == nullptr || !IsHexString(hex)) return false;
  const size_t digits = std::char_traits<char>::length(hex);
  std::vector<uint8_t> bytes((digits + 1) / 2);
  bytes.resize(HexToBytes(hex, bytes.data(), bytes.size()));
  const std::optional<TemplateReplyHead> head = DecodeTemplateReplyHead(bytes);
  if (!head || head->version <= tmpl.GetVersion()) return false;
  if (!tmpl.ParseReply(bytes)) return false;
  if (keptBlob != nullptr) *keptBlob = std::move(bytes);
  return true;
}
