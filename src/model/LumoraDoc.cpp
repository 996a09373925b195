// The document: construction and destruction, the unit list with this computer's entry, the
// look-ups, clearing all, miss counting, periodic requests and the default device password.
#include "model/LumoraDoc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "Common/System/OptionEntry.h"
#include "Common/System/Options.h"
#include "Common/System/OsVersion.h"
#include "Common/Base/ProgramClock.h"
#include "Common/System/ProtectedBlob.h"
#include "model/AccessPoint.h"
#include "model/BuiltInTemplate.h"
#include "model/NotificationQueue.h"
#include "model/HostIntf.h"
#include "model/ModelThread.h"
#include "model/UnitHandleTable.h"
#include "network/IpInterface.h"
#include "network/Network.h"
#include "platform/Profile.h"
#include "protocol/DeviceMsgHeader.h"
#include "protocol/EventLog.h"
#include "protocol/InfoMessage.h"
#include "protocol/MsgCapabilities.h"
#include "protocol/Requests.h"
#include "protocol/WireBytes.h"

namespace {


// Events of the document.
constexpr uint32_t kEventDeviceDiscovered = 18;
constexpr uint32_t kEventClearAll = 24;

// The units' factory password; the option kOptionFactoryPassword replaces it.
constexpr const char* kFactoryPasswordDefault = "kelpomix";
// The stored password: at most 47 characters in a zero-filled 48-byte block, enciphered behind an
// 8-byte header with tag 1 and the default mode, key class and variant.
constexpr size_t kPasswordBlock = 48;
constexpr uint32_t kPasswordBlobTag = 0x00010001;

std::atomic<CLumoraDoc*> g_document{nullptr};
IDocHost g_defaultHost;

}  // namespace

void IDocHost::DebugOutput(const std::string& text) { std::fputs(text.c_str(), stderr); }

CLumoraDoc* GetDocument() { return g_document.load(); }

std::unique_ptr<CLumoraDoc> CLumoraDoc::CreateObject(IDocHost* host, COptions* options) {
  return std::make_unique<CLumoraDoc>(host, options);
}

CLumoraDoc::CLumoraDoc(IDocHost* host, COptions* options) : m_host(host), m_options(options) {
  m_configPlan = Host().CreateConfigPlan();
  m_mgmtPlan = Host().CreateMgmtPlan();
  if (!m_configPlan) m_configPlan = MakeUnreadableConfigPlan();
  if (!m_mgmtPlan) m_mgmtPlan = MakeUnreadableMgmtPlan();

  m_frozen.store(platform::GetProfileInt("state", "frozen", 0) != 0);
  LoadDefaultPassword();
  m_templateReplyBlob.clear();
  ParseTemplateText(BuiltInTemplateText().c_str(), true);

  g_document.store(this);
  CModelThread::Claim();

  m_apCount = 0;
  m_clientCount = 0;
  m_statusLogCountdown = 0;
  CreateLocalEntry();
}

CLumoraDoc::~CLumoraDoc() {
  Host().StopNetwork();
  CLumoraDoc* self = this;
  g_document.compare_exchange_strong(self, nullptr);
  {
    DeleteAllRecords();
  }
  platform::WriteProfileInt("state", "frozen", 0);
  StoreFactoryPassword();
}

IDocHost& CLumoraDoc::GetDocHost() const { return m_host != nullptr ? *m_host : g_defaultHost; }

void CLumoraDoc::CreateLocalEntry() {
  // This computer's own entry: a utility-level info message.
  std::vector<uint8_t> info(kInfoUtilitySize, 0);
  info[offsetof(DeviceMsgHeader, type)] = kMsgTypeInfo;
  wire::Put16(info.data(), kInfoPortOffset, kDevicePort);
  const std::string name = Host().GetLocalHostName().substr(0, kMaxNameChars);
  std::memcpy(info.data() + kInfoNameOffset, name.data(), name.size());
  wire::Put32(info.data(), kInfoUtilityServerVersion, Host().GetVersionNumber());
  wire::Put32(info.data(), kInfoUtilityFeatureMask, kLocalFeatureMask);
  wire::Put32(info.data(), kInfoUtilityBootver, g_OsVersion.GetVersionCode());
  wire::Put64(info.data(), kInfoUtilityBootIdLow, static_cast<uint64_t>(GetHighTimeBase()));
  m_units.push_back(new CAccessPoint(info.data(), info.size(), this));
}

void CLumoraDoc::DeleteAllRecords() {
  // The viewer's groups point at the units.
  m_settingsGroups.Clear();
  // Units first: a unit tells its interfaces it goes.
  for (CAccessPoint* unit : m_units) delete unit;
  m_units.clear();
  m_unitsByMac.clear();
  m_unitIndexStale = true;
  m_unitSetStale = true;
  m_unitCapSaid.store(false);
  m_peerCapSaid = false;
  m_interfaces.clear();
}

