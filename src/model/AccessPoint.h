// One radio unit (or another PC running this program, or this computer): everything its info
// message reports, the bookkeeping of the requests the PC keeps sending it, and the texts and
// capability tests that views, tools and request builders share.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Common/System/IpAddr.h"
#include "Common/System/MacAddr.h"
#include "model/AddrTable.h"
#include "model/AuthState.h"
#include "model/DeviceSettings.h"
#include "model/EventTable.h"
#include "model/Host.h"
#include "model/PortTable.h"
#include "model/ScanTable.h"
#include "model/SniffState.h"

class CIpInterface;
class CMsgBuf;
class CNetwork;
class CProdTestDlg;
class IDeviceIn;
class IUnitOwner;
class ITreeOut;
struct InfoMessage;

// Radio roles of the mode byte.
enum EUnitMode : uint8_t {
  kModeUnknown = 0,
  kModeClient = 1,
  kModeAp = 2,
  kModeSlave = 5,
  kModeMaster = 6,
  kModeRepeater = 7,
};

// What a unit is in its radio network, from its mode byte: an access point heads a network
// (modes 2 AP and 6 Master), a repeater or client hangs below one (the child modes 1 Client,
// 5 Slave and 7 Repeater). A unit that reports no mode (a basic unit, a utility) has no role.
// The totals of the status bar, device management's counts and the settings viewer's auto compare
// all sort units by this one rule.
enum class EUnitRole { kNone, kAccessPoint, kRepeaterOrClient };

// Bits of the ext4 Flags word.
constexpr uint32_t kFlagBridgingClient = 0x100;
constexpr uint32_t kFlagDhcp = 0x200;  // the unit takes its address by DHCP
constexpr uint32_t kFlagMnat = 0x400;
constexpr uint32_t kFlagUncommissioned = 0x20000000;
constexpr uint32_t kFlagCommissioned = 0x40000000;

// Bits of DeviceMgmtMatch.
constexpr uint16_t kMgmtMatchMonitor = 0x100;
constexpr uint16_t kMgmtMatchCommission = 0x200;

// Bits of the export options, which say what an archive holds beyond a unit's identity.
constexpr uint8_t kExportDetails = 0x01;
constexpr uint8_t kExportTables = 0x02;
constexpr uint8_t kExportSettings = 0x08;  // the units' settings and the kept template reply

constexpr uint8_t kRateNotReported = 255;  // ChannelWidth, Retries and the Tx rates before ext4
constexpr uint8_t kNoCommissionResult = 255;
constexpr size_t kFileSignaturesSize = 80;
constexpr size_t kUserDefaultsSignatureOffset = 24;  // in the file-signature block

// Main-window timer that retrieves the settings template, and its delay after a unit asked for it.
constexpr uint32_t kTemplateTimerId = 108;
constexpr uint32_t kTemplateTimerMs = 2000;
// Main-window timer that fetches file signatures, and its first delay after a restart.
constexpr uint32_t kSignatureTimerId = 109;
constexpr uint32_t kSignatureTimerFirstMs = 350;
// Control byte that makes an uncommissioned unit show itself by its LEDs.
constexpr uint8_t kControlLedIndication = 0x38;
// A restart younger than this (seconds of uptime) counts for device management's monitor mode.
constexpr uint32_t kRecentRestartSeconds = 120;

using SoftwareVersion = std::array<uint8_t, 6>;

// Radio capability bits: the bands (bit 0 1000 to 2999 MHz, bit 1 from 3000 MHz, bit 2 below
// 1000 MHz) and the channel bandwidths (bit 9 40 MHz, 10 20 MHz, 11 10 MHz, 12 5 MHz) a unit's
// radio can be tuned to. No message of the units reports them, so a unit is taken to offer every
// band and bandwidth; one that cannot sniff a setting refuses the start request with a status.
constexpr uint16_t kRadioCapsAll = 0x0007 | 0x1E00;

class CAccessPoint : public CHost {
 public:
  CAccessPoint();
  // A unit built from an info message (fresh update, no triggers; see UpdateFromInfo) for the
  // document `owner` (null: a record of no document).
  CAccessPoint(const uint8_t* message, size_t length, IUnitOwner* owner = nullptr);
  // A unit read from the "AP" element an archive reader stands on (see ReadFrom).
  explicit CAccessPoint(IDeviceIn& in, IUnitOwner* owner = nullptr);
  ~CAccessPoint() override;

