// The unit record: construction, reset, copying, accessors and the tree of parents.
#include "model/AccessPoint.h"

#include <algorithm>
#include <cstring>

#include "model/UnitHandleTable.h"
#include "model/HostIntf.h"
#include "model/UnitOwner.h"

// Builds, resets, copies and destroys the unit record, and answers questions about its role, link,
// addresses and hops from its fields. The other two constructors delegate to the default one, so a
// record has reset fields, its handle and its event peer resolver before a message or an archive
// fills it. Address questions go through the first interface, while parent and hop questions
// search the owner's list of units. The two orders at the end compare units and groups of units.
CAccessPoint::CAccessPoint() {
  CAccessPoint::Reset();
  m_handle = CUnitHandleTable::Global().Add(this);
  // The resolver gets the unit as an argument and captures nothing, so the table's callback holds
  // no pointer of its own to this record. A record that names nobody becomes null.
  m_eventTable.SetPeerResolver([](CAccessPoint& unit, std::span<const uint8_t> record) -> CHostIntf* {
    CHostIntf* peer = nullptr;
    return unit.GetEventPeerInterface(peer, record) ? peer : nullptr;
  });
}

CAccessPoint::CAccessPoint(const uint8_t* message, size_t length, IUnitOwner* owner) : CAccessPoint() {
  m_unitOwner = owner;
  UpdateFromInfo(message, length, true);
  // A new record that fails validation is discarded with its history, so it may take the
  // identity before it is validated.
  ApplyBootIdentity();
}

CAccessPoint::CAccessPoint(IDeviceIn& in, IUnitOwner* owner) : CAccessPoint() {
  // The owner has to be set before reading, because ReadFrom finds the unit's interfaces by MAC
  // through it.
  m_unitOwner = owner;
  ReadFrom(in);
}

// Gives back the unit's own handle and the request handles still kept, so that the global table no
// longer leads to a destroyed record. NewRequestHandle never stores the unit's own handle in a
// slot, so no handle is removed twice.
CAccessPoint::~CAccessPoint() {
  if (m_handle != CUnitHandleTable::kNoHandle) CUnitHandleTable::Global().Remove(m_handle);
  for (uint32_t handle : m_requestHandles) {
    if (handle != CUnitHandleTable::kNoHandle) CUnitHandleTable::Global().Remove(handle);
  }
}

// Keeps the newest handles in a ring of four slots: the fifth request removes the handle of the
// first and takes its slot. When no new handle can be had, the ring stays as it is and the unit's
// own handle is returned.
uint32_t CAccessPoint::NewRequestHandle() {
  const uint32_t handle = CUnitHandleTable::Global().Add(this);
  if (handle == CUnitHandleTable::kNoHandle) return m_handle;
  uint32_t& slot = m_requestHandles[m_nextRequestHandle];
  if (slot != CUnitHandleTable::kNoHandle) CUnitHandleTable::Global().Remove(slot);
  slot = handle;
  // After slot 3 comes (3 + 1) % 4 = 0, which by then holds the oldest handle.
  m_nextRequestHandle = (m_nextRequestHandle + 1) % kRequestHandlesKept;
  return handle;
}

// Clears the reported values and the bookkeeping of updates, but leaves the unit's handles and its
// owner alone, so replies under way still find the record after a reset.
void CAccessPoint::Reset() {
  CHost::Reset();
  m_infoLevel = 0;
  m_remoteScan = 0;
  m_mode = 0;
  m_connState = 0;
  m_connectionMode = 0;
  m_hops = 0;
  m_hopsResolved = 0;
  m_associations = m_bridges = m_txThroughput = m_rxThroughput = 0;
  m_txPktThput = m_rxPktThput = 0;
  m_txPwrLmt = 0;
  m_masterMac = CMacAddr();
  m_software.fill(0);
  m_bootver.fill(0);
  m_ssid.clear();
  m_status = m_channel = m_security = m_rssi = 0;
  m_commissionResult = kNoCommissionResult;
  // These use 255 rather than 0, which keeps "not reported" apart from a reported 0.
  m_channelWidth = m_retries = m_legacyTxRate = m_nTxRate = kRateNotReported;
  m_nssTxRate = 0;
  m_flags = m_upTime = m_linkTime = 0;
  m_settingsStale = m_signaturesWanted = m_changedForMgmt = m_signaturesOutstanding = 0;
  m_fileSignatures.fill(0);
  m_msgVersion = m_msgOptVersion = 0;
  m_prevUpTime = 0;
  m_param138 = m_param145 = 0;
  m_param139.clear();
  m_settingsTime = 0;
  m_settingsBlob.clear();
  m_settingsRecords = 0;
  m_commissionRequested = m_uncommissioned = m_factoryDefault = m_postCheckDone = 0;
  m_controlFailures = 0;
  m_triggers = PendingTriggers();
}

