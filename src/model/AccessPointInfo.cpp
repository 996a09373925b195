// How a unit record takes in an info message: the update, its validation, restart detection and
// the hand-over of uncommissioned or restarted units to commissioning and device management.
#include <algorithm>
#include <cctype>

#include "Common/Logging/Logging.h"
#include "model/AccessPoint.h"
#include "model/CountryChannelTable.h"
#include "model/DocHost.h"
#include "model/UnitOwner.h"
#include "protocol/InfoMessage.h"
#include "protocol/MsgCapabilities.h"
#include "model/UnitText.h"
#include "model/HostIntf.h"
#include "protocol/DeviceMsgHeader.h"
#include "protocol/MsgCatalogue.h"

namespace {

// A radio's factory settings: this name with this SSID.
constexpr const char* kFactoryName = "WMX2Repeater";
constexpr const char* kFactorySsid = "Network1";
// Message formats from which the Flags word tells the commissioning state.
constexpr uint8_t kMsgVersionWithFlags = 3;
constexpr uint8_t kOptVersionFlagsOnly = 3;      // 3 and 4: the uncommissioned bit alone
constexpr uint8_t kOptVersionFinishedBit = 5;    // 5 on: the finished bit clears it
// Option version from which ext5 carries the transmit-power limit and configuration signature.
constexpr uint8_t kOptVersionWithSignature = 4;

// Linear scale from the coarse code: code 5 gives 60. The result fits the byte up to code 29,
// which gives 252.
uint8_t RssiFromSignalCode(uint8_t code) { return static_cast<uint8_t>(code * 8 + 20); }

}  // namespace

// Takes the message into the record and arms the triggers, but starts no commissioning itself.
// IsValid has to follow, and then RunInfoTriggers, which acts only on an armed update that passed.
void CAccessPoint::UpdateFromInfo(const uint8_t* message, size_t length, bool fresh) {
  const std::span<const uint8_t> bytes(message, message != nullptr ? length : 0);
  InfoDecodeResult decoded = DecodeInfoMessage(bytes);
  InfoMessage& m = decoded.message;
  // When the full decode fails, the basic part may still be readable. Name, port and sending
  // interface are then taken in, although the level is marked invalid.
  const bool haveBasic = decoded.Ok() || DecodeInfoBasic(bytes, m.basic);
  if (!decoded.Ok()) m.level = kInfoLevelInvalid;

  // 1. Identity of the basic part.
  if (haveBasic) {
    m_name = m.basic.name;
    m_port = m.basic.port;
  }
  m_thisComputer = 0;

  // 3. The interface that sent it.
  if (haveBasic) {
    CHostIntf* found = nullptr;
    // The search runs from the back, so if two entries share a MAC the later one in the list is
    // updated.
    for (auto it = m_interfaces.rbegin(); it != m_interfaces.rend(); ++it) {
      if (*it != nullptr && (*it)->GetMac() == m.basic.mac) {
        found = *it;
        break;
      }
    }
    if (found != nullptr) {
      found->SetFromInfo(message, length);
    } else {
      // The owner may already know the interface from elsewhere; it is then linked to this unit
      // instead of being treated as this computer's own entry.
      CHostIntf* known = m_unitOwner != nullptr ? m_unitOwner->FindHostIntf(m.basic.mac, false) : nullptr;
      if (known != nullptr) {
        AddInterface(known);
      } else {
        m_thisComputer = 1;  // only this computer's own entry has no record of its MAC
      }
    }
  }

  // 4.
  if (m.level < kInfoLevelExt5) m_configSignature = 0;

  // 5. The blocks of the level.
  m_bootIdentity = 0;
  // The level decides the kind and which blocks are copied. Fields of blocks the message does not
  // carry keep their earlier values, so m_flags, for example, outlives a later message without an
  // ext4 block.
  switch (m.level) {
    case kInfoLevelBasic:
      m_kind = kUnitBasic;
      break;
    case kInfoLevelUtility:
      m_kind = kUnitUtility;
      m_serverVersion = m.utility.serverVersion;
      m_featureMask = m.utility.featureMask;
      m_bootver = m.utility.bootver;
      m_software = m.utility.software;
      m_bootIdentity = m.utility.bootIdentity;
      break;
    case kInfoLevelExt:
    case kInfoLevelExt2:
    case kInfoLevelExt3:
    case kInfoLevelExt4:
    case kInfoLevelExt5:
      m_kind = kUnitVardent;
      ApplyRadioBlock(m);
      // Kept apart from m_featureMask, because ApplyFeatureMask decides later whether the
      // announced mask or one derived from the software version counts.
      if (m.hasExt3) m_announcedFeatureMask = m.ext3.announcedFeatureMask;
      if (m.hasExt4) ApplyExt4Block(m);
      // Ext4 has to be applied before ext5: ApplyExt5Block tests m_msgOptVersion, which
      // ApplyExt4Block sets from the same message.
      if (m.hasExt5) ApplyExt5Block(m);
      break;
    case kInfoLevelTrain:
      m_kind = kUnitTrain;
      ApplyRadioBlock(m);
      m_serverFlag = m.train.serverFlag;
      m_networkName = m.train.networkName;
      m_carNumber = m.train.carNumber;
      break;
    default:
      m_kind = kUnitUnknown;
      break;
  }

  // 6. A restart (or an unanswered signature poll) makes the settings and signatures stale.
  const bool restarted = IsRestarted(0);
  // Both causes restart the signature round from attempt zero. Without an owner the flags are
  // still set, but no timer is started.
  if (restarted || m_signaturesOutstanding != 0) {
    m_settingsStale = 1;
    m_signaturesWanted = 1;
    m_signatureAttempts = 0;
    if (m_unitOwner != nullptr) m_unitOwner->GetDocHost().StartMainFrameTimer(kSignatureTimerId, kSignatureTimerFirstMs);
  }

  // 7.
  if (fresh) m_changedForMgmt = 1;

  // 8. The boot identity waits in m_bootIdentity for ApplyBootIdentity: a new one starts a clock
  // epoch, and only a message that passes validation may do that.

  // 9, 10.
  ApplyFeatureMask(m.level);
  // Holds the highest level seen, so a basic message after an ext5 one does not lower it. Validate
  // judges this value, not the level of the latest message.
  if (m.level >= m_infoLevel) m_infoLevel = m.level;

  // 11.
  const bool newly = UpdateCommissionState();

  // Clearing validated keeps a pass earned by an earlier message from releasing this one. The
  // other values are stored because the change to uncommissioned shows only in the update that
  // makes it.
  m_triggers.armed = true;
  m_triggers.validated = false;
  m_triggers.fresh = fresh;
  m_triggers.newlyUncommissioned = newly;
  m_triggers.restarted = restarted;
}

