// One round of the table fuzz target: the first byte picks the reply kind (0 address, 1 scan list,
// 2 port table, 3 event log), the rest is the reply, which goes through its decoder and into a
// fresh unit's table. Nothing may read outside the input, and every table must stay writable
// afterwards. Shared by the fuzz target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Common/Serialize/BinOutDoc.h"
#include "model/AccessPoint.h"
#include "protocol/TableReplies.h"

namespace fuzz_tables {

[[noreturn]] inline void Broken() { __builtin_trap(); }

inline void WriteAll(CAccessPoint& unit) {
  CBinOutDoc out;
  unit.m_addrTable.Write(out);
  unit.m_scanTable.Write(out);
  unit.m_portTable.Write(out);
  unit.m_eventTable.Write(out);
}

// One input: the first byte picks the reply kind, the rest is the reply.
inline int RunOnce(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> reply(data + 1, size - 1);
  CAccessPoint unit;  // fresh per input: the event table keeps every reply it takes
  switch (data[0] % 4) {
    case 0: {
      AddrReply decoded;
      const EReplyDecode verdict = DecodeAddrReply(reply, decoded);
      if (decoded.stations.size() * kAddrRecordHeadSize > reply.size()) Broken();
      if (verdict == EReplyDecode::kRefused && !decoded.stations.empty()) Broken();
      unit.m_addrTable.UpdateFromResponse(reply);
      unit.m_addrTable.UpdateFromResponse(reply);  // a second pass purges what the first added
      if (unit.m_addrTable.GetCount() > decoded.stations.size() * 2) Broken();
      break;
    }
    case 1: {
      std::vector<ScanRecord> records;
      if (DecodeScanReply(reply, records) == EReplyDecode::kOk &&
          records.size() * kScanRecordSize + 20 > reply.size()) {
        Broken();
      }
      unit.m_ssid = "plant";
      unit.m_scanTable.UpdateFromResponse(reply, 0);
      for (CScanEntry* row : unit.m_scanTable.GetEntryList()) {
        if (row->GetName().size() > kScanMaxNameLength) Broken();  // never read past the field
      }
      break;
    }
    case 2: {
      std::vector<PortRecord> records;
      uint16_t count = 0;
      DecodePortReply(reply, records, count);
      if (records.size() > count) Broken();
      if (!records.empty() && records.size() * kPortRecordSize + 20 > reply.size()) Broken();
      unit.m_portTable.UpdateFromResponse(reply);
      break;
    }
    default: {
      EventReply decoded;
      if (DecodeEventReply(reply, decoded) != EReplyDecode::kRefused) {
        size_t bytes = 0;
        for (const auto& record : decoded.records) bytes += record.size();
        if (bytes + kEventMsgSize > reply.size()) Broken();
        unit.GetClockHistory().AddSample(EventReplySample(decoded.head, decoded.head.t1 + 1000));
      }
      const EventReplyOutcome first = unit.m_eventTable.ProcessResponse(reply);
      const EventReplyOutcome again = unit.m_eventTable.ProcessResponse(reply);  // a repeated part
      if (first.accepted > decoded.records.size() || again.accepted > decoded.records.size()) Broken();
      break;
    }
  }
  WriteAll(unit);
  return 0;
}

}  // namespace fuzz_tables
