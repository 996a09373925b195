// One TCP connection that a unit opened to the PC: collects the one message it carries and, when
// the unit closes the connection, hands it to the network manager and deletes itself.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <list>

#include "network/MySocket.h"
#include "network/TcpFramer.h"

// Inbound connections open at once at most. A unit's connection carries one message and closes;
// hundreds open together only in a burst of long replies. The cap keeps well inside the usual
// limit of 1,024 descriptors, so idle or abandoned connections cannot starve the program.
constexpr int kMaxInboundConnections = 512;
// An inbound connection that brought nothing for this long is closed: a unit sends at once.
constexpr int kTcpIdleCloseMs = 10000;

class CTcpRecSocket : public CMySocket {
 public:
  explicit CTcpRecSocket(std::shared_ptr<const CSocketHooks> hooks);

  // Takes over an accepted connection from `peer`.
  bool Accept(int fd, const sockaddr_in& peer, std::weak_ptr<CIpInterface> owner);

  // Live connection objects, for tests and for a clean shut-down.
  static int LiveCount();
  // Connections open and still reading (the ones the cap counts).
  static int OpenCount();
  // Closes the connection that has been idle longest; false when none is open.
  static bool CloseOldestIdle();
  // Closes every connection idle for at least `idleMs`; gives how many.
  static int CloseIdle(int idleMs = kTcpIdleCloseMs);
  // The program's end: every open connection is closed and freed now, without delivering what it
  // carried (the event loop that would free an abandoned one has ended).
  static int DeleteAll();

 protected:
  void OnReceive(int error) override;
  void OnClose(int error) override;

 private:
  ~CTcpRecSocket() override;
  friend class CTcpSocket;  // deletes one that could not be set up

  // Closes the connection without delivering anything.
  void Abandon();
  bool PeerChanged() const;
  // The open list, oldest activity first.
  void Touch();
  void Unlist();

  sockaddr_in m_peer{};
  CTcpFramer m_framer;
  int64_t m_firstReceive = 0;
  bool m_started = false;
  bool m_surplusLogged = false;
  bool m_done = false;
  // On the timeouts' clock, which stops while the PC sleeps: a sleep closes no connection.
  std::chrono::steady_clock::time_point m_lastActivity;
  bool m_listed = false;
  std::list<CTcpRecSocket*>::iterator m_openPos;
};