  // The document the unit belongs to (null: none), set when the document takes the unit; a copy
  // or snapshot does not take it over.
  IUnitOwner* GetUnitOwner() const { return m_unitOwner; }
  void SetUnitOwner(IUnitOwner* owner) { m_unitOwner = owner; }

  // --- virtual operations ---
  // The feature bit, and for web page, firmware and configuration update a usable address too.
  virtual bool CanSend(uint32_t kind) const;
  void Reset() override;
  // The other record copies this one (a snapshot taking a copy of the unit).
  virtual void Accept(CAccessPoint& other) const { other.CopyFrom(*this); }
  virtual void Assign(const CAccessPoint& other) { CopyFrom(other); }
  // What an event record of this unit is about: the first MAC among its arguments, or for the ping
  // session events the target the session was started with. The MAC form looks a ping target up
  // without making a record; the interface form makes the record of a MAC when missing. Both note
  // the target of a ping session that starts, and yield false when the record names nobody.
  virtual bool GetEventPeerMac(CMacAddr& mac, std::span<const uint8_t> record);
  virtual bool GetEventPeerInterface(CHostIntf*& intf, std::span<const uint8_t> record);
  // Copies exactly the fields that a failed update restores; clears hops-resolved.
  virtual void CopyFrom(const CAccessPoint& other);

  // The 32-bit handle that requests about this unit carry; replies find the unit by it.
  uint32_t GetHandle() const { return m_handle; }
  // A handle of its own for one request: it names this unit as GetHandle does, and tells the reply
  // to that request apart from the replies to the unit's earlier ones. The last few stay valid (a
  // late reply still finds its unit, to be recognised as late); the unit's own handle when the
  // ids have run out.
  uint32_t NewRequestHandle();
  CAuthState& GetAuthState() { return m_authState; }
  const CAuthState& GetAuthState() const { return m_authState; }
  // The sniffer control buffer; the polling thread stores the unit's replies in it.
  SniffState& GetSniffState() { return m_sniffState; }
  const SniffState& GetSniffState() const { return m_sniffState; }
  uint16_t GetRadioCaps() const { return m_radioCaps; }
  void SetRadioCaps(uint16_t caps) { m_radioCaps = caps; }

  // --- info message ---
  // Applies one info message (steps up to the commissioning state). `fresh`: the record was just
  // built from it, or its adapter has no mask yet. Then validate with IsValid, and only for a
  // unit that passed, run ApplyBootIdentity and RunInfoTriggers.
  void UpdateFromInfo(const uint8_t* message, size_t length, bool fresh);
  // Hands the boot identity of the last info message to the clock history, which starts a new
  // epoch when it differs. Only for an update that passed validation: the snapshot a refused
  // update goes back to does not cover the history, so a refused message must not reach it.
  void ApplyBootIdentity() { m_clockHistory.SetBootIdentity(m_bootIdentity); }
  // Checks and normalises the unit after an update; false when it must not be kept.
  bool IsValid();
  // Hands the unit to auto-commissioning and device management as the last update asks. Only for
  // an update that passed validation; runs once per update.
  void RunInfoTriggers();
  bool UpdateCommissionState();
  void ResetCommissionState();
  bool IsRestarted(uint32_t limit) const;
  bool IsRecentRestart(uint32_t limit) const;
  bool IsInRemoteScanList() const;
  bool SetCountryFromProduct();
  bool LookupKeyedValue(uint32_t channel) const;
  // Whether `channel` may go into an image sent to the unit: the non-zero channel it runs on (kept,
  // so a unit stays where it is), or one its country allows (LookupKeyedValue). A unit that reports
  // no country the table knows is allowed no other channel.
  bool TakesChannel(uint32_t channel) const;
  // Why `channel` may not go into such an image, as the end of a sentence that starts with the
  // channel ("channel 149 is not allowed in the country (E) of ap5. Allowed: ...", "... cannot go to
  // ap5: it reports no country the program knows, so only the channel it runs on (36) can");
  // empty when TakesChannel holds.
  std::string ChannelRefusal(uint32_t channel) const;

