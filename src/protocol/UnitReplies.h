// Decoders of the replies a unit record takes in besides its tables: parameters (type 6), component
// versions (11), template version (16), settings (18) and file signatures (20), with the sizes the
// record checks before it takes one. Each is a pure function of the reply's bytes (header
// included): it reads nothing outside them and trusts no declared length or count beyond them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/TableReplies.h"
#include "protocol/UnitMsgLayout.h"

// --- parameters (type 6) ---
constexpr size_t kParamRecordHeadSize = 4;  // 16-bit id, 16-bit value length
constexpr uint16_t kParamMaxHops = 145;     // the hop count an alternate path must have (0: any)
constexpr uint16_t kParamParentListOn = 138;  // non-zero: alternate paths only through listed parents
constexpr uint16_t kParamParentList = 139;    // the listed parents, 6 bytes each

struct ParamRecord {
  uint16_t id = 0;
  std::span<const uint8_t> value;  // inside the reply
};
// The header's count of records from offset 20, as far as the reply's bytes reach; kPartial when a
// record would end beyond them. Refused only when the reply is shorter than its header.
EReplyDecode DecodeParamReply(std::span<const uint8_t> reply, std::vector<ParamRecord>& out);

// --- component versions (type 11) ---
struct VersionReply {
  std::string kernelDate;
  std::string suppVersion;
  std::string eipVersion;
  std::string webVersion;
  std::string overrideVersion;
};
// Only a reply of exactly kVersionMsgSize bytes. Each text ends at its first zero byte or at
// the end of its field.
std::optional<VersionReply> DecodeVersionReply(std::span<const uint8_t> reply);

// --- template version (type 16) ---
// The unit's template version; only a reply of exactly kTemplateVersionMsgSize bytes.
std::optional<uint32_t> DecodeTemplateVersionReply(std::span<const uint8_t> reply);

// --- template (type 17) ---
// The reply as received up to the end of its stated payload (what the document keeps), but never
// less than kConfigTemplateMsgSize bytes nor more than were received; none for a reply below
// kConfigTemplateMsgSize bytes.
std::optional<std::span<const uint8_t>> ConfigTemplateReplyBytes(std::span<const uint8_t> reply);

// --- settings (type 18) ---
struct SettingsReply {
  uint16_t recordCount = 0;        // the header's count
  std::span<const uint8_t> blob;   // the payload, cut to the bytes received
};
std::optional<SettingsReply> DecodeConfigSettingsReply(std::span<const uint8_t> reply);

// --- file signatures (type 20) ---
using FileSignatureBlock = std::array<uint8_t, kFileSignatureBlockSize>;
std::optional<FileSignatureBlock> DecodeFileSignaturesReply(std::span<const uint8_t> reply);