void CAccessPoint::ApplyRadioBlock(const InfoMessage& m) {
  const InfoRadioBlock& r = m.radio;
  m_mode = r.mode;
  // Must run before m_masterMac is overwritten below: a client that moved to another master loses
  // its resolved hop count, and Validate then limits its hops to 2 again.
  if (m_mode == kModeClient && m_hopsResolved != 0 && r.masterMac != m_masterMac) m_hopsResolved = 0;
  m_hops = r.hops;
  m_connState = r.connectionState;
  m_connectionMode = r.connectionMode;
  m_rssi = m.hasRssi ? m.rssi : RssiFromSignalCode(r.signalCode);
  m_associations = r.associations;
  m_bridges = r.bridges;
  m_txThroughput = r.txThroughput;
  m_rxThroughput = r.rxThroughput;
  m_masterMac = r.masterMac;
  m_software = r.software;
  m_bootver = r.bootver;
  m_ssid = r.ssid;
  m_status = r.status;
  m_channel = r.channel;
  m_security = r.security;
}

void CAccessPoint::ApplyExt4Block(const InfoMessage& m) {
  const InfoExt4Block& e = m.ext4;
  // The old up time must be saved before the new one is stored, as IsRestarted compares the two.
  m_prevUpTime = m_upTime;
  m_channelWidth = e.channelWidth;
  m_retries = e.retries;
  m_legacyTxRate = e.legacyTxRate;
  m_nTxRate = e.nTxRate;
  m_nssTxRate = e.nssTxRate;
  m_flags = e.flags;
  m_upTime = e.upTime;
  m_linkTime = e.linkTime;
  m_product = e.product;
  // Reads m_product, so it has to come after that assignment.
  SetCountryFromProduct();
  m_imageVer = e.imageVer;
  m_msgVersion = e.msgVersion;
  m_msgOptVersion = e.msgOptVersion;
  m_temperature = e.temperature;
}

void CAccessPoint::ApplyExt5Block(const InfoMessage& m) {
  m_txPktThput = m.ext5.txPktThput;
  m_rxPktThput = m.ext5.rxPktThput;
  // Below this option version the two fields keep their earlier values.
  if (m_msgOptVersion >= kOptVersionWithSignature) {
    m_txPwrLmt = m.ext5.txPwrLmt;
    m_configSignature = m.ext5.configSignature;
  }
}

