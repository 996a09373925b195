// The program's telnet link: a non-blocking TCP socket to the unit's port 23 served by the epoll
// worker pool. Sends queue behind each other, so a send never overwrites one still pending; the
// connect result, received blocks, completed sends and the close come back through callbacks on
// the workers. Telnet's option negotiation is answered here and never reaches the session: what
// the session receives is console text only. A connection that failed or closed leaves the pool at
// once, so a socket that stays ready for ever never keeps a worker busy. What waits to be sent is
// bounded: a unit that keeps negotiating but never reads its answers is dropped, not followed
// until the program's memory runs out.
// Letting a connection go never waits for a worker: one that is busy with it (a console that
// floods, a callback held up by a disk) finds it let go at its next step and frees it, with what
// its callbacks hold, as the last one out.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "seriallog/TelnetLink.h"

namespace platform {
class CEpollWorkers;
}

class CTcpTelnetLink : public ITelnetLink {
 public:
  // Called on the workers. Once the connection is let go (Close, a new Open, the link's end) no
  // callback starts any more; one under way may still finish, so what they use must be theirs
  // (held by the callback itself), not borrowed from the link's owner.
  struct Events {
    std::function<void(int error)> connected;                 // 0 or the connect's error
    std::function<void(const char* data, size_t n)> received;  // one block of console text
    std::function<void()> sendComplete;                        // one of the session's sends has gone
    std::function<void(int error)> closed;                     // the peer or the network closed it
    // Why the link itself dropped the connection, for the session's log; `closed` follows.
    std::function<void(const std::string& text)> dropped;
  };

  // Bytes that may wait to be sent: far above a negotiation's few dozen answers and the session's
  // own short sends, far below what would matter to the program's memory.
  static constexpr size_t kMaxQueuedBytes = 64 * 1024;
  // The error `closed` reports when the queue was full.
  static constexpr int kErrQueueFull = ENOBUFS;

  CTcpTelnetLink(platform::CEpollWorkers& workers, Events events);
  // Lets the connection go (without waiting).
  ~CTcpTelnetLink() override;
  CTcpTelnetLink(const CTcpTelnetLink&) = delete;
  CTcpTelnetLink& operator=(const CTcpTelnetLink&) = delete;

  // Lets any connection still held go, opens a new socket with keep-alive and starts the connect;
  // 0, or the error (the step that failed in `step`: "socket", "keepalive", "addr", "connect").
  int Open(const std::string& address, int port, std::string* step = nullptr);
  // Lets the connection go without waiting for a worker: nothing more is told, nothing more is
  // sent, and the socket is closed at once, or by the worker still busy with it when it is done.
  void Close();
  bool IsOpen() const;
  int Send(const char* data, size_t n) override;

  const std::string& GetAddressText() const { return m_Address; }
  int GetPort() const { return m_Port; }
  int GetSocket() const;

 private:
  class CConnection;

  platform::CEpollWorkers& m_Workers;
  Events m_Events;
  std::shared_ptr<CConnection> m_pConnection;  // also held by the pool while it serves the socket
  std::string m_Address;
  int m_Port = kTelnetPort;
};
