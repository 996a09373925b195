// The archive forms of a unit: the export archive, the short form of the event-log exports and the
// settings form, and the unit rebuilt from an archive element.
#include <algorithm>
#include <string>

#include "Common/Logging/Logging.h"
#include "Common/Base/TreeOut.h"
#include "Common/Base/HexText.h"
#include "model/AccessPoint.h"
#include "model/DeviceIn.h"
#include "model/SettingTemplate.h"
#include "model/TableText.h"
#include "model/DocHost.h"
#include "model/UnitOwner.h"
#include "model/UnitText.h"
#include "model/HostIntf.h"
#include "protocol/DeviceMsgHeader.h"
#include "protocol/InfoMessage.h"
#include "protocol/MsgCatalogue.h"

namespace {

// Depths of a unit's nodes: root and "AccessPoints" stay open around "AP".
constexpr int kUnitLevel = 2;
// "ConfigSettings" and "Settings" open below whatever node is innermost.
constexpr int kInnerLevel = -1;
// Both the width of the feature mask and the length of its text. It also keeps the shifts below
// 32, since shifting a 32-bit value by 32 or more is undefined.
constexpr size_t kFeatureBits = 32;
// Longest texts the unit record keeps of these archive values.
constexpr size_t kMaxKernelDateChars = 127;
constexpr size_t kMaxVersionTextChars = 31;
constexpr const char* kNotAvailable = "n/a";

// Takes unsigned values only. Signed ones, such as the miss count and the settings time, go
// through std::to_string directly, because -1 would turn into 18446744073709551615 here.
void PutNumber(ITreeOut& out, const char* name, uint64_t value) {
  out.Value(name, std::to_string(value).c_str());
}

void PutYesNo(ITreeOut& out, const char* name, bool on) { out.Value(name, on ? "yes" : "no"); }

bool AllZero(const uint8_t* b, size_t n) {
  return std::all_of(b, b + n, [](uint8_t v) { return v == 0; });
}

// Writes the lowest bit first, the reverse of the usual binary notation: mask 0x5 gives "101"
// followed by 29 zeros.
std::string FeatureText(uint32_t mask) {
  std::string text(kFeatureBits, '0');
  for (size_t bit = 0; bit < kFeatureBits; ++bit) {
    if ((mask >> bit) & 1U) text[bit] = '1';
  }
  return text;
}

// Reverses FeatureText, with the first character as bit 0. A shorter text leaves the upper bits
// clear, characters after the 32nd are ignored, and whatever is not '1' counts as 0.
uint32_t FeatureMaskFromText(const std::string& text) {
  uint32_t mask = 0;
  for (size_t bit = 0; bit < kFeatureBits && bit < text.size(); ++bit) {
    if (text[bit] == '1') mask |= 1U << bit;
  }
  return mask;
}

// The version texts: "n/a" (exact case) stands for an unknown text.
void ReadVersionText(const std::string& text, size_t limit, std::string& field) {
  field = text == kNotAvailable ? std::string() : text.substr(0, limit);
}

// Writes both nodes and closes them again, so the caller's node is the innermost one afterwards.
// Without a blob the settings time is left out, and the flag decides whether "bloblen" and
// "templateVer" still appear as zeros: the short form with settings asks for them, the export
// archive does not.
void WriteSettingsNodes(ITreeOut& out, const CAccessPoint& unit, bool zeroCountsWithoutBlob) {
  out.BeginNode("ConfigSettings", kInnerLevel);
  out.BeginNode("Settings", kInnerLevel);
  if (!unit.m_settingsBlob.empty()) {
    out.Buffer("blob", unit.m_settingsBlob.data(), unit.m_settingsBlob.size());
    PutNumber(out, "bloblen", unit.m_settingsBlob.size());
    PutNumber(out, "numRecs", unit.m_settingsRecords);
    PutNumber(out, "templateVer", unit.m_templateVersion);
    out.Value("settingsTime", std::to_string(unit.m_settingsTime).c_str());
  } else {
    // The word is no hexadecimal text, so ReadSettingsNodes leaves the blob alone when it meets
    // it.
    out.Value("blob", "empty");
    if (zeroCountsWithoutBlob) out.Value("bloblen", "0");
    out.Value("numRecs", "0");
    if (zeroCountsWithoutBlob) out.Value("templateVer", "0");
  }
  out.EndNode(-1);
  out.EndNode(-1);
}

// Rebuilds the unit's decoded settings from its kept blob with the document's template; when fewer
// records decode than the archive names, the user is told and the count becomes the number decoded.
void DecodeImportedSettings(CAccessPoint& unit, uint32_t count) {
  // Set before the document is looked for, so that the archive's count stands when decoding is not
  // possible.
  unit.m_settingsRecords = count;
  IUnitOwner* doc = unit.GetUnitOwner();
  if (doc == nullptr) return;  // no document, no template to decode with: the archive's count stands
  const uint32_t decoded =
      unit.m_settings.Decode(unit.m_settingsBlob, static_cast<uint16_t>(unit.m_templateVersion), doc->GetTemplate());
  // If the archive names 40 records and 35 decode, the message is shown and the count becomes 35.
  // If 40 or more decode, the archive's 40 is kept.
  if (decoded >= count) return;
  doc->GetDocHost().ShowMessageBox("Error Parsing input file", "Import Error");
  unit.m_settingsRecords = decoded;
}

// The "Settings" nodes of "ConfigSettings". A node that names its number of records is decoded
// once all its values are read, so the blob and template version count whatever their order.
void ReadSettingsNodes(IDeviceIn& in, CAccessPoint& unit) {
  std::string child;
  std::string name;
  std::string text;
  while (in.NextChild(child)) {
    // Kept apart from the count so that a node with "numRecs" 0 is still decoded, while a node
    // without "numRecs" is not.
    bool counted = false;
    uint32_t count = 0;
    while (in.NextValue(name, text)) {
      if (SameName(name, "blob")) {
        // "empty" (no blob) and "(size is zero)" are no hexadecimal text and leave the blob.
        if (!text.empty() && IsHexString(text.c_str())) {
          // Two digits make a byte, and an odd digit still gets one: 8 digits give 4 bytes, and 7
          // give (7 + 1) / 2 = 4. The size comes from the text itself; the archive's "bloblen" is
          // not read.
          unit.m_settingsBlob.assign((text.size() + 1) / 2, 0);
          HexToBytes(text.c_str(), unit.m_settingsBlob.data(), unit.m_settingsBlob.size());
        }
      } else if (SameName(name, "settingsTime")) {
        unit.m_settingsTime = ParseDecimalSigned(text);
      } else if (SameName(name, "templateVer")) {
        unit.m_templateVersion = static_cast<uint32_t>(ParseDecimalUnsigned(text));
      } else if (SameName(name, "numRecs")) {
        // Only noted here, because WriteSettingsNodes puts "numRecs" before "templateVer".
        // Decoding at this point would use the template version the unit held before.
        counted = true;
        count = static_cast<uint32_t>(ParseDecimalUnsigned(text));
      }
    }
    if (counted) DecodeImportedSettings(unit, count);
  }
}

// An interface written inside the unit's own element (older archives): read as one of "Interfaces"
// is, and kept in the document's map like every other record (its contents go into the record of
// its MAC when the map has one), then listed as the unit's. Without a document nothing could own
// the record, and the element is passed over.
void ReadOwnInterface(IDeviceIn& in, CAccessPoint& unit) {
  IUnitOwner* doc = unit.GetUnitOwner();
  // The document is tested first, so without one EnterValue is not called and the reader is not
  // moved into the element.
  if (doc == nullptr || !in.EnterValue()) return;
  // Read into a temporary first, because the MAC that selects the document's record is known only
  // once the element has been read.
  const CHostIntf read(in, doc);
  // Unlike the lookups for "MAC" values, this one passes true and so asks for a record to be made
  // when the map has none for the MAC.
  CHostIntf* intf = doc->FindHostIntf(read.GetMac(), true);
  if (intf == nullptr) return;
  *intf = read;
  // The document keeps the record; the unit only lists a pointer to it, never to the temporary
  // above.
  unit.AddInterface(intf);
}

}  // namespace