// Picks the source of the mask: a utility uses the one just received, while a train, or a unit
// that never reached ext4, gets one derived from its software version. Once ext4 has been seen the
// announced mask stays in use, even if the next message is only ext2.
void CAccessPoint::ApplyFeatureMask(int messageLevel) {
  uint32_t mask;
  if (m_kind == kUnitUtility) {
    mask = m_featureMask;
  } else if (m_kind == kUnitTrain || (messageLevel < kInfoLevelExt4 && m_infoLevel < kInfoLevelExt4)) {
    mask = VersionToFeatureFlags(m_software);
  } else {
    mask = m_announcedFeatureMask;
  }
  m_featureMask = ExpandFeatureMask(mask);
}

// Returns true only on the change from commissioned to uncommissioned, so a unit that stays
// uncommissioned reports it once. Utility and unknown kinds always end up as not uncommissioned.
bool CAccessPoint::UpdateCommissionState() {
  const bool was = m_uncommissioned != 0;
  m_uncommissioned = 0;
  if (m_kind == kUnitBasic || m_kind == kUnitVardent || m_kind == kUnitTrain) {
    m_factoryDefault = (m_name == kFactoryName && m_ssid == kFactorySsid) ? 1 : 0;
    bool uncommissioned;
    // With both flag bits set, option version 4 gives uncommissioned and option version 5 gives
    // commissioned. Formats older than the flags fall back on the factory name and SSID.
    if (m_msgVersion >= kMsgVersionWithFlags && m_msgOptVersion >= kOptVersionFlagsOnly &&
        m_msgOptVersion < kOptVersionFinishedBit) {
      uncommissioned = (m_flags & kFlagUncommissioned) != 0;
    } else if (m_msgVersion >= kMsgVersionWithFlags && m_msgOptVersion >= kOptVersionFinishedBit) {
      uncommissioned = (m_flags & kFlagUncommissioned) != 0 && (m_flags & kFlagCommissioned) == 0;
    } else {
      uncommissioned = m_factoryDefault != 0;
    }
    m_uncommissioned = uncommissioned ? 1 : 0;
  }
  return !was && m_uncommissioned != 0;
}

// Releases the once-per-unit latches: with m_commissionRequested back at 0, RunInfoTriggers may
// post a commissioning request for this unit again.
void CAccessPoint::ResetCommissionState() {
  m_commissionRequested = 0;
  m_postCheckDone = 0;
  m_controlFailures = 0;
  m_noAddressLogged = 0;
}

// A restart shows as an up time that went backwards. From 5000 to 40 is a restart with limit 0,
// which means no limit, or with limit 60, but not with limit 30.
bool CAccessPoint::IsRestarted(uint32_t limit) const {
  return m_prevUpTime > m_upTime && (limit == 0 || m_upTime <= limit);
}

// Also accepts a unit with no earlier up time on record, provided its up time is within the limit.
// In that second test a limit of 0 is taken literally and matches only up time 0.
bool CAccessPoint::IsRecentRestart(uint32_t limit) const {
  return IsRestarted(limit) || (m_prevUpTime == 0 && m_upTime <= limit);
}

bool CAccessPoint::IsInRemoteScanList() const {
  if (m_unitOwner == nullptr) return false;
  const RemoteScanList list = m_unitOwner->GetDocHost().GetRemoteScanList();
  const uint32_t address = GetIp().ToHostOrder();
  for (const RemoteScanRange& range : list.ranges) {
    // A last address of 0 marks a range of a single address.
    const uint32_t last = range.last == 0 ? range.first : range.last;
    if (address >= range.first && address <= last) return true;
  }
  // A host name that is not resolved (0) names no unit.
  return address != 0 && std::find(list.hosts.begin(), list.hosts.end(), address) != list.hosts.end();
}

// Takes the text after the last dash, trimmed and in upper case: "AB-12-us " gives "US". Without a
// dash the whole text is tried. A code the table does not know is cleared, so afterwards
// m_countryCode is either known or empty.
bool CAccessPoint::SetCountryFromProduct() {
  std::string text = m_product;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  const size_t dash = text.rfind('-');
  if (dash != std::string::npos) text.erase(0, dash + 1);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  m_countryCode = text;
  if (CCountryChannelTable::BuiltIn().IsCountryKnown(m_countryCode)) return true;
  m_countryCode.clear();
  return false;
}

// Without a country no channel is allowed.
bool CAccessPoint::LookupKeyedValue(uint32_t channel) const {
  if (m_countryCode.empty()) return false;
  return CCountryChannelTable::BuiltIn().IsChannelAllowed(m_countryCode, static_cast<int>(channel));
}

