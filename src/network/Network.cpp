// The network manager.
#include "network/Network.h"

#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "Common/Base/ProgramClock.h"
#include "Common/System/Subnet.h"
#include "network/ArpTable.h"
#include "network/NetworkHost.h"
#include "network/PeerAnswers.h"
#include "network/TcpRecSocket.h"
#include "network/UdpSocket.h"
#include "protocol/EventLayout.h"
#include "protocol/Requests.h"

namespace {

constexpr size_t kHostNameBuffer = 1025;  // NI_MAXHOST

// The error of the last send through this manager's own sockets, per thread: the polling thread
// and the user-interface thread both send.
thread_local int t_lastSendError = 0;

// An error the socket layer reported while the adapter lock was held, kept until it is released.
struct CHeldReport {
  uint32_t code;
  std::string text;
  int error;
};
// Where the calling thread keeps its reports while it holds the adapter lock (none: report at once).
thread_local std::vector<CHeldReport>* t_heldReports = nullptr;

class CHoldReports {
 public:
  explicit CHoldReports(std::vector<CHeldReport>& reports) : m_previous(t_heldReports) { t_heldReports = &reports; }
  ~CHoldReports() { t_heldReports = m_previous; }
  CHoldReports(const CHoldReports&) = delete;
  CHoldReports& operator=(const CHoldReports&) = delete;

 private:
  std::vector<CHeldReport>* m_previous;
};

INetworkHost g_defaultHost;

}  // namespace

CNetwork::CNetwork() : m_hooks(std::make_shared<CSocketHooks>()) {
  m_hooks->onDatagram = [this](MsgBufPtr msg) { PushMessage(std::move(msg)); };
  m_hooks->onDatagramsRead = [this] {
    if (m_messagesQueued && m_queue.Size() != 0) m_messagesQueued();
  };
  m_hooks->onStreamMessage = [this](MsgBufPtr msg) { OnMessage(msg); };
  m_hooks->reportError = [this](uint32_t code, const std::string& text, int error) {
    if (t_heldReports != nullptr) {
      t_heldReports->push_back({code, text, error});
    } else {
      Host().ReportError(code, text, error);
    }
  };
  m_adapterSource = []() -> std::optional<std::vector<CAdapterInfo>> {
    return ReadSystemAdapters();
  };
  m_arpPath = kProcNetArp;
  m_localHostName = GetLocalHostName();
}

CNetwork::~CNetwork() {
  m_sweep.Cancel();
  // Sockets that outlive the manager (connections still open) must not call back into it.
  m_hooks->onDatagram = nullptr;
  m_hooks->onDatagramsRead = nullptr;
  m_hooks->onStreamMessage = nullptr;
  m_hooks->reportError = nullptr;
  DeleteAdapters();
  m_queue.Clear();
}

void CNetwork::SetHost(INetworkHost* host) { m_host = host; }
void CNetwork::SetSendSink(ISendSink* sink) { m_sink = sink != nullptr ? sink : this; }
void CNetwork::SetPorts(uint16_t bindPort, uint16_t devicePort) {
  m_bindPort = bindPort;
  m_devicePort = devicePort;
}
void CNetwork::SetAdapterSource(AdapterSource source) { m_adapterSource = std::move(source); }

INetworkHost& CNetwork::Host() const { return m_host != nullptr ? *m_host : g_defaultHost; }

// ---- Life cycle ---------------------------------------------------------------------------------

bool CNetwork::Start() {
  if (!m_inetSession) {
    m_inetSession = std::make_unique<platform::CInetSession>(kInetAgentName);
    m_inetSession->EnableStatusCallback([this](uint32_t status) { Host().OnDownloadStatus(status); });
  }
  RefreshAdapters();
  ReadArpTable();
  ArmAddressChange();
  // This computer tells every network it is on about itself once.
  for (const std::shared_ptr<CIpInterface>& adapter : GetAdapters()) {
    if (adapter->IsOpen()) AnswerDiscovery(*adapter, CIpAddr());
  }
  return true;
}

