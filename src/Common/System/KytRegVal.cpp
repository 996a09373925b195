// Single registry value reads.
#include "Common/System/KytRegVal.h"

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "Common/System/KytRegKey.h"
#include "platform/RegValue.h"

CKytRegVal::CKytRegVal(CKytRegKey& key, const char* name) : m_Key(key) {
  m_Key.Path().SetLeaf(name);
  if (!m_Key.Reopen(platform::ERegAccess::kRead)) return;
  platform::CRegValue value;
  if (!m_Key.Handle()->QueryValue(name != nullptr ? name : "", value)) {
    m_Key.SetError(m_Key.Handle()->LastError());
    return;
  }
  m_Type = value.m_Type;
  switch (value.m_Type) {
    case platform::kRegSz:
      m_Data.assign(value.m_Text.begin(), value.m_Text.end());
      m_Data.push_back(0);
      break;
    case platform::kRegDword:
      for (int i = 0; i < 4; ++i) m_Data.push_back(static_cast<uint8_t>(value.m_Dword >> (8 * i)));
      break;
    case platform::kRegBinary:
      m_Data = std::move(value.m_Bytes);
      break;
    default:
      break;
  }
  m_dwLen = static_cast<uint32_t>(m_Data.size());
  m_Read = true;
}

CKytRegVal::~CKytRegVal() = default;

bool CKytRegVal::GetDword(uint32_t& value) const {
  if (!m_Read || m_Type != platform::kRegDword) return false;
  if (m_dwLen != sizeof(uint32_t)) {
    LOG_PRINTF(kLogSysError, "%s", "sizeof( DWORD ) == m_dwLen");
    if (m_dwLen < sizeof(uint32_t)) return false;
  }
  value = static_cast<uint32_t>(m_Data[0]) | static_cast<uint32_t>(m_Data[1]) << 8 |
          static_cast<uint32_t>(m_Data[2]) << 16 | static_cast<uint32_t>(m_Data[3]) << 24;
  return true;
}

bool CKytRegVal::GetString(std::string& text) const {
  if (!m_Read || m_Type != platform::kRegSz) return false;
  text.assign(m_Data.begin(), m_Data.end());
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return true;
}