bool CAccessPoint::TakesChannel(uint32_t channel) const {
  // The channel the unit already runs on is accepted whatever the country table says. Channel 0 is
  // excluded, or it would match a unit whose m_channel is 0.
  if (channel != 0 && channel == m_channel) return true;
  return LookupKeyedValue(channel);
}

// An empty result means the channel is accepted; otherwise the text gives the reason for the user.
std::string CAccessPoint::ChannelRefusal(uint32_t channel) const {
  if (TakesChannel(channel)) return std::string();
  const CCountryChannelTable& table = CCountryChannelTable::BuiltIn();
  const std::string channelText = "channel " + std::to_string(channel);
  if (table.IsCountryKnown(m_countryCode)) {
    return channelText + " is not allowed in the country (" + m_countryCode + ") of " + GetDisplayName() +
           ". Allowed:" + table.FormatCountryChannels(m_countryCode);
  }
  // Nothing says which channels the unit may use: a transfer sends none but the one it runs on.
  std::string why = channelText + " cannot go to " + GetDisplayName() + ": it reports no country the program knows";
  if (!m_countryCode.empty()) why += " (" + m_countryCode + ")";
  return why + (m_channel != 0 ? ", so only the channel it runs on (" + std::to_string(m_channel) + ") can"
                               : std::string(", so no channel can"));
}

// Not a plain query: Validate corrects fields, and the outcome decides whether RunInfoTriggers may
// act. A failure disarms the triggers until the next UpdateFromInfo arms them again.
bool CAccessPoint::IsValid() {
  const bool result = Validate();
  // Only an update that passed may hand the unit to commissioning or device management.
  m_triggers.validated = result;
  if (!result) m_triggers.armed = false;
  return result;
}

// Repairs implausible values as well as judging them. Most corrections leave the result alone, but
// an unknown mode is replaced and still fails the update.
bool CAccessPoint::Validate() {
  bool result = true;
  if (m_interfaces.empty()) {
    LOG_PRINTF(LogFlags(kLogError, kAreaDoc), "AP doesn't have 1 interface (%i).",
               static_cast<int>(m_interfaces.size()));
    result = false;
  }
  if (!IsValidInfoLevel(m_infoLevel)) {
    LOG_PRINTF(LogFlags(kLogError, kAreaDoc), "AP has invalid data level (%i).", m_infoLevel);
    // Falling back to basic lets the next valid message raise the level again.
    m_infoLevel = kInfoLevelBasic;
    return false;
  }
  if (m_infoLevel == kInfoLevelBasic || m_infoLevel == kInfoLevelUtility) return result;

  // Done before the mode check, which reads the hops: an unknown mode with 0 hops becomes master,
  // and one with 3 hops becomes repeater.
  if (m_hops == 0) m_hops = 1;
  m_remoteScan = IsInRemoteScanList() ? 1 : 0;

  switch (m_mode) {
    case kModeClient:
    case kModeAp:
    case kModeSlave:
    case kModeMaster:
    case kModeRepeater:
      break;
    default:
      m_mode = m_hops > 1 ? kModeRepeater : kModeMaster;
      result = false;
      break;
  }

  if (!IsTrain()) {
    // An unresolved hop count is not relied on: a client reporting 5 hops is held at 2 until
    // m_hopsResolved is set.
    if (m_mode == kModeClient && m_hopsResolved == 0 && m_hops > 2) m_hops = 2;
    if (m_mode == kModeAp || m_mode == kModeMaster) {
      m_hops = 1;
      m_masterMac = CMacAddr();
    }
    const CHostIntf* first = GetFirstInterface();
    // A unit that names its own first interface as master has no master above it, so it is put at
    // hop 1 with an empty master MAC.
    if (first != nullptr && m_masterMac == first->GetMac() && m_mode != kModeAp) {
      m_hops = 1;
      m_masterMac = CMacAddr();
    }
  }
  // Must follow the corrections above, since a slave or repeater is at least at hop 2: a slave
  // that named itself as master is set to 1 there and raised to 2 here.
  if (m_hops == 1 && (m_mode == kModeSlave || m_mode == kModeRepeater)) m_hops = 2;
  if (!IsTrain() && (m_connState < 1 || m_connState > 4)) m_connState = 0;
  // Bridges are counted among the associations, so 5 bridges with 3 associations become 3.
  if (m_bridges > m_associations) m_bridges = m_associations;
  return result;
}