void CNetwork::Stop() {
  DeleteAdapters();
  // Connections still open belonged to the adapters just closed: what they carry would be dropped
  // with the queued messages, and at the program's end no event loop is left to free them.
  CTcpRecSocket::DeleteAll();
  ClearMessages();
  m_inetSession.reset();
  FreeRetiredAdapters();
}

std::string CNetwork::GetLocalHostName() {
  char name[kHostNameBuffer] = {};
  if (::gethostname(name, sizeof name - 1) != 0) {
    LOG_PRINTF(kLogNetError, "gethostname failed with %x.", errno);
    return "unknown";
  }
  return name;
}

void CNetwork::DeleteAdapters() {
  std::vector<std::shared_ptr<CIpInterface>> adapters;
  {
    std::lock_guard<std::mutex> guard(m_adapterLock);
    adapters.swap(m_adapters);
    for (auto it = adapters.rbegin(); it != adapters.rend(); ++it) (*it)->Close();
  }
  for (auto it = adapters.rbegin(); it != adapters.rend(); ++it) {
    Host().OnAdapterDeleted(**it);
    std::lock_guard<std::mutex> guard(m_adapterLock);
    m_retired.push_back(*it);
  }
}

void CNetwork::FreeRetiredAdapters() {
  std::vector<std::shared_ptr<CIpInterface>> freed;
  {
    std::lock_guard<std::mutex> guard(m_adapterLock);
    // Only this list holds an adapter whose count is 1: it is closed, so no socket makes a new
    // message of it, and it is not listed, so no send can take hold of it again.
    const auto unheld = std::stable_partition(m_retired.begin(), m_retired.end(),
                                              [](const auto& a) { return a.use_count() > 1; });
    freed.assign(std::make_move_iterator(unheld), std::make_move_iterator(m_retired.end()));
    m_retired.erase(unheld, m_retired.end());
  }
  // A message that held the adapter may have given it to a record after it was retired.
  for (const auto& adapter : freed) Host().OnAdapterDeleted(*adapter);
}

size_t CNetwork::RetiredCount() const {
  std::lock_guard<std::mutex> guard(m_adapterLock);
  return m_retired.size();
}

// ---- Adapters -----------------------------------------------------------------------------------

void CNetwork::RefreshAdapters() {
  {
    std::lock_guard<std::mutex> guard(m_adapterLock);
    for (const auto& adapter : m_adapters) adapter->SetMissing(true);
  }
  std::optional<std::vector<CAdapterInfo>> records = m_adapterSource ? m_adapterSource() : std::nullopt;
  if (!records) return;  // the marks stay; nothing is closed

  for (const CAdapterInfo& info : *records) {
    std::shared_ptr<CIpInterface> adapter;
    if (info.address != CIpAddr()) {
      {
        std::lock_guard<std::mutex> guard(m_adapterLock);
        for (auto it = m_adapters.rbegin(); it != m_adapters.rend(); ++it) {
          if ((*it)->GetMac() == info.mac) {
            adapter = *it;
            break;
          }
        }
      }
      if (!adapter) {
        adapter = CIpInterface::Create(info, m_bindPort, m_hooks);
        std::lock_guard<std::mutex> guard(m_adapterLock);
        m_adapters.push_back(adapter);
      }
    }
    Host().OnAdapterListed(info, adapter.get());
  }

  std::lock_guard<std::mutex> guard(m_adapterLock);
  for (const auto& adapter : m_adapters) adapter->CheckPresent();
}

bool CNetwork::ArmAddressChange() {
  if (!m_addrChange.Arm()) {
    LOG_PRINTF(kLogNetError, "Error registering for address change (%x).\n", errno);
  }
  return true;
}

bool CNetwork::CheckAddressChange() {
  if (!m_addrChange.Poll()) return false;
  RefreshAdapters();
  ArmAddressChange();
  return true;
}

std::vector<std::shared_ptr<CIpInterface>> CNetwork::GetAdapters() const {
  std::lock_guard<std::mutex> guard(m_adapterLock);
  return m_adapters;
}

bool CNetwork::IsListed(const CIpInterface* adapter) const {
  std::lock_guard<std::mutex> guard(m_adapterLock);
  for (const auto& a : m_adapters) {
    if (a.get() == adapter) return true;
  }
  return false;
}

