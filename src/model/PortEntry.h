// One row of a unit's spanning-tree port table: the unit's 44-byte port record.
#pragma once

#include <cstdint>

#include "model/TableEntry.h"
#include "protocol/TableReplies.h"

// Record offsets (little-endian fields).
constexpr size_t kPortMacOffset = 0;
constexpr size_t kPortNumOffset = 6;
constexpr size_t kPortStateOffset = 7;
constexpr size_t kPortRoleOffset = 8;
constexpr size_t kPortPeerStateOffset = 9;
constexpr size_t kPortPeerMacOffset = 10;
constexpr size_t kPortPathCostOffset = 16;
constexpr size_t kPortDesigRootOffset = 20;
constexpr size_t kPortDesigCostOffset = 28;
constexpr size_t kPortDesigBridgeOffset = 32;
constexpr size_t kPortDesigPortOffset = 40;
constexpr size_t kPortNegotStateOffset = 42;

class CPortEntry : public CTableEntry {
 public:
  static constexpr const char* kNodeName = "port";

  CPortEntry() = default;
  explicit CPortEntry(CAccessPoint* owner) : CTableEntry(owner) {}

  // Copies the other row's record and key.
  void Assign(const CPortEntry& other);

  void Read(IDeviceIn& in) override;
  void Write(ITreeOut& out) const override;

  const PortRecord& GetRecord() const { return m_record; }
  void SetRecord(const PortRecord& record) { m_record = record; }
  uint8_t GetPortNumber() const { return m_record[kPortNumOffset]; }
  uint8_t GetState() const { return m_record[kPortStateOffset]; }
  uint8_t GetRoles() const { return m_record[kPortRoleOffset]; }
  uint32_t GetPathCost() const;

 private:
  PortRecord m_record{};
};
