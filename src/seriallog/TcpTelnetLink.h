// The program's telnet link: a non-blocking TCP socket to the unit's port 23 served by the epoll
// worker pool. Sends queue behind each other, so a send never overwrites one still pending; the
// connect result, received blocks, completed sends and the close come back through callbacks on
// the workers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "seriallog/TelnetLink.h"

namespace platform {
class CEpollWorkers;
}

class CTcpTelnetLink : public ITelnetLink {
 public:
  struct Events {
    std::function<void(int error)> connected;                 // 0 or the connect's error
    std::function<void(const char* data, size_t n)> received;  // one block of console text
    std::function<void()> sendComplete;                        // one queued send has gone
    std::function<void(int error)> closed;                     // the peer or the network closed it
  };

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

  platform::CEpollWorkers& m_Workers;
  Events m_Events;
  mutable std::mutex m_Lock;  // the socket, the queue and the phase
  int m_Socket = -1;
  uint64_t m_WatchId = 0;
  bool m_Connecting = false;
  bool m_Closed = false;  // the close was told; nothing more is served
  std::deque<std::string> m_Queue;
  size_t m_SentOfFront = 0;
  std::string m_Address;
  int m_Port = kTelnetPort;
};