// ---- Look-ups ------------------------------------------------------------------------------------

CAccessPoint* CLumoraDoc::GetAccessPoint(size_t index) const {
  return index < m_units.size() ? m_units[index] : nullptr;
}

size_t CLumoraDoc::GetAccessPointCount() const {
  return m_units.size();
}

int CLumoraDoc::IndexOfAccessPoint(const CAccessPoint* unit) const {
  for (size_t i = 0; i < m_units.size(); ++i) {
    if (m_units[i] == unit) return static_cast<int>(i);
  }
  return -1;
}

bool CLumoraDoc::ContainsAccessPoint(const CAccessPoint* unit) const {
  if (m_unitSetStale || m_unitSetListSize > m_units.size()) {
    m_unitSet.clear();
    m_unitSetListSize = 0;
    m_unitSetStale = false;
  }
  for (; m_unitSetListSize < m_units.size(); ++m_unitSetListSize) m_unitSet.insert(m_units[m_unitSetListSize]);
  return unit != nullptr && m_unitSet.count(unit) != 0;
}

CAccessPoint* CLumoraDoc::FindAccessPointByName(const std::string& name) const {
  for (CAccessPoint* unit : m_units) {
    if (unit->GetName() == name) return unit;
  }
  return nullptr;
}

std::string CLumoraDoc::GetNameByMac(const CMacAddr& mac) const {
  for (auto it = m_units.rbegin(); it != m_units.rend(); ++it) {
    const CHostIntf* first = (*it)->GetFirstInterface();
    if (first != nullptr && first->GetMac() == mac) return (*it)->GetName();
  }
  return std::string();
}

CAccessPoint* CLumoraDoc::FindUnitByHandle(uint32_t handle) const {
  // Every record has its handle in the global table: a handle found there names a unit of this
  // list when the list's MAC index (or its own entry) leads to the same record. A handle not
  // there names none, so only a record the index cannot confirm costs a walk.
  if (handle != CUnitHandleTable::kNoHandle) {
    CAccessPoint* known = CUnitHandleTable::Global().Find(handle);
    if (known == nullptr) return nullptr;
    if (!m_units.empty() && m_units[0] == known) return known;
    const CHostIntf* first = known->GetFirstInterface();
    if (first != nullptr && FindUnitByFirstMac(first->GetMac()) == known) return known;
  }
  for (CAccessPoint* unit : m_units) {
    if (unit->GetHandle() == handle) return unit;
  }
  return nullptr;
}

CAccessPoint* CLumoraDoc::FindUnitByFirstMac(const CMacAddr& mac) const {
  // A walk of the list for every received message was the program's main cost at a thousand
  // units and without end under a flood of invented MACs.
  if (m_unitIndexStale || m_unitIndexListSize != m_units.size()) RebuildUnitIndex();
  const auto it = m_unitsByMac.find(mac);
  if (it == m_unitsByMac.end()) return nullptr;
  const CHostIntf* first = it->second->GetFirstInterface();
  if (first != nullptr && first->GetMac() == mac) return it->second;
  // A first MAC changed where nobody said so: the index is built again.
  RebuildUnitIndex();
  const auto again = m_unitsByMac.find(mac);
  return again == m_unitsByMac.end() ? nullptr : again->second;
}

void CLumoraDoc::RebuildUnitIndex() const {
  m_unitsByMac.clear();
  // The list's first entry is this computer's own and never a match.
  for (size_t i = 1; i < m_units.size(); ++i) {
    const CHostIntf* first = m_units[i]->GetFirstInterface();
    if (first != nullptr) m_unitsByMac.emplace(first->GetMac(), m_units[i]);
  }
  m_unitIndexListSize = m_units.size();
  m_unitIndexStale = false;
}

bool CLumoraDoc::IsUnitListFull() {
  if (m_units.size() <= kMaxUnits) return false;
  if (!m_unitCapSaid.exchange(true)) {
    LOG_PRINTF(kLogDocWarn, "The unit list holds %u units: new units are not listed.\n",
               static_cast<unsigned>(kMaxUnits));
  }
  return true;
}

CHostIntf* CLumoraDoc::FindHostIntf(const CMacAddr& mac, bool create) {
  WMX_ASSERT_MODEL_THREAD();
  auto it = m_interfaces.find(mac);
  if (it != m_interfaces.end()) return it->second.get();
  if (!create) return nullptr;
  auto intf = std::make_unique<CHostIntf>(mac);
  CHostIntf* raw = intf.get();
  AddHostIntf(std::move(intf));
  return raw;
}

