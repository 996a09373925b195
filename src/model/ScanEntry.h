// One row of a unit's scan list: an access point the unit hears, as the unit's 92-byte record,
// with the time of the reply that brought it and whether it is an alternate path for the unit.
#pragma once

#include <cstdint>
#include <string>

#include "model/TableEntry.h"
#include "protocol/TableReplies.h"

// Record offsets (little-endian fields).
constexpr size_t kScanBssidOffset = 0;
constexpr size_t kScanBeaconPeriodOffset = 6;
constexpr size_t kScanTimestampOffset = 8;
constexpr size_t kScanLocalTimestampOffset = 16;
constexpr size_t kScanEntryTimerOffset = 24;
constexpr size_t kScanEntryTimeoutOffset = 28;
constexpr size_t kScanChannelOffset = 32;
constexpr size_t kScanBandOffset = 33;
constexpr size_t kScanBasicRateOffset = 34;
constexpr size_t kScanRssiOffset = 35;
constexpr size_t kScanSupRatesOffset = 36;
constexpr size_t kScanBasicRatesOffset = 38;
constexpr size_t kScanNameOffset = 40;
constexpr size_t kScanNameLengthOffset = 72;
constexpr size_t kScanHopCountOffset = 73;
constexpr size_t kScanRootPathOffset = 74;
constexpr size_t kScanStatusOffset = 75;
constexpr size_t kScanCapabilityOffset = 76;
constexpr size_t kScanCostOffset = 78;
constexpr size_t kScanEncryptionOffset = 80;

constexpr size_t kScanMaxNameLength = 32;   // the name field's size
constexpr uint16_t kScanCostNoPath = 0x7FFF;
constexpr uint8_t kScanStatusUsable = 3;    // both low status bits set

class CScanEntry : public CTableEntry {
 public:
  static constexpr const char* kNodeName = "scan";

  CScanEntry() = default;
  explicit CScanEntry(CAccessPoint* owner) : CTableEntry(owner) {}

  // False when the name length the unit sent exceeds the 32-byte field. The length is kept as sent,
  // so the scan list can say that the name is invalid; the name's text never reads past the field.
  bool IsValid() const;
  // Copies the other row's record and key.
  void Assign(const CScanEntry& other);
  // Decides (and keeps) whether the row is an alternate path for its unit.
  bool EvaluateAlternatePath();

  void Read(IDeviceIn& in) override;
  void Write(ITreeOut& out) const override;

  const ScanRecord& GetRecord() const { return m_record; }
  void SetRecord(const ScanRecord& record);
  int64_t GetScanTime() const { return m_scanTime; }
  void SetScanTime(int64_t seconds) { m_scanTime = seconds; }
  // When the reply arrived on the program clock's steady scale (GetHighTimeSteady), which a change
  // of the wall clock does not move; 0 when not known (a row read from an archive).
  int64_t GetReceivedAt() const { return m_receivedAt; }
  void SetReceivedAt(int64_t steady) { m_receivedAt = steady; }
  bool IsAlternatePath() const { return m_alternatePath != 0; }

  uint8_t GetChannel() const { return m_record[kScanChannelOffset]; }
  int8_t GetRssi() const { return static_cast<int8_t>(m_record[kScanRssiOffset]); }
  size_t GetNameLength() const { return m_record[kScanNameLengthOffset]; }
  std::string GetName() const;
  uint8_t GetHopCount() const { return m_record[kScanHopCountOffset]; }
  uint8_t GetRootPath() const { return m_record[kScanRootPathOffset]; }
  uint8_t GetStatus() const { return m_record[kScanStatusOffset]; }
  uint16_t GetCost() const;
  uint8_t GetEncryption() const { return m_record[kScanEncryptionOffset]; }

 private:
  ScanRecord m_record{};
  int64_t m_scanTime = 0;  // seconds since 1970, the PC's time of the reply
  int64_t m_receivedAt = 0;
  uint8_t m_alternatePath = 0;
};
