// Base of the device protocol's sockets: a non-blocking POSIX socket whose readiness reaches the
// object through Qt socket notifiers on the thread that created it (the user-interface thread),
// with the notification calls of an asynchronous socket (receive, accept, connect, close).
#pragma once

#include <sys/socket.h>

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Common/System/IpAddr.h"
#include "network/MsgBuf.h"

class CIpInterface;
class QSocketNotifier;

// What the sockets hand upwards. One set is shared by every socket of the network manager.
struct CSocketHooks {
  // A datagram arrived (queued by the manager for the polling thread).
  std::function<void(MsgBufPtr)> onDatagram;
  // A read of a socket handed datagrams on: once per read, after its last one.
  std::function<void()> onDatagramsRead;
  // A whole message arrived over a TCP connection (dispatched at once on this thread).
  std::function<void(MsgBufPtr)> onStreamMessage;
  // An application error for the user: its number, an optional text and the system's error.
  std::function<void(uint32_t code, const std::string& text, int error)> reportError;
};

// Application errors the socket layer reports.
constexpr uint32_t kErrDiscoveryFailed = 144;
constexpr uint32_t kErrDiscoveryNotSocket = 145;
constexpr uint32_t kErrUdpReceive = 159;
constexpr uint32_t kErrSendFailed = 167;

// Receive buffer asked for a datagram socket. Thousands of units answer a discovery broadcast
// within some 50 ms, faster than the user-interface thread may get to read them; each small reply
// costs the kernel about 1.3 KB of buffer (the system default of 208 KB holds some 160 replies).
// 4 MiB (the kernel doubles it to 8 MiB) holds about 6,000 replies, twice 3,000 units.
constexpr int kDatagramReceiveBufferBytes = 4 * 1024 * 1024;

class CMySocket : public QObject {
 public:
  // Socket types as stored; -1 while the object is being destroyed.
  enum : int32_t { kTypeNone = 0, kTypeStream = SOCK_STREAM, kTypeDgram = SOCK_DGRAM, kTypeDying = -1 };

  explicit CMySocket(std::shared_ptr<const CSocketHooks> hooks);
  ~CMySocket() override;
  CMySocket(const CMySocket&) = delete;
  CMySocket& operator=(const CMySocket&) = delete;

  // Remembers the owner; for a type other than 0 opens a non-blocking IPv4 socket of that type.
  bool Create(int type, std::weak_ptr<CIpInterface> owner);
  // Binds to the address text and port; then allows broadcasts and sizes the receive buffer
  // (datagram) or turns lingering off (stream). True when bound, even when an option could not be set.
  bool Bind(const std::string& addressText, uint16_t port);
  // Ties the socket to one network interface: it then receives (and sends) through that interface
  // only, broadcasts included. Lets several such sockets share a port.
  bool BindToDevice(const std::string& device);
  bool SetSockOpt(int option, const void* value, socklen_t length, int level = SOL_SOCKET);
  // Closes the system socket and stops its notifications.
  void Close();

  int GetType() const { return m_type; }
  int GetFd() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }
  const std::string& GetDevice() const { return m_device; }
  // The locally bound port (the one the system picked when bound to port 0).
  uint16_t GetLocalPort() const;
  std::shared_ptr<CIpInterface> GetOwner() const { return m_owner.lock(); }

 protected:
  // Takes over an already connected socket (an accepted connection).
  bool Attach(int fd, int type, std::weak_ptr<CIpInterface> owner);
  // Readiness to read: a listening socket calls OnAccept, any other OnReceive.
  void SetListening(bool listening) { m_listening = listening; }
  void WatchRead(bool on);
  // Stops the read notices for `milliseconds`, then calls `then` (which turns them back on, or pauses
  // them again); nothing while a pause runs. True when a pause started.
  bool PauseReadNotices(int milliseconds, std::function<void()> then);
  bool IsReadPaused() const { return m_readPaused; }
  // Readiness to write, used to learn that a connection attempt has ended.
  void WatchWrite(bool on);
  // Closes and deletes the object once control is back in the event loop.
  void DeleteLater();

  virtual void OnReceive(int error) {}
  virtual void OnAccept(int error) {}
  virtual void OnConnect(int error) {}
  virtual void OnClose(int error) {}

  const CSocketHooks& Hooks() const { return *m_hooks; }
  const std::shared_ptr<const CSocketHooks>& SharedHooks() const { return m_hooks; }
  void Report(uint32_t code, const std::string& text, int error) const;

  int32_t m_type = kTypeNone;
  std::weak_ptr<CIpInterface> m_owner;

 private:
  bool Watch();

  std::shared_ptr<const CSocketHooks> m_hooks;
  int m_fd = -1;
  bool m_listening = false;
  bool m_readPaused = false;
  std::string m_device;
  QSocketNotifier* m_read = nullptr;   // child objects
  QSocketNotifier* m_write = nullptr;
};

// Both ends of an IPv4 socket address.
sockaddr_in MakeSockAddr(const CIpAddr& address, uint16_t port);
bool IsLoopback(const CIpAddr& address);
