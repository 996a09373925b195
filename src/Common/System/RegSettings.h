// The setting archive over registry keys: a base key path (such as the logging configuration's
// "HKLM\SOFTWARE\Morwen Datacom\") and one section below it at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Base/SettingArchive.h"
#include "Common/System/KytRegKey.h"

class CRegSettings : public ISettingArchive {
 public:
  CRegSettings() = default;
  ~CRegSettings() override = default;

  // Sets the key's path from the text and remembers it as the base of every section.
  void SetPath(const char* text);
  // Opens the current path (right after SetPath, the base) for reading.
  bool Open() override;
  // Replaces the current section: the base plus `name`, opened with full access.
  bool EnterSection(const char* name) override;
  bool ReadDword(const char* name, uint32_t& value) override;
  // Text values only (an expandable text is another type and is refused).
  bool ReadString(const char* name, std::string& value) override;

  CKytRegKey& Key() { return m_Key; }

 private:
  CKytRegKey m_Key;
  bool m_BaseRelative = false;
  bool m_BaseLeaf = false;
  size_t m_BaseCount = CPath::m_scMinSize;
};
