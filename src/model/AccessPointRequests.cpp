// Requests about one unit and the routing of its replies to its tables, state and stores: the
// unit record as the PC's agent towards its unit.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "Common/Base/ProgramClock.h"
#include "model/AccessPoint.h"
#include "model/DocHost.h"
#include "model/SettingTemplate.h"
#include "model/UnitOwner.h"
#include "model/UnitSender.h"
#include "network/EventSource.h"
#include "network/MsgBuf.h"
#include "network/Network.h"
#include "network/PeerAnswers.h"
#include "protocol/DeviceMsgHeader.h"
#include "protocol/EventLayout.h"
#include "protocol/ReplyRoutes.h"
#include "protocol/SettingsLayout.h"
#include "protocol/TableReplies.h"
#include "protocol/UnitReplies.h"
#include "protocol/WireBytes.h"

namespace {


// Control bytes the unit shows with its LEDs.
constexpr uint8_t kControlCommissioned = 0x88;
constexpr uint8_t kControlCommissionFailed = 0x18;
// Commissioning code that is reported only once it kept failing: the unit shows a failure after
// more than this many in a row.
constexpr int kCommissionRetryCode = 3;
constexpr int32_t kCommissionRetryFailures = 5;
// The parameters the scan list's alternate-path rules need.
constexpr uint16_t kScanParams[] = {kParamParentListOn, kParamParentList, kParamMaxHops};
// Settings retrieval gives the unit this many tries before it counts as slow to answer.
constexpr int32_t kSettingsAttemptsSlow = 6;
// File-signature polls after which a unit that still has not answered is handed to device
// management as changed.
constexpr int32_t kSignatureAttemptsGiveUp = 4;
// Address-request node masks: clients, then ethernet nodes.
constexpr uint8_t kNodeMaskClients = 2;
constexpr uint8_t kNodeMaskEthernet = 1;
constexpr int64_t kNextExpectedSequence = -1;

}  // namespace

// ---- Requests ------------------------------------------------------------------------------------

CNetwork* CAccessPoint::ReachableNetwork() const {
  if (IsLocalInterface() || !HasUsableInterface()) return nullptr;
  return m_unitOwner != nullptr ? m_unitOwner->GetNetwork() : nullptr;
}

int32_t CAccessPoint::RequestTemplateVersion() {
  if (CNetwork* network = ReachableNetwork()) {
    CUnitSender(*network).SendTemplateVersionRequest(*this);
    ++m_settingsAttempts;
  }
  return m_settingsAttempts;
}

int32_t CAccessPoint::RequestConfigTemplate() {
  if (CNetwork* network = ReachableNetwork()) {
    CUnitSender(*network).SendConfigTemplateRequest(*this);
    ++m_templateAttempts;
  }
  return m_templateAttempts;
}

int32_t CAccessPoint::RequestConfigSettings() {
  if (CNetwork* network = ReachableNetwork()) {
    CUnitSender(*network).SendConfigSettingsRequest(*this);
    ++m_settingsAttempts;
  }
  return m_settingsAttempts;
}

int32_t CAccessPoint::RequestFileSignatures() {
  if (CNetwork* network = ReachableNetwork()) {
    CUnitSender(*network).SendFileSignaturesRequest(*this);
    ++m_signatureAttempts;
  }
  return m_signatureAttempts;
}

void CAccessPoint::RequestVersion() {
  if (CNetwork* network = ReachableNetwork()) CUnitSender(*network).SendVersionRequest(*this);
}

void CAccessPoint::SendControlStatus() {
  if (CNetwork* network = ReachableNetwork()) CUnitSender(*network).SendControlStatus(*this);
}

void CAccessPoint::SendControlByte(uint8_t control) {
  if (CNetwork* network = ReachableNetwork()) CUnitSender(*network).SendControlByte(*this, control);
}

void CAccessPoint::RequestEvents(int64_t sequence) {
  if (IsLocalInterface()) {
    RequestOwnEvents(sequence);
    return;
  }
  CNetwork* network = ReachableNetwork();
  if (network == nullptr) return;
  const uint32_t first =
      sequence < 0 ? GetClockHistory().GetNextSequence() : static_cast<uint32_t>(sequence);
  CUnitSender(*network).SendEventRequestDefault(*this, first, 0, static_cast<uint64_t>(GetHighTimeSteady()));
}

