// The table of accepted replies.
#include "protocol/ReplyRoutes.h"

#include <array>

#include "protocol/DeviceMsgHeader.h"
#include "protocol/UnitMsgLayout.h"

namespace {

using enum EReplySize;
using enum EReplyHandler;

constexpr ReplyRoute kRoutes[] = {
    {kMsgTypeInfo, kHeader, 0, nullptr, kInfoMessage},
    {kMsgTypeAddr, kHeader, 0, nullptr, kAddrTable},
    {kMsgTypeScan, kHeader, 0, nullptr, kScanList},
    {kMsgTypePort, kHeader, 0, nullptr, kPortTable},
    {kMsgTypeParam, kHeader, 0, nullptr, kParams},
    {kMsgTypeEvent, kHeader, 0, nullptr, kEventLog},
    {kMsgTypePing, kHeader, 0, nullptr, kPing},
    {kMsgTypeAuth, kExact, kAuthMsgSize, "Authentication response is wrong length - discarding.\n", kAuth},
    {kMsgTypeSniff, kExact, kControlMessageSize, "Sniff response is wrong length - discarding.\n", kControl},
    {kMsgTypeVersion, kExact, kVersionMsgSize, "Version response is wrong length - discarding.\n", kVersions},
    {kMsgTypeChangeChnl, kHeader, 0, nullptr, kChannelChange},
    {kMsgTypeTemplateVer, kExact, kTemplateVersionMsgSize,
     "Template Version response is wrong length - discarding.\n", kTemplateVersion},
    {kMsgTypeConfigTemplate, kAtLeast, kConfigTemplateMsgSize,
     "Config Template response is too short - discarding.\n", kConfigTemplate},
    {kMsgTypeConfigSettings, kAtLeast, kConfigSettingsMsgSize,
     "Config settings response is wrong length - discarding.\n", kConfigSettings},
    {kMsgTypeFileSignatures, kAtLeast, kFileSignaturesMsgSize,
     "file signatures response is wrong length - discarding.\n", kFileSignatures},
};

// Looked up by type for every reply: one slot per possible type byte.
constexpr std::array<const ReplyRoute*, 256> MakeIndex() {
  std::array<const ReplyRoute*, 256> index{};
  for (const ReplyRoute& route : kRoutes) index[route.type] = &route;
  return index;
}
constexpr std::array<const ReplyRoute*, 256> kIndex = MakeIndex();

}  // namespace

bool ReplyRoute::Fits(size_t size) const {
  if (size < kDeviceMsgHeaderSize) return false;
  switch (sizeRule) {
    case kHeader: return true;
    case kExact: return size == bytes;
    case kAtLeast: return size >= bytes;
  }
  return false;
}

bool ReplyRoute::IsUnitReply() const { return handler != kInfoMessage && handler != kChannelChange; }

std::span<const ReplyRoute> ReplyRoutes() { return kRoutes; }

const ReplyRoute* FindReplyRoute(uint8_t type) { return kIndex[type]; }