// Acts at most once per validated update; a second call without a new message returns at the first
// test.
void CAccessPoint::RunInfoTriggers() {
  if (!m_triggers.armed || !m_triggers.validated) return;
  // The triggers are copied and cleared before any call to the host, so a call that led back here
  // could not act on the same update twice.
  const PendingTriggers t = m_triggers;
  m_triggers = PendingTriggers();
  if (m_unitOwner == nullptr) return;
  IUnitOwner& doc = *m_unitOwner;
  IDocHost& host = doc.GetDocHost();
  const CommissioningFlags flags = doc.GetCommissioningFlags();
  const CHostIntf* first = GetFirstInterface();
  // Made only for a log line: every info message of every unit passes here.
  const auto macText = [first] { return FormatMac((first != nullptr ? first->GetMac() : CMacAddr()).Bytes()); };

  // 12. Auto-commissioning, once per unit.
  if (m_uncommissioned == 0 || HasUsableInterface()) m_noAddressLogged = 0;
  // A fresh update never starts auto-commissioning; the unit has to send a further message first.
  if (!t.fresh && flags.autoCommissioningActive && !flags.oneUnitDialogOpen && m_uncommissioned != 0) {
    const bool dialogOpen = host.IsAutoCommissioningDialogOpen();
    const bool reachable = HasUsableInterface() || host.IsTemporaryIpOptionOn();
    // The plan is tried before zero touch. If it posts a request, m_commissionRequested keeps the
    // zero-touch branch from posting a second one.
    if (flags.csvBased && m_commissionRequested == 0 && first != nullptr &&
        doc.HasCommissioningPlanRow(first->GetMac()) && dialogOpen && reachable) {
      m_commissionRequested = 1;
      host.PostCommissionFromPlan(*this);
    }
    // Units on factory settings take part only if includeFactoryDefault is set.
    if (flags.zeroTouch && (m_factoryDefault == 0 || flags.includeFactoryDefault) && dialogOpen &&
        m_commissionRequested == 0) {
      if (reachable) {
        m_commissionRequested = 1;
        host.AddCommissioningLog("Proceed to Commission Unit (" + macText() + "), IP (" + GetIp().ToString() + ")");
        host.PostCommissionFromSettings(*this);
      } else if (m_noAddressLogged == 0) {
        // Said once: every info message of an unaddressed unit passes here, all day.
        m_noAddressLogged = 1;
        host.AddCommissioningLog(
            "This Uncommissioned Unit doesn't have an IP address. Please Assign one first! (" + macText() + ")");
      }
    }
  }

  // 13. Device management.
  if (doc.GetUnitCount() == 0) return;
  const bool mgmtOpen = host.IsDeviceManagementDialogOpen();
  if (mgmtOpen && host.IsLedNotificationOn() && m_uncommissioned != 0 &&
      (t.newlyUncommissioned || t.restarted)) {
    SendControlByte(kControlLedIndication);
  }
  // For an uncommissioned unit this mode ends the pass, whether or not a request was posted. A
  // commissioned unit goes on to the monitor check.
  if (flags.mgmtCommissioningMode && m_uncommissioned != 0) {
    if (!mgmtOpen) return;
    if (t.newlyUncommissioned) host.MatchCommissionRow(*this);
    if ((m_deviceMgmtMatch & kMgmtMatchCommission) != 0 || m_mgmtPending != 0) {
      if (HasUsableInterface()) {
        host.PostDeviceManagementRequest(*this);
      } else {
        // Without a usable address the request is remembered. A later validated update passes the
        // test above through m_mgmtPending alone and posts once an address is there.
        m_mgmtPending = 1;
      }
    }
    return;
  }
  if (flags.mgmtMonitorMode) {
    if (!mgmtOpen) return;
    const bool recent = IsRecentRestart(kRecentRestartSeconds);
    if (recent) host.MatchMonitorRow(*this);
    // A matched row counts only together with a recent restart, whereas a pending request goes
    // through even after the up time has passed the limit.
    if (((m_deviceMgmtMatch & kMgmtMatchMonitor) != 0 && recent) || m_mgmtPending != 0) {
      if (HasUsableInterface()) {
        // A request that had to wait for an address is posted without this log line.
        if (recent && m_mgmtPending == 0) {
          host.WriteDeviceManagementLog("Restart detected on Device (" + macText() + "), start update!");
        }
        host.PostDeviceManagementRequest(*this);
      } else {
        m_mgmtPending = 1;
      }
    }
    return;
  }
  // With neither mode handling the unit, only a request still pending from before is delivered,
  // and only if the unit is still matched.
  if (m_deviceMgmtMatch != 0 && m_mgmtPending != 0 && HasUsableInterface() && mgmtOpen) {
    host.PostDeviceManagementRequest(*this);
  }
}