  // --- requests about this unit and the routing of its replies ---
  // Each request returns at once; a reply comes back through UpdateTable. A request is sent only
  // to a unit that is not this computer and has a usable interface. The counting ones return the
  // attempt counter after the step.
  int32_t RequestTemplateVersion();
  int32_t RequestConfigTemplate();
  int32_t RequestConfigSettings();
  int32_t RequestFileSignatures();
  void RequestVersion();
  void SendControlStatus();
  void SendControlByte(uint8_t control);
  // The event log from `sequence`; -1: the sequence the clock history expects next.
  void RequestEvents(int64_t sequence);
  void RequestScanAndParams();
  // The scan list, with the port and address tables asked for when it arrives; the tables stay
  // pending (TablesPending) until then.
  void RequestTables();
  bool TablesPending() const { return m_tableRefresh.load() != 0; }
  bool SendCommissionControl(int code);
  bool PollFileSignatures();
  // 0 current, 1 to fetch (< 6 attempts), 2 to fetch (>= 6), 3 template version unknown,
  // 4 template version newer than the document's.
  int GetSettingsState();
  void RedecodeSettings();
  // Applies a reply the document matched to this unit (size already checked against its header),
  // by its type, to the table, state or store it fills. A reply of the wrong size for its type is
  // logged and changes nothing.
  void UpdateTable(const CMsgBuf& msg);
  // A change-channel reply's status, for the production-test dialog attached to the unit.
  void OnChannelChangeReply(uint16_t status);
  // The handlers UpdateTable routes to; each takes the whole reply, its size already checked.
  void OnParamRecord(uint16_t id, std::span<const uint8_t> value);
  void OnVersionReply(std::span<const uint8_t> reply);
  void OnTemplateVersion(std::span<const uint8_t> reply);
  void OnConfigTemplate(std::span<const uint8_t> reply);
  void OnConfigSettings(std::span<const uint8_t> reply);
  void OnFileSignatures(std::span<const uint8_t> reply);

  // --- capabilities by version ---
  bool SupportsMsgType(uint32_t type) const;
  bool SupportsUserDefaults() const;
  bool SupportsUserDefaultsSaveOnly() const;
  // The unit keeps a channel given with its configuration (message versions 3 and up).
  bool SupportsChannelOverride() const { return m_msgVersion >= 3 && m_msgOptVersion >= 3; }
  // Channel, TX power and name overrides in an uploaded image.
  bool SupportsOverrides() const;
  uint32_t GetHardwareClass() const;
  bool IsBridgeClass() const;
  uint32_t GetTimestampRate() const;
  double GetDriftFactor() const;

  // --- texts ---
  std::string GetKindName() const;
  std::string GetModeText() const;
  std::string GetConnectionStateText() const;
  std::string GetSecurityText() const;
  std::string GetRoleText() const;
  std::string GetCompressionText() const;
  std::string GetAttachText() const;
  uint32_t GetEthernetSpeed() const;
  int GetRssiDbm() const { return static_cast<int>(m_rssi) - 100; }
  std::string GetCarText() const;
  std::string GetDisplayName() const;
  std::string GetSoftwareText() const;
  std::string GetBootVersionText() const;
  std::string GetWebVersion() const;
  std::string GetOverrideVersion() const;
  std::string GetEipVersion() const;
  std::string GetSuppVersion() const;
  std::string GetKernelDate() const;
  static UnitKind KindFromText(const std::string& text);
  static uint8_t ModeFromText(const std::string& text);
  void ConnectionStateFromText(const std::string& text);
  void SecurityFromText(const std::string& text);
  void ClearSsid() { m_ssid.clear(); }
  void CopySsid(const std::string& ssid);

  // --- archive forms ---
  // Node "AP" at level 2 with the values the export options ask for; the node stays open.
  void WriteTo(ITreeOut& out, uint8_t exportOptions) const;
  // Type, level, MACs and name; the node stays open for the caller.
  void WriteSummary(ITreeOut& out) const;
  // Identity, SSID and the settings, every node closed again.
  void WriteWithSettings(ITreeOut& out) const;
  // Fills the unit from the values of the "AP" element the reader stands on. Interfaces are looked
  // up in the document by MAC, so its "Interfaces" must have been read first.
  void ReadFrom(IDeviceIn& in);
  // Runs the scan list's change notification.
  void NotifyScanTableChanged() { m_scanTable.OnChanged(); }

