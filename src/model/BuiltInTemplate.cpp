// The built-in version-4 settings template, kept as a table of its records from which the reply
// bytes are built: groups (type 8) and settings in the order units send them, each with its id,
// value type, attribute word (nesting level in bits 0-2) and, for enumerations, the value names.
#include "model/BuiltInTemplate.h"

#include <cstring>
#include <iterator>

#include "Common/Base/HexText.h"
#include "model/SettingDef.h"
#include "protocol/DeviceMsgHeader.h"

namespace {

struct TemplateRow {
  const char* name;
  uint16_t id;
  uint16_t type;
  uint32_t attr;
  const char* enumNames;  // comma-separated, enumerations only
  uint16_t reserved = 0;  // zero bytes after the name
};

// The rates of the three rate settings; the blank before "54" is part of the name units show.
constexpr char kRateNames[] =
    "1 Mb/s,2 Mb/s,5.5 Mb/s,11 Mb/s,6 Mb/s,9 Mb/s,12 Mb/s,18 Mb/s,24 Mb/s,36 Mb/s,48 Mb/s, 54 Mb/s,"
    "MCS0,MCS1,MCS2,MCS3,MCS4,MCS5,MCS6,MCS7,MCS8,MCS9,MCS10,MCS11,MCS12,MCS13,MCS14,MCS15,"
    "MCS16,MCS17,MCS18,MCS19,MCS20,MCS21,MCS22,MCS23";

// The names "QoS Map Table Entry ", "VLAN Table Entry " and "NAT Table Entry " end with a blank, as
// the units send them.
constexpr TemplateRow kRows[] = {
    {"Basic Settings", 0x8001, kSettingGroup, 0x11, nullptr},
    {"Basic Wireless Settings", 0x8002, kSettingGroup, 0x12, nullptr},
    {"Radio Name", 0x03E6, kSettingString, 0x40003, nullptr},
    {"Network SSID", 0x0006, kSettingString, 0x3, nullptr},
    {"802.11 Mode", 0x0001, kSettingEnum, 0x3,
     "802.11b,802.11g,802.11b/g,802.11a,802.11n (2.4 GHz),802.11n (5 GHz),802.11g/n,802.11a/n"},
    {"Channel", 0x0004, kSettingU8, 0x3, nullptr},
    {"WMX2 Mode", 0x01F4, kSettingEnum, 0x3, "Master,Repeater,Bridging Client,Client"},
    {"Client MAC Mode", 0x0060, kSettingEnum, 0x3, "Automatic,Manual"},
    {"Client MAC", 0x0062, kSettingMac, 0x3, nullptr},
    {"Wireless Security Settings", 0x8003, kSettingGroup, 0x12, nullptr},
    {"Security Mode", 0x0322, kSettingEnum, 0x3,
     "none,WPA Personal,WPA2 Personal,WPA/WPA2 Personal,WEP,WPA Enterprise,WPA2 Enterprise,WPA/WPA2 Enterprise"},
    {"Encryption", 0x0323, kSettingEnum, 0x3, "TKIP,AES,TKIP and AES"},
    {"WPA Phrase", 0x000A, kSettingString, 0x3, nullptr},
    {"WEP Key ID", 0x000B, kSettingU8, 0x3, nullptr},
    {"Hide Network SSID", 0x0007, kSettingEnum, 0x3, "Disabled,Enabled"},
    {"MAC Filter", 0x0325, kSettingEnum, 0x3, "Disabled,Allow Listed,Deny Listed"},
    {"Filter Table", 0x8020, kSettingGroup, 0x13, nullptr},
    {"Filter MAC", 0x0324, kSettingMac, 0x10004, nullptr},
    {"Radius Authenticator", 0x8004, kSettingGroup, 0x13, nullptr},
    {"IP Address", 0x0330, kSettingIp, 0x4, nullptr},
    {"UDP Port", 0x0331, kSettingU16, 0x4, nullptr},
    {"Secret", 0x0332, kSettingString, 0x4, nullptr},
    {"Radius Supplicant", 0x8005, kSettingGroup, 0x13, nullptr},
    {"EAP Method", 0x0340, kSettingEnum, 0x4, "PEAP,TTLS,TLS,LEAP,FAST"},
    {"Anonymous ID", 0x0341, kSettingString, 0x4, nullptr},
    {"Authentication", 0x0342, kSettingEnum, 0x4, "MSCHAPv2,MSCHAP,PAP,CHAP,MD5,GTC"},
    {"User Name", 0x0343, kSettingString, 0x4, nullptr},
    {"Password", 0x0344, kSettingString, 0x4, nullptr},
    {"Access Settings", 0x8006, kSettingGroup, 0x12, nullptr},
    {"Obtain IP Address", 0x03E2, kSettingEnum, 0x3, "Static,DHCP,DHCP with Static Backup"},
    {"IP Address", 0x03E3, kSettingIp, 0x40003, nullptr},
    {"Subnet Mask", 0x03E4, kSettingIp, 0x3, nullptr},
    {"Default Gateway", 0x03E5, kSettingIp, 0x3, nullptr},
    {"Primary DNS", 0x03E0, kSettingIp, 0x3, nullptr},
    {"Secondary DNS", 0x03E1, kSettingIp, 0x3, nullptr},

    {"Advanced Settings", 0x8007, kSettingGroup, 0x11, nullptr},
    {"Advanced Wireless Settings", 0x8008, kSettingGroup, 0x12, nullptr},
    {"Max Data Rate", 0x00C4, kSettingEnum, 0x3, kRateNames},
    {"Min Data Rate", 0x00C5, kSettingEnum, 0x3, kRateNames},
    {"Max Basic Rate", 0x00C6, kSettingEnum, 0x3, kRateNames},
    {"Optmize For", 0x00C7, kSettingEnum, 0x3, "Throughput,Range,Roaming,Latency"},
    {"Immediate Bcasts", 0x00C8, kSettingEnum, 0x3, "Disabled,Enabled"},
    {"Ignore Probes", 0x00C9, kSettingEnum, 0x3, "Disabled,Enabled"},
    {"Vardent-only Clients", 0x00CA, kSettingEnum, 0x3, "Disabled,Enabled"},
    {"Range", 0x00CB, kSettingEnum, 0x3,
     "Short (up to 1 km),Medium (up to 5 km),Long (up to 15 km),Custom"},
    {"Range (km)", 0x00CC, kSettingU8, 0x3, nullptr},
    {"uAPSD Support", 0x00CD, kSettingEnum, 0x3, "Disabled,Enabled"},
    {"TX Attenuation (dBm)", 0x00CE, kSettingU8, 0x3, nullptr},
    {"Active Antennas", 0x00CF, kSettingU8, 0x3, nullptr},
    {"TX Stale Time(msec)", 0x00D0, kSettingU16, 0x3, nullptr},
    {"Roam Control", 0x8009, kSettingGroup, 0x12, nullptr},
    {"Disable FT", 0x0130, kSettingEnum, 0x3, "No,Yes"},
    {"Disable Blackout", 0x0131, kSettingEnum, 0x3, "No,Yes"},
    {"Parameters Advertised to Children", 0x800A, kSettingGroup, 0x13, nullptr},
    {"None", 0x0133, kSettingEnum, 0x4, "Off,On"},
    {"Next Parent", 0x0134, kSettingEnum, 0x4, "Off,On"},
    {"Roam Threshold (dBm)", 0x0132, kSettingS8, 0x4, nullptr},
    {"Parent Margin (dB)", 0x0135, kSettingU8, 0x4, nullptr},
    {"Location Services", 0x800B, kSettingGroup, 0x12, nullptr},
    {"AeroScout", 0x0140, kSettingEnum, 0x3, "Disabled,Enabled"},
    {"Personality Module", 0x800C, kSettingGroup, 0x12, nullptr},
    {"SD Mode", 0x0150, kSettingEnum, 0x3,
     "Disabled,Backup to SD,Restore from SD,Backup and Restore"},

    {"Parent Link", 0x800D, kSettingGroup, 0x11, nullptr},
    {"Parent Selection Method", 0x800E, kSettingGroup, 0x12, nullptr},
    {"Automatic", 0x0160, kSettingEnum, 0x3, "Disabled,Enabled"},
    {"Branch Length", 0x0161, kSettingU8, 0x3, nullptr},
    {"Preferred Parent", 0x0162, kSettingMac, 0x3, nullptr},
    {"Parent List", 0x800F, kSettingGroup, 0x10013, nullptr},
    {"Parent MAC", 0x0163, kSettingMac, 0x10004, nullptr},
    {"Repeater Parameters", 0x8010, kSettingGroup, 0x12, nullptr},
    {"Signal Strength Threshold (dBm)", 0x0170, kSettingS8, 0x3, nullptr},
    {"Default Parent Margin (dB)", 0x0171, kSettingU8, 0x3, nullptr},
    {"Rate to Parent", 0x0172, kSettingEnum, 0x3,
     "Automatic,1 Mb/s,2 Mb/s,5.5 Mb/s,11 Mb/s,Fastest"},
    {"Allow Children", 0x0173, kSettingEnum, 0x3, "No,Yes"},
    {"Optimize Fast Roam Parameters", 0x0174, kSettingEnum, 0x3, "No,Yes"},
    {"Cost Penalty Factor", 0x0175, kSettingU8, 0x3, nullptr},

    {"Advanced Network Settings", 0x8011, kSettingGroup, 0x11, nullptr},
    {"IGMP Settings", 0x8012, kSettingGroup, 0x12, nullptr},
    {"IGMP Multicast Filtering", 0x0180, kSettingEnum, 0x3, "Disabled,Enabled"},
    {"Default Propagation Action", 0x0181, kSettingEnum, 0x3, "Forward to All Ports,Drop"},
    {"IGMP Query Generation", 0x0182, kSettingEnum, 0x3, "Disabled,Enabled"},
    {"IGMP Query Interval (s)", 0x0183, kSettingU8, 0x3, nullptr},
    {"Multicast Stale Count (Query frames)", 0x0184, kSettingU8, 0x3, nullptr},
    {"STP Settings", 0x8013, kSettingGroup, 0x12, nullptr},
    {"Spanning Tree", 0x0190, kSettingEnum, 0x3, "Disabled,Enabled"},
    {"Ethernet Edge Port", 0x0191, kSettingEnum, 0x3, "No,Yes"},
    {"Bridge Times", 0x8014, kSettingGroup, 0x13, nullptr},
    {"Priority", 0x0192, kSettingU16, 0x4, nullptr},
    {"Hello Time (s)", 0x0193, kSettingU8, 0x4, nullptr},
    {"Max Age (s)", 0x0194, kSettingU8, 0x4, nullptr},
    {"Forward Delay (s)", 0x0195, kSettingU8, 0x4, nullptr},
    {"Path Costs", 0x8015, kSettingGroup, 0x13, nullptr},
    {"Wireless", 0x0196, kSettingS32, 0x4, nullptr},
    {"Ethernet", 0x0197, kSettingS32, 0x4, nullptr},
    {"SNMP Agent", 0x8016, kSettingGroup, 0x12, nullptr},
    {"SNMP", 0x01A0, kSettingEnum, 0x3, "Disabled,Enabled"},
    {"Manager Permission", 0x01A1, kSettingEnum, 0x3, "Any,Manager IP"},
    {"Manager IP", 0x01A2, kSettingIp, 0x3, nullptr},
    {"Community String", 0x01A3, kSettingString, 0x3, nullptr},
    {"Access Permission", 0x01A4, kSettingEnum, 0x3, "Read Only,Read/Write"},
    {"Other Protocols", 0x8017, kSettingGroup, 0x12, nullptr},
    {"PTP Filter", 0x01B0, kSettingEnum, 0x3, "Disabled,Enabled"},
    {"ARP Proxy", 0x01B1, kSettingEnum, 0x3, "Disabled,Enabled"},
    {"Cable Break Detection", 0x01B2, kSettingEnum, 0x3, "Disabled,Enabled"},
    {"Cable Break Threshold (dB)", 0x01B3, kSettingU8, 0x3, nullptr},

    {"Serial Settings", 0x8018, kSettingGroup, 0x11, nullptr},
    {"Serial Encapsulation Mode", 0x0109, kSettingEnum, 0x2, "None,UDP,TCP Server,TCP Client"},
    {"Remote IP Settings", 0x8019, kSettingGroup, 0x12, nullptr},
    {"Single IP", 0x010A, kSettingIp, 0x3, nullptr},
    {"IP Range", 0x8022, kSettingGroup, 0x10013, nullptr},
    {"From", 0x010B, kSettingIp, 0x10004, nullptr},
    {"To", 0x010C, kSettingIp, 0x10004, nullptr},
    {"Remote Port Number", 0x010D, kSettingU16, 0x3, nullptr},
    {"Local Port Number", 0x010E, kSettingU16, 0x3, nullptr},
    {"Packet Delineation", 0x801A, kSettingGroup, 0x12, nullptr},
    {"Delineation Method", 0x0110, kSettingEnum, 0x3, "None,EOL,Time Gap,Packet Rate"},
    {"EOL Delineator", 0x0111, kSettingString, 0x3, nullptr},
    {"EOL Time Gap (ms)", 0x0112, kSettingU16, 0x3, nullptr},
    {"EOL Packet Rate (ms)", 0x0113, kSettingS32, 0x3, nullptr},
    {"Port Settings", 0x801C, kSettingGroup, 0x12, nullptr},
    {"Baud Rate", 0x00FF, kSettingS32, 0x3, nullptr},
    {"Data BIts", 0x0100, kSettingU8, 0x3, nullptr},
    {"Parity", 0x0101, kSettingEnum, 0x3, "None,Odd,Even"},
    {"Flow Control", 0x0102, kSettingEnum, 0x3, "None,RTS/CTS,XON/XOFF,DSR"},
    {"Stop BIts", 0x0103, kSettingU8, 0x3, nullptr},

    {"QoS Settings", 0x801D, kSettingGroup, 0x11, nullptr},
    {"QoS Map", 0x01C0, kSettingEnum, 0x2, "Disabled,Enabled"},
    {"Default Priority", 0x01C1, kSettingU8, 0x2, nullptr},
    {"QoS Map Table Entry ", 0x801B, kSettingGroup, 0x10012, nullptr},
    {"Priority", 0x01C2, kSettingU8, 0x10003, nullptr},
    {"Source IP Address", 0x01C3, kSettingIp, 0x10003, nullptr},
    {"Destination IP ADdress", 0x01C4, kSettingIp, 0x10003, nullptr},
    {"Source Port", 0x01C5, kSettingU16, 0x10003, nullptr},
    {"Destination Port", 0x01C6, kSettingU16, 0x10003, nullptr},
    {"Protocol", 0x01C7, kSettingU8, 0x10003, nullptr},
    {"Packet Length >=", 0x01C8, kSettingU16, 0x10003, nullptr},
    {"Packet Length <", 0x01C9, kSettingU16, 0x10003, nullptr},

    {"VLAN Settings", 0x801E, kSettingGroup, 0x11, nullptr},
    {"VLAN", 0x01D0, kSettingEnum, 0x2, "Disabled,Enabled"},
    {"Ethernet (ingress) PVID", 0x01D1, kSettingU16, 0x2, nullptr},
    {"SSID (ingress) PVID", 0x01D2, kSettingU16, 0x2, nullptr},
    {"Local/Mgmt (ingress) PVID", 0x01D3, kSettingU16, 0x2, nullptr},
    {"Access Local from All VLANs", 0x01D4, kSettingEnum, 0x2, "No,Yes"},
    {"VLAN Table Entry ", 0x801F, kSettingGroup, 0x10012, nullptr},
    {"VLAN ID", 0x01D5, kSettingU16, 0x10003, nullptr},
    {"Ethernet Member", 0x01D6, kSettingEnum, 0x10003, "No,Yes"},
    {"Ethernet Egress Action", 0x01D7, kSettingEnum, 0x10003, "Untagged,Tagged"},
    {"SSID Member", 0x01D8, kSettingEnum, 0x10003, "No,Yes"},
    {"Local/Mgmt Member", 0x01D9, kSettingEnum, 0x10003, "No,Yes"},

    {"NAT Settings", 0x8021, kSettingGroup, 0x11, nullptr},
    {"NAT", 0x01E0, kSettingEnum, 0x2, "Disabled,Enabled"},
    {"LAN IP Address", 0x01E1, kSettingIp, 0x2, nullptr},
    {"LAN Subnet Mask", 0x01E2, kSettingIp, 0x2, nullptr},
    {"NAT Table Entry ", 0x8023, kSettingGroup, 0x10012, nullptr},
    {"AutoIP", 0x01E3, kSettingEnum, 0x10003, "No,Yes"},
    {"NAT Type", 0x01E4, kSettingEnum, 0x10003, "1:1,Port Forward"},
    {"Internal IP", 0x01E5, kSettingIp, 0x10003, nullptr},
    {"Destination IP", 0x01E6, kSettingIp, 0x10003, nullptr},
    {"External IP", 0x01E7, kSettingIp, 0x10003, nullptr, 2},
};

static_assert(std::size(kRows) == kBuiltInTemplateRecords);

// The reply's header states 15 payload bytes fewer than follow it, as the units' own reply of this
// version did. Records are read while they start 12 bytes before the stated end, so the final record
// carries two reserved bytes: without them it would start past that point and be lost.
constexpr uint16_t kStatedPayloadLength = 5923;

void Append16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Append32(std::vector<uint8_t>& out, uint32_t value) {
  Append16(out, static_cast<uint16_t>(value));
  Append16(out, static_cast<uint16_t>(value >> 16));
}

size_t CountNames(const char* text) {
  size_t count = 0;
  for (const char* p = text; *p != '\0';) {
    const char* end = std::strchr(p, ',');
    if (end == nullptr) end = p + std::strlen(p);
    if (end > p) ++count;
    p = *end == ',' ? end + 1 : end;
  }
  return count;
}

void AppendRecord(std::vector<uint8_t>& out, const TemplateRow& row) {
  const size_t nameLength = std::strlen(row.name);
  const size_t enumLength = row.enumNames != nullptr ? std::strlen(row.enumNames) : 0;
  size_t payload = 1 + nameLength + row.reserved;
  if (row.enumNames != nullptr) payload += 2 + enumLength;
  Append16(out, row.id);
  Append16(out, row.type);
  Append32(out, row.attr);
  Append16(out, static_cast<uint16_t>(payload));
  out.push_back(static_cast<uint8_t>(nameLength));
  out.insert(out.end(), row.name, row.name + nameLength);
  if (row.enumNames != nullptr) {
    out.push_back(static_cast<uint8_t>(CountNames(row.enumNames)));
    out.push_back(static_cast<uint8_t>(enumLength));
    out.insert(out.end(), row.enumNames, row.enumNames + enumLength);
  }
  out.insert(out.end(), row.reserved, 0);
}

}  // namespace

std::vector<uint8_t> BuiltInTemplateReply() {
  std::vector<uint8_t> out;
  out.reserve(kBuiltInTemplateSize);
  Append32(out, kDeviceMsgMagic);
  out.push_back(kMsgClassReply);
  out.push_back(kMsgTypeConfigTemplate);
  Append16(out, kStatusSuccess);
  Append32(out, 0);  // handle
  Append32(out, 0);  // flag
  Append16(out, static_cast<uint16_t>(std::size(kRows)));
  Append16(out, kStatedPayloadLength);
  Append32(out, kBuiltInTemplateVersion);
  for (const TemplateRow& row : kRows) AppendRecord(out, row);
  return out;
}

const std::string& BuiltInTemplateText() {
  static const std::string text = [] {
    const std::vector<uint8_t> bytes = BuiltInTemplateReply();
    return BytesToHex(bytes.data(), bytes.size());
  }();
  return text;
}
