// The one-shot sender of long messages.
#include "network/TcpSendSocket.h"

#include <cerrno>

#include <atomic>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "network/IpInterface.h"

namespace {
std::atomic<int> g_live{0};
}  // namespace

CTcpSendSocket::CTcpSendSocket(std::shared_ptr<const CSocketHooks> hooks)
    : CMySocket(std::move(hooks)) {
  m_type = kTypeStream;
  ++g_live;
}

CTcpSendSocket::~CTcpSendSocket() { --g_live; }

int CTcpSendSocket::LiveCount() { return g_live.load(); }

bool CTcpSendSocket::ConnectAndSend(const std::shared_ptr<CIpInterface>& adapter,
                                    const CIpAddr& target, uint16_t port,
                                    std::vector<uint8_t> message) {
  m_target = MakeSockAddr(target, port);
  m_message = std::move(message);
  const std::string device = adapter ? adapter->GetName() : std::string();
  bool ok = Create(kTypeStream, adapter);
  if (ok && !device.empty()) ok = BindToDevice(device);
  if (ok && device.empty() && !IsLoopback(target)) {
    // Only tests make adapters without a device; they must never reach a real network.
    LOG_PRINTF(kLogNetError, "Refusing to connect to %s from a socket tied to no adapter.\n",
               target.ToString().c_str());
    ok = false;
  }
  if (ok) {
    const int result = ::connect(GetFd(), reinterpret_cast<const sockaddr*>(&m_target),
                                 sizeof m_target);
    if (result != 0 && errno != EINPROGRESS && errno != EAGAIN) {
      const int e = errno;
      Report(kErrSendFailed, std::string(), e);
      LOG_PRINTF(kLogNetError, "Failed to connect (error=%u).\n", static_cast<unsigned>(e));
      ok = false;
    }
  }
  if (!ok) {
    delete this;
    return false;
  }
  // The end of the attempt shows as readiness to write.
  WatchRead(false);
  WatchWrite(true);
  return true;
}

void CTcpSendSocket::OnConnect(int error) {
  if (!m_connected) {
    m_connected = true;
    if (error != 0) {
      LOG_PRINTF(kLogNetError, "Failed to connect (error=%u).\n", static_cast<unsigned>(error));
      Report(kErrSendFailed, std::string(), error);
      DeleteLater();
      return;
    }
  }
  SendRest();
}

void CTcpSendSocket::SendRest() {
  while (m_sent < m_message.size()) {
    const ssize_t n = ::send(GetFd(), m_message.data() + m_sent, m_message.size() - m_sent,
                             MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // The rest goes when the system has room again.
        WatchWrite(true);
        return;
      }
      const int e = errno;
      LOG_PRINTF(kLogNetError, "Failed on sendto (error=%u).\n", static_cast<unsigned>(e));
      Report(kErrSendFailed, std::string(), e);
      DeleteLater();
      return;
    }
    m_sent += static_cast<size_t>(n);
  }
  // Everything is with the system, which delivers it before the connection closes.
  ::shutdown(GetFd(), SHUT_WR);
  DeleteLater();
}
