// A local adapter and its sockets.
#include "network/IpInterface.h"

#include <QMetaObject>
#include <QThread>
#include <cerrno>

#include "Common/Base/HandOff.h"
#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "network/TcpSendSocket.h"
#include "network/TcpSocket.h"
#include "network/UdpSocket.h"
#include "Common/System/Subnet.h"

namespace {
constexpr int32_t kMaxSendFailures = 1;  // the second failed broadcast closes the adapter
// The error of the last datagram send, per thread: each sender reads its own.
thread_local int t_lastSendError = 0;
}  // namespace

int CIpInterface::GetLastSendError() const { return t_lastSendError; }

bool IsWouldBlock(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

std::shared_ptr<CIpInterface> CIpInterface::Create(const CAdapterInfo& record, uint16_t bindPort,
                                                   std::shared_ptr<const CSocketHooks> hooks,
                                                   bool openSockets) {
  std::shared_ptr<CIpInterface> adapter(new CIpInterface(bindPort, std::move(hooks)));
  adapter->Init(record, openSockets);
  return adapter;
}

CIpInterface::CIpInterface(uint16_t bindPort, std::shared_ptr<const CSocketHooks> hooks)
    : m_bindPort(bindPort), m_hooks(std::move(hooks)) {}

CIpInterface::~CIpInterface() { Close(); }

void CIpInterface::Init(const CAdapterInfo& record, bool openSockets) {
  if (m_mac.IsZero()) {
    m_mac = record.mac;
    m_description = TrimAdapterDescription(record.description);
  }
  m_name = record.name;
  m_type = record.type;
  if (m_ip == CIpAddr() || !(m_ip == record.address)) {
    m_ip = record.address;
    m_mask = record.mask;
    m_gateway = record.gateway;
    if (openSockets && m_udp == nullptr && m_tcp == nullptr) OpenSockets();
  } else {
    m_mask = record.mask;
    m_gateway = record.gateway;
  }
  m_index = record.index;
  m_sendFailures = 0;
  m_missing = 0;
}

void CIpInterface::OpenSockets() {
  const std::weak_ptr<CIpInterface> self = weak_from_this();
  m_udp = new CUdpSocket(m_hooks);
  m_tcp = new CTcpSocket(m_hooks);
  const bool udpMade = m_udp->Create(CMySocket::kTypeDgram, self);
  if (!udpMade) LOG_PRINTF(kLogNetError, "Failed to init UDP socket.\n");
  const bool tcpMade = m_tcp->Create(CMySocket::kTypeStream, self);
  if (!tcpMade) LOG_PRINTF(kLogNetError, "Failed to init TCP socket.\n");

  // On this system a datagram socket bound to the adapter's own address receives no broadcasts:
  // it is bound to 0.0.0.0 and tied to the adapter's device instead, and sends with the adapter's
  // address as its source. Tests that have no device bind to the address itself.
  const std::string address = GetIpText();
  if (udpMade) {
    bool bound;
    if (!m_name.empty()) {
      bound = m_udp->BindToDevice(m_name) && m_udp->Bind("0.0.0.0", m_bindPort);
      m_udp->SetSourceAddress(m_ip);
    } else {
      bound = m_udp->Bind(address, m_bindPort);
    }
    if (!bound) LOG_PRINTF(kLogNetError, "Failed to bind UDP socket.\n");
  }
  if (tcpMade) {
    // A restart binds the port again while old connections may still linger.
    const int one = 1;
    m_tcp->SetSockOpt(SO_REUSEADDR, &one, sizeof one);
    if (!m_tcp->Bind(address, m_bindPort)) {
      LOG_PRINTF(kLogNetError, "Failed to bind TCP socket.\n");
    } else if (!m_tcp->Listen()) {
      LOG_PRINTF(kLogNetError, "Failed to listen on TCP socket.\n");
    }
  }
}

void CIpInterface::Close() {
  delete m_udp;
  m_udp = nullptr;
  delete m_tcp;
  m_tcp = nullptr;
  m_ip.Clear();
}

bool CIpInterface::CheckPresent() {
  if (m_missing != 0) {
    m_missing = 0;
    Close();
    return false;
  }
  return true;
}

void CIpInterface::CountMissing() {
  if (++m_sendFailures > kMaxSendFailures) Close();
}

std::string CIpInterface::GetDisplayName() const {
  return m_description + "(" + GetIpText() + ")";
}

uint16_t CIpInterface::GetUdpPort() const { return m_udp ? m_udp->GetLocalPort() : 0; }
uint16_t CIpInterface::GetTcpPort() const { return m_tcp ? m_tcp->GetLocalPort() : 0; }

bool CIpInterface::Send(const CIpAddr& destination, uint16_t port, std::span<const uint8_t> bytes) {
  t_lastSendError = 0;
  if (m_udp == nullptr) return false;
  if (bytes.size() <= kMaxUdpMessage) {
    const bool sent = m_udp->SendToAddress(destination, bytes.data(), bytes.size(), port);
    t_lastSendError = m_udp->GetLastError();
    return sent;
  }
  // Connections live on the thread of the adapter's sockets, which runs their notifications; a
  // call from another thread (the polling thread's answers) is handed over to it.
  auto start = [weak = weak_from_this(), hooks = m_hooks, destination, port,
                message = std::vector<uint8_t>(bytes.begin(), bytes.end())]() mutable {
    std::shared_ptr<CIpInterface> self = weak.lock();
    if (!self || !self->IsOpen()) return;
    auto* connection = new CTcpSendSocket(hooks);
    connection->ConnectAndSend(self, destination, port, std::move(message));
  };
  if (QThread::currentThread() == m_udp->thread()) {
    start();
  } else {
    QMetaObject::invokeMethod(m_udp, HandOff(std::move(start)), Qt::QueuedConnection);
  }
  return true;
}

size_t CIpInterface::ReadPending(size_t max) {
  return m_udp != nullptr ? m_udp->ReadPending(max) : 0;
}

bool CIpInterface::SendNullPacket(uint32_t hostNumber) {
  if (m_udp == nullptr) {
    LOG_PRINTF(kLogNetError, "Attempting to send a null packet on a closed interface.\n");
    return false;
  }
  return m_udp->SendNullPacket(CSubnet(m_ip, m_mask).GetHost(hostNumber));
}