// Takes over a chosen set of fields, not the whole record: handles, owner, interfaces and tables
// stay the target's own, and ext4 values such as m_flags and m_upTime are not copied.
void CAccessPoint::CopyFrom(const CAccessPoint& other) {
  if (&other == this) return;
  m_name = other.m_name;
  m_thisComputer = other.m_thisComputer;
  m_kind = other.m_kind;
  m_awaitingAnswer = other.m_awaitingAnswer;
  m_missCount = other.m_missCount;
  m_port = other.m_port;
  m_serverVersion = other.m_serverVersion;
  m_featureMask = other.m_featureMask;
  m_pingResults = other.m_pingResults;
  m_remoteScan = other.m_remoteScan;
  m_infoLevel = other.m_infoLevel;
  m_mode = other.m_mode;
  m_connState = other.m_connState;
  m_connectionMode = other.m_connectionMode;
  m_txPktThput = other.m_txPktThput;
  m_rxPktThput = other.m_rxPktThput;
  m_txPwrLmt = other.m_txPwrLmt;
  m_hops = other.m_hops;
  m_associations = other.m_associations;
  m_bridges = other.m_bridges;
  m_txThroughput = other.m_txThroughput;
  m_rxThroughput = other.m_rxThroughput;
  m_masterMac = other.m_masterMac;
  m_software = other.m_software;
  m_bootver = other.m_bootver;
  m_ssid = other.m_ssid;
  m_status = other.m_status;
  m_channel = other.m_channel;
  m_security = other.m_security;
  m_rssi = other.m_rssi;
  m_prodTest = other.m_prodTest;
  m_networkName = other.m_networkName;
  m_carNumber = other.m_carNumber;
  m_serverFlag = other.m_serverFlag;
  // The hop count is copied without its resolved mark, so a client's next GetHopCount walks the
  // parents again.
  m_hopsResolved = 0;
}

// --- accessors ---

CIpAddr CAccessPoint::GetNetmask() const {
  const CHostIntf* first = GetFirstInterface();
  return first != nullptr ? first->GetMask() : CIpAddr();
}

CIpAddr CAccessPoint::GetGateway() const {
  const CHostIntf* first = GetFirstInterface();
  return first != nullptr ? first->GetGateway() : CIpAddr();
}

bool CAccessPoint::IsConnected() const {
  // The state that reads "Scanning"
  return m_connState == (IsTrain() ? 1 : 2);
}

// Without a master MAC no state counts as linked. Train units number their states differently: 2
// means linked for them, while for other units 2 is the state IsConnected looks for.
bool CAccessPoint::IsLinked() const {
  if (m_masterMac.IsZero()) return false;
  if (IsTrain()) return m_connState == 2 || m_connState == 6 || m_connState == 7;
  return m_connState == 3 || m_connState == 4;
}

bool CAccessPoint::HasZeroIp() const { return GetIp() == CIpAddr(); }

EUnitRole CAccessPoint::GetRole() const {
  if (IsUtility()) return EUnitRole::kNone;
  switch (m_mode) {
    case kModeAp:
    case kModeMaster:
      return EUnitRole::kAccessPoint;
    case kModeClient:
    case kModeSlave:
    case kModeRepeater:
      return EUnitRole::kRepeaterOrClient;
    default:
      return EUnitRole::kNone;
  }
}

bool CAccessPoint::HasUsableInterface() const {
  return GetFirstInterface() != nullptr && !HasZeroIp();
}