void CAccessPoint::RequestOwnEvents(int64_t sequence) {
  IUnitOwner* doc = m_unitOwner;
  if (doc == nullptr) return;
  const uint32_t wanted =
      sequence < 0 ? GetClockHistory().GetNextSequence() : static_cast<uint32_t>(sequence);
  uint32_t firstTaken = wanted;
  uint32_t lastTaken = 0;
  uint32_t bytes = 0;
  uint32_t count = 0;
  std::vector<uint8_t> buffer(kEventMsgSize, 0);

  if (IEventSource* events = doc->GetDocHost().GetEventSource()) {
    // Measure, then read into a buffer of that size with the measured sizes as limits. Records
    // logged in between (this very reply logs one) stay for the next request: what was measured is
    // a whole, good reply, not a failed one.
    uint32_t measuredBytes = kMaxEventAnswerBytes;
    uint32_t measuredCount = 0;
    uint32_t start = wanted;
    uint32_t last = 0;
    events->Read(nullptr, measuredBytes, measuredCount, start, last);
    if (measuredCount != 0 && measuredBytes != 0 && measuredBytes <= kMaxEventAnswerBytes) {
      buffer.resize(kEventMsgSize + measuredBytes);
      bytes = measuredBytes;
      count = measuredCount;
      start = wanted;
      events->Read(buffer.data() + kEventMsgSize, bytes, count, start, last);
      if (count == 0 || bytes > measuredBytes) {
        bytes = 0;
        count = 0;
      } else {
        firstTaken = start;
        lastTaken = last;
      }
      buffer.resize(kEventMsgSize + bytes);
    }
  }
  if (count == 0) {
    // Nothing new: the reply names the last record already seen, which the event table takes as
    // "no news" rather than as a reset log.
    firstTaken = lastTaken = wanted > 0 ? wanted - 1 : 0;
  }

  uint8_t* p = buffer.data();
  wire::Put32(p, offsetof(DeviceMsgHeader, magic), kDeviceMsgMagic);
  p[offsetof(DeviceMsgHeader, msgClass)] = kMsgClassReply;
  p[offsetof(DeviceMsgHeader, type)] = kMsgTypeEvent;
  wire::Put16(p, offsetof(DeviceMsgHeader, status), kStatusSuccess);
  wire::Put32(p, offsetof(DeviceMsgHeader, handle), GetHandle());
  wire::Put16(p, offsetof(DeviceMsgHeader, count), static_cast<uint16_t>(count));
  wire::Put32(p, kEventByteCountOffset, bytes);
  wire::Put32(p, kEventFirstSeqOffset, firstTaken);
  wire::Put32(p, kEventLastSeqOffset, lastTaken);
  const uint64_t now = static_cast<uint64_t>(GetHighTimeSteady());
  wire::Put32(p, kEventT1HighOffset, static_cast<uint32_t>(now >> 32));
  wire::Put32(p, kEventT1LowOffset, static_cast<uint32_t>(now));
  uint32_t seconds = 0;
  uint32_t micros = 0;
  GetTimeOfDay(seconds, micros);
  wire::Put32(p, kEventT2SecondsOffset, seconds);
  wire::Put32(p, kEventT2MicrosOffset, micros);
  wire::Put32(p, kEventT3SecondsOffset, seconds);
  wire::Put32(p, kEventT3MicrosOffset, micros);

  MsgBufPtr msg = CMsgBuf::Create(std::move(buffer));
  msg->SetReceiveTime(GetHighTimeElapsed());
  doc->OnOwnReply(msg);
}

void CAccessPoint::RequestScanAndParams() {
  if (!SupportsMsgType(kMsgTypeScan) || !SupportsMsgType(kMsgTypeParam)) return;
  CNetwork* network = ReachableNetwork();
  if (network == nullptr) return;
  CUnitSender(*network).SendCommand(*this, kMsgTypeScan);
  CUnitSender(*network).SendParamRequest(*this, kScanParams);
}

