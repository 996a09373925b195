// The telnet link over a non-blocking TCP socket. Each connection is a record of its own, shared by
// the link and by the pool's handler while the pool serves it: the link lets it go without waiting,
// and the handler, at its next run, takes it out of the pool and closes its socket.
#include "seriallog/TcpTelnetLink.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/EpollWorkers.h"
#include "seriallog/TelnetOptions.h"

namespace {
constexpr int kKeepAliveIdleSecs = 60;      // the first probe after a minute of silence
constexpr int kKeepAliveIntervalSecs = 30;  // then one every half minute
}  // namespace

class CTcpTelnetLink::CConnection : public std::enable_shared_from_this<CConnection> {
 public:
  CConnection(platform::CEpollWorkers& workers, Events events) : m_Workers(workers), m_Events(std::move(events)) {}
  // Out of the pool by then (the pool's handler holds the record while it serves the socket).
  ~CConnection() {
    if (m_Socket >= 0) ::close(m_Socket);
  }
  CConnection(const CConnection&) = delete;
  CConnection& operator=(const CConnection&) = delete;

  int Open(const std::string& address, int port, std::string* step);
  void Release();
  bool IsOpen() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Socket >= 0;
  }
  int Socket() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Socket;
  }
  int Send(const char* data, size_t n);

 private:
  void OnReady(uint32_t events);
  // Writes what the queue holds; false when the connection failed.
  bool Flush(int& error);
  void Rearm();
  // The pool stops serving the socket (from its handler, so it never waits); a socket the link has
  // let go is closed with it.
  void Disarm();
  bool Released() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_bReleased;
  }
  // One queued send: the session's own, or an answer to the unit's negotiation (not told).
  struct Pending {
    std::string bytes;
    bool told = true;
  };

  platform::CEpollWorkers& m_Workers;
  const Events m_Events;
  // The socket, the queue and the phase. Taken before the pool's own lock (Open, Rearm, Disarm),
  // never while the pool's lock is held.
  mutable std::mutex m_Lock;
  int m_Socket = -1;
  uint64_t m_WatchId = 0;
  bool m_Connecting = false;
  bool m_Closed = false;     // the close was told; nothing more is served
  bool m_bReleased = false;  // the link let it go: nothing more is told
  std::deque<Pending> m_Queue;
  size_t m_QueuedBytes = 0;  // of m_Queue, the front's sent part included
  CTelnetStream m_Telnet;    // used by the handler only (one worker at a time)
  size_t m_SentOfFront = 0;
};

int CTcpTelnetLink::CConnection::Open(const std::string& address, int port, std::string* step) {
  auto fail = [&](const char* what, int error) {
    if (step != nullptr) *step = what;
    return error == 0 ? EINVAL : error;
  };
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return fail("socket", errno);
  const int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) != 0 ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleSecs, sizeof(int)) != 0 ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalSecs, sizeof(int)) != 0) {
    const int error = errno;
    ::close(fd);
    return fail("keepalive", error);
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(address.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
      ::close(fd);
      return fail("addr", rc == EAI_SYSTEM ? errno : EHOSTUNREACH);
    }
    peer.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) != 0 && errno != EINPROGRESS) {
    const int error = errno;
    ::close(fd);
    return fail("connect", error);
  }
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Socket = fd;
  m_Connecting = true;
  // The handler may run at once (a refused connect on a near address): it waits for the lock until
  // its watch is known, so that it can take the socket out of the pool.
  m_WatchId = m_Workers.Add(fd, EPOLLOUT | EPOLLRDHUP, [self = shared_from_this()](uint32_t events) {
    self->OnReady(events);
  });
  if (m_WatchId == 0) {
    ::close(fd);
    m_Socket = -1;
    m_Connecting = false;
    return fail("connect", EBADF);
  }
  return 0;
}

void CTcpTelnetLink::CConnection::Release() {
  std::lock_guard<std::mutex> guard(m_Lock);
  m_bReleased = true;
  m_Queue.clear();
  m_QueuedBytes = 0;
  m_SentOfFront = 0;
  if (m_Socket < 0) return;
  if (m_WatchId != 0) {
    // In the pool: the socket reports a hang-up from now on, and the handler's next run (at once,
    // or when the run under way is done) takes it out of the pool and closes it.
    ::shutdown(m_Socket, SHUT_RDWR);
    return;
  }
  ::close(m_Socket);
  m_Socket = -1;
}

int CTcpTelnetLink::CConnection::Send(const char* data, size_t n) {
  if (n > kTelnetSendSize) return EMSGSIZE;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Socket < 0 || m_Closed || m_bReleased) return ENOTCONN;
    if (m_QueuedBytes + n > kMaxQueuedBytes) return kErrQueueFull;
    m_Queue.push_back(Pending{std::string(data, n), true});
    m_QueuedBytes += n;
  }
  Rearm();
  return 0;
}

void CTcpTelnetLink::CConnection::Rearm() {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (m_WatchId == 0 || m_Closed || m_bReleased) return;
  uint32_t events = EPOLLIN | EPOLLRDHUP;
  if (m_Connecting || !m_Queue.empty()) events |= EPOLLOUT;
  m_Workers.Modify(m_WatchId, events);
}

