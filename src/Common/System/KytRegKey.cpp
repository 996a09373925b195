// Registry keys named by registry paths.
#include "Common/System/KytRegKey.h"

#include <cerrno>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "Common/System/KytRegVal.h"

namespace {

// Only the two hives this program uses have a store here.
bool StoreHive(THiveId hive, platform::ERegHive& storeHive) {
  switch (hive) {
    case kHiveLocalMachine: storeHive = platform::ERegHive::kLocalMachine; return true;
    case kHiveCurrentUser: storeHive = platform::ERegHive::kCurrentUser; return true;
    default: return false;
  }
}

}  // namespace

CKytRegKey::CKytRegKey(const char* path) : m_Path(path) {}

CKytRegKey::~CKytRegKey() {
  Close();
  if (m_hKey) LOG_PRINTF(kLogSysError, "%s", "0 == m_hKey");
}

bool CKytRegKey::Open(platform::ERegAccess access) {
  Close();
  platform::ERegHive hive;
  if (!StoreHive(m_Path.GetHive(), hive)) {
    m_Error = ENOENT;
    return false;
  }
  std::string directories = m_Path.GetDirectoryText();
  if (!directories.empty() && directories[0] == '\\') directories.erase(0, 1);
  auto key = std::make_unique<platform::CRegistryKey>();
  if (!key->Open(hive, directories, access)) {
    m_Error = key->LastError();
    return false;
  }
  m_hKey = std::move(key);
  m_Error = 0;
  return true;
}

bool CKytRegKey::Reopen(platform::ERegAccess access) {
  Close();
  if (m_hKey) LOG_PRINTF(kLogSysError, "%s", "!m_hKey");
  return Open(access);
}

bool CKytRegKey::Close() {
  if (!m_hKey) return false;
  m_hKey.reset();
  return true;
}

uint32_t CKytRegKey::ValueType(const char* name) {
  CKytRegVal value(*this, name);
  return value.IsRead() ? value.Type() : 0;
}

uint32_t CKytRegKey::DwordValue(const char* name, uint32_t defaultValue) {
  CKytRegVal value(*this, name);
  uint32_t result = defaultValue;
  return value.GetDword(result) ? result : defaultValue;
}

std::string CKytRegKey::StringValue(const char* name) {
  CKytRegVal value(*this, name);
  std::string text;
  return value.GetString(text) ? text : std::string();
}