std::shared_ptr<CIpInterface> CNetwork::FindListed(const CIpInterface* adapter) const {
  std::lock_guard<std::mutex> guard(m_adapterLock);
  for (const auto& a : m_adapters) {
    if (a.get() == adapter) return a;
  }
  return nullptr;
}

void CNetwork::ReadArpTable() {
  if (Host().IsFrozen()) return;
  std::string text;
  if (!ReadSmallFile(m_arpPath, text)) {
    LOG_PRINTF(kLogNetError, "Error getting ARP table (1-%x).\n", errno);
    return;
  }
  const std::vector<std::shared_ptr<CIpInterface>> adapters = GetAdapters();
  for (const CArpRow& row : ParseArpTable(text)) {
    if (!row.dynamic) continue;
    std::shared_ptr<CIpInterface> adapter;
    for (const auto& a : adapters) {
      if (a->GetName() == row.device) adapter = a;  // the last match in list order
    }
    if (!adapter) {
      LOG_PRINTF(kLogNetWarn, "ARP info couldn't be matched to any adapter.\n");
      continue;
    }
    Host().OnArpRow(row, *adapter);
  }
}

bool CNetwork::SweepAndReadArp(CIpInterface* adapter) {
  if (m_sweep.IsRunning()) return false;
  // The adapters change only on this thread: the sweep takes what they are now.
  CheckAddressChange();
  std::vector<CSubnetSweep::Target> targets;
  const auto add = [&targets](const CIpInterface& a) {
    if (a.IsOpen()) targets.push_back({a.GetIndex(), a.GetIp(), a.GetMask()});
  };
  if (adapter != nullptr) {
    add(*adapter);
  } else {
    for (const std::shared_ptr<CIpInterface>& a : GetAdapters()) add(*a);
  }
  const bool readAtEnd = adapter == nullptr || targets.empty();
  return m_sweep.Start(
      std::move(targets),
      [this](uint32_t index, const CIpAddr& to, int& error) {
        t_lastSendError = 0;
        const bool sent = m_sink->Send(index, to, kNullPacketPort, {});
        error = sent ? 0 : t_lastSendError;
        return sent;
      },
      // The sweep's thread only sends: the ARP rows change records, so they are read on the
      // model's thread once each adapter is done.
      [this, alive = std::weak_ptr<int>(m_alive)] {
        Host().RunOnModelThread([this, alive] { if (!alive.expired()) ReadArpTable(); });
      },
      [this, readAtEnd, alive = std::weak_ptr<int>(m_alive)] {
        if (readAtEnd) Host().RunOnModelThread([this, alive] { if (!alive.expired()) ReadArpTable(); });
      });
}

uint32_t CNetwork::ResolveHostName(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0) return 0;
  uint32_t address = 0;
  for (addrinfo* a = result; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET) continue;
    address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
  }
  ::freeaddrinfo(result);
  return address;
}

// ---- Discovery and the remote scan --------------------------------------------------------------

void CNetwork::DiscoveryRound() {
  CheckAddressChange();
  FreeRetiredAdapters();
  Host().LogDiscoveryRound();
  bool restarted = false;
  size_t i = 0;
  for (;;) {
    std::shared_ptr<CIpInterface> adapter;
    {
      std::lock_guard<std::mutex> guard(m_adapterLock);
      if (i >= m_adapters.size()) break;
      adapter = m_adapters[i++];
    }
    if (adapter->IsOpen()) {
      // What waits in the socket is taken first, so the answers to this round find room there
      // even when the user-interface thread was held up while a flood went on.
      adapter->ReadPending();
      SendDiscovery(*adapter);
    } else if (!restarted) {
      // An adapter lost its sockets (gone, or its address changed): rebind everything, then go
      // over the rebuilt list from its start. Once per round, so an adapter that cannot be opened
      // does not restart the network for ever.
      restarted = true;
      Stop();
      Start();
      i = 0;
    }
  }
}

