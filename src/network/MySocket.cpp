// The socket base over non-blocking POSIX sockets and Qt socket notifiers.
#include "network/MySocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "Common/Logging/LogFlagNames.h"
#include "Common/Logging/Logging.h"

namespace {
constexpr uint8_t kLoopbackNet = 127;  // the first byte of every loopback address
}  // namespace

sockaddr_in MakeSockAddr(const CIpAddr& address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  std::memcpy(&sa.sin_addr.s_addr, address.Bytes(), CIpAddr::kSize);
  return sa;
}

bool IsLoopback(const CIpAddr& address) { return address.Bytes()[0] == kLoopbackNet; }

CMySocket::CMySocket(std::shared_ptr<const CSocketHooks> hooks) : m_hooks(std::move(hooks)) {
  if (!m_hooks) m_hooks = std::make_shared<CSocketHooks>();
}

CMySocket::~CMySocket() {
  m_type = kTypeDying;
  Close();
}

bool CMySocket::Create(int type, std::weak_ptr<CIpInterface> owner) {
  m_owner = std::move(owner);
  if (type == kTypeNone) return true;
  const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    LOG_PRINTF(kLogNetError, "Error creating socket (sockerr=%i).\n", errno);
    return false;
  }
  m_fd = fd;
  m_type = type;
  return Watch();
}

bool CMySocket::Attach(int fd, int type, std::weak_ptr<CIpInterface> owner) {
  m_owner = std::move(owner);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  m_type = type;
  return Watch();
}

bool CMySocket::Watch() {
  m_read = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
  QObject::connect(m_read, &QSocketNotifier::activated, this, [this] {
    if (m_listening) {
      OnAccept(0);
    } else {
      OnReceive(0);
    }
  });
  m_write = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
  m_write->setEnabled(false);
  QObject::connect(m_write, &QSocketNotifier::activated, this, [this] {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    WatchWrite(false);
    OnConnect(error);
  });
  return true;
}

void CMySocket::WatchRead(bool on) {
  if (m_read != nullptr) m_read->setEnabled(on);
}

bool CMySocket::PauseReadNotices(int milliseconds, std::function<void()> then) {
  if (m_readPaused) return false;
  m_readPaused = true;
  WatchRead(false);
  QTimer::singleShot(milliseconds, this, [this, then = std::move(then)] {
    m_readPaused = false;
    then();
  });
  return true;
}

void CMySocket::WatchWrite(bool on) {
  if (m_write != nullptr) m_write->setEnabled(on);
}

bool CMySocket::Bind(const std::string& addressText, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, addressText.c_str(), &sa.sin_addr) != 1 ||
      ::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    LOG_PRINTF(kLogNetError, "Error binding socket to %s (sockerr=%i).\n", addressText.c_str(),
               errno);
    return false;
  }
  const int one = 1;
  if (m_type == kTypeDgram) {
    if (!SetSockOpt(SO_BROADCAST, &one, sizeof one)) {
      LOG_PRINTF(kLogNetError, "Failed on SetSockOpt SO_BROADCAST.\n");
    }
    // Each datagram carries the time it arrived, so its receive time does not depend on when it was
    // read (without it, the read's time is taken).
    SetSockOpt(SO_TIMESTAMPNS, &one, sizeof one);
    // Past the system's ceiling (net.core.rmem_max) only with the right to administer the network;
    // without it the ceiling is taken and said once.
    const int wanted = kDatagramReceiveBufferBytes;
    if (!SetSockOpt(SO_RCVBUFFORCE, &wanted, sizeof wanted) &&
        !SetSockOpt(SO_RCVBUF, &wanted, sizeof wanted)) {
      LOG_PRINTF(kLogNetError, "Failed on SetSockOpt SO_RCVBUF (sockerr=%i).\n", errno);
    }
    int got = 0;
    socklen_t gotLength = sizeof got;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &got, &gotLength) == 0 && got < wanted) {
      LOG_PRINTF(kLogNetError, "UDP receive buffer is %i bytes, not %i: replies of many units may be lost.\n",
                 got, 2 * wanted);
    }
  } else if (m_type == kTypeStream) {
    // Closing must not wait for unsent data: the system's default, set explicitly.
    const linger off{0, 0};
    if (!SetSockOpt(SO_LINGER, &off, sizeof off)) {
      LOG_PRINTF(kLogNetError, "Failed on SetSockOpt SO_DONTLINGER.\n");
    }
  }
  return true;
}

bool CMySocket::BindToDevice(const std::string& device) {
  const int one = 1;
  if (!SetSockOpt(SO_REUSEADDR, &one, sizeof one) ||
      !SetSockOpt(SO_BINDTODEVICE, device.c_str(), static_cast<socklen_t>(device.size() + 1))) {
    LOG_PRINTF(kLogNetError, "Error binding socket to device %s (sockerr=%i).\n", device.c_str(),
               errno);
    return false;
  }
  m_device = device;
  return true;
}

bool CMySocket::SetSockOpt(int option, const void* value, socklen_t length, int level) {
  return m_fd >= 0 && ::setsockopt(m_fd, level, option, value, length) == 0;
}

void CMySocket::Close() {
  // Notifiers go before the descriptor they watch.
  delete m_read;
  m_read = nullptr;
  delete m_write;
  m_write = nullptr;
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

uint16_t CMySocket::GetLocalPort() const {
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0) return 0;
  return ntohs(sa.sin_port);
}

void CMySocket::DeleteLater() {
  // Deleting a notifier inside its own signal is not allowed: stop watching now, close the
  // descriptor, and let the event loop delete the object.
  WatchRead(false);
  WatchWrite(false);
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  deleteLater();
}

void CMySocket::Report(uint32_t code, const std::string& text, int error) const {
  if (m_hooks->reportError) m_hooks->reportError(code, text, error);
}