  // --- accessors ---
  // The serial-log session of the unit (null without one); only the serial logging dialog sets it.
  CAP_Log* GetLogSession() const { return m_pLog; }
  void SetLogSession(CAP_Log* session) { m_pLog = session; }
  CIpAddr GetNetmask() const;
  CIpAddr GetGateway() const;
  size_t GetInterfaceCount() const { return m_interfaces.size(); }
  int32_t GetInfoLevel() const { return m_infoLevel; }
  void SetInfoLevel(int32_t level) { m_infoLevel = level; }
  const std::array<uint8_t, 4>& GetVersion() const { return m_serverVersion; }
  bool HasExtendedInfo() const { return m_infoLevel >= 3; }
  bool IsUtility() const { return m_kind == kUnitUtility; }
  bool GetHopDisplayFlag() const { return m_hopsResolved != 0; }
  bool IsChildMode() const { return (m_mode & 1) != 0; }
  bool IsMaster() const { return m_mode == kModeMaster; }
  // The unit's role (see EUnitRole).
  EUnitRole GetRole() const;
  bool IsAccessPointRole() const { return GetRole() == EUnitRole::kAccessPoint; }
  bool IsRepeaterOrClientRole() const { return GetRole() == EUnitRole::kRepeaterOrClient; }
  bool IsFirstHop() const { return m_mode != kModeClient && m_hops == 1; }
  bool IsConnected() const;
  bool IsLinked() const;
  bool HasZeroIp() const;
  bool HasUsableInterface() const;  // an interface whose address is not 0.0.0.0
  // The unit's last info message said it is not commissioned.
  bool IsUncommissioned() const { return m_uncommissioned != 0; }
  std::array<uint8_t, 8> GetVersionKey() const;
  bool IsClientMode() const { return (m_flags & kFlagBridgingClient) != 0; }
  bool IsMnat() const { return (m_flags & kFlagMnat) != 0; }
  // The unit takes its address by DHCP.
  bool HasFeatureBit9() const { return (m_flags & kFlagDhcp) != 0; }

  // --- interfaces and the tree of parents ---
  void AddInterfaceByMac(const CMacAddr& mac);
  CIpInterface* SetLocalInterface(CIpInterface* adapter);
  // The hop count, resolved through the parents for a client; a cycle of parents stops the walk.
  uint8_t GetHopCount();
  void SetHopCount(uint8_t hops);
  CAccessPoint* FindParent() const;

  // --- fields ---
  uint8_t m_mode = 0;
  uint8_t m_connState = 0;
  uint8_t m_connectionMode = 0;
  std::string m_ssid;
  CMacAddr m_masterMac;
  uint16_t m_associations = 0;
  uint16_t m_bridges = 0;
  uint16_t m_txThroughput = 0;
  uint16_t m_rxThroughput = 0;
  uint8_t m_status = 0;
  uint8_t m_channel = 0;
  uint8_t m_security = 0;
  uint8_t m_rssi = 0;
  SoftwareVersion m_software{};
  std::array<uint8_t, 2> m_bootver{};
  uint32_t m_templateVersion = 0;
  int32_t m_settingsWanted = 0;
  uint32_t m_announcedFeatureMask = 0;

  uint8_t m_channelWidth = kRateNotReported;
  uint8_t m_retries = kRateNotReported;
  uint8_t m_legacyTxRate = kRateNotReported;
  uint8_t m_nTxRate = kRateNotReported;
  uint8_t m_nssTxRate = 0;
  uint32_t m_flags = 0;
  uint32_t m_upTime = 0;
  uint32_t m_linkTime = 0;
  uint32_t m_prevUpTime = 0;

  int32_t m_settingsStale = 0;
  int32_t m_signaturesWanted = 0;
  int32_t m_changedForMgmt = 0;
  int32_t m_signaturesOutstanding = 0;

  std::string m_product;
  std::string m_imageVer;
  std::string m_eipVersion;
  std::string m_suppVersion;
  std::string m_kernelDate;
  std::string m_overrideVersion;
  std::string m_webVersion;

  uint16_t m_temperature = 0;
  uint8_t m_msgVersion = 0;
  uint8_t m_msgOptVersion = 0;
  uint32_t m_configSignature = 0;
  uint32_t m_txPktThput = 0;
  uint32_t m_rxPktThput = 0;
  uint8_t m_txPwrLmt = 0;

  std::string m_networkName;
  uint32_t m_carNumber = 0;
  uint8_t m_serverFlag = 0;

  uint8_t m_param145 = 0;
  uint8_t m_param138 = 0;
  std::vector<CMacAddr> m_param139;