CHostIntf* CLumoraDoc::FindPeerIntf(const CMacAddr& mac) {
  if (CHostIntf* known = FindHostIntf(mac, false)) return known;
  if (m_interfaces.size() >= kMaxHostIntfs) {
    if (!m_peerCapSaid) {
      m_peerCapSaid = true;
      LOG_PRINTF(kLogDocWarn,
                 "The interface list holds %u records: MACs that units' tables and events name are not "
                 "recorded.\n",
                 static_cast<unsigned>(m_interfaces.size()));
    }
    return nullptr;
  }
  return FindHostIntf(mac, true);
}

void CLumoraDoc::AddHostIntf(std::unique_ptr<CHostIntf> intf) {
  if (!intf) return;
  intf->SetOwner(this);
  LOG_EVENT(kLogDocEvent, kEventDeviceDiscovered, intf->GetMac().Bytes());
  const CMacAddr mac = intf->GetMac();
  m_interfaces[mac] = std::move(intf);
}

void CLumoraDoc::RemoveUnownedHostIntf(const CMacAddr& mac) {
  const auto it = m_interfaces.find(mac);
  if (it == m_interfaces.end() || it->second->GetHost() != nullptr || it->second->IsLocalInterface()) return;
  m_interfaces.erase(it);
}

size_t CLumoraDoc::GetHostIntfCount() const {
  return m_interfaces.size();
}

void CLumoraDoc::ForEachHostIntf(const std::function<void(CHostIntf&)>& visit) {
  for (auto& [mac, intf] : m_interfaces) visit(*intf);
}

void CLumoraDoc::AddAccessPoint(CAccessPoint* unit) {
  WMX_ASSERT_MODEL_THREAD();
  if (unit == nullptr) return;
  unit->SetUnitOwner(this);
  m_units.push_back(unit);
  if (!m_unitIndexStale && m_unitIndexListSize + 1 == m_units.size()) {
    const CHostIntf* first = unit->GetFirstInterface();
    if (first != nullptr) m_unitsByMac.emplace(first->GetMac(), unit);
    m_unitIndexListSize = m_units.size();
  }
  if (unit->SupportsMsgType(kMsgTypeTemplateVer)) {
    unit->m_settingsAttempts = 0;
    unit->RequestTemplateVersion();
    Host().StartMainFrameTimer(kTemplateTimerId, kTemplateTimerMs);
  }
  if (unit->SupportsMsgType(kMsgTypeFileSignatures)) {
    unit->m_signaturesWanted = 1;
    unit->m_signatureAttempts = 0;
    Host().StartMainFrameTimer(kSignatureTimerId, kSignatureTimerFirstMs);
  }
}

bool CLumoraDoc::IsAcceptable(CAccessPoint& unit) {
  if (unit.GetInterfaceCount() == 0) return true;
  return unit.IsValid();
}

// ---- Clearing, misses, periodic requests ----------------------------------------------------------

void CLumoraDoc::ClearAll() {
  WMX_ASSERT_MODEL_THREAD();
  // Whatever holds a record lets go of it first.
  Host().UnitsRemoving();
  LOG_EVENT(kLogDocEvent, kEventClearAll);
  m_importFileName.clear();
  {
    // A newer template a unit delivered stays; an older one (from an archive) gives way.
    ParseTemplateText(BuiltInTemplateText().c_str(), true);
    ClearNotifications();
    DeleteAllRecords();
    m_apCount = 0;
    m_clientCount = 0;
  }
  CreateLocalEntry();
}

void CLumoraDoc::CountMisses() {
  WMX_ASSERT_MODEL_THREAD();
  if (IsFrozen()) return;
  for (size_t i = 1; i < m_units.size(); ++i) {
    CAccessPoint* unit = m_units[i];
    if (!unit->CountMiss()) continue;
    char line[256];
    std::snprintf(line, sizeof line, "%s failed to respond (miss #%i).\n", unit->GetDisplayName().c_str(),
                  unit->GetMissCount());
    Host().DebugOutput(line);
    QueueNotification(unit, kNotifyMissOrInterface);
  }
}

void CLumoraDoc::RequestAll(CAccessPoint* unit) {
  if (IsFrozen()) return;
  if (unit != nullptr) {
    unit->RequestScanAndParams();
    return;
  }
  for (size_t i = 0; i < m_units.size(); ++i) RequestAll(m_units[i]);
}

bool CLumoraDoc::ProcessPendingQueue() {
  // Runs each time the event loop goes idle, which under a large site's answers is hundreds of
  // times a second: the status text is touched only when the totals changed.
  const ShownTotals now{m_apCount, m_clientCount, m_unitCapSaid.load()};
  if (m_shownTotals && *m_shownTotals == now) return false;
  FormatTotals();
  return false;
}

