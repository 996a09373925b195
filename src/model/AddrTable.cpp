// The address table and its rows.
#include "model/AddrTable.h"

#include <algorithm>
#include <string>

#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/TableText.h"
#include "model/UnitText.h"
#include "model/HostIntf.h"
#include "protocol/MsgCatalogue.h"
#include "protocol/TableReplies.h"

namespace {

std::string OwnerName(const CAccessPoint* owner) {
  return owner != nullptr ? owner->GetDisplayName() : std::string("?");
}
}  // namespace

void CAddrEntry::SetFromStation(const AddrStation& s) {
  m_nodeType = s.nodeType;
  m_signal = s.signal;
  m_age = s.age;
  m_tlv16 = s.tlv16;
  m_tlv59 = s.tlv59;
  m_tlv60 = s.tlv60;
  m_tlv61 = s.tlv61;
  m_tlv15 = s.tlv15;
  if (s.hasIp) m_ip = s.ip;
}

void CAddrEntry::Write(ITreeOut& out) const {
  out.BeginNode(kNodeName, -1);
  out.Value("BSSID", FormatMacDotted(GetMac().Bytes()).c_str());
  out.Value("Type", NodeTypeName(m_nodeType));
  out.Value("IP", m_ip.ToString().c_str());
  out.Value("signal", std::to_string(m_signal).c_str());
  out.Value("throughput", std::to_string(m_throughput).c_str());
  out.Value("age", std::to_string(m_age).c_str());
  out.Value("authenticated", std::to_string(m_authenticated).c_str());
  out.Value("associated", std::to_string(m_associated).c_str());
  out.EndNode(-1);
}

void CAddrEntry::Read(IDeviceIn& in) {
  std::string name;
  std::string text;
  while (in.NextValue(name, text)) {
    if (SameName(name, "BSSID")) {
      uint8_t mac[CMacAddr::kSize];
      ParseHex6(text, mac);
      AttachInterface(mac);
    } else if (SameName(name, "type")) {
      m_nodeType = NodeTypeFromName(text);
    } else if (SameName(name, "IP")) {
      m_ip = ParseIpv4(text);
    } else if (SameName(name, "signal")) {
      m_signal = static_cast<int8_t>(ParseDecimalSigned(text));
    } else if (SameName(name, "throughput")) {
      m_throughput = static_cast<uint32_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "age")) {
      m_age = static_cast<uint32_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "authenticated")) {
      m_authenticated = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "associated")) {
      m_associated = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    }
  }
}

bool CAddrTable::UpdateFromResponse(std::span<const uint8_t> reply) {
  AddrReply decoded;
  const EReplyDecode verdict = DecodeAddrReply(reply, decoded);
  if (verdict == EReplyDecode::kRefused) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaDoc), "Address table reply from %s refused: %u bytes.\n",
               OwnerName(m_owner).c_str(), static_cast<unsigned>(reply.size()));
    return false;
  }
  if (verdict == EReplyDecode::kPartial) {
    LOG_PRINTF(LogFlags(kLogWarn, kAreaDoc),
               "Address table reply from %s has a malformed record after %u stations; the rest is "
               "ignored.\n",
               OwnerName(m_owner).c_str(), static_cast<unsigned>(decoded.stations.size()));
  }

  // Purge: the node types the reply covers are replaced; the others stay.
  std::erase_if(m_rows, [&](CAddrEntry* row) {
    if ((row->m_nodeType & decoded.nodeMask) == 0) return false;
    TableRowRelease(row);
    return true;
  });

  for (const AddrStation& station : decoded.stations) {
    auto* row = new CAddrEntry(m_owner);
    row->AttachInterface(station.mac);
    row->SetFromStation(station);
    // A radio's own address comes from its info messages, never from another unit's table.
    CHostIntf* peer = row->GetPeerInterface();
    if (station.hasIp && !IsZeroIp(station.ip.Bytes()) && peer != nullptr &&
        !CHost::IsRadio(peer->GetHost())) {
      peer->SetIp(station.ip);
    }
    TableRowAddRef(row);
    Insert(row);
  }
  CountByType();
  return true;
}

void CAddrTable::CountByType() {
  m_clients = 0;
  m_ethernet = 0;
  for (const CAddrEntry* row : m_rows) {
    if (row->m_nodeType == kNodeClient) ++m_clients;
    if (row->m_nodeType == kNodeEthernet) ++m_ethernet;
  }
}
