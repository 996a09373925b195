// The main list's cell texts.
#include "app/MainListText.h"

#include <cstdio>

#include "Common/System/OsVersion.h"
#include "model/AccessPoint.h"
#include "model/UnitText.h"
#include "model/HostIntf.h"

namespace {

// Makes the texts of the main list's rows and picks their type and icon. SetInterfaceColumns
// writes the address cells and SetDeviceColumns the unit's own, both into one set of cells
// addressed by column number. How much of a unit is shown depends on its info level, as higher
// levels report more fields. The row type functions return a text along with where its icon comes
// from. No state is kept between calls.
constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kSecondsPerHour = 3600;
constexpr uint32_t kSecondsPerMinute = 60;
constexpr int kLevelExt = 2;        // up to this level a unit reports no radio block
constexpr int kLevelExt4 = 7;       // from this level on: flags, rates and times
constexpr int kLevelExt5 = 8;       // from this level on: packet throughput
constexpr uint32_t kFlagHiddenSsid = 0x04;
constexpr uint32_t kFlagStpEnabled = 0x20;
constexpr uint32_t kFlagStp = 0x10;
constexpr int kLegacyRateUnit = 500;  // kb/s per step of the legacy rate
// The scanning state has a different number on train units than on the others, so TxRateText
// chooses by kind before comparing.
constexpr uint8_t kTrainStateScanning = 1;
constexpr uint8_t kStateScanning = 2;

// Icon entries of the unit icon table.
constexpr int kIconOwnRow = 6;
constexpr int kIconUtility = 7;
constexpr int kIconUnknown = 8;
constexpr int kIconLocal = 9;
constexpr int kIconBridgingClient = 11;
constexpr int kIconMnatClient = 12;
constexpr int kIconMnatRepeater = 13;
constexpr int kIconUncommissioned = 14;
constexpr int kIconBridge = 15;
constexpr int kIconMnatBridge = 16;

std::string Number(long long value) { return std::to_string(value); }

// A format with a single %d may be used too, as printf ignores surplus arguments; the fixed 20MHz
// channel text passes 0 for b that way.
std::string Format(const char* format, int a, int b) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Masters and scanning units get an empty text, as do connection modes outside 1 to 6.
std::string TxRateText(const CAccessPoint& unit) {
  if (unit.m_mode == kModeMaster) return {};
  const uint8_t scanning = unit.IsTrain() ? kTrainStateScanning : kStateScanning;
  if (unit.m_connState == scanning) return {};
  switch (unit.m_connectionMode) {
    case 1:
    case 2:
      // Whole numbers only: a rate of 108 gives 54 Mb/s, and 11 gives 5, the half being dropped.
      return Number(unit.m_legacyTxRate * kLegacyRateUnit / 1000) + " Mb/s";
    case 3:
    case 4:
    case 5:
    case 6:
      return "MCS" + Number(unit.m_nTxRate);
    default:
      return {};
  }
}

// What the value means depends on the source: an icon table entry for kEntry, the unit's mode for
// kMode. The callers pass 0 for kImage and kNone.
MainListRowType Type(std::string text, EIconSource source, int value) {
  MainListRowType type;
  type.m_Type = std::move(text);
  type.m_Source = source;
  type.m_Value = value;
  return type;
}

}  // namespace

