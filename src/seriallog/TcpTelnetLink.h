// The program's telnet link: a non-blocking TCP socket to the unit's port 23 served by the epoll
// worker pool. Sends queue behind each other, so a send never overwrites one still pending; the
// connect result, received blocks, completed sends and the close come back through callbacks on
// the workers. Telnet's option negotiation is answered here and never reaches the session: what
// the session receives is console text only. A connection that failed or closed leaves the pool at
// once, so a socket that stays ready for ever never keeps a worker busy. What waits to be sent is
// bounded: a unit that keeps negotiating but never reads its answers is dropped, not followed
// until the program's memory runs out.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "seriallog/TelnetLink.h"
#include "seriallog/TelnetOptions.h"

namespace platform {
class CEpollWorkers;
}

class CTcpTelnetLink : public ITelnetLink {
 public:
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
  ~CTcpTelnetLink() override;
  CTcpTelnetLink(const CTcpTelnetLink&) = delete;
  CTcpTelnetLink& operator=(const CTcpTelnetLink&) = delete;

  // Closes any socket still held, opens a new one with keep-alive and starts the connect; 0, or
  // the error (the step that failed in `step`: "socket", "keepalive", "addr", "connect").
  int Open(const std::string& address, int port, std::string* step = nullptr);
  // Stops the workers' service of the socket (waiting for a handler still running) and closes it.
  void Close();
  bool IsOpen() const;
  int Send(const char* data, size_t n) override;

  const std::string& GetAddressText() const { return m_Address; }
  int GetPort() const { return m_Port; }
  int GetSocket() const { return m_Socket; }

 private:
  void OnReady(uint32_t events);
  // Writes what the queue holds; false when the connection failed.
  bool Flush(int& error);
  void Rearm();
  // The pool stops serving the socket (from its handler); the socket stays open until Close.
  void Disarm();
  // One queued send: the session's own, or an answer to the unit's negotiation (not told).
  struct Pending {
    std::string bytes;
    bool told = true;
  };

  platform::CEpollWorkers& m_Workers;
  Events m_Events;
  // The socket, the queue and the phase. Taken before the pool's own lock (Open, Rearm), never
  // while the pool's lock is held; the handler lets it go before it leaves the pool.
  mutable std::mutex m_Lock;
  int m_Socket = -1;
  uint64_t m_WatchId = 0;
  bool m_Connecting = false;
  bool m_Closed = false;  // the close was told; nothing more is served
  std::deque<Pending> m_Queue;
  size_t m_QueuedBytes = 0;  // of m_Queue, the front's sent part included
  CTelnetStream m_Telnet;  // used by the handler only (one worker at a time), reset by Open
  size_t m_SentOfFront = 0;
  std::string m_Address;
  int m_Port = kTelnetPort;
};
