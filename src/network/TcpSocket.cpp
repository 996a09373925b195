// The adapter's listening socket.
#include "network/TcpSocket.h"

#include <QTimer>
#include <cerrno>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "network/TcpRecSocket.h"

namespace {
// Connections taken per readiness notification before the event loop gets its turn again.
constexpr int kMaxAcceptsPerNotice = 16;
// How often idle inbound connections are looked for.
constexpr int kIdleSweepMs = 1000;
}  // namespace

bool CTcpSocket::Listen(int backlog) {
  if (::listen(GetFd(), backlog) != 0) return false;
  SetListening(true);
  if (m_idleSweep == nullptr) {
    m_idleSweep = new QTimer(this);
    QObject::connect(m_idleSweep, &QTimer::timeout, this, [] { CTcpRecSocket::CloseIdle(); });
    m_idleSweep->start(kIdleSweepMs);
  }
  return true;
}

void CTcpSocket::PauseAccepting() {
  PauseReadNotices(kAcceptPauseMs, [this] { WatchRead(true); });
}

void CTcpSocket::OnAccept(int error) {
  if (error != 0) {
    LOG_PRINTF(kLogNetError, "Error in OnAccept (code = %i).\n", error);
    return;
  }
  for (int i = 0; i < kMaxAcceptsPerNotice; ++i) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(GetFd(), reinterpret_cast<sockaddr*>(&peer), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      if (e == EMFILE || e == ENFILE) {
        // Out of descriptors: make room by the oldest idle connection and wait a moment.
        if (!m_shortageLogged) {
          m_shortageLogged = true;
          LOG_PRINTF(kLogNetError, "Out of descriptors for TCP connections (code = %i): pausing.\n", e);
        }
        CTcpRecSocket::CloseOldestIdle();
        PauseAccepting();
        return;
      }
      if (e != EAGAIN && e != EWOULDBLOCK && e != EINTR && e != ECONNABORTED) {
        LOG_PRINTF(kLogNetError, "Error in OnAccept (code = %i).\n", e);
      }
      return;
    }
    // At the cap the oldest idle connection makes room: a unit sends its message at once, so
    // the oldest is the least likely to still deliver one.
    if (CTcpRecSocket::OpenCount() >= kMaxInboundConnections) CTcpRecSocket::CloseOldestIdle();
    // The connection object lives until the peer closes, then deletes itself.
    auto* connection = new CTcpRecSocket(SharedHooks());
    if (!connection->Accept(fd, peer, m_owner)) {
      LOG_PRINTF(kLogNetError, "Aborting socket accept due to init error.\n");
      delete connection;
    }
  }
}
