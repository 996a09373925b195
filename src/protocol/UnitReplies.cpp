// Decoders of a unit's parameter, version, template-version, settings and file-signature replies.
#include "protocol/UnitReplies.h"

#include <algorithm>
#include <cstring>

#include "protocol/DeviceMsgHeader.h"
#include "protocol/WireBytes.h"

namespace {

struct TextField {
  std::string VersionReply::*text;
  size_t offset;
  size_t size;
};
constexpr TextField kVersionFields[] = {
    {&VersionReply::kernelDate, kVersionKernelDateOffset, kVersionKernelDateField},
    {&VersionReply::suppVersion, kVersionSuppOffset, kVersionTextField},
    {&VersionReply::eipVersion, kVersionEipOffset, kVersionTextField},
    {&VersionReply::webVersion, kVersionWebOffset, kVersionTextField},
    {&VersionReply::overrideVersion, kVersionOverrideOffset, kVersionTextField},
};

std::string FieldText(std::span<const uint8_t> field) {
  const auto end = std::find(field.begin(), field.end(), 0);
  return std::string(field.begin(), end);
}

uint16_t PayloadLength(std::span<const uint8_t> reply) {
  return wire::Get16(reply.data(), offsetof(DeviceMsgHeader, payloadLength));
}

}  // namespace

EReplyDecode DecodeParamReply(std::span<const uint8_t> reply, std::vector<ParamRecord>& out) {
  out.clear();
  if (reply.size() < kDeviceMsgHeaderSize) return EReplyDecode::kRefused;
  const size_t count = wire::Get16(reply.data(), offsetof(DeviceMsgHeader, count));
  size_t pos = kDeviceMsgHeaderSize;
  for (size_t i = 0; i < count; ++i) {
    if (reply.size() - pos < kParamRecordHeadSize) return EReplyDecode::kPartial;
    const size_t length = wire::Get16(reply.data(), pos + 2);
    if (reply.size() - pos - kParamRecordHeadSize < length) return EReplyDecode::kPartial;
    out.push_back({wire::Get16(reply.data(), pos), reply.subspan(pos + kParamRecordHeadSize, length)});
    pos += kParamRecordHeadSize + length;
  }
  return EReplyDecode::kOk;
}

std::optional<VersionReply> DecodeVersionReply(std::span<const uint8_t> reply) {
  if (reply.size() != kVersionMsgSize) return std::nullopt;
  VersionReply out;
  for (const TextField& f : kVersionFields) out.*f.text = FieldText(reply.subspan(f.offset, f.size));
  return out;
}

std::optional<uint32_t> DecodeTemplateVersionReply(std::span<const uint8_t> reply) {
  if (reply.size() != kTemplateVersionMsgSize) return std::nullopt;
  return wire::Get32(reply.data(), kTemplateVersionValueOffset);
}

std::optional<std::span<const uint8_t>> ConfigTemplateReplyBytes(std::span<const uint8_t> reply) {
  if (reply.size() < kConfigTemplateMsgSize) return std::nullopt;
  const size_t stated = kDeviceMsgHeaderSize + PayloadLength(reply);
  return reply.first(std::clamp(stated, kConfigTemplateMsgSize, reply.size()));
}

std::optional<SettingsReply> DecodeConfigSettingsReply(std::span<const uint8_t> reply) {
  if (reply.size() < kConfigSettingsMsgSize) return std::nullopt;
  SettingsReply out;
  out.recordCount = wire::Get16(reply.data(), offsetof(DeviceMsgHeader, count));
  const size_t length = std::min<size_t>(PayloadLength(reply), reply.size() - kDeviceMsgHeaderSize);
  out.blob = reply.subspan(kDeviceMsgHeaderSize, length);
  return out;
}

std::optional<FileSignatureBlock> DecodeFileSignaturesReply(std::span<const uint8_t> reply) {
  if (reply.size() < kFileSignaturesMsgSize) return std::nullopt;
  FileSignatureBlock block;
  std::memcpy(block.data(), reply.data() + kDeviceMsgHeaderSize, block.size());
  return block;
}
