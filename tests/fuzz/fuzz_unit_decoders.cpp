// libFuzzer target: the decoders of a unit's parameter, version, template-version, file-signature,
// settings and template replies on arbitrary bytes. The first byte picks the decoder, the rest is
// the reply. Nothing may be read outside the reply, and no result may claim more than it holds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/UnitReplies.h"

namespace {
[[noreturn]] void Broken() { __builtin_trap(); }

bool Inside(std::span<const uint8_t> part, std::span<const uint8_t> whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> reply(data + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {
      std::vector<ParamRecord> records;
      const EReplyDecode verdict = DecodeParamReply(reply, records);
      if (verdict == EReplyDecode::kRefused && !records.empty()) Broken();
      size_t bytes = 0;
      for (const ParamRecord& r : records) {
        if (!Inside(r.value, reply)) Broken();
        bytes += kParamRecordHeadSize + r.value.size();
      }
      if (!records.empty() && bytes + 20 > reply.size()) Broken();
      break;
    }
    case 1: {
      const auto v = DecodeVersionReply(reply);
      if (v.has_value() != (reply.size() == kVersionMsgSize)) Broken();
      if (v && (v->kernelDate.size() > 128 || v->suppVersion.size() > 32 || v->eipVersion.size() > 32 ||
                v->webVersion.size() > 32 || v->overrideVersion.size() > 32)) {
        Broken();
      }
      break;
    }
    case 2:
      if (DecodeTemplateVersionReply(reply).has_value() != (reply.size() == kTemplateVersionMsgSize)) {
        Broken();
      }
      break;
    case 3:
      if (DecodeFileSignaturesReply(reply).has_value() != (reply.size() >= kFileSignaturesMsgSize)) {
        Broken();
      }
      break;
    case 4: {
      const auto s = DecodeConfigSettingsReply(reply);
      if (s.has_value() != (reply.size() >= kConfigSettingsMsgSize)) Broken();
      if (s && !Inside(s->blob, reply)) Broken();
      break;
    }
    default: {
      const auto t = ConfigTemplateReplyBytes(reply);
      if (t.has_value() != (reply.size() >= kConfigTemplateMsgSize)) Broken();
      if (t && (!Inside(*t, reply) || t->data() != reply.data() || t->size() < kConfigTemplateMsgSize)) {
        Broken();
      }
      break;
    }
  }
  return 0;
}