  CProdTestDlg* m_prodTest = nullptr;  // not owned
  // The settings viewer's auto compare: the unit's settings were compared with a reference group's,
  // and the unit heads a reference group itself. Only a group's first unit carries them.
  int32_t m_settingsCompared = 0;
  int32_t m_settingsReference = 0;

  std::vector<uint8_t> m_settingsBlob;
  // "numRecs": the number of setting records the kept blob holds; the decoded settings join the
  // record with the settings decoder.
  uint32_t m_settingsRecords = 0;
  int64_t m_settingsTime = 0;  // seconds since 1970, 0 = never
  CDeviceSettings m_settings;   // the blob decoded by the document's template

  int32_t m_settingsAttempts = 0;
  int32_t m_templateAttempts = 0;
  int32_t m_signatureAttempts = 0;
  // Set on the user-interface thread when the export asks for the unit's tables; cleared by the
  // scan-list reply on the polling thread.
  std::atomic<int32_t> m_tableRefresh{0};

  int32_t m_commissionRequested = 0;
  int32_t m_uncommissioned = 0;
  int32_t m_factoryDefault = 0;
  int32_t m_postCheckDone = 0;
  int32_t m_controlFailures = 0;
  std::string m_countryCode;
  std::array<uint8_t, kFileSignaturesSize> m_fileSignatures{};
  uint16_t m_deviceMgmtMatch = 0;
  int32_t m_mgmtPending = 0;
  // Device management's bookkeeping of the unit's update: failed transfers since the last success,
  // the unit's state to be read afresh after an update, an engine waiting for a transfer's result.
  // The running engine belongs to the unit's row in device management, which names the unit by
  // handle; the record keeps no pointer to it.
  uint8_t m_mgmtFailures = 0;
  int32_t m_mgmtRefresh = 0;
  int32_t m_mgmtAwaitingTransfer = 0;
  // Commissioning told "This Uncommissioned Unit doesn't have an IP address..." for the unit; it is
  // told again only after the unit had an address, was commissioned, or commissioning was reset.
  int32_t m_noAddressLogged = 0;
  int32_t m_infoLevel = 0;
  uint8_t m_hops = 0;
  int32_t m_hopsResolved = 0;
  uint8_t m_commissionResult = kNoCommissionResult;
  std::vector<CHostIntf*> m_pingTargets;  // by ping session number; not owned

  // The unit's tables; each names this unit as its owner.
  CAddrTable m_addrTable{this};
  CScanTable m_scanTable{this};
  CPortTable m_portTable{this};
  CEventTable m_eventTable{this};

 private:
  bool Validate();
  // The network manager, when requests may go to this unit: not this computer, a usable
  // interface, and a document with a network.
  CNetwork* ReachableNetwork() const;
  void OnScanReply(const CMsgBuf& msg);
  void OnEventReply(const CMsgBuf& msg);
  void OnPingReply(const CMsgBuf& msg);
  // This computer's event log: the reply is made here from the program's own log.
  void RequestOwnEvents(int64_t sequence);
  // Stores the target of a ping session that starts; false when the number is out of reach.
  bool NotePingTarget(uint32_t session, CHostIntf* target);
  void ApplyRadioBlock(const InfoMessage& m);
  void ApplyExt4Block(const InfoMessage& m);
  void ApplyExt5Block(const InfoMessage& m);
  void ApplyFeatureMask(int messageLevel);
  uint8_t ResolveHopCount(std::vector<const CAccessPoint*>& path, bool& complete);

  // What the last update leaves for RunInfoTriggers.
  struct PendingTriggers {
    bool armed = false;
    bool validated = false;
    bool fresh = false;
    bool newlyUncommissioned = false;
    bool restarted = false;
  };

  uint32_t m_handle = 0;
  static constexpr size_t kRequestHandlesKept = 4;
  std::array<uint32_t, kRequestHandlesKept> m_requestHandles{};  // 0: none; the oldest is replaced
  size_t m_nextRequestHandle = 0;
  IUnitOwner* m_unitOwner = nullptr;
  CAuthState m_authState;
  SniffState m_sniffState;
  uint16_t m_radioCaps = kRadioCapsAll;
  PendingTriggers m_triggers;
};

// Orders of the settings viewer's maps: by name, then first MAC; groups by size (larger first),
// then by their first unit.
bool UnitLessByNameMac(const CAccessPoint* a, const CAccessPoint* b);
using UnitGroup = std::vector<CAccessPoint*>;
bool UnitGroupLess(const UnitGroup& a, const UnitGroup& b);