bool CTcpTelnetLink::CConnection::Flush(int& error) {
  for (;;) {
    std::unique_lock<std::mutex> guard(m_Lock);
    if (m_Queue.empty() || m_bReleased) return true;
    const std::string& front = m_Queue.front().bytes;
    const ssize_t n = ::send(m_Socket, front.data() + m_SentOfFront, front.size() - m_SentOfFront, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
      error = errno;
      return false;
    }
    m_SentOfFront += static_cast<size_t>(n);
    if (m_SentOfFront < front.size()) continue;
    const bool told = m_Queue.front().told;
    m_QueuedBytes -= front.size();
    m_Queue.pop_front();
    m_SentOfFront = 0;
    const bool released = m_bReleased;
    guard.unlock();
    if (told && !released && m_Events.sendComplete) m_Events.sendComplete();
  }
}

void CTcpTelnetLink::CConnection::Disarm() {
  std::lock_guard<std::mutex> guard(m_Lock);
  const uint64_t watch = m_WatchId;
  m_WatchId = 0;
  // From inside the handler this returns at once, and the pool neither calls nor re-arms it again.
  if (watch != 0) m_Workers.Remove(watch);
  if (m_bReleased && m_Socket >= 0) {
    ::close(m_Socket);
    m_Socket = -1;
  }
}

void CTcpTelnetLink::CConnection::OnReady(uint32_t events) {
  bool connecting = false;
  int fd = -1;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (!m_bReleased && m_Closed) return;
    connecting = m_Connecting;
    fd = m_Socket;
  }
  if (Released()) {
    Disarm();
    return;
  }
  if (fd < 0) return;
  auto close = [this](int error) {
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      m_Closed = true;
    }
    // A closed socket stays ready: left in the pool it would be served again at once, for ever.
    Disarm();
    if (m_Events.closed && !Released()) m_Events.closed(error);
  };
  if (connecting) {
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0 && (events & (EPOLLERR | EPOLLHUP)) != 0) error = ECONNREFUSED;
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      m_Connecting = false;
      if (error != 0) m_Closed = true;
    }
    if (error != 0) Disarm();  // a refused socket reports ready for ever
    if (m_Events.connected && !Released()) m_Events.connected(error);
    if (error == 0) Rearm();
    return;
  }
  if ((events & EPOLLIN) != 0 || (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) {
    char buffer[kTelnetRecvSize];
    std::string text;
    std::string answers;
    for (;;) {
      // A console that floods keeps this loop going: one let go meanwhile is left at the next block.
      if (Released()) {
        Disarm();
        return;
      }
      const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
      if (n > 0) {
        text.clear();
        answers.clear();
        m_Telnet.Feed(buffer, static_cast<size_t>(n), text, answers);
        bool full = false;
        if (!answers.empty()) {
          std::lock_guard<std::mutex> guard(m_Lock);
          full = m_QueuedBytes + answers.size() > kMaxQueuedBytes;
          if (!full) {
            m_QueuedBytes += answers.size();
            m_Queue.push_back(Pending{answers, false});
            events |= EPOLLOUT;  // the answers go out below
          }
        }
        if (!text.empty() && m_Events.received && !Released()) m_Events.received(text.data(), text.size());
        // The answers leave as soon as the socket takes them, so only a unit that does not read
        // lets them pile up.
        int error = 0;
        if (!full && !answers.empty() && !Flush(error)) {
          close(error);
          return;
        }
        if (full) {
          if (m_Events.dropped && !Released()) {
            m_Events.dropped("The unit keeps negotiating telnet options without reading the answers (" +
                             std::to_string(kMaxQueuedBytes) + " bytes waiting) - connection dropped");
          }
          close(kErrQueueFull);
          return;
        }
        continue;
      }
      if (n == 0) {
        close(0);
        return;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      close(errno);
      return;
    }
  }
  if ((events & EPOLLOUT) != 0) {
    int error = 0;
    if (!Flush(error)) {
      close(error);
      return;
    }
  }
  Rearm();
}

// ---- the link -------------------------------------------------------------------------------------

CTcpTelnetLink::CTcpTelnetLink(platform::CEpollWorkers& workers, Events events)
    : m_Workers(workers), m_Events(std::move(events)) {}

CTcpTelnetLink::~CTcpTelnetLink() { Close(); }

void CTcpTelnetLink::Close() {
  if (m_pConnection == nullptr) return;
  m_pConnection->Release();
  m_pConnection.reset();
}

int CTcpTelnetLink::Open(const std::string& address, int port, std::string* step) {
  Close();
  m_Address = address;
  m_Port = port;
  auto connection = std::make_shared<CConnection>(m_Workers, m_Events);
  const int error = connection->Open(address, port, step);
  if (error == 0) m_pConnection = std::move(connection);
  return error;
}

bool CTcpTelnetLink::IsOpen() const { return m_pConnection != nullptr && m_pConnection->IsOpen(); }

int CTcpTelnetLink::GetSocket() const { return m_pConnection != nullptr ? m_pConnection->Socket() : -1; }

int CTcpTelnetLink::Send(const char* data, size_t n) {
  if (n > kTelnetSendSize) return EMSGSIZE;
  if (m_pConnection == nullptr) return ENOTCONN;
  return m_pConnection->Send(data, n);
}