void CAccessPoint::RequestTables() {
  m_tableRefresh.store(1);
  if (CNetwork* network = ReachableNetwork()) CUnitSender(*network).SendCommand(*this, kMsgTypeScan);
}

bool CAccessPoint::SendCommissionControl(int code) {
  if (code == 0) {
    SendControlByte(kControlCommissioned);
    return true;
  }
  ++m_controlFailures;
  if (code == kCommissionRetryCode && m_controlFailures <= kCommissionRetryFailures) return false;
  SendControlByte(kControlCommissionFailed);
  return true;
}

bool CAccessPoint::PollFileSignatures() {
  // The user-defaults signature reads as unknown until the unit answers.
  std::fill_n(m_fileSignatures.begin() + kUserDefaultsSignatureOffset, sizeof(uint32_t), 0xFF);
  m_signaturesOutstanding = 1;
  RequestFileSignatures();
  if (m_signatureAttempts >= kSignatureAttemptsGiveUp && m_mgmtPending == 0) m_changedForMgmt = 1;
  return true;
}

int CAccessPoint::GetSettingsState() {
  if (m_templateVersion == 0) return 3;
  const IUnitOwner* doc = m_unitOwner;
  if (doc != nullptr && m_templateVersion > doc->GetTemplate().GetVersion()) return 4;
  if (m_settingsStale == 0 && m_settingsTime != 0) return 0;
  m_settingsStale = 0;  // reported once per staleness
  return m_settingsAttempts < kSettingsAttemptsSlow ? 1 : 2;
}

void CAccessPoint::RedecodeSettings() {
  const IUnitOwner* doc = m_unitOwner;
  if (doc == nullptr || m_settingsBlob.empty() || m_settingsRecords == 0) return;
  m_settingsRecords = m_settings.Decode(m_settingsBlob, static_cast<uint16_t>(m_templateVersion), doc->GetTemplate());
}

// ---- Replies -------------------------------------------------------------------------------------

void CAccessPoint::UpdateTable(const CMsgBuf& msg) {
  const MsgHead& head = msg.Head();
  if (!head.complete) return;
  const std::span<const uint8_t> reply = msg.Bytes();
  const uint16_t status = head.status;

  if (status == kStatusSecurityFailure) {
    m_authState.SetFailed(status);
    LOG_PRINTF(kLogNetWarn, "An authentication failure has occurred against %s.\n", GetDisplayName().c_str());
  }

  const ReplyRoute* route = FindReplyRoute(head.type);
  if (route == nullptr || !route->IsUnitReply()) {
    LOG_PRINTF(kLogDocError, "UpdateTable - invalid data type.\n");
    return;
  }
  if (!route->Fits(head.size)) {
    LOG_PRINTF(kLogDocWarn, "%s", route->wrongSize);
    return;
  }
  switch (route->handler) {
    case EReplyHandler::kAddrTable:
      m_addrTable.UpdateFromResponse(reply);
      if (head.flag == kAddrFullFlag && m_prodTest != nullptr) {
        if (m_unitOwner != nullptr) m_unitOwner->GetDocHost().ProdTestUnitUpdate(*this);
      }
      return;
    case EReplyHandler::kScanList:
      OnScanReply(msg);
      return;
    case EReplyHandler::kPortTable:
      m_portTable.UpdateFromResponse(reply);
      return;
    case EReplyHandler::kParams: {
      std::vector<ParamRecord> records;
      DecodeParamReply(reply, records);
      for (const ParamRecord& record : records) OnParamRecord(record.id, record.value);
      return;
    }
    case EReplyHandler::kEventLog:
      OnEventReply(msg);
      return;
    case EReplyHandler::kPing:
      OnPingReply(msg);
      return;
    case EReplyHandler::kAuth:
      m_authState.OnResponse(reply);
      return;
    case EReplyHandler::kControl:
      // Only a success confirms an answer to a challenge; 10, 11 and 12 end the session.
      m_authState.OnStatusReply(status);
      if (m_unitOwner != nullptr) m_unitOwner->GetDocHost().SniffReply(*this, msg);
      return;
    case EReplyHandler::kVersions:
      OnVersionReply(reply);
      return;
    case EReplyHandler::kTemplateVersion:
      OnTemplateVersion(reply);
      return;
    case EReplyHandler::kConfigTemplate:
      OnConfigTemplate(reply);
      return;
    case EReplyHandler::kConfigSettings:
      OnConfigSettings(reply);
      return;
    case EReplyHandler::kFileSignatures:
      OnFileSignatures(reply);
      return;
    case EReplyHandler::kInfoMessage:
    case EReplyHandler::kChannelChange:
      return;  // not a unit's reply: refused above
  }
}

