// A readable store of settings organised in sections (the registry store is one).
#pragma once

#include <cstdint>
#include <string>

class ISettingArchive {
 public:
  virtual ~ISettingArchive() = default;
  // Opens the base path for reading.
  virtual bool Open() = 0;
  // Replaces the current section by `name` below the base (asks for full access).
  virtual bool EnterSection(const char* name) = 0;
  // True with the value when it exists with the 32-bit type.
  virtual bool ReadDword(const char* name, uint32_t& value) = 0;
  // True with the value when it exists with the text type.
  virtual bool ReadString(const char* name, std::string& value) = 0;
};
