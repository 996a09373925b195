// A unit's scan list: the access points it hears, and how many of them are alternate paths (a
// usable parent other than the current one).
#pragma once

#include <cstdint>
#include <span>

#include "model/ScanEntry.h"
#include "model/Table.h"

class CScanTable : public CTable<CScanEntry> {
 public:
  explicit CScanTable(CAccessPoint* owner) : CTable(owner) {}

  // A new row for the owner from a record (name length cut to 32), keyed by its BSSID.
  CScanEntry* AddRecord(const ScanRecord& record);
  // Refills the table from a scan reply whose records are stamped with `nowSeconds` (seconds since
  // 1970) and with the reply's `receivedAt` (the steady scale; 0 when not known); the alternate
  // paths are recounted when it had records. A reply whose count does not match its payload leaves
  // the table as it was and is logged once; false then.
  bool UpdateFromResponse(std::span<const uint8_t> reply, int64_t nowSeconds, int64_t receivedAt = 0);
  // Recounts the alternate paths.
  void CountAlternatePaths();
  void OnChanged() override { CountAlternatePaths(); }

  uint32_t GetAlternatePathCount() const { return m_alternatePaths; }

 private:
  uint32_t m_alternatePaths = 0;
};
