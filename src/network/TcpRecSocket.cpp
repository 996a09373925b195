// One accepted TCP connection carrying one message.
#include "network/TcpRecSocket.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include <atomic>
#include <new>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"
#include "Common/Base/ProgramClock.h"
#include "protocol/DeviceMsgHeader.h"

namespace {
constexpr size_t kReadChunk = 16 * 1024;  // bytes taken from the socket per read
std::atomic<int> g_live{0};
// Open connections, least recently active first; user-interface thread only.
std::list<CTcpRecSocket*>& OpenList() {
  static std::list<CTcpRecSocket*> open;
  return open;
}
}  // namespace

CTcpRecSocket::CTcpRecSocket(std::shared_ptr<const CSocketHooks> hooks)
    : CMySocket(std::move(hooks)) {
  m_type = kTypeStream;
  ++g_live;
}

CTcpRecSocket::~CTcpRecSocket() {
  Unlist();
  --g_live;
}

int CTcpRecSocket::LiveCount() { return g_live.load(); }

int CTcpRecSocket::OpenCount() { return static_cast<int>(OpenList().size()); }

bool CTcpRecSocket::CloseOldestIdle() {
  if (OpenList().empty()) return false;
  static bool logged = false;
  if (!logged) {
    logged = true;
    LOG_PRINTF(kLogNetWarn, "Too many TCP connections: closing the longest idle ones.\n");
  }
  OpenList().front()->Abandon();
  return true;
}

int CTcpRecSocket::CloseIdle(int idleMs) {
  const auto cutoff = std::chrono::steady_clock::now() - std::chrono::milliseconds(idleMs);
  int closed = 0;
  while (!OpenList().empty() && OpenList().front()->m_lastActivity <= cutoff) {
    OpenList().front()->Abandon();
    ++closed;
  }
  return closed;
}

int CTcpRecSocket::DeleteAll() {
  int deleted = 0;
  while (!OpenList().empty()) {
    delete OpenList().front();  // unlists itself
    ++deleted;
  }
  return deleted;
}

void CTcpRecSocket::Touch() {
  m_lastActivity = std::chrono::steady_clock::now();
  std::list<CTcpRecSocket*>& open = OpenList();
  if (m_listed) {
    open.splice(open.end(), open, m_openPos);
  } else {
    m_openPos = open.insert(open.end(), this);
    m_listed = true;
  }
}

void CTcpRecSocket::Unlist() {
  if (!m_listed) return;
  OpenList().erase(m_openPos);
  m_listed = false;
}

bool CTcpRecSocket::Accept(int fd, const sockaddr_in& peer, std::weak_ptr<CIpInterface> owner) {
  m_peer = peer;
  if (!Attach(fd, kTypeStream, std::move(owner))) return false;
  Touch();
  return true;
}

bool CTcpRecSocket::PeerChanged() const {
  sockaddr_in now{};
  socklen_t length = sizeof now;
  if (::getpeername(GetFd(), reinterpret_cast<sockaddr*>(&now), &length) != 0) return false;
  return now.sin_addr.s_addr != m_peer.sin_addr.s_addr || now.sin_port != m_peer.sin_port;
}