std::array<uint8_t, 8> CAccessPoint::GetVersionKey() const {
  // The 2 boot bytes fill positions 0 and 1 and the 6 software bytes positions 2 to 7, exactly 8
  // in all. If either array grows, the key must grow too.
  std::array<uint8_t, 8> key{};
  std::copy(m_bootver.begin(), m_bootver.end(), key.begin());
  std::copy(m_software.begin(), m_software.end(), key.begin() + m_bootver.size());
  return key;
}

// --- interfaces and parents ---

void CAccessPoint::AddInterfaceByMac(const CMacAddr& mac) {
  // With false the document only looks the MAC up and makes no record; an unknown MAC adds
  // nothing.
  CHostIntf* intf = m_unitOwner != nullptr ? m_unitOwner->FindHostIntf(mac, false) : nullptr;
  if (intf != nullptr) AddInterface(intf);
}

CIpInterface* CAccessPoint::SetLocalInterface(CIpInterface* adapter) {
  CHostIntf* first = GetFirstInterface();
  return first != nullptr ? first->SetLocalInterface(adapter) : nullptr;
}

// Compares the master MAC with the first interface of each unit and returns the first match in
// list order; null when there is no owner or no match.
CAccessPoint* CAccessPoint::FindParent() const {
  if (m_unitOwner == nullptr) return nullptr;
  const size_t count = m_unitOwner->GetUnitCount();
  for (size_t i = 0; i < count; ++i) {
    CAccessPoint* unit = m_unitOwner->GetUnit(i);
    if (unit == nullptr) continue;
    const CHostIntf* first = unit->GetFirstInterface();
    if (first != nullptr && first->GetMac() == m_masterMac) return unit;
  }
  return nullptr;
}

uint8_t CAccessPoint::GetHopCount() {
  std::vector<const CAccessPoint*> path;
  bool complete = true;
  return ResolveHopCount(path, complete);
}

// Climbs from client to parent until it meets a unit that is no client or is already resolved,
// then counts back down. If client A hangs below client B, and B below an access point with 1 hop,
// B becomes 2 and A becomes 3, and both are marked resolved.
uint8_t CAccessPoint::ResolveHopCount(std::vector<const CAccessPoint*>& path, bool& complete) {
  if (m_mode != kModeClient || m_hopsResolved != 0) return m_hops;
  // Clients that name each other as parent form a cycle: the walk stops, and nothing along it is
  // resolved, so each keeps the hops of its own message and a later query tries again.
  if (std::find(path.begin(), path.end(), this) != path.end()) {
    complete = false;
    return m_hops;
  }
  CAccessPoint* parent = FindParent();
  // An unknown parent does not clear `complete`: this unit returns its reported hops and stays
  // unresolved, while clients below it count on from that number.
  if (parent == nullptr) return m_hops;
  path.push_back(this);
  const uint8_t parentHops = parent->ResolveHopCount(path, complete);
  path.pop_back();
  if (!complete) return m_hops;
  m_hops = static_cast<uint8_t>(parentHops + 1);
  m_hopsResolved = 1;
  return m_hops;
}

// Marking the count as resolved keeps a later GetHopCount from replacing it with a walk through
// the parents.
void CAccessPoint::SetHopCount(uint8_t hops) {
  m_hops = hops;
  m_hopsResolved = 1;
}

// --- orders ---

bool UnitLessByNameMac(const CAccessPoint* a, const CAccessPoint* b) {
  const int c = a->GetName().compare(b->GetName());
  if (c != 0) return c < 0;
  const CHostIntf* fa = a->GetFirstInterface();
  const CHostIntf* fb = b->GetFirstInterface();
  // A unit without an interface is compared by the default MAC. Two such units with the same name
  // count as equal, so a map ordered by this would hold them as one key.
  const CMacAddr ma = fa != nullptr ? fa->GetMac() : CMacAddr();
  const CMacAddr mb = fb != nullptr ? fb->GetMac() : CMacAddr();
  return ma < mb;
}

bool UnitGroupLess(const UnitGroup& a, const UnitGroup& b) {
  if (a.size() != b.size()) return a.size() > b.size();
  // The sizes are equal here, so both groups are empty. They count as equal, and front() must not
  // be called on an empty vector.
  if (a.empty()) return false;
  return UnitLessByNameMac(a.front(), b.front());
}
