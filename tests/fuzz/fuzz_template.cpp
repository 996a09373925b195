// libFuzzer target: template replies (configtemplate, type 17) on arbitrary bytes, as a unit's
// reply and as the hexadecimal text the document keeps. Nothing may be read outside the input, a
// reply the template takes must parse whole, and the settings decoding must stand any template.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "Common/Base/HexText.h"
#include "model/DeviceSettings.h"
#include "model/SettingTemplate.h"

namespace {
[[noreturn]] void Broken() { __builtin_trap(); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  CSettingTemplate tmpl;
  const bool taken = tmpl.ParseReply(bytes);
  const auto head = DecodeTemplateReplyHead(bytes);
  if (taken != (head.has_value() && [&] {
        CSettingTemplate direct;
        direct.Parse(head->records, head->payloadLength);
        return direct.IsComplete();
      }())) {
    Broken();
  }
  if (taken && tmpl.GetVersion() != head->version) Broken();

  size_t defs = 0;
  for (uint32_t id = 0; id <= 0xFFFF; id += (id < 1000 || (id >= 0x8000 && id < 0x8064)) ? 1 : 97) {
    const CSettingDef* def = tmpl.Find(static_cast<uint16_t>(id));
    if (def == nullptr) continue;
    ++defs;
    if (def->GetEnumNames().size() != def->GetEnumCount()) Broken();
    for (const std::string& name : def->GetEnumNames()) {
      if (name.empty()) Broken();
    }
  }
  if (defs > tmpl.GetRecordCount()) Broken();

  // The same bytes as settings of that template.
  CDeviceSettings settings;
  settings.Decode(bytes, 0, tmpl);

  // The hexadecimal form goes through the same checks.
  CSettingTemplate fromText;
  const std::string hex = BytesToHex(data, size);
  if (ParseTemplateText(hex.c_str(), fromText, nullptr) != (taken && head->version > 0)) Broken();
  return 0;
}
