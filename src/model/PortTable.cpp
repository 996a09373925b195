// The port table and its rows.
#include "model/PortTable.h"

#include <cstring>
#include <string>

#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/TableText.h"
#include "model/UnitText.h"
#include "protocol/MsgCatalogue.h"
#include "protocol/WireBytes.h"

namespace {
constexpr const char* kRootRoleName = "root";

void PutLe(PortRecord& r, size_t offset, size_t width, uint64_t value) {
  for (size_t i = 0; i < width; ++i) r[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

uint32_t CPortEntry::GetPathCost() const { return wire::Get32(m_record.data(), kPortPathCostOffset); }

void CPortEntry::Assign(const CPortEntry& other) {
  m_record = other.m_record;
  AssignKey(other);
}

void CPortEntry::Write(ITreeOut& out) const {
  const uint8_t* r = m_record.data();
  out.BeginNode(kNodeName, -1);
  out.Value("port_mac", FormatMac(r + kPortMacOffset).c_str());
  out.Value("port_num", PortTypeName(r[kPortNumOffset]).c_str());
  out.Value("port_state", PortStateName(r[kPortStateOffset]));
  out.Value("port_type", PortRoleName(r[kPortRoleOffset]));
  out.Value("peer_port_state", std::to_string(r[kPortPeerStateOffset]).c_str());
  out.Value("peer_mac", FormatMac(r + kPortPeerMacOffset).c_str());
  out.Value("path_cost", std::to_string(wire::Get32(r, kPortPathCostOffset)).c_str());
  out.Value("desig_root", FormatBridgeId(r + kPortDesigRootOffset).c_str());
  out.Value("desig_cost", std::to_string(wire::Get32(r, kPortDesigCostOffset)).c_str());
  out.Value("desig_bridge", FormatBridgeId(r + kPortDesigBridgeOffset).c_str());
  out.Value("desig_port", std::to_string(wire::Get16(r, kPortDesigPortOffset)).c_str());
  out.Value("negot_state", std::to_string(r[kPortNegotStateOffset]).c_str());
  out.EndNode(-1);
}

void CPortEntry::Read(IDeviceIn& in) {
  uint8_t* r = m_record.data();
  std::string name;
  std::string text;
  while (in.NextValue(name, text)) {
    if (SameName(name, "port_mac")) {
      ParseHex6(text, r + kPortMacOffset);
      AttachInterface(r + kPortMacOffset);
    } else if (SameName(name, "peer_mac")) {
      ParseHex6(text, r + kPortPeerMacOffset);
    } else if (SameName(name, "port_num")) {
      r[kPortNumOffset] = PortTypeFromName(text);
    } else if (SameName(name, "port_state")) {
      r[kPortStateOffset] = PortStateFromName(text);
    } else if (SameName(name, "port_type")) {
      r[kPortRoleOffset] = PortRoleFromName(text);
    } else if (SameName(name, "peer_port_state")) {
      r[kPortPeerStateOffset] = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "path_cost")) {
      PutLe(m_record, kPortPathCostOffset, 4, ParseDecimalUnsigned(text));
    } else if (SameName(name, "desig_root")) {
      ParseBridgeId(text, r + kPortDesigRootOffset);
    } else if (SameName(name, "desig_cost")) {
      PutLe(m_record, kPortDesigCostOffset, 4, ParseDecimalUnsigned(text));
    } else if (SameName(name, "desig_bridge")) {
      ParseBridgeId(text, r + kPortDesigBridgeOffset);
    } else if (SameName(name, "desig_port")) {
      PutLe(m_record, kPortDesigPortOffset, 2, ParseDecimalUnsigned(text));
    } else if (SameName(name, "negot_state")) {
      r[kPortNegotStateOffset] = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    }
  }
}

CPortEntry* CPortTable::AddRecord(const PortRecord& record) {
  auto* row = new CPortEntry(m_owner);
  row->SetRecord(record);
  row->AttachInterface(record.data() + kPortMacOffset);
  TableRowAddRef(row);
  Insert(row);
  return row;
}

bool CPortTable::UpdateFromResponse(std::span<const uint8_t> reply) {
  std::vector<PortRecord> records;
  uint16_t count = 0;
  const EReplyDecode verdict = DecodePortReply(reply, records, count);
  const std::string unit = m_owner != nullptr ? m_owner->GetDisplayName() : std::string("?");
  if (verdict == EReplyDecode::kRefused) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaDoc), "Port table reply from %s refused: %u bytes.\n", unit.c_str(),
               static_cast<unsigned>(reply.size()));
    return false;
  }
  if (verdict == EReplyDecode::kPartial) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaDoc),
               "Port table reply from %s holds %u of its %u records; the rest is missing.\n", unit.c_str(),
               static_cast<unsigned>(records.size()), static_cast<unsigned>(count));
  }
  Clear();
  for (const PortRecord& record : records) AddRecord(record);
  if (count != 0) OnChanged();
  return true;
}

void CPortTable::UpdateRootFlag() {
  if (m_rows.empty()) {
    m_rootFlag = 0;
    return;
  }
  m_rootFlag = 1;
  for (const CPortEntry* row : m_rows) {
    if (std::strcmp(PortRoleName(row->GetRoles()), kRootRoleName) == 0) m_rootFlag = 0;
  }
}
