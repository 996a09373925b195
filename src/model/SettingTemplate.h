// The settings template: the definitions of every setting a unit can report, by id, with the
// template's version. The document keeps one for all units and replaces it whenever a unit delivers
// a newer one. Also the reader of a template reply (configtemplate, type 17).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "model/SettingDef.h"

// A record is read only while it starts at least this far before the stated payload end: a head and
// a name of one character.
constexpr size_t kTemplateMinRecordSpan = 12;
constexpr size_t kTemplateGroupSlots = 100;    // group indexes 0 to 99
constexpr size_t kTemplateSettingSlots = 1000; // setting ids 0 to 999

// What the header of a template reply says, and where its records are.
struct TemplateReplyHead {
  uint16_t recordCount = 0;
  uint16_t payloadLength = 0;
  uint32_t version = 0;
  std::span<const uint8_t> records;  // from offset 24 to the end of the bytes received
};

// The header of a template reply: none when the bytes are too short for header and version or do
// not start with the message magic.
std::optional<TemplateReplyHead> DecodeTemplateReplyHead(std::span<const uint8_t> reply);

class CSettingTemplate {
 public:
  CSettingTemplate();
  CSettingTemplate(CSettingTemplate&&) noexcept = default;
  CSettingTemplate& operator=(CSettingTemplate&&) noexcept = default;
  CSettingTemplate(const CSettingTemplate&) = delete;
  CSettingTemplate& operator=(const CSettingTemplate&) = delete;

  // Forgets every definition; version 0. Settings decoded earlier keep their own definitions.
  void Clear();

  // Clears, then reads the records one after the other while a record starts more than 12 bytes
  // before `payloadLength` (the header's, which also counts the 4 version bytes, applied to offsets
  // from the first record). Groups go to their group slot, other types to their setting slot; ids
  // out of range are counted but not kept. Reading stops at a record that runs past `records` or
  // whose name runs past the record; IsComplete then says false. Returns the records read.
  uint32_t Parse(std::span<const uint8_t> records, uint16_t payloadLength);

  // A whole reply: when it is sound and every record in it is whole, its records replace this
  // template's and its version becomes this template's; otherwise nothing changes and false.
  bool ParseReply(std::span<const uint8_t> reply);

  // By id: with bit 15 the group of index id & 0x7FFF, else the setting of that id; null when the
  // slot is out of range or empty.
  const CSettingDef* Find(uint16_t id) const { return FindShared(id).get(); }
  CSettingDef* Find(uint16_t id) { return FindShared(id).get(); }
  // The same, shared with the decoded settings that use it, so they outlive a template change.
  const std::shared_ptr<CSettingDef>& FindShared(uint16_t id) const;

  uint32_t GetVersion() const { return m_version; }
  void SetVersion(uint32_t version) { m_version = version; }
  uint32_t GetRecordCount() const { return m_recordCount; }
  bool IsComplete() const { return m_complete; }

 private:
  void AddGroupDef(std::shared_ptr<CSettingDef> def);
  void AddSettingDef(std::shared_ptr<CSettingDef> def);

  std::vector<std::shared_ptr<CSettingDef>> m_groups;
  std::vector<std::shared_ptr<CSettingDef>> m_settings;
  uint32_t m_version = 0;
  uint32_t m_recordCount = 0;
  bool m_complete = true;
};

// Reads a template reply given as hexadecimal text (two digits a byte). When every character is a
// digit and the reply's version is above `tmpl`'s, the reply's records replace the template's and
// its version is taken; with `keptBlob`, the reply's bytes then replace *keptBlob. A reply that is
// not sound leaves both as they were. True when the template was replaced.
bool ParseTemplateText(const char* hex, CSettingTemplate& tmpl, std::vector<uint8_t>* keptBlob);