// Writes one "MAC" value for each interface, in the unit's order, and skips null entries. The
// caller must close the node, as WriteWithSettings does after adding its own values.
void CAccessPoint::WriteSummary(ITreeOut& out) const {
  out.BeginNode("AP", kUnitLevel);
  out.Value("type", GetKindName().c_str());
  out.Value("level", FeatureLevelName(m_infoLevel));
  for (const CHostIntf* intf : m_interfaces) {
    if (intf != nullptr) out.Value("MAC", FormatMac(intf->GetMac().Bytes()).c_str());
  }
  out.Value("name", m_name.c_str());
}

void CAccessPoint::WriteWithSettings(ITreeOut& out) const {
  WriteSummary(out);
  out.Value("SSID", m_ssid.c_str());
  WriteSettingsNodes(out, *this, true);
  // The settings nodes have closed themselves, so this closes the "AP" node that WriteSummary left
  // open.
  out.EndNode(-1);
}

// The identity is written whatever the options say; the three option bits then add details, tables
// and settings independently of one another. Options 0x09, for example, give details (0x01) and
// settings (0x08) but no tables. Within the details the info level decides which groups appear, so
// an archive does not show values that the unit's level does not cover.
void CAccessPoint::WriteTo(ITreeOut& out, uint8_t exportOptions) const {
  const int level = m_infoLevel;
  out.BeginNode("AP", kUnitLevel);
  out.Value("type", GetKindName().c_str());
  out.Value("level", FeatureLevelName(level));
  // Left out for other units rather than written as "no", because ReadFrom goes by the presence of
  // the name and does not look at its text.
  if (m_thisComputer != 0) out.Value("me", "yes");
  out.Value("Features", FeatureText(m_featureMask).c_str());
  for (const CHostIntf* intf : m_interfaces) {
    if (intf != nullptr) out.Value("MAC", FormatMac(intf->GetMac().Bytes()).c_str());
  }
  out.Value("name", m_name.c_str());
  PutNumber(out, "port", m_port);

  if ((exportOptions & kExportDetails) != 0) {
    // An exact test, unlike the >= tests below: these raw dotted versions are written for a
    // utility only, even when they are all zero.
    if (level == kInfoLevelUtility) {
      out.Value("ServerVersion", FormatHex4Dotted(m_serverVersion.data()).c_str());
      out.Value("software", FormatHex6Dotted(m_software.data()).c_str());
      out.Value("bootver", FormatHex2Dotted(m_bootver.data()).c_str());
    }
    if (level >= kInfoLevelExt) {
      out.Value("master", FormatMac(m_masterMac.Bytes()).c_str());
      PutNumber(out, "hops", m_hops);
      // Stored next to the hops so that a client resolved before the export keeps its count after
      // the import; GetHopCount returns a resolved count without searching for parents.
      PutYesNo(out, "resolved", m_hopsResolved != 0);
      out.Value("netmode", GetModeText().c_str());
      out.Value("misses", std::to_string(m_missCount).c_str());
      out.Value("connection", GetConnectionStateText().c_str());
      PutNumber(out, "associations", m_associations);
      PutNumber(out, "bridges", m_bridges);
      // A train unit reports no throughput; its zero is left out.
      if (!IsTrain() || m_txThroughput != 0) PutNumber(out, "TxThroughput", m_txThroughput);
      // Each direction is tested by itself: a train unit with 0 sent and 5 received gets only
      // "RxThroughput".
      if (!IsTrain() || m_rxThroughput != 0) PutNumber(out, "RxThroughput", m_rxThroughput);
      // An all-zero version is left out. Reading such an archive into a new unit gives the same
      // result, since Reset has already filled the field with zeros.
      if (!AllZero(m_software.data(), m_software.size())) out.Value("software", GetSoftwareText().c_str());
      if (!AllZero(m_bootver.data(), m_bootver.size())) out.Value("bootver", GetBootVersionText().c_str());
      out.Value("SSID", m_ssid.c_str());
      PutNumber(out, "channel", m_channel);
      out.Value("WEP", GetSecurityText().c_str());
      PutNumber(out, "status", m_status);
    }
    if (level >= kInfoLevelExt2) PutNumber(out, "RSSI", m_rssi);
    if (level == kInfoLevelTrain) {
      PutNumber(out, "car", m_carNumber);
      out.Value("network", m_networkName.c_str());
      PutYesNo(out, "server", m_serverFlag != 0);
    }
    if (level >= kInfoLevelExt4) {
      // The raw state byte comes after the "connection" text. ReadFrom applies values in the order
      // they come, so this number decides m_connState in the end.
      PutNumber(out, "ConnectionState", m_connState);
      PutNumber(out, "ConnectionMode", m_connectionMode);
      PutNumber(out, "ChannelWidth", m_channelWidth);
      PutNumber(out, "Retries", m_retries);
      PutNumber(out, "LegacyTxRate", m_legacyTxRate);
      PutNumber(out, "NTxRate", m_nTxRate);
      PutNumber(out, "NSSTxRate", m_nssTxRate);
      PutNumber(out, "Flags", m_flags);
      PutNumber(out, "UpTime", m_upTime);
      PutNumber(out, "LinkTime", m_linkTime);
      out.Value("Product", m_product.c_str());
      out.Value("ImageVer", m_imageVer.c_str());
      PutNumber(out, "Temperature", m_temperature);
      PutNumber(out, "MsgVersion", m_msgVersion);
      PutNumber(out, "MsgOptVersion", m_msgOptVersion);
    }
    if (level == kInfoLevelExt5) {
      PutNumber(out, "TxPktThput", m_txPktThput);
      PutNumber(out, "RxPktThput", m_rxPktThput);
      PutNumber(out, "TxPwrLmt", m_txPwrLmt);
    }
    // ReadVersionText turns an "n/a" among these texts back into an empty field, so the
    // placeholder does not become a version on import.
    if (level != kInfoLevelUtility) {
      out.Value("WebVersion", GetWebVersion().c_str());
      out.Value("EipVersion", GetEipVersion().c_str());
      out.Value("SuppVersion", GetSuppVersion().c_str());
      out.Value("KernelDate", GetKernelDate().c_str());
      out.Value("OverrideVersion", GetOverrideVersion().c_str());
    }
  }

  if ((exportOptions & kExportTables) != 0) {
    // Each table has its own test, so a unit that supports only some of the message types gets
    // just those tables and no empty elements for the others.
    if (SupportsMsgType(kMsgTypeAddr)) m_addrTable.Write(out);
    if (SupportsMsgType(kMsgTypeScan)) m_scanTable.Write(out);
    if (SupportsMsgType(kMsgTypePort)) m_portTable.Write(out);
  }

  // Passing false leaves "bloblen" and "templateVer" out when there is no blob. The "AP" node is
  // still open after this, and the caller has to close it.
  if ((exportOptions & kExportSettings) != 0) WriteSettingsNodes(out, *this, false);
}