void CNetwork::SendDiscovery(CIpInterface& adapter) {
  if (Host().IsFrozen()) return;
  const std::vector<uint8_t> request = BuildDiscoveryRequest();
  int error = 0;
  // The answers are applied on this thread too, so none can come before its unit is marked.
  if (SendVia(adapter, kBroadcastAddress, request, &error)) {
    for (const CIpAddr& unit : Host().GetRemoteScanUnitAddresses()) SendVia(adapter, unit, request);
    Host().OnDiscoverySent();
    return;
  }
  Host().ReportError(error == ENOTSOCK || error == EBADF ? kErrDiscoveryNotSocket
                                                         : kErrDiscoveryFailed,
                     std::string(), error);
  std::lock_guard<std::mutex> guard(m_adapterLock);
  adapter.CountMissing();
}

bool CNetwork::SendDiscoveryTo(CIpInterface& adapter, const CIpAddr& address) {
  if (Host().IsFrozen()) return false;
  return SendVia(adapter, address, BuildDiscoveryRequest());
}

void CNetwork::StartScan() {
  Host().KillScanTimer();
  m_scan.Reset();
  const RemoteScanList list = Host().GetRemoteScanList();
  bool truncated = false;
  m_scan.Rebuild(ExpandScanTargets(list.ranges, list.hosts, &truncated));
  if (truncated) {
    LOG_PRINTF(kLogNetWarn, "The remote scan list is cut to %u addresses.\n",
               static_cast<unsigned>(kMaxScanAddresses));
  }
  ScanNext();
}

void CNetwork::ScanNext() {
  uint32_t address = 0;
  bool more = false;
  if (!m_scan.Next(address, more)) return;
  for (const std::shared_ptr<CIpInterface>& adapter : GetAdapters()) {
    if (adapter->IsOpen()) SendDiscoveryTo(*adapter, CIpAddr(address));
  }
  if (more) Host().SetScanTimer(Host().GetRemoteScanList().fast ? kScanTickFastMs : kScanTickMs);
}

std::vector<uint32_t> CNetwork::ResolveScanHosts(const std::vector<std::string>& names) {
  std::vector<uint32_t> addresses;
  addresses.reserve(names.size());
  for (const std::string& name : names) addresses.push_back(ResolveHostName(name));
  return addresses;
}

// ---- Receive queue and dispatcher ---------------------------------------------------------------

int CNetwork::PushMessage(MsgBufPtr msg) { return m_queue.Push(std::move(msg)); }
int CNetwork::PopMessage(MsgBufPtr& msg) { return m_queue.Pop(msg); }
void CNetwork::ClearMessages() {
  // A batch the polling thread is handing over reaches the inbox before this lock is free, so it
  // goes too.
  std::lock_guard<std::mutex> guard(m_dispatchLock);
  m_queue.Clear();
}

void CNetwork::SetRepliesReady(std::function<void()> notify) { m_repliesReady = std::move(notify); }
void CNetwork::SetMessagesQueued(std::function<void()> notify) { m_messagesQueued = std::move(notify); }

void CNetwork::SetPeerSwitches(bool answerPings, bool logPingsHeard) {
  m_answerPings.store(answerPings);
  m_logPingsHeard.store(logPingsHeard);
}

int CNetwork::DispatchQueued(int max) {
  std::vector<MsgBufPtr> taken;
  bool notify = false;
  {
    std::lock_guard<std::mutex> guard(m_dispatchLock);
    m_queue.PopBatch(taken, static_cast<size_t>(std::max(max, 0)));
    if (m_repliesReady) {
      // The replies reach the inbox before the dispatch lock goes, so a catch-up finds them.
      std::vector<MsgBufPtr> replies;
      replies.reserve(taken.size());
      for (const MsgBufPtr& msg : taken) {
        if (msg && ClassifyMessage(msg->Head()) == EDispatchKind::kReply) replies.push_back(msg);
      }
      notify = m_queue.HandOver(std::move(replies));
    }
  }
  if (notify) m_repliesReady();
  // The peers' requests are answered outside the locks; without a model thread the replies are
  // applied here too.
  std::vector<MsgBufPtr> replies;
  for (const MsgBufPtr& msg : taken) {
    if (Answer(msg) == EDispatchKind::kReply && !m_repliesReady) replies.push_back(msg);
  }
  ApplyReplies(replies);
  return static_cast<int>(taken.size());
}