std::string CLumoraDoc::FormatTotals() {
  char text[128];
  std::snprintf(text, sizeof text, "Totals - Access Points : %d , Repeaters/Clients : %d", m_apCount, m_clientCount);
  // The totals are shown again and again: the cap's text stays beside them once it was reached.
  const std::string shown = m_unitCapSaid.load() ? std::string(text) + " - " + kUnitCapText : std::string(text);
  SetStatusText(shown);
  m_shownTotals = ShownTotals{m_apCount, m_clientCount, m_unitCapSaid.load()};
  return shown;
}

void CLumoraDoc::SetStatusText(const std::string& text) { Host().SetStatusText(text); }

void CLumoraDoc::RecountUnits() {
  int aps = 0;
  int clients = 0;
  for (const CAccessPoint* unit : m_units) {
    if (unit->IsAccessPointRole()) ++aps;
    if (unit->IsRepeaterOrClientRole()) ++clients;
  }
  m_apCount = aps;
  m_clientCount = clients;
}

void CLumoraDoc::CountRole(EUnitRole role, int delta) {
  if (role == EUnitRole::kAccessPoint) m_apCount += delta;
  if (role == EUnitRole::kRepeaterOrClient) m_clientCount += delta;
}

// ---- Default device password -------------------------------------------------------------------

bool CLumoraDoc::HasDefaultPassword() const {
  std::lock_guard<std::mutex> guard(m_passwordLock);
  return !m_defaultPassword.empty();
}

bool CLumoraDoc::GetDefaultPassword(std::string& out) const {
  std::lock_guard<std::mutex> guard(m_passwordLock);
  if (m_defaultPassword.empty()) return false;
  out = m_defaultPassword;
  return true;
}

void CLumoraDoc::SetDefaultPassword(const std::string& text) {
  std::lock_guard<std::mutex> guard(m_passwordLock);
  m_defaultPassword = text;
}

void CLumoraDoc::LoadDefaultPassword() {
  if (m_options == nullptr) return;
  COptionEntry entry(kOptionDefaultPassword);
  if (!m_options->GetEntryValue(entry) || entry.GetValue().type() != typeid(COptionBuffer)) return;
  const COptionBuffer& blob = entry.GetBuffer();
  std::vector<uint8_t> plain;
  const int status = DecodeProtectedBlob(plain, blob);
  if (status != 0) {
    LOG_PRINTF(kLogDocError, "Default Password couldn't be decrypted (status=%i).\n", status);
    return;
  }
  const auto end = std::find(plain.begin(), plain.end(), 0);
  SetDefaultPassword(std::string(plain.begin(), end));
}

std::string CLumoraDoc::FactoryPassword() const {
  if (m_options != nullptr) {
    COptionEntry entry(kOptionFactoryPassword);
    if (m_options->GetEntryValue(entry) && entry.GetValue().type() == typeid(std::string) &&
        !entry.GetString().empty()) {
      return entry.GetString();
    }
  }
  return kFactoryPasswordDefault;
}

void CLumoraDoc::StoreFactoryPassword() {
  SetDefaultPassword(FactoryPassword());
  if (m_options == nullptr) return;
  uint8_t block[kPasswordBlock] = {};
  {
    std::lock_guard<std::mutex> guard(m_passwordLock);
    std::memcpy(block, m_defaultPassword.data(), std::min(m_defaultPassword.size(), kPasswordBlock - 1));
  }
  COptionBuffer blob(kProtectedBlobHeaderSize + kPasswordBlock, 0);
  const int status = EncodeProtectedBlob(blob.data(), block, sizeof block, kPasswordBlobTag);
  std::memset(block, 0, sizeof block);
  if (status != 0) return;
  COptionEntry entry(kOptionDefaultPassword);
  entry.SetValue(blob);
  m_options->SetOrAdd(entry);
}

// ---- What the units and the network ask of the document ------------------------------------------

RemoteScanList CLumoraDoc::GetRemoteScanList() { return Host().GetRemoteScanList(); }
bool CLumoraDoc::HasCommissioningPlanRow(const CMacAddr& mac) { return m_configPlan->HasRow(mac); }

// ---- Settings template ---------------------------------------------------------------------------

bool CLumoraDoc::ParseTemplateText(const char* hex, bool keepBlob) {
  return ::ParseTemplateText(hex, m_template, keepBlob ? &m_templateReplyBlob : nullptr);
}

bool CLumoraDoc::TakeTemplateReply(std::span<const uint8_t> reply) {
  const std::optional<TemplateReplyHead> head = DecodeTemplateReplyHead(reply);
  if (!head || head->version <= m_template.GetVersion()) return false;
  // Every record whole, and as many as the header counts: a cut or lying template would hide
  // settings for the rest of the run.
  CSettingTemplate next;
  if (!next.ParseReply(reply) || next.GetRecordCount() != head->recordCount) return false;
  m_template = std::move(next);
  m_templateReplyBlob.assign(reply.begin(), reply.end());
  return true;
}