std::string FormatGrouped(uint64_t value) {
  // Digits from the right, a comma before every third; no formatted print per group.
  char text[32];
  // Filled from the end, so n is where the text starts. The longest 64-bit value takes 20 digits
  // and 6 commas, which fits.
  size_t n = sizeof text;
  int digits = 0;
  do {
    // The test for zero digits keeps a comma from ending the text: 1234567 becomes 1,234,567. The
    // loop runs once even for 0, giving "0".
    if (digits != 0 && digits % 3 == 0) text[--n] = ',';
    text[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
    ++digits;
  } while (value != 0);
  return std::string(text + n, sizeof text - n);
}

// For example, 93784 seconds is 86400 + 7200 + 180 + 4 and gives "1d,02h,03m,04s".
std::string FormatDuration(uint32_t t) {
  char text[64];
  std::snprintf(text, sizeof text, "%ud,%02uh,%02um,%02us", t / kSecondsPerDay, (t % kSecondsPerDay) / kSecondsPerHour,
                (t % kSecondsPerHour) / kSecondsPerMinute, t % kSecondsPerMinute);
  return text;
}

// Levels 3 to 6 fill the radio columns, 7 adds flags, rates and times, and 8 adds packet
// throughput. At level 2 or below just a utility gets version texts. Cells that a level neither
// writes nor clears keep what the caller passed in.
void SetDeviceColumns(CAccessPoint& unit, MainListCells& cells) {
  cells.resize(kMainListColumnCount);
  const int level = unit.GetInfoLevel();
  if (level > kLevelExt) {
    if (level < kLevelExt4) {
      cells[kColSsid] = unit.m_ssid;
    } else {
      cells[kColSsid] = unit.m_ssid + " " + ((unit.m_flags & kFlagHiddenSsid) != 0 ? "(hidden)" : "");
    }
    cells[kColConnection] = unit.GetConnectionStateText();
    cells[kColRssi] = unit.IsTrain() || unit.IsChildMode() ? Number(unit.GetRssiDbm()) : std::string();
    cells[kColHops] =
        unit.m_mode != kModeClient || unit.GetHopDisplayFlag() ? Number(unit.GetHopCount()) : std::string();
    // A train unit names its master whenever it is linked, another unit just when it is also
    // beyond the first hop.
    const bool showMaster = unit.IsTrain() ? unit.IsLinked() : unit.IsLinked() && !unit.IsFirstHop();
    cells[kColMaster] = showMaster ? FormatMac(unit.m_masterMac.Bytes()) : std::string();
    // Bridges are counted among the associations, so 5 associations with 2 bridges show 3 clients.
    // Both are made signed before subtracting, so the result cannot wrap round to a huge number.
    cells[kColClients] = Number(static_cast<int>(unit.m_associations) - static_cast<int>(unit.m_bridges));
    cells[kColBridges] = Number(unit.m_bridges);
    // Widened before the multiplication: 600000000 times 8 is 4,800,000,000, more than 32 bits
    // hold.
    cells[kColTxThroughput] = FormatGrouped(static_cast<uint64_t>(unit.m_txThroughput) * 8);
    cells[kColRxThroughput] = FormatGrouped(static_cast<uint64_t>(unit.m_rxThroughput) * 8);
    cells[kColSoftware] = unit.GetSoftwareText();
    cells[kColBootVersion] = unit.GetBootVersionText();
    cells[kColRole] = unit.GetRoleText();
    cells[kColCompression] = unit.GetCompressionText();
    cells[kColAttach] = unit.GetAttachText();
    cells[kColChannel] = level < kLevelExt4 ? Format("%d, 20MHz", unit.m_channel, 0)
                                            : Format("%d, %dMHz", unit.m_channel, unit.m_channelWidth);
    cells[kColSecurity] = unit.GetSecurityText();
  } else if (unit.IsUtility()) {
    const std::array<uint8_t, 4>& v = unit.GetVersion();
    cells[kColSoftware] = Number(v[0]) + "." + Number(v[1]) + "." + Number(v[2]) + "." + Number(v[3]);
    const std::array<uint8_t, 8> key = unit.GetVersionKey();
    // The first four key bytes form the number with the lowest byte first, so 10, 0, 0, 0 gives
    // 10. Each is widened before its shift, since a byte shifted by 24 as a plain int could run
    // into the sign bit.
    const uint32_t os = static_cast<uint32_t>(key[0]) | (static_cast<uint32_t>(key[1]) << 8) |
                        (static_cast<uint32_t>(key[2]) << 16) | (static_cast<uint32_t>(key[3]) << 24);
    cells[kColBootVersion] = std::string("Win") + OsVersionName(os);
  }
  if (level > kLevelExt || !unit.IsLocalInterface()) cells[kColMisses] = Number(unit.GetMissCount());
  if (level >= kLevelExt4) {
    // This flag wins over the other: 0x30 shows "Enabled", 0x10 alone "STP", and neither
    // "Disabled".
    if ((unit.m_flags & kFlagStpEnabled) != 0) {
      cells[kColStp] = "Enabled";
    } else {
      cells[kColStp] = (unit.m_flags & kFlagStp) != 0 ? "STP" : "Disabled";
    }
    cells[kColLinkTime] =
        unit.m_mode == kModeRepeater && unit.m_linkTime != 0 ? FormatDuration(unit.m_linkTime) : std::string();
    cells[kColTxRate] = TxRateText(unit);
    cells[kColRetries] = Number(unit.m_retries);
    cells[kColUpTime] = unit.m_upTime != 0 ? FormatDuration(unit.m_upTime) : std::string();
    cells[kColProduct] = unit.m_product;
    cells[kColImageVersion] = unit.m_imageVer;
  } else if (level >= kLevelExt) {
    // Levels 2 to 6 have no such values, so old texts are wiped. The loop relies on the column
    // numbers: any column placed between these two is cleared as well.
    for (int c = kColStp; c <= kColImageVersion; ++c) cells[static_cast<size_t>(c)].clear();
  }
  if (level >= kLevelExt5) {
    cells[kColTxPackets] = Number(unit.m_txPktThput);
    cells[kColRxPackets] = Number(unit.m_rxPktThput);
  }
}

// The fallback text is for interfaces without a unit; a unit's name is returned as it is, even
// when empty.
std::string InterfaceRowName(const CHostIntf& intf, const CAccessPoint* unit) {
  if (unit != nullptr) return unit->GetName();
  const CHost* host = intf.GetHost();
  const std::string name = host != nullptr ? host->GetName() : std::string();
  return name.empty() ? std::string("Unknown Device") : name;
}

void SetInterfaceColumns(const CHostIntf& intf, const CAccessPoint* unit, MainListCells& cells) {
  cells.resize(kMainListColumnCount);
  const CIpAddr zero;
  cells[kColMac] = FormatMac(intf.GetMac().Bytes());
  // An interface with a unit shows its address even if it is zero; without one, a zero address
  // leaves the cell as it was, as zero masks and gateways do below.
  if (unit != nullptr || !(intf.GetIp() == zero)) cells[kColIp] = intf.GetIp().ToString();
  if (!(intf.GetMask() == zero)) cells[kColMask] = intf.GetMask().ToString();
  if (!(intf.GetGateway() == zero)) cells[kColGateway] = intf.GetGateway().ToString();
}

// The first match wins, so the order matters: local interfaces are settled before the unit is
// looked at, and the null case before anything reads from the unit.
MainListRowType InterfaceRowType(const CHostIntf& intf, const CAccessPoint* unit) {
  if (intf.IsLocalInterface()) return Type("Local Interface", EIconSource::kEntry, kIconLocal);
  if (unit == nullptr) {
    const CHost* host = intf.GetHost();
    if (host == nullptr || host->GetName().empty()) return Type("Unknown", EIconSource::kEntry, kIconUnknown);
    // The host has a name here, so the row is recognisable and goes without the unknown icon.
    return Type("Unknown", EIconSource::kNone, 0);
  }
  if (!CHost::IsRadio(unit)) return Type("Utility", EIconSource::kEntry, kIconUtility);
  // Comes before the mode tests, so such a unit shows this type whatever its mode.
  if (unit->m_uncommissioned != 0) return Type("Uncommissioned", EIconSource::kEntry, kIconUncommissioned);
  if (unit->IsClientMode()) {
    return unit->IsMnat() ? Type("MNAT Client", EIconSource::kEntry, kIconMnatClient)
                          : Type("Bridging Client", EIconSource::kEntry, kIconBridgingClient);
  }
  if (unit->IsMnat()) {
    return unit->IsBridgeClass() ? Type("MNAT Bridge", EIconSource::kEntry, kIconMnatBridge)
                                 : Type("MNAT Repeater", EIconSource::kEntry, kIconMnatRepeater);
  }
  // A bridge class unit in another mode falls through and is named by its mode.
  if (unit->m_mode == kModeRepeater && unit->IsBridgeClass()) return Type("Bridge", EIconSource::kEntry, kIconBridge);
  if (unit->IsTrain()) return Type(unit->GetModeText(), EIconSource::kImage, 0);
  return Type(unit->GetModeText(), EIconSource::kMode, unit->m_mode);
}

std::string OwnRowName(const CAccessPoint& self, const std::string& importedFile) {
  if (importedFile.empty()) return self.GetName();
  return self.GetName() + " (from " + importedFile + ")";
}

// Both cases share one icon; the text alone tells an imported file from the running program.
MainListRowType OwnRowType(bool imported) {
  return Type(imported ? "File" : "This Utility", EIconSource::kEntry, kIconOwnRow);
}