size_t CNetwork::ApplyHandedOver(size_t max) {
  std::vector<MsgBufPtr> replies;
  const bool more = m_queue.TakeHandedOver(replies, max);
  ApplyReplies(replies);
  // What was left behind asks for its turn again: the polling thread posts only for an empty inbox.
  if (more && m_repliesReady) m_repliesReady();
  return replies.size();
}

size_t CNetwork::HandedOverCount() const { return m_queue.HandedOverCount(); }

void CNetwork::CatchUp() {
  // What waits in the sockets is read whole, as far as the receive path holds it: after a stall
  // at a large site every answer that came in time is applied, not only a socket read's worth.
  size_t room = m_queue.Capacity();
  for (const std::shared_ptr<CIpInterface>& adapter : GetAdapters()) {
    room -= std::min(room, adapter->ReadPending(room));
  }
  std::vector<MsgBufPtr> taken;
  {
    // Once this lock is held, a batch the polling thread took is in the inbox, and what is queued
    // now arrived before the window's end.
    std::lock_guard<std::mutex> guard(m_dispatchLock);
    m_queue.TakeHandedOver(taken, SIZE_MAX);
    m_queue.PopBatch(taken, SIZE_MAX);
  }
  std::vector<MsgBufPtr> replies;
  replies.reserve(taken.size());
  for (const MsgBufPtr& msg : taken) {
    if (Answer(msg) == EDispatchKind::kReply) replies.push_back(msg);
  }
  ApplyReplies(replies);
}

void CNetwork::ApplyReplies(const std::vector<MsgBufPtr>& replies) {
  for (const MsgBufPtr& msg : replies) {
    if (IsClearing()) return;
    Host().OnResponse(msg);
  }
}

EDispatchKind CNetwork::OnMessage(const MsgBufPtr& msg) {
  const EDispatchKind kind = Answer(msg);
  if (kind == EDispatchKind::kReply) ApplyReplies({msg});
  return kind;
}

EDispatchKind CNetwork::Answer(const MsgBufPtr& msg) {
  if (!msg) return EDispatchKind::kNotDevice;
  const EDispatchKind kind = ClassifyMessage(msg->Head());
  CIpInterface* adapter = msg->GetAdapter();
  switch (kind) {
    case EDispatchKind::kDiscoveryRequest:
      if (adapter != nullptr) AnswerDiscovery(*adapter, msg->GetSenderIp());
      break;
    case EDispatchKind::kEventRequest:
      if (adapter != nullptr) OnEventRequest(*adapter, msg);
      break;
    case EDispatchKind::kEventRequestTooShort:
      LOG_PRINTF(kLogNetError, "Event request is too short.\n");
      break;
    case EDispatchKind::kPingRequest:
      if (m_answerPings.load()) OnPingRequest(msg);
      break;
    case EDispatchKind::kReply:
      // Said where the reply is taken; it is applied on the model's thread.
      if (!IsClearing()) {
        LOG_PRINTF(kLogNetTrace, "Reply type %u from %I, %u bytes.\n", static_cast<unsigned>(msg->Head().type),
                   msg->GetSender().sin_addr.s_addr, static_cast<unsigned>(msg->GetSize()));
      }
      break;
    case EDispatchKind::kUnknownReply:
      if (!IsClearing()) LOG_PRINTF(kLogNetWarn, "Discarding msg: unknown reply type.\n");
      break;
    case EDispatchKind::kPingRequestTooShort:  // no room for the answering MAC: nothing to echo
    case EDispatchKind::kNotDevice:
    case EDispatchKind::kTooShort:
    case EDispatchKind::kIgnoredRequest:
    case EDispatchKind::kOtherClass:
      break;
  }
  return kind;
}

// ---- The PC as a peer ---------------------------------------------------------------------------