void CAccessPoint::OnScanReply(const CMsgBuf& msg) {
  const std::span<const uint8_t> reply = msg.Bytes();
  const IUnitOwner* doc = m_unitOwner;
  const int64_t now = doc != nullptr ? doc->GetDocHost().CurrentTime() : static_cast<int64_t>(std::time(nullptr));
  // The rows' ages are measured from the reply's arrival on the steady scale: a change of the wall
  // clock leaves them alone.
  m_scanTable.UpdateFromResponse(reply, now, HighTimeToAbsolute(msg.GetReceiveTime()));
  // Whether or not the records were taken, a refresh asked for goes on to the other tables.
  if (m_tableRefresh.exchange(0) == 0) return;
  CNetwork* network = ReachableNetwork();
  if (network == nullptr) return;
  if (SupportsMsgType(kMsgTypePort)) CUnitSender(*network).SendCommand(*this, kMsgTypePort);
  if (SupportsMsgType(kMsgTypeAddr)) {
    CUnitSender(*network).SendAddrRequest(*this, kNodeMaskClients);
    CUnitSender(*network).SendAddrRequest(*this, kNodeMaskEthernet);
  }
}

void CAccessPoint::OnEventReply(const CMsgBuf& msg) {
  const std::span<const uint8_t> reply = msg.Bytes();
  CHostHistory& history = GetClockHistory();
  if (IsLocalInterface()) {
    // This computer's records count from the program's start (GetTimeOfDay): the clock's base maps
    // them onto the steady scale, as a unit's offset maps its records. t4 takes the base's odd
    // tick, which halving each time would otherwise drop from the midpoint.
    if (history.GetCurrentEpoch().samples.empty()) {
      const uint64_t base = static_cast<uint64_t>(GetHighTimeBase());
      history.AddSample(CTimeSample(base, 0, 0, base + (base & 1)));
    }
  } else if (reply.size() >= kEventMsgSize) {
    // t1 went out on the steady scale, and the receive time (the clock's elapsed count) is put on
    // it: a change of the wall clock between request and reply moves neither.
    const uint64_t t4 = static_cast<uint64_t>(HighTimeToAbsolute(msg.GetReceiveTime()));
    history.AddSample(EventReplySample(ReadEventReplyHead(reply.data()), t4));
  }
  const EventReplyOutcome outcome = m_eventTable.ProcessResponse(reply);
  if (outcome.requestAgain) {
    RequestEvents(outcome.requestFrom);
  } else if (outcome.status == kStatusMoreData) {
    RequestEvents(kNextExpectedSequence);
  }
}

void CAccessPoint::OnPingReply(const CMsgBuf& msg) {
  const std::span<const uint8_t> reply = msg.Bytes();
  if (reply.size() < kPingSequenceOffset + sizeof(uint32_t)) return;
  IUnitOwner* doc = m_unitOwner;
  if (doc == nullptr) return;
  // On the steady scale, as the ping's send time was taken.
  const int64_t received = HighTimeToAbsolute(msg.GetReceiveTime());
  const uint32_t sequence = wire::Get32(reply.data(), kPingSequenceOffset);
  if (msg.Head().flag == kProductionPingFlag) {
    if (m_prodTest != nullptr) doc->GetDocHost().ProdTestPingResponse(*this, received, sequence);
  } else if (GetPingResults() != nullptr) {
    doc->GetDocHost().PingResponse(*this, received, wire::Get32(reply.data(), kPingHandleOffset), sequence);
  }
}

void CAccessPoint::OnChannelChangeReply(uint16_t status) {
  if (m_prodTest == nullptr) return;
  if (m_unitOwner != nullptr) m_unitOwner->GetDocHost().ProdTestChannelChanged(*this, status);
}