// Goes through the element's values in the order they come and sets the field that belongs to each
// name. A name that is missing leaves its field as it was, and a field named twice keeps the later
// value. Nothing is checked for consistency between values, and neither a bad value nor an unknown
// name ends the reading.
void CAccessPoint::ReadFrom(IDeviceIn& in) {
  std::string name;
  std::string text;
  while (in.NextValue(name, text)) {
    if (SameName(name, "MAC")) {
      uint8_t bytes[CMacAddr::kSize];
      ParseHex6(text, bytes);
      const CMacAddr mac(bytes);
      // Passing false makes no record: a "MAC" value refers to an interface the document already
      // has. Without an owner no MAC can be found, and each one ends in the log message below.
      CHostIntf* intf = m_unitOwner != nullptr ? m_unitOwner->FindHostIntf(mac, false) : nullptr;
      if (intf != nullptr) {
        AddInterface(intf);
      } else {
        // Only logged: the unit is read on without this interface. If none of its MACs is found,
        // the address questions that go through the first interface have nothing to answer from.
        LOG_PRINTF(LogFlags(kLogError, kAreaDoc), "Error importing AP - MAC doesn't exist (%s).\n", text.c_str());
      }
    } else if (SameName(name, "type")) {
      m_kind = KindFromText(text);
    } else if (SameName(name, "level")) {
      m_infoLevel = FeatureLevelFromName(text);
    } else if (SameName(name, "me")) {
      // The presence of the name is enough; the text is not looked at.
      m_thisComputer = 1;
    } else if (SameName(name, "name")) {
      m_name = text.substr(0, kMaxNameChars);  // no longer than an info message can carry
    } else if (SameName(name, "port")) {
      m_port = static_cast<uint32_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "ServerVersion")) {
      ParseHex4(text, m_serverVersion.data());
    } else if (SameName(name, "Features")) {
      m_featureMask = FeatureMaskFromText(text);
    } else if (SameName(name, "master")) {
      uint8_t bytes[CMacAddr::kSize];
      ParseHex6(text, bytes);
      m_masterMac.Assign(bytes);
    } else if (SameName(name, "hops")) {
      m_hops = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "resolved")) {
      // Anything but "yes" leaves the count unresolved, and a client's hops are then worked out
      // again from its parents when they are asked for.
      m_hopsResolved = SameName(text, "yes") ? 1 : 0;
    } else if (SameName(name, "server")) {
      m_serverFlag = SameName(text, "yes") ? 1 : 0;
    } else if (SameName(name, "netmode")) {
      m_mode = ModeFromText(text);
    } else if (SameName(name, "connection")) {
      ConnectionStateFromText(text);
    } else if (SameName(name, "associations")) {
      m_associations = static_cast<uint16_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "bridges")) {
      m_bridges = static_cast<uint16_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "TxThroughput")) {
      m_txThroughput = static_cast<uint16_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "RxThroughput")) {
      m_rxThroughput = static_cast<uint16_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "Temperature")) {
      m_temperature = static_cast<uint16_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "software")) {
      ParseHex6(text, m_software.data());
    } else if (SameName(name, "bootver")) {
      ParseHex2(text, m_bootver.data());
    } else if (SameName(name, "SSID")) {
      m_ssid = text.substr(0, kMaxSsidChars);
    } else if (SameName(name, "channel")) {
      // The number is cut to the width of the field, here 8 bits: 300 would be kept as 300 - 256 =
      // 44. The other casts in this chain cut to the width of their own fields in the same way.
      m_channel = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "status")) {
      m_status = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "RSSI")) {
      m_rssi = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "ConnectionState")) {
      m_connState = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "ConnectionMode")) {
      m_connectionMode = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "ChannelWidth")) {
      m_channelWidth = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "Retries")) {
      m_retries = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "LegacyTxRate")) {
      m_legacyTxRate = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "MsgVersion")) {
      m_msgVersion = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "MsgOptVersion")) {
      m_msgOptVersion = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "NTxRate")) {
      m_nTxRate = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "NSSTxRate")) {
      m_nssTxRate = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "TxPwrLmt")) {
      m_txPwrLmt = static_cast<uint8_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "WEP")) {
      SecurityFromText(text);
    } else if (SameName(name, "car")) {
      m_carNumber = static_cast<uint32_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "Flags")) {
      m_flags = static_cast<uint32_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "UpTime")) {
      m_upTime = static_cast<uint32_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "LinkTime")) {
      m_linkTime = static_cast<uint32_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "misses")) {
      m_missCount = static_cast<int32_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "TxPktThput")) {
      m_txPktThput = static_cast<uint32_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "RxPktThput")) {
      m_rxPktThput = static_cast<uint32_t>(ParseDecimalUnsigned(text));
    } else if (SameName(name, "network")) {
      m_networkName = text;
    } else if (SameName(name, "addressTable")) {
      // The table reads its rows from the same reader, and the loop goes on with the unit's next
      // value once the table is done. The other tables work alike.
      m_addrTable.Read(in);
    } else if (SameName(name, "scanTable")) {
      m_scanTable.Read(in);
    } else if (SameName(name, "portTable")) {
      m_portTable.Read(in);
    } else if (SameName(name, "eventTable")) {
      // WriteTo writes no event table, but an archive element that holds one is accepted here.
      m_eventTable.Read(in);
    } else if (SameName(name, "ImageVer")) {
      m_imageVer = text.substr(0, kMaxImageVerChars);
    } else if (SameName(name, "Product")) {
      m_product = text.substr(0, kMaxProductChars);
      // WriteTo stores no country, so it has to be worked out again from the product text. That
      // text must therefore be in place before this call.
      SetCountryFromProduct();
    } else if (SameName(name, "KernelDate")) {
      // The kernel date may be up to 127 characters long, the version texts below up to 31; longer
      // ones are cut, not refused.
      ReadVersionText(text, kMaxKernelDateChars, m_kernelDate);
    } else if (SameName(name, "SuppVersion")) {
      ReadVersionText(text, kMaxVersionTextChars, m_suppVersion);
    } else if (SameName(name, "EipVersion")) {
      ReadVersionText(text, kMaxVersionTextChars, m_eipVersion);
    } else if (SameName(name, "OverrideVersion")) {
      ReadVersionText(text, kMaxVersionTextChars, m_overrideVersion);
    } else if (SameName(name, "WebVersion")) {
      ReadVersionText(text, kMaxVersionTextChars, m_webVersion);
    } else if (SameName(name, "ConfigSettings")) {
      // Decoding the settings needs the document's template, so the unit must already have its
      // owner; without one the blob and its count are kept but not decoded.
      ReadSettingsNodes(in, *this);
    } else if (SameName(name, "Interface")) {
      ReadOwnInterface(in, *this);
    }
    // Any other name is skipped.
  }
}
