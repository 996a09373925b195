// One unit as a settings archive holds it: who it is and its settings, decoded with the document's
// template, with the marks the import compare sets on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Common/System/MacAddr.h"
#include "model/DeviceSettings.h"

class CAccessPoint;

struct CSettingsRecord {
  static constexpr size_t kMaxSsid = 32;

  int m_kind = 0;   // 0 unknown, 2 basic, 3 the maker's radio, 4 train, 6 utility
  int m_level = 0;  // information level 1 to 8, 0 when unknown
  std::string m_name;
  std::string m_ssid;  // at most kMaxSsid characters
  CMacAddr m_mac;
  int m_missing = 0;                   // import compare: not found on the network
  int m_equal = 0;                     // import compare: no setting differs
  CAccessPoint* m_matched = nullptr;   // import compare: the network unit of the same MAC; not owned
  uint32_t m_recordCount = 0;          // "numRecs" of the archive, then the number decoded
  std::vector<uint8_t> m_blob;         // the settings records as the unit sent them
  CDeviceSettings m_settings;
};