void CTcpRecSocket::OnReceive(int error) {
  if (m_done) return;
  if (error != 0) {
    LOG_PRINTF(kLogNetError, "OnReceive error code #%i.\n", error);
    return;
  }
  if (!m_started) {
    m_started = true;
    m_firstReceive = GetHighTimeElapsed();
  }
  Touch();
  uint8_t buffer[kReadChunk];
  for (;;) {
    // Nothing read yet: this read decides how the stream is framed.
    const bool first = m_framer.Mode() == CTcpFramer::EMode::kUndecided && m_framer.Received() == 0;
    if (m_framer.Mode() == CTcpFramer::EMode::kChunks) {
      // Asked only so a failing socket shows in the log; the read takes what fits the buffer.
      int waiting = 0;
      if (::ioctl(GetFd(), FIONREAD, &waiting) != 0) {
        LOG_PRINTF(kLogNetError, "IOCtl FIONREAD failed with %u.\n", static_cast<unsigned>(errno));
      }
    }
    const ssize_t n = ::recv(GetFd(), buffer, sizeof buffer, 0);
    if (n == 0) {
      OnClose(0);
      return;
    }
    if (n < 0) {
      const int e = errno;
      if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR) return;
      if (e != ECONNRESET && e != EPIPE && e != ETIMEDOUT) {
        LOG_PRINTF(kLogNetError, first ? "Error %u occurred in ReceiveFrom #1.\n"
                                 : m_framer.Mode() == CTcpFramer::EMode::kFramed
                                     ? "Error %u occurred in ReceiveFrom #2.\n"
                                     : "Error %u occurred in ReceiveFrom #3.\n",
                   static_cast<unsigned>(e));
      }
      OnClose(e);
      return;
    }
    if (first && static_cast<size_t>(n) < kDeviceMsgHeaderSize) {
      // The framer waits for the rest of the header, whatever the segments.
      LOG_PRINTF(kLogNetWarn, "Too small a chunk to determine length (%i bytes).\n", static_cast<int>(n));
    }
    if (m_framer.Mode() == CTcpFramer::EMode::kFramed && PeerChanged()) {
      LOG_PRINTF(kLogNetWarn, "The sender's IP address has changed?  Abandon socket.\n");
      Abandon();
      return;
    }
    unsigned fed = 0;
    try {
      fed = m_framer.Feed(buffer, static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
      if (m_framer.Mode() == CTcpFramer::EMode::kChunks) {
        LOG_PRINTF(kLogNetError, "Unable to allocate the total tcp buffer (%i bytes).\n",
                   static_cast<int>(m_framer.Received() + static_cast<size_t>(n)));
      }
      Abandon();
      return;
    }
    if ((fed & CTcpFramer::kFeedSurplus) != 0 && !m_surplusLogged) {
      // The surplus is read and thrown away, so the socket does not stay readable for ever.
      m_surplusLogged = true;
      LOG_PRINTF(kLogNetWarn, "Too many bytes on TCP stream.\n");
    }
    if ((fed & CTcpFramer::kFeedOverCap) != 0) {
      LOG_PRINTF(kLogNetWarn, "Dropping a TCP stream of more than %u bytes without a length.\n",
                 static_cast<unsigned>(CTcpFramer::kMaxChunkBytes));
      Abandon();
      return;
    }
  }
}

void CTcpRecSocket::OnClose(int error) {
  if (m_type == kTypeDying || m_done) return;
  if (error != 0) {
    LOG_PRINTF(kLogNetWarn, "TCP socket closed with err %i.\n", error);
    Abandon();
    return;
  }
  m_done = true;
  Unlist();
  if (m_framer.Mode() == CTcpFramer::EMode::kFramed && !m_framer.IsComplete()) {
    LOG_PRINTF(kLogNetWarn,
               "The socket closed before we received all the bytes we expected (%i of %i).\n",
               static_cast<int>(m_framer.Received()), static_cast<int>(m_framer.Expected()));
  }
  std::optional<std::vector<uint8_t>> bytes = m_framer.Finish();
  if (bytes && !bytes->empty()) {
    MsgBufPtr msg = CMsgBuf::Create(std::move(*bytes));
    msg->SetSender(m_peer);
    msg->SetReceiveTime(m_firstReceive);
    msg->SetAdapter(GetOwner());
    DeleteLater();
    if (Hooks().onStreamMessage) Hooks().onStreamMessage(std::move(msg));
    return;
  }
  DeleteLater();
}

void CTcpRecSocket::Abandon() {
  m_done = true;
  Unlist();
  if (GetFd() >= 0) ::shutdown(GetFd(), SHUT_RD);
  m_framer.Finish();
  DeleteLater();
}