void CNetwork::AnswerDiscovery(CIpInterface& adapter, const CIpAddr& requester) {
  CLocalPeerInfo info;
  {
    // The polling thread answers too, while the window's thread may close or restart the adapter.
    std::lock_guard<std::mutex> guard(m_adapterLock);
    // Closed meanwhile: its address is gone, and an answer would tell the requester nothing true.
    if (adapter.GetIp() == CIpAddr()) return;
    info.mac = adapter.GetMac();
    info.address = adapter.GetIp();
    info.netmask = adapter.GetMask();
    info.gateway = adapter.GetGateway();
  }
  info.hostName = m_localHostName;
  info.programVersion = Host().GetProgramVersion();
  info.bootIdentity = static_cast<uint64_t>(GetHighTimeBase());
  SendAnswer(adapter, requester, BuildDiscoveryAnswer(info));
}

void CNetwork::OnEventRequest(CIpInterface& adapter, const MsgBufPtr& msg) {
  const std::optional<std::vector<uint8_t>> answer =
      BuildEventAnswer(std::span<const uint8_t>(msg->GetData(), msg->GetSize()),
                       msg->GetReceiveTime(), [] { return GetHighTimeElapsed(); },
                       Host().GetEventSource());
  if (answer) SendAnswer(adapter, msg->GetSenderIp(), *answer);
}

void CNetwork::OnPingRequest(const MsgBufPtr& msg) {
  CIpInterface* adapter = msg->GetAdapter();
  if (adapter == nullptr) return;
  const std::span<const uint8_t> request(msg->GetData(), msg->GetSize());
  const std::optional<std::vector<uint8_t>> answer = BuildPingAnswer(request, adapter->GetMac());
  if (!answer) return;
  if (m_logPingsHeard.load()) {
    uint32_t sequence = 0;
    std::memcpy(&sequence, request.data() + kPingSequenceOffset, sizeof sequence);
    Host().LogPingHeard(msg->GetSenderIp(), sequence, CMacAddr(request.data() + kPingMacOffset));
  }
  SendAnswer(*adapter, msg->GetSenderIp(), *answer);
}

void CNetwork::SendAnswer(CIpInterface& adapter, const CIpAddr& requester,
                          std::span<const uint8_t> bytes) {
  // An answer always goes to the protocol port, whatever port the request came from; without a
  // requester it is a broadcast.
  const CIpAddr destination = requester == CIpAddr() ? kBroadcastAddress : requester;
  int error = 0;
  if (!SendVia(adapter, destination, bytes, &error) && error != EHOSTUNREACH &&
      error != ENETUNREACH) {
    Host().ReportError(kErrSendFailed, std::string(), error);
  }
}

// ---- Sending ------------------------------------------------------------------------------------

bool CNetwork::SendVia(CIpInterface& adapter, const CIpAddr& destination,
                       std::span<const uint8_t> bytes, int* error, uint16_t port) {
  t_lastSendError = 0;
  const bool sent = m_sink->Send(adapter.GetIndex(), destination, port != 0 ? port : m_devicePort,
                                 bytes);
  if (error != nullptr) *error = sent ? 0 : t_lastSendError;
  return sent;
}

bool CNetwork::Send(uint32_t adapterIndex, const CIpAddr& destination, uint16_t port,
                    std::span<const uint8_t> bytes) {
  bool sent = false;
  int error = ENOTSOCK;
  std::vector<CHeldReport> reports;
  {
    std::lock_guard<std::mutex> guard(m_adapterLock);
    // What the sockets report meanwhile is kept and reported once the lock is free: a report goes
    // into the error record file, and a sweep may fail many sends in a row.
    const CHoldReports hold(reports);
    for (auto it = m_adapters.rbegin(); it != m_adapters.rend(); ++it) {
      CIpInterface& adapter = **it;
      if (adapter.GetIndex() != adapterIndex || !adapter.IsOpen()) continue;
      sent = adapter.Send(destination, port, bytes);
      error = sent ? 0 : adapter.GetLastSendError();
      break;
    }
  }
  for (const CHeldReport& r : reports) Host().ReportError(r.code, r.text, r.error);
  t_lastSendError = error;
  return sent;
}

bool CNetwork::IsFrozen() const { return Host().IsFrozen(); }

bool CNetwork::SendToAddress(CIpInterface& adapter, const CIpAddr& destination,
                             std::span<const uint8_t> bytes) {
  return SendVia(adapter, destination, bytes);
}