void CAccessPoint::OnParamRecord(uint16_t id, std::span<const uint8_t> value) {
  switch (id) {
    case kParamParentListOn:
      if (!value.empty()) m_param138 = value[0];
      return;
    case kParamParentList:
      m_param139.clear();
      for (size_t at = 0; at + CMacAddr::kSize <= value.size(); at += CMacAddr::kSize) {
        m_param139.emplace_back(value.data() + at);
      }
      return;
    case kParamMaxHops:
      if (!value.empty()) m_param145 = value[0];
      return;
    default:
      return;
  }
}

void CAccessPoint::OnVersionReply(std::span<const uint8_t> reply) {
  const std::optional<VersionReply> v = DecodeVersionReply(reply);
  if (!v) return;
  m_kernelDate = v->kernelDate;
  m_suppVersion = v->suppVersion;
  m_eipVersion = v->eipVersion;
  m_webVersion = v->webVersion;
  m_overrideVersion = v->overrideVersion;
}

void CAccessPoint::OnTemplateVersion(std::span<const uint8_t> reply) {
  const std::optional<uint32_t> version = DecodeTemplateVersionReply(reply);
  if (!version) return;
  m_templateVersion = *version;
  IUnitOwner* doc = m_unitOwner;
  if (doc != nullptr && m_templateVersion > doc->GetTemplate().GetVersion() &&
      m_templateVersion > doc->GetNewestTemplateVersion()) {
    doc->SetNewestTemplateVersion(m_templateVersion);
    RequestConfigTemplate();
    doc->GetDocHost().StartMainFrameTimer(kTemplateTimerId, kTemplateTimerMs);
  } else if (m_settingsWanted != 0) {
    RequestConfigSettings();
  }
  m_settingsAttempts = 0;
  m_templateAttempts = 0;
}

void CAccessPoint::OnConfigTemplate(std::span<const uint8_t> reply) {
  const std::optional<std::span<const uint8_t>> bytes = ConfigTemplateReplyBytes(reply);
  if (!bytes) return;
  IUnitOwner* doc = m_unitOwner;
  const uint32_t version = wire::Get32(bytes->data(), kTemplateVersionOffset);
  if (doc != nullptr && doc->GetTemplate().GetVersion() < version) {
    if (!doc->TakeTemplateReply(*bytes)) {
      // A cut or lying template would hide settings for the rest of the run. The attempts stay,
      // so the template retrieval gives this unit up after its few tries instead of asking forever.
      LOG_PRINTF(kLogDocWarn, "Config Template response from %s is malformed - discarding.\n",
                 GetDisplayName().c_str());
      return;
    }
    doc->GetDocHost().ReDecodeAllSettings();
  }
  m_templateAttempts = 0;
  if (m_settingsWanted != 0) RequestConfigSettings();
}

void CAccessPoint::OnConfigSettings(std::span<const uint8_t> reply) {
  const std::optional<SettingsReply> decoded = DecodeConfigSettingsReply(reply);
  if (!decoded) return;
  m_settingsBlob.assign(decoded->blob.begin(), decoded->blob.end());
  IUnitOwner* doc = m_unitOwner;
  if (doc != nullptr) {
    m_settingsRecords =
        m_settings.Decode(m_settingsBlob, static_cast<uint16_t>(m_templateVersion), doc->GetTemplate());
    // Settings are current only once every record the unit counted was read.
    if (m_settingsRecords == decoded->recordCount) {
      m_prevUpTime = 0;
      m_settingsTime = doc->GetDocHost().CurrentTime();
    }
  }
  m_settingsWanted = 0;
  if (doc != nullptr) doc->GetDocHost().RestartSettingsRetrieval();
  m_settingsAttempts = 0;
}

void CAccessPoint::OnFileSignatures(std::span<const uint8_t> reply) {
  const std::optional<FileSignatureBlock> block = DecodeFileSignaturesReply(reply);
  if (!block) return;
  m_signatureAttempts = 0;
  m_signaturesOutstanding = 0;
  // Device management is busy with the unit: what it left there stays until it is done.
  if (m_mgmtPending != 0) return;
  std::copy(block->begin(), block->end(), m_fileSignatures.begin());
  m_changedForMgmt = 1;
}
